/*
 * Checks the list menu's key handling and drawing, and the status line that sums up the sound
 * settings. The menu is one shared list: a test clears it, adds entries, and then passes
 * MenuHandleKey a bar position and a key. The result says where the bar goes, or that a choice was
 * made and with which value. Bar positions count from 1, while ListMenu.Items counts from 0. The
 * status line tests need no menu and compare whole strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/video.h"
#include "setup/menus.h"
#include "setup/settings.h"
#include "tests/setup/setup_fixture.h"

namespace {

// Keys as WaitKey returns them: scan code high, character low.
constexpr uint16_t Key(uint8_t scan, uint8_t ch = 0) { return static_cast<uint16_t>(scan << 8 | ch); }
constexpr uint16_t UP = Key(0x48), DOWN = Key(0x50), HOME = Key(0x47), END = Key(0x4F);
constexpr uint16_t PGUP = Key(0x49), PGDN = Key(0x51), LEFT = Key(0x4B);
constexpr uint16_t ESC = Key(0x01, 27), ENTER = Key(0x1C, 13), CTRL_ENTER = Key(0x1C, 10), SPACE = Key(0x39, 32);
// With scan code 0 only the character is left to go by, so the menu has to recognise these keys by
// their low byte.
constexpr uint16_t Digit(char c) { return Key(0x00, static_cast<uint8_t>(c)); }

// The eight main-menu entries; a GUS or silence dims entries 3 and 6.
void FillMainMenu(bool rate_and_dma) {
  MenuClear();
  const char* texts[] = {"Run the demo", "Select sound device", "Choose sampling rate", "Set port number",
                         "Set IRQ", "Set DMA channel", "Notes of interest", "Exit to DOS"};
  // A value is the entry's position less one, except that Exit to DOS has -1, the value Esc also
  // gives.
  const int16_t values[] = {0, 1, 2, 3, 4, 5, 6, -1};
  for (int i = 0; i < 8; ++i) MenuAdd({texts[i], values[i]}, !((i == 2 || i == 5) && !rate_and_dma));
}

// In this menu PgUp and PgDn move five entries and stop at the ends. A bar that lands on a dimmed
// entry moves on in the same direction: with 3 and 6 dimmed, PgDn from 1 reaches 6 and goes on to
// 7, and PgUp from 8 reaches 3 and goes on to 2.
TEST(MenuSelect, KeysMoveTheBarWrapAndSkipDisabledEntries) {
  struct Case {
    bool rate_and_dma;
    uint16_t from;
    uint16_t key;
    uint16_t to;
    const char* what;
  };
  const Case cases[] = {
      {true, 1, PGDN, 6, "PgDn from 1"},
      {true, 4, PGDN, 8, "PgDn from 4 (8 - 5 = 3 < 4: to the last)"},
      {true, 8, PGUP, 3, "PgUp from 8"},
      {true, 5, PGUP, 1, "PgUp from 5"},
      {true, 1, UP, 8, "up wraps to the last"},
      {true, 8, DOWN, 1, "down wraps to the first"},
      {true, 5, HOME, 1, "Home"},
      {true, 2, END, 8, "End"},
      {true, 3, LEFT, 3, "other scan codes do nothing"},
      {false, 1, PGDN, 7, "GUS: PgDn lands past the dimmed DMA entry"},
      {false, 5, DOWN, 7, "GUS: down from Set IRQ skips Set DMA channel"},
      {false, 4, UP, 2, "GUS: up from Set port number skips the rate"},
      {false, 8, PGUP, 2, "GUS: PgUp to 3 moves up past it"},
      {false, 7, Digit('8'), 5, "'8' is cursor up"},
      {false, 2, Digit('2'), 4, "'2' is cursor down"},
      {true, 5, Digit('7'), 1, "'7' is Home"},
      {true, 5, Digit('1'), 8, "'1' is End"},
      {true, 8, Digit('9'), 3, "'9' is PgUp"},
      {true, 1, Digit('3'), 6, "'3' is PgDn"},
      {true, 4, Digit('5'), 4, "other characters do nothing"},
      {true, 4, Key(0x1E, 'a'), 4, "a letter does nothing"},
  };
  for (const Case& c : cases) {
    FillMainMenu(c.rate_and_dma);
    const MenuKeyResult r = MenuHandleKey(c.from, c.key);
    EXPECT_FALSE(r.Done) << c.what;
    EXPECT_EQ(r.Selection, c.to) << c.what;
  }
}

TEST(MenuSelect, ChoosingKeysAndEsc) {
  struct Case {
    uint16_t from;
    uint16_t key;
    int16_t value;
  };
  const Case cases[] = {{2, ENTER, 1}, {4, CTRL_ENTER, 3}, {7, SPACE, 6}, {8, ENTER, -1}, {3, ESC, -1},
                        {3, ENTER, 2}};  // Enter on a dimmed entry still chooses it
  FillMainMenu(false);
  for (const Case& c : cases) {
    const MenuKeyResult r = MenuHandleKey(c.from, c.key);
    EXPECT_TRUE(r.Done) << c.from << " " << c.key;
    EXPECT_EQ(r.Value, c.value) << c.from << " " << c.key;
  }
}

// With three entries, 3 - 5 becomes 65534, which is not below 2, so the bar is not sent to the
// last entry as it is in the eight-entry menu.
TEST(MenuSelect, PgDnInAShortMenuWrapsThroughThe16BitCount) {
  MenuClear();
  for (int16_t i = 0; i < 3; ++i) MenuAdd({"entry", i}, true);
  // 3 - 5 as an unsigned 16-bit value is large: sel + 5 is past the end and wraps to 1.
  EXPECT_EQ(MenuHandleKey(2, PGDN).Selection, 1);
}

TEST(MenuSelect, PreselectionIsTheLastMatchingValue) {
  MenuClear();
  // The rates take entries 1 to 12, which leaves 13 for the previous selection.
  for (const ChoiceText& rate : RateTable) MenuAdd({std::string(rate.Text), static_cast<int16_t>(rate.Value)}, true);
  MenuAdd({std::string(ACCEPT_PREVIOUS_TEXT), ACCEPT_PREVIOUS_VALUE}, true);
  // 44000 does not fit in int16_t and becomes 44000 - 65536 = -21536. The entries went through the
  // same cast, so the two still compare equal.
  const uint16_t sel = MenuInitialSelection(static_cast<int16_t>(uint16_t{44000}));
  EXPECT_EQ(sel, 12);
  EXPECT_EQ(MenuHandleKey(sel, END).Selection, 13) << "End moves to Accept previous selection";
  EXPECT_EQ(MenuInitialSelection(12345), 1) << "no match: entry 1";
  MenuClear();
  MenuAdd({"a", 4}, true);
  MenuAdd({"b", 4}, true);
  EXPECT_EQ(MenuInitialSelection(4), 2);
}

TEST(MenuSelect, AddingPastTwentyEntriesIsIgnored) {
  MenuClear();
  for (int16_t i = 0; i < 25; ++i) MenuAdd({"entry " + std::to_string(i), i}, true);
  EXPECT_EQ(ListMenu.ItemCount, 20);
  EXPECT_EQ(ListMenu.Items[19].Value, 19);
  // The menu is still full here, so this entry is dropped as well. Only after MenuClear does the
  // same text become entry 0, cut from 70 characters to 60.
  MenuAdd({std::string(70, 'x'), 1}, true);
  MenuClear();
  MenuAdd({std::string(70, 'x'), 1}, true);
  EXPECT_EQ(ListMenu.Items[0].Text.size(), 60u) << "menu texts hold at most 60 characters";
}

// Drawing writes to text memory, so these tests need the PC that the base fixture starts.
class MenuDrawing : public SetupTest {};

TEST_F(MenuDrawing, BarEnabledAndDimmedAttributes) {
  FillMainMenu(false);
  MenuDraw(2);
  // A screen row is 80 cells of two bytes, character then attribute. The entry at index is drawn
  // in row index + 9 and sampled at column 8: for index 1 that is byte 10 * 160 + 17 = 1617.
  const auto attr = [](uint32_t index) { return TextMemory()[(index + 9) * 160 + 8 * 2 + 1]; };
  // The bar is on entry 2, which is index 1. Dimmed entries share the background of enabled ones
  // and differ only in the foreground, 8 instead of Fh.
  EXPECT_EQ(attr(0), 0x6F);
  EXPECT_EQ(attr(1), 0x0F);
  EXPECT_EQ(attr(2), 0x68);
  EXPECT_EQ(attr(5), 0x68);
  const std::string expected = "         Run the demo";
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(TextMemory()[9 * 160 + (8 + i) * 2], static_cast<uint8_t>(expected[i]));
}

TEST(SettingsSummary, StatusLineExamples) {
  struct Case {
    SoundSettings s;
    const char* line;
  };
  // Devices 5 and 7 show no rate or DMA. For device 7 a COM name needs both the port and its usual
  // IRQ: 3E8h with IRQ 4 is COM3, but with IRQ 5 the line gives the port and IRQ as numbers.
  const Case cases[] = {
      {{2, 16000, 0x220, 7, 1}, "Device: Stereo SoundBlaster Pro, Rate = 16000, Port 0220h, IRQ 7, DMA 1"},
      {{5, 16000, 0x240, 11, 1}, "Device: Gravis Ultrasound (Cool!), Port 0240h, IRQ 11"},
      {{7, 16000, 0x3F8, 4, 1}, "Device: No Sound (COM1)"},
      {{7, 16000, 0x2F8, 3, 1}, "Device: No Sound (COM2)"},
      {{7, 16000, 0x3E8, 4, 1}, "Device: No Sound (COM3)"},
      {{7, 16000, 0x2E8, 3, 1}, "Device: No Sound (COM4)"},
      {{7, 16000, 0x3E8, 5, 1}, "Device: No Sound, Serial Port 03E8h, IRQ 5"},
      {{0, 44000, 0xABC, 15, 7}, "Device: Stereo SoundBlaster 16 ASP, Rate = 44000, Port 0ABCh, IRQ 15, DMA 7"},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingsSummary(c.s), c.line);
}

TEST(SettingsSummary, HexDigits) {
  EXPECT_EQ(HexWord(0x03E8), "03E8");
  EXPECT_EQ(HexWord(0xFFFF), "FFFF");
  EXPECT_EQ(HexWord(0), "0000");
  EXPECT_EQ(HexByte(0xA0), "A0");
  EXPECT_EQ(HexByte(0x0B), "0B");
}

}  // namespace
