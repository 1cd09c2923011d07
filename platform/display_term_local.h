// Pieces of the terminal backend: the code page 437 characters, drawing the
// text sheet as escape sequences, and turning terminal input into key events.
// Kept apart from the terminal itself so that each can be checked on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "keyboard.h"

// display_term_cp437.cpp: the Unicode character a VGA shows for a code page
// 437 code (00h as a space, the control range as its glyphs, FAh the middle dot).
char32_t Cp437ToUnicode(uint8_t code);
void AppendUtf8(std::string& out, char32_t c);

// display_term_draw.cpp
inline constexpr int TERM_COLUMNS = 80;
inline constexpr int TERM_ROWS = 25;
inline constexpr int TEXT_ROW_BYTES = 160;
inline constexpr uint32_t CELL_UNKNOWN = 0xFFFFFFFFu;  // a cell the terminal may show anything in

// What the terminal shows now, cell by cell (character | attribute << 8), so
// that a refresh rewrites only the cells that changed.
struct TermScreen {
  std::array<uint32_t, TERM_COLUMNS * TERM_ROWS> cells{};
  int columns = TERM_COLUMNS;  // the part of the 80x25 screen that fits the terminal
  int rows = TERM_ROWS;
};
// Forgets what the terminal shows (after clearing it or a size change), so the
// next draw rewrites every cell.
void ForgetTermScreen(TermScreen& screen, int columns, int rows);
// The SGR sequence for a VGA attribute: foreground bits 0-3, background bits
// 4-6 (bit 7 is blink, which the terminal does not show).
std::string AttributeSgr(uint8_t attribute);
// Appends to out the sequences that bring the terminal from screen to the 80x25
// view of the sheet that starts at character row top_row (rows wrap at the end
// of the sheet), and records the new contents in screen.
void DrawTextSheet(std::span<const uint8_t> sheet, int top_row, TermScreen& screen, std::string& out);

// display_term_input.cpp
// Result of reading one key from the start of terminal input.
struct TermKey {
  size_t consumed = 0;     // bytes used; 0 when more bytes are needed to decide
  bool has_key = false;    // false for input that gives no key (unknown sequences, UTF-8)
  KeyEvent key{};          // the make code
};
// Reads one key from input. A lone Escape at the end of the input waits for
// more bytes (it may start a sequence) unless final is set, when it is the
// Escape key.
TermKey ParseTermKey(std::span<const uint8_t> input, bool final);
