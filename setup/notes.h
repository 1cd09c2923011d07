// The notes viewer: SNX.NFO loaded once at start-up, drawn below the menu
// screen in the text sheet and browsed by smooth scrolling with momentum.
//
// Entry i of NotesLines (1-based) is drawn in sheet row i + 49, so position
// 800 (row 50 at the top) shows the header line at the top of the screen.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t NOTES_CAPACITY = 200;
inline constexpr size_t NOTES_LINE_LENGTH = 80;
// Entries past this one would be drawn beyond the 32 KB text sheet (entry i
// goes to 0-based row i + 49, and the sheet's last whole row is 203).
inline constexpr size_t NOTES_SHEET_ROWS = 32768 / 160;
inline constexpr size_t NOTES_MAX_ENTRIES = std::min(NOTES_CAPACITY, NOTES_SHEET_ROWS - 50);
inline constexpr uint16_t NOTES_HOME_POSITION = 800;

inline constexpr std::string_view NOTES_HEADER =
    " Browse the text with the cursor keys, PgUp & PgDn. Press ESC or RETURN to exit";
inline constexpr std::string_view NOTES_CUT_LINE =
    " (The rest of SNX.NFO does not fit into the viewer and was left out.)";

struct NotesState {
  std::array<std::string, NOTES_CAPACITY> NotesLines{};  // each at most 80 characters
  int16_t NotesLineCount = 0;
  uint16_t NotesPos = 0;          // scroll position in scan lines, kept between visits
  volatile uint8_t LastScan = 0;  // last make code seen by NotesKeyHandler, 0 for none
};
extern NotesState notes;

// Start-up, before the banner: reads SNX.NFO, or ends the program with code 1.
void LoadNotes();
// Draws a text into 1-based sheet row `row` with the layout colour rule.
void DrawNotesLine(uint32_t row, std::string_view text);
// INT 9 handler while the viewer runs: make codes into LastScan, releases clear it.
void NotesKeyHandler();
// Main menu, "Notes of interest": scrolls in, browses, scrolls back to position 0.
void NotesViewer();

// The positions of an animated scroll, one per frame, the last one the goal.
inline constexpr size_t SCROLL_PATH_CAPACITY = 512;
struct ScrollPath {
  std::array<uint16_t, SCROLL_PATH_CAPACITY> Positions{};
  uint16_t Count = 0;
};
// From 0 down to `target` (accelerate, glide, brake) and from `from` back to 0.
ScrollPath ScrollInPath(uint16_t target);
ScrollPath ScrollOutPath(uint16_t from);

// One pass of the browse loop: the key taken from LastScan this pass (0 for
// none) changes the speed for three passes; without keys the speed brakes by 5.
struct BrowseMotion {
  int32_t Speed = 0;    // eighths of a scan line per frame
  int32_t Repeats = 0;  // passes the current key still acts on
  uint8_t Key = 0;      // scan code of the current key
};
void BrowseStep(BrowseMotion& m, uint8_t taken_scan);
// The largest scroll position: the last notes line in the bottom screen row.
uint16_t NotesLastPosition();
