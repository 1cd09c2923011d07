// Draws the 80x25 text view as terminal escape sequences, rewriting only the
// cells that differ from what the terminal shows already.
#include <algorithm>
#include <array>

#include "display_term_local.h"

namespace {

// VGA colour numbers have blue in bit 0 and red in bit 2; ANSI colours the
// other way round.
constexpr std::array<char, 8> ANSI_DIGIT = {'0', '4', '2', '6', '1', '5', '3', '7'};
constexpr uint8_t ATTR_BRIGHT = 0x08;

void AppendCursorMove(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
}

}  // namespace

void ForgetTermScreen(TermScreen& screen, int columns, int rows) {
  screen.cells.fill(CELL_UNKNOWN);
  screen.columns = std::clamp(columns, 0, TERM_COLUMNS);
  screen.rows = std::clamp(rows, 0, TERM_ROWS);
}

std::string AttributeSgr(uint8_t attribute) {
  std::string sgr = "\x1b[";
  sgr += (attribute & ATTR_BRIGHT) ? '9' : '3';
  sgr += ANSI_DIGIT[attribute & 0x07];
  sgr += ";4";
  sgr += ANSI_DIGIT[(attribute >> 4) & 0x07];
  sgr += 'm';
  return sgr;
}

void DrawTextSheet(std::span<const uint8_t> sheet, int top_row, TermScreen& screen, std::string& out) {
  if (sheet.empty()) return;
  const size_t start = static_cast<size_t>(std::max(top_row, 0)) * TEXT_ROW_BYTES;
  int cursor_row = -1;
  int cursor_column = -1;
  int current_attribute = -1;  // unknown at the start of each draw
  for (int row = 0; row < screen.rows; ++row) {
    for (int column = 0; column < screen.columns; ++column) {
      // The CRTC wraps its address at the end of video memory.
      const size_t at = (start + static_cast<size_t>(row * TEXT_ROW_BYTES + column * 2)) % sheet.size();
      const uint8_t code = sheet[at];
      const uint8_t attribute = sheet[(at + 1) % sheet.size()];
      const uint32_t cell = code | static_cast<uint32_t>(attribute) << 8;
      uint32_t& shown = screen.cells[static_cast<size_t>(row * TERM_COLUMNS + column)];
      if (shown == cell) continue;
      shown = cell;
      if (cursor_row != row || cursor_column != column) AppendCursorMove(out, row, column);
      if (current_attribute != attribute) out += AttributeSgr(attribute);
      current_attribute = attribute;
      AppendUtf8(out, Cp437ToUnicode(code));
      cursor_row = row;
      cursor_column = column + 1;
    }
  }
}
