// The setup's text screen: the fixed screen picture, menu rows and status line
// drawn straight into the text sheet at B800h, smooth scrolling by scan lines,
// the opening and closing transitions and the BIOS keyboard services.
//
// The sheet is a column of 160-byte rows, 16 scan lines each. Page 0 (rows
// 0-24) is at offset 0, page 1 (rows 25-49) at 4000, page 2 (rows 50-74) at
// 8000, so scroll position 0, 400 and 800 show pages 0, 1 and 2.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr uint32_t TEXT_COLUMNS = 80;
inline constexpr uint32_t TEXT_ROW_BYTES = 160;
inline constexpr uint32_t SCREEN_ROWS = 25;
inline constexpr uint32_t PAGE_BYTES = SCREEN_ROWS * TEXT_ROW_BYTES;  // 4000
inline constexpr uint32_t SCAN_LINES_PER_ROW = 16;
inline constexpr uint32_t PAGE_0 = 0;
inline constexpr uint32_t PAGE_1 = PAGE_BYTES;
inline constexpr uint32_t PAGE_2 = 2 * PAGE_BYTES;

inline constexpr uint8_t ATTR_MENU = 0x6F;      // bright white on brown
inline constexpr uint8_t ATTR_STATUS = 0x02;    // green on black
inline constexpr uint32_t MENU_ROWS = 13;
inline constexpr uint32_t MENU_FIRST_SCREEN_ROW = 9;
inline constexpr uint32_t MENU_FIRST_COLUMN = 8;
inline constexpr uint32_t STATUS_ROW = 23;

// The fixed 4000-byte screen picture (character, attribute per cell).
extern const std::array<uint8_t, PAGE_BYTES> ScreenImage;
// Usable width of each menu row 1..13 (index 0 is row 1).
inline constexpr std::array<uint8_t, MENU_ROWS> MenuRowWidths{47, 42, 42, 42, 42, 58, 58,
                                                              58, 58, 58, 58, 58, 58};

// Scan-line positions of the transitions, filled at start-up by BuildDropTable.
inline constexpr size_t DROP_TABLE_CAPACITY = 100;
struct TextScreenState {
  std::array<uint16_t, DROP_TABLE_CAPACITY> DropTable{};
  uint16_t DropCount = 0;
  bool ScrollToggle = true;  // ScrollStep shows the position itself when true
};
extern TextScreenState textScreen;

// Start-up: 400 six times, then down in steps growing by 1 every 5 entries.
void BuildDropTable();

// Main flow: video BIOS mode 3, then the first 16000 bytes of the sheet zeroed.
void ClearVideo();
// Main flow and Exit to DOS: video BIOS mode 3 (an empty screen).
void ResetTextMode();
// Copies ScreenImage to / zeroes 4000 bytes at a sheet offset.
void CopyScreenImage(uint32_t offset);
void ClearPage(uint32_t offset);
// Menus: a text in menu row index + 1 (0..12), cut or filled to the row's width;
// attribute 0 means 6Fh. Index 13 or more draws nothing.
void DrawMenuRow(std::string_view text, uint8_t attribute, uint32_t index);
// Menus: the settings summary in screen row 23, green on black, filled to column 79.
void DrawStatusLine(std::string_view text);
// Menus: blanks all 13 menu rows to their widths in 6Fh.
void ClearMenuArea();
// Shows the sheet from scan line `position`; waits for the next retrace.
void SetScrollLine(uint16_t position);
// Transitions: SetScrollLine of the position or of its mirror 800 - position,
// alternating from one call to the next.
void ScrollStep(uint16_t position);
// Main flow: the screen picture glides in / splits apart (66 frames each).
void OpenTransition();
void CloseTransition();
// BIOS key read (INT 16h AH=00h): low byte the character, high byte the scan code.
uint16_t WaitKey();
// Keyboard repeat through INT 16h AX=0305h (BIOS delay and rate codes).
void SetTypematic(uint8_t delay_code, uint8_t rate_code);
// Loops on Input Status 1 until the vertical retrace bit is clear / set.
void WaitRetraceEnd();
void WaitRetraceStart();
