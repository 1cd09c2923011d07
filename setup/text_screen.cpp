/*
 * Draws text by storing character and attribute pairs in video memory, and moves the view by
 * reprogramming the CRTC. BuildDropTable must run before the transitions, which walk its table in
 * opposite directions and alternate sides through ScrollToggle. Menu rows and the status line go
 * to page 0, the page OpenTransition leaves on show.
 */
#include "setup/text_screen.h"

#include <algorithm>
#include <cstring>

#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/video.h"

TextScreenState textScreen = {};

namespace {

constexpr uint8_t VIDEO_BIOS = 0x10;
constexpr uint8_t KEYBOARD_BIOS = 0x16;
constexpr uint16_t SET_MODE_TEXT = 0x0003;
constexpr uint16_t READ_KEY = 0x0000;
constexpr uint16_t SET_TYPEMATIC = 0x0305;
constexpr uint32_t CLEAR_VIDEO_BYTES = 16000;
constexpr uint16_t MIRROR_POSITION = 800;
constexpr uint8_t ROW_SCAN_KEEP = 0xE0;  // bits 5-7 of the preset row scan register

void PutCell(uint32_t row, uint32_t col, uint8_t ch, uint8_t attr) {
  const auto text = TextMemory();
  const uint32_t at = row * TEXT_ROW_BYTES + col * 2;
  text[at] = ch;
  text[at + 1] = attr;
}

void SetTextMode() {
  Regs r;
  r.ax = SET_MODE_TEXT;
  Intr(VIDEO_BIOS, r);
}

void WriteCrtc(uint8_t index, uint8_t value) {
  PortOut8(CRTC_INDEX, index);
  PortOut8(CRTC_DATA, value);
}

}  // namespace

// Each pass stores the position before lowering it by k / 5: k = 0 to 4 change nothing, k = 5
// gives 399, k = 10 goes from 395 to 393. The last entry is 10, at k = 65; the step of 13 then
// gives -3 and ends the loop, which is why position is signed.
void BuildDropTable() {
  textScreen.DropCount = 0;
  int32_t position = 400;
  int32_t k = 0;
  do {
    if (textScreen.DropCount < DROP_TABLE_CAPACITY)
      textScreen.DropTable[textScreen.DropCount++] = static_cast<uint16_t>(position);
    position -= k / 5;
    ++k;
  } while (position > 0);
}

void ClearVideo() {
  SetTextMode();
  std::memset(TextMemory().data(), 0, CLEAR_VIDEO_BYTES);
}

void ResetTextMode() { SetTextMode(); }

void CopyScreenImage(uint32_t offset) {
  std::copy(ScreenImage.begin(), ScreenImage.end(), TextMemory().begin() + offset);
}

void ClearPage(uint32_t offset) {
  std::memset(TextMemory().data() + offset, 0, PAGE_BYTES);
}

void DrawMenuRow(std::string_view text, uint8_t attribute, uint32_t index) {
  if (index >= MENU_ROWS) return;
  if (attribute == 0) attribute = ATTR_MENU;
  const uint32_t width = MenuRowWidths[index];
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(text.size()), width);
  const uint32_t row = index + MENU_FIRST_SCREEN_ROW;
  for (uint32_t i = 0; i < width; ++i)
    PutCell(row, MENU_FIRST_COLUMN + i, i < n ? static_cast<uint8_t>(text[i]) : ' ', attribute);
}

void DrawStatusLine(std::string_view text) {
  // No caller passes more than 80 characters; longer texts are cut at column 79.
  for (uint32_t c = 0; c < TEXT_COLUMNS; ++c)
    PutCell(STATUS_ROW, c, c < text.size() ? static_cast<uint8_t>(text[c]) : ' ', ATTR_STATUS);
}

void ClearMenuArea() {
  for (uint32_t index = 0; index < MENU_ROWS; ++index)
    for (uint32_t i = 0; i < MenuRowWidths[index]; ++i)
      PutCell(index + MENU_FIRST_SCREEN_ROW, MENU_FIRST_COLUMN + i, ' ', ATTR_MENU);
}

void WaitRetraceEnd() {
  while ((PortIn8(INPUT_STATUS_1) & STATUS_VRETRACE) != 0) {
  }
}

void WaitRetraceStart() {
  while ((PortIn8(INPUT_STATUS_1) & STATUS_VRETRACE) == 0) {
  }
}

void SetScrollLine(uint16_t position) {
  // The start address counts character cells, hence 80 per row and not 160: position 395 gives
  // start 1920 and row scan 11. It is written outside the retrace because the VGA latches it when
  // the retrace begins; the row scan follows just after that, so both apply to the same new frame.
  WaitRetraceEnd();
  // Both halves of the start address belong to the same frame.
  const uint16_t start = static_cast<uint16_t>((position >> 4) * TEXT_COLUMNS);
  Cli();
  WriteCrtc(CRTC_START_HIGH, static_cast<uint8_t>(start >> 8));
  WriteCrtc(CRTC_START_LOW, static_cast<uint8_t>(start));
  Sti();
  WaitRetraceStart();
  PortOut8(CRTC_INDEX, CRTC_PRESET_ROW_SCAN);
  const uint8_t old = PortIn8(CRTC_DATA);
  WriteCrtc(CRTC_PRESET_ROW_SCAN, static_cast<uint8_t>((old & ROW_SCAN_KEEP) | (position & 0x0F)));
}

void ScrollStep(uint16_t position) {
  SetScrollLine(textScreen.ScrollToggle ? position : static_cast<uint16_t>(MIRROR_POSITION - position));
  textScreen.ScrollToggle = !textScreen.ScrollToggle;
}

// Position 10 shows the picture's first 10 scan lines at the bottom of the screen, its mirror 790
// the last 10 at the top; both views meet at 400.
void OpenTransition() {
  CopyScreenImage(PAGE_1);
  ClearPage(PAGE_0);
  ClearPage(PAGE_2);
  for (uint32_t i = textScreen.DropCount; i >= 1; --i) ScrollStep(textScreen.DropTable[i - 1]);
  // Page 0 must hold the picture before the view jumps there, and page 1 may be cleared only once
  // it is out of view.
  CopyScreenImage(PAGE_0);
  SetScrollLine(0);
  ClearPage(PAGE_1);
}

void CloseTransition() {
  CopyScreenImage(PAGE_1);
  SetScrollLine(400);
  ClearPage(PAGE_0);
  ClearPage(PAGE_2);
  for (uint32_t i = 0; i < textScreen.DropCount; ++i) ScrollStep(textScreen.DropTable[i]);
}

uint16_t WaitKey() {
  Regs r;
  r.ax = READ_KEY;
  Intr(KEYBOARD_BIOS, r);
  return r.ax;
}

void SetTypematic(uint8_t delay_code, uint8_t rate_code) {
  Regs r;
  r.ax = SET_TYPEMATIC;
  r.bx = Regs::Pack(delay_code, rate_code);
  Intr(KEYBOARD_BIOS, r);
}
