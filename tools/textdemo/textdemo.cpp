// A test program for the display backends.
//
//   textdemo      text mode 03h: the 16 colours on 8 backgrounds, box drawing
//                 and block characters, an echo of each key's scan code and
//                 character, and a tall sheet scrolled with the CRTC start
//                 address and preset row scan (Up/Down one row, smoothly;
//                 PgUp/PgDn a screen; Home/End). Esc quits; E ends the
//                 program with a run-time error (201).
//   textdemo 13   mode 13h: four coloured quadrants with a white bar moving
//                 across the top half; each key is echoed on standard output.
//                 Esc quits.
// On leaving, it prints the scan codes of all keys it read ("keys: 48 50 01").
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/timebase.h"

// The window tests run it as a part under the player: it carries the parts'
// mark (the section link/part_mark.h names), though it never asks for the player.
[[gnu::used, gnu::retain, gnu::section(".kav_part")]] const char PART_MARK[] = "a test part of the show";
#include "platform/video.h"

namespace {

constexpr int COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int ROW_BYTES = COLUMNS * 2;
constexpr int SHEET_ROWS = 200;     // rows written; the sheet holds 204
constexpr int MAX_TOP_ROW = SHEET_ROWS - SCREEN_ROWS;
constexpr int SCAN_LINES = 16;      // per character row
constexpr uint8_t FRAME = 0x1F;     // white on blue
constexpr uint8_t TITLE = 0x1E;     // yellow on blue
constexpr uint8_t SHEET = 0x0A;     // light green on black
constexpr int KEY_ROW = 17;
constexpr int TOP_ROW_LINE = 19;
constexpr uint8_t MODE_TEXT = 0x03;
constexpr uint8_t MODE_320 = 0x13;
constexpr uint16_t MODE13_WIDTH = 320;
constexpr uint16_t MODE13_HEIGHT = 200;
constexpr size_t MAX_KEYS = 64;
constexpr uint8_t SCAN_E = 0x12;
constexpr int RANGE_CHECK_ERROR = 201;

struct Demo {
  int top_scan = 0;  // first shown scan line of the sheet
  std::array<uint8_t, MAX_KEYS> keys{};
  size_t key_count = 0;
};
Demo demo = {};

void Put(int row, int column, std::string_view text, uint8_t attribute) {
  auto sheet = TextMemory();
  for (const char c : text) {
    if (column >= COLUMNS) break;
    const size_t at = static_cast<size_t>(row * ROW_BYTES + column * 2);
    sheet[at] = static_cast<uint8_t>(c);
    sheet[at + 1] = attribute;
    ++column;
  }
}

void PutRepeated(int row, int column, uint8_t code, int count, uint8_t attribute) {
  Put(row, column, std::string(static_cast<size_t>(count), static_cast<char>(code)), attribute);
}

void DrawFirstScreen() {
  // Double-line frame around the whole screen.
  PutRepeated(0, 0, 0xCD, COLUMNS, FRAME);
  PutRepeated(SCREEN_ROWS - 1, 0, 0xCD, COLUMNS, FRAME);
  for (int row = 1; row < SCREEN_ROWS - 1; ++row) {
    PutRepeated(row, 0, ' ', COLUMNS, FRAME);
    Put(row, 0, "\xBA", FRAME);
    Put(row, COLUMNS - 1, "\xBA", FRAME);
  }
  Put(0, 0, "\xC9", FRAME);
  Put(0, COLUMNS - 1, "\xBB", FRAME);
  Put(SCREEN_ROWS - 1, 0, "\xC8", FRAME);
  Put(SCREEN_ROWS - 1, COLUMNS - 1, "\xBC", FRAME);
  Put(1, 29, "KAV text display test", TITLE);
  // Foreground 0..15 across, background 0..7 down.
  for (int bg = 0; bg < 8; ++bg) {
    char label[16];  // room for any int, as the compiler checks
    std::snprintf(label, sizeof label, "bg %d", bg);
    Put(3 + bg, 3, label, FRAME);
    for (int fg = 0; fg < 16; ++fg) Put(3 + bg, 10 + fg * 4, " Ab ", static_cast<uint8_t>(bg << 4 | fg));
  }
  Put(12, 3, "\xDA\xC4\xC2\xC4\xBF \xC9\xCD\xCB\xCD\xBB \xB0\xB1\xB2\xDB \xDF\xDC\xDD\xDE \xFA \xFE", FRAME);
  Put(13, 3, "\xDA\xC4\xC4\xC4\xC4\xBF", FRAME);
  Put(14, 3, "\xB3 Hi \xB3", FRAME);
  Put(15, 3, "\xC0\xC4\xC4\xC4\xC4\xD9", FRAME);
  Put(KEY_ROW, 3, "Key: scan --h  char --h", FRAME);
  Put(21, 3, "Up/Down: one row  PgUp/PgDn: one screen  Home/End  Esc: quit", FRAME);
  Put(22, 3, "E: run-time error", FRAME);
}

void DrawSheetRows() {
  for (int row = SCREEN_ROWS; row < SHEET_ROWS; ++row) {
    char line[32];
    std::snprintf(line, sizeof line, "Sheet row %03d", row);
    PutRepeated(row, 0, ' ', COLUMNS, SHEET);
    Put(row, 2, line, SHEET);
  }
}

void SetStart(int top_scan) {
  const uint16_t start = static_cast<uint16_t>(top_scan / SCAN_LINES * COLUMNS);
  PortOut8(CRTC_INDEX, CRTC_START_HIGH);
  PortOut8(CRTC_DATA, static_cast<uint8_t>(start >> 8));
  PortOut8(CRTC_INDEX, CRTC_START_LOW);
  PortOut8(CRTC_DATA, static_cast<uint8_t>(start));
  PortOut8(CRTC_INDEX, CRTC_PRESET_ROW_SCAN);
  PortOut8(CRTC_DATA, static_cast<uint8_t>(top_scan % SCAN_LINES));
}

// Moves the view to a new top scan line: by single scan lines, one per refresh,
// when it is one row away, at once otherwise.
void ScrollTo(int target_scan) {
  if (target_scan < 0) target_scan = 0;
  if (target_scan > MAX_TOP_ROW * SCAN_LINES) target_scan = MAX_TOP_ROW * SCAN_LINES;
  const int distance = target_scan - demo.top_scan;
  if (distance == SCAN_LINES || distance == -SCAN_LINES) {
    const int step = distance > 0 ? 1 : -1;
    while (demo.top_scan != target_scan) {
      demo.top_scan += step;
      SetStart(demo.top_scan);
      WaitRefresh();
    }
  } else {
    demo.top_scan = target_scan;
    SetStart(demo.top_scan);
  }
  char line[32];
  std::snprintf(line, sizeof line, "Top row: %03d", demo.top_scan / SCAN_LINES);
  Put(TOP_ROW_LINE, 3, line, FRAME);
}

uint16_t ReadKey() {
  Regs r;
  r.ax = 0x0000;
  Intr(0x16, r);
  if (demo.key_count < demo.keys.size()) demo.keys[demo.key_count++] = r.ah();
  return r.ax;
}

void SetMode(uint8_t mode) {
  Regs r;
  r.ax = mode;
  Intr(0x10, r);
}

std::string KeyText(uint16_t key) {
  char text[40];
  std::snprintf(text, sizeof text, "scan %02Xh  char %02Xh", key >> 8, key & 0xFF);
  return text;
}

void RunText() {
  SetMode(MODE_TEXT);
  DrawFirstScreen();
  DrawSheetRows();
  ScrollTo(0);
  for (;;) {
    const uint16_t key = ReadKey();
    const uint8_t scan = static_cast<uint8_t>(key >> 8);
    Put(KEY_ROW, 3, "Key: " + KeyText(key), FRAME);
    if (scan == SCAN_ESC) break;
    if (scan == SCAN_E) RunError(RANGE_CHECK_ERROR);
    if (scan == SCAN_DOWN) ScrollTo(demo.top_scan + SCAN_LINES);
    if (scan == SCAN_UP) ScrollTo(demo.top_scan - SCAN_LINES);
    if (scan == SCAN_PGDN) ScrollTo(demo.top_scan + SCREEN_ROWS * SCAN_LINES);
    if (scan == SCAN_PGUP) ScrollTo(demo.top_scan - SCREEN_ROWS * SCAN_LINES);
    if (scan == SCAN_HOME) ScrollTo(0);
    if (scan == SCAN_END) ScrollTo(MAX_TOP_ROW * SCAN_LINES);
  }
  SetMode(MODE_TEXT);
}

// Default palette colours: 4 red, 2 green, 1 blue, 15 white.
uint8_t QuadrantColour(uint16_t x, uint16_t y) {
  const bool right = x >= MODE13_WIDTH / 2;
  const bool bottom = y >= MODE13_HEIGHT / 2;
  if (!bottom) return right ? 2 : 4;
  return right ? 15 : 1;
}

void DrawPattern(uint64_t frame) {
  std::array<uint8_t, MODE13_WIDTH * MODE13_HEIGHT> picture{};
  const uint16_t bar = static_cast<uint16_t>(frame % MODE13_WIDTH);
  for (uint16_t y = 0; y < MODE13_HEIGHT; ++y) {
    for (uint16_t x = 0; x < MODE13_WIDTH; ++x) {
      const bool on_bar = y >= 40 && y < 48 && x >= bar && x < bar + 4;
      picture[size_t{y} * MODE13_WIDTH + x] = on_bar ? 15 : QuadrantColour(x, y);
    }
  }
  VideoWriteBlock(0, picture);
}

void RunPattern() {
  SetMode(MODE_320);
  for (uint64_t frame = 0;; ++frame) {
    DrawPattern(frame);
    WaitRefresh();
    if (!BiosKeyAvailable()) continue;
    const uint16_t key = ReadKey();
    WriteLine("key " + KeyText(key));
    if (key >> 8 == SCAN_ESC) break;
  }
  SetMode(MODE_TEXT);
}

}  // namespace

int main(int argc, char** argv) {
  const bool pattern = argc > 1 && std::strcmp(argv[1], "13") == 0;
  PcStart(argc, argv, pattern ? ProgramKind::Graphics : ProgramKind::TextMode);
  WriteLine("textdemo: start");
  if (pattern) RunPattern();
  else RunText();
  std::string keys = "keys:";
  for (size_t i = 0; i < demo.key_count; ++i) {
    char code[4];
    std::snprintf(code, sizeof code, " %02X", demo.keys[i]);
    keys += code;
  }
  WriteLine(keys);
  Halt(0);
}
