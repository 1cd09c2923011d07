/*
 * Builds, draws and runs the setup's list menus through the one shared ListMenu record. A menu is
 * filled with MenuClear and MenuAdd; MenuSelect then loops over drawing, waiting for a key and
 * letting MenuHandleKey move the bar or end the menu. The settings menus write the chosen value
 * into the caller's SoundSettings, and -1 leaves it untouched. The main loop refills the record on
 * each pass, because a settings menu opened in between has replaced its entries.
 */
#include "setup/menus.h"

#include <algorithm>

#include "platform/keyboard.h"
#include "platform/pc.h"
#include "setup/notes.h"
#include "setup/text_screen.h"

ListMenuState ListMenu = {};

namespace {

constexpr uint8_t ATTR_SELECTED = 0x0F;  // white on black: the bar
constexpr uint8_t ATTR_ENABLED = 0x6F;   // bright white on brown
constexpr uint8_t ATTR_DISABLED = 0x68;  // dark grey on brown
constexpr std::string_view ENTRY_INDENT = "         ";

constexpr uint8_t CH_ESC = 27, CH_ENTER = 13, CH_LINE_FEED = 10, CH_SPACE = 32;

// EXIT_TO_DOS is -1, the value MenuSelect also gives for Esc, so both reach the same case in
// MainMenu.
enum MainChoice : int16_t {
  RUN_DEMO = 0, SELECT_DEVICE = 1, CHOOSE_RATE = 2, SET_PORT = 3,
  SET_IRQ = 4, SET_DMA = 5, NOTES = 6, EXIT_TO_DOS = -1,
};

enum class Direction { None, Up, Down };

bool UsesRateAndDma(const SoundSettings& s) { return DeviceOf(s.Device).UsesRateAndDma; }

// Every settings menu ends with "Accept previous selection"; Esc and that
// entry leave the setting as it was.
int16_t RunSettingsMenu(int16_t initial) {
  // Added last, so a caller that had already filled all 20 slots would lose this entry, as MenuAdd
  // drops what does not fit.
  MenuAdd({std::string(ACCEPT_PREVIOUS_TEXT), ACCEPT_PREVIOUS_VALUE}, true);
  const int16_t v = MenuSelect(initial);
  // MainMenu draws its eight rows without clearing first, so the rows of a longer settings menu
  // have to be wiped here.
  ClearMenuArea();
  return v;
}

void StartSettingsMenu() {
  ClearMenuArea();
  MenuClear();
}

std::string RightAligned2(int n) {
  const std::string digits = std::to_string(n);
  return digits.size() < 2 ? " " + digits : digits;
}

}  // namespace

void MenuClear() { ListMenu.ItemCount = 0; }

void MenuAdd(const MenuItem& item, bool enabled) {
  if (ListMenu.ItemCount >= MENU_CAPACITY) return;
  ListMenu.Items[ListMenu.ItemCount] = {item.Text.substr(0, MENU_TEXT_LENGTH), item.Value};
  ListMenu.Enabled[ListMenu.ItemCount] = enabled;
  ++ListMenu.ItemCount;
}

// Compares only Value and ignores Enabled, so the bar can open on a disabled entry. An empty menu
// gives 1 too, a position with no entry behind it.
uint16_t MenuInitialSelection(int16_t initial) {
  uint16_t sel = 1;
  for (uint16_t i = 1; i <= ListMenu.ItemCount; ++i)
    if (ListMenu.Items[i - 1].Value == initial) sel = i;
  return sel;
}

// Only reads ListMenu and draws nothing; MenuSelect applies the result. The low byte of key is the
// character and the high byte the scan code, which counts alone when the character is 0.
MenuKeyResult MenuHandleKey(uint16_t selection, uint16_t key) {
  const auto ch = static_cast<uint8_t>(key & 0xFF);
  auto scan = static_cast<uint8_t>(key >> 8);
  const int32_t count = ListMenu.ItemCount;
  if (ch == CH_ESC) return {selection, true, -1};
  if (ch == CH_ENTER || ch == CH_LINE_FEED || ch == CH_SPACE) {
    // A disabled entry is still chosen with Enter.
    const int16_t value = selection >= 1 && selection <= count ? ListMenu.Items[selection - 1].Value : -1;
    return {selection, true, value};
  }
  if (ch != 0) {
    // The digits of the numeric keypad (and the main keyboard) as cursor keys.
    switch (ch) {
      case '8': scan = SCAN_UP; break;
      case '2': scan = SCAN_DOWN; break;
      case '7': scan = SCAN_HOME; break;
      case '1': scan = SCAN_END; break;
      case '9': scan = SCAN_PGUP; break;
      case '3': scan = SCAN_PGDN; break;
      default: return {selection, false, 0};
    }
  }
  int32_t sel = selection;
  Direction dir = Direction::None;
  switch (scan) {
    case SCAN_UP: --sel; dir = Direction::Up; break;
    case SCAN_DOWN: ++sel; dir = Direction::Down; break;
    case SCAN_HOME: sel = 1; dir = Direction::Down; break;
    case SCAN_END: sel = count; dir = Direction::Up; break;
    // With 12 entries, entry 3 gives 7 >= 3 and moves to 8, while entry 8 fails the test and stops
    // at 12. With 3 entries the difference becomes 65534, so entry 1 moves to 6 and the range
    // check below brings it back to 1.
    case SCAN_PGDN:
      // 16-bit unsigned: with fewer than 5 entries this wraps high (intended).
      sel = static_cast<uint16_t>(count - 5) >= sel ? sel + 5 : count;
      dir = Direction::Down;
      break;
    case SCAN_PGUP: sel = sel > 5 ? sel - 5 : 1; dir = Direction::Up; break;
    default: break;
  }
  if (sel > count) {
    sel = 1;
  } else if (sel < 1) {
    sel = count;
  }
  // Skip disabled entries in the direction of the move; at most one round.
  for (int32_t tries = 0; dir != Direction::None && count > 0 && tries < count && !ListMenu.Enabled[sel - 1];
       ++tries) {
    // With entries 3 and 6 of the main menu disabled, Up from 4 passes 3 and lands on 2, and PgDn
    // from 1 passes 6 and lands on 7. The limit on tries ends the search when every entry is
    // disabled.
    if (dir == Direction::Up) {
      sel = sel == 1 ? count : sel - 1;
    } else {
      sel = sel == count ? 1 : sel + 1;
    }
  }
  return {static_cast<uint16_t>(std::max<int32_t>(sel, 1)), false, 0};
}

void MenuDraw(uint16_t selection) {
  for (uint16_t i = 1; i <= ListMenu.ItemCount; ++i) {
    const uint8_t attr = i == selection ? ATTR_SELECTED : ListMenu.Enabled[i - 1] ? ATTR_ENABLED : ATTR_DISABLED;
    DrawMenuRow(std::string(ENTRY_INDENT) + ListMenu.Items[i - 1].Text, attr, i - 1u);
  }
}

int16_t MenuSelect(int16_t initial) {
  uint16_t sel = MenuInitialSelection(initial);
  for (;;) {
    MenuDraw(sel);
    const MenuKeyResult r = MenuHandleKey(sel, WaitKey());
    if (r.Done) return r.Value;
    sel = r.Selection;
  }
}

void DeviceMenu(SoundSettings& s) {
  StartSettingsMenu();
  for (int8_t code = 0; code <= DEVICE_SILENT; ++code) MenuAdd({std::string(DeviceOf(code).MenuText), code}, true);
  const int16_t v = RunSettingsMenu(s.Device);
  if (v != ACCEPT_PREVIOUS_VALUE) ChooseDevice(s, static_cast<int8_t>(v));
}

void RateMenu(SoundSettings& s) {
  // The first-run sequence calls this without checking the device's abilities, so the check is
  // made here, before the menu record or the screen is touched.
  if (!UsesRateAndDma(s)) return;
  StartSettingsMenu();
  for (const ChoiceText& rate : RateTable) MenuAdd({std::string(rate.Text), static_cast<int16_t>(rate.Value)}, true);
  // Rates above 32767 travel through the 16-bit signed menu value and back.
  const int16_t v = RunSettingsMenu(static_cast<int16_t>(s.Rate));
  // A rate of 44000 comes through as -21536, and the cast makes it 44000 again. 65535 would become
  // -1 and read as the accept entry, so RateTable cannot offer it.
  if (v != ACCEPT_PREVIOUS_VALUE) s.Rate = static_cast<uint16_t>(v);
}

void PortMenu(SoundSettings& s) {
  if (s.Device > DEVICE_SILENT) return;
  StartSettingsMenu();
  if (s.Device == DEVICE_SILENT) {
    for (const ChoiceText& port : SerialPortTable)
      MenuAdd({std::string(port.Text), static_cast<int16_t>(port.Value)}, true);
  } else {
    // i * 16 runs from 00 to B0 in hex, giving 200h to 2B0h. Twelve ports and the accept entry
    // make 13 rows, as many as the menu frame encloses.
    for (int i = 0; i < 12; ++i)
      MenuAdd({"Port number 2" + HexByte(static_cast<uint8_t>(i * 16)) + "h", static_cast<int16_t>(0x200 + i * 0x10)},
              true);
  }
  const int16_t v = RunSettingsMenu(static_cast<int16_t>(s.Port));
  // Not a plain store: with DEVICE_SILENT, picking COM1 or COM2 also sets IRQ 4 or 3.
  if (v != ACCEPT_PREVIOUS_VALUE) ChoosePort(s, static_cast<uint16_t>(v));
}

void IrqMenu(SoundSettings& s) {
  if (s.Device > DEVICE_SILENT) return;
  StartSettingsMenu();
  // On an AT-type PC the floppy controller uses IRQ 6, and IRQ 2 arrives as IRQ 9. A stored 9
  // matches no entry, so the bar opens on IRQ 2 while the accept entry keeps the 9.
  for (int n = 2; n <= 15; ++n)
    if (n != 6 && n != 9) MenuAdd({"IRQ number " + RightAligned2(n), static_cast<int16_t>(n)}, true);
  const int16_t v = RunSettingsMenu(static_cast<int16_t>(s.Irq));
  if (v != ACCEPT_PREVIOUS_VALUE) s.Irq = static_cast<uint16_t>(v);
}

void DmaMenu(SoundSettings& s) {
  if (s.Device >= DEVICE_SILENT || s.Device == DEVICE_GUS) return;
  StartSettingsMenu();
  for (int n = 0; n <= 7; ++n)
    if (n != 2 && n != 4) MenuAdd({"DMA channel " + RightAligned2(n), static_cast<int16_t>(n)}, true);
  const int16_t v = RunSettingsMenu(static_cast<int16_t>(s.Dma));
  if (v != ACCEPT_PREVIOUS_VALUE) s.Dma = static_cast<uint16_t>(v);
}

void MainMenu(SoundSettings& s) {
  int16_t choice = RUN_DEMO;
  if (s.Device == DEVICE_UNCONFIGURED) {
    // First run: the device menu opens on "No Sound"; any other device gets
    // its defaults and then the rest of the settings menus in turn.
    s.Device = DEVICE_SILENT;
    DeviceMenu(s);
    if (s.Device != DEVICE_SILENT) {
      // Has to follow DeviceMenu, because the defaults depend on the chosen device. The menus
      // below then open on them: except for DEVICE_GUS, port 220h is the third entry and IRQ 7 the
      // fifth.
      ApplyFirstRunDefaults(s);
      RateMenu(s);
      PortMenu(s);
      IrqMenu(s);
      DmaMenu(s);
    }
  }
  do {
    DrawStatusLine(SettingsSummary(s));
    MenuClear();
    const bool rate_dma = UsesRateAndDma(s);
    MenuAdd({"Run the demo", RUN_DEMO}, true);
    MenuAdd({"Select sound device", SELECT_DEVICE}, true);
    MenuAdd({"Choose sampling rate", CHOOSE_RATE}, rate_dma);
    MenuAdd({"Set port number", SET_PORT}, true);
    MenuAdd({"Set IRQ", SET_IRQ}, true);
    MenuAdd({"Set DMA channel", SET_DMA}, rate_dma);
    MenuAdd({"Notes of interest", NOTES}, true);
    MenuAdd({"Exit to DOS", EXIT_TO_DOS}, true);
    choice = MenuSelect(choice);
    switch (choice) {
      case SELECT_DEVICE: DeviceMenu(s); break;
      case CHOOSE_RATE: RateMenu(s); break;
      case SET_PORT: PortMenu(s); break;
      case SET_IRQ: IrqMenu(s); break;
      case SET_DMA: DmaMenu(s); break;
      case NOTES: NotesViewer(); break;
      case EXIT_TO_DOS:
        ResetTextMode();
        Halt(1);
      default: break;
    }
  } while (choice != RUN_DEMO);
}

std::string SettingsSummary(const SoundSettings& s) {
  std::string text = "Device: " + std::string(DeviceOf(s.Device).MenuText);
  if (s.Device == DEVICE_SILENT) {
    // A name needs both port and IRQ to match; COM1's port with IRQ 5 falls through to the long
    // form, so the unusual IRQ stays visible.
    struct ComName { uint16_t Port, Irq; std::string_view Name; };
    static constexpr std::array<ComName, 4> COM_NAMES{{
        {COM1_PORT, 4, " (COM1)"}, {COM2_PORT, 3, " (COM2)"}, {COM3_PORT, 4, " (COM3)"}, {COM4_PORT, 3, " (COM4)"},
    }};
    for (const ComName& com : COM_NAMES)
      if (s.Port == com.Port && s.Irq == com.Irq) return text + std::string(com.Name);
    return text + ", Serial Port " + HexWord(s.Port) + "h, IRQ " + std::to_string(s.Irq);
  }
  if (s.Device != DEVICE_GUS) text += ", Rate = " + std::to_string(s.Rate);
  text += ", Port " + HexWord(s.Port) + "h, IRQ " + std::to_string(s.Irq);
  if (s.Device != DEVICE_GUS) text += ", DMA " + std::to_string(s.Dma);
  return text;
}

std::string HexByte(uint8_t value) {
  static constexpr std::string_view DIGITS = "0123456789ABCDEF";
  // The braces build a two-character string, so leading zeros stay: 5 gives "05".
  return {DIGITS[value >> 4], DIGITS[value & 0x0F]};
}

std::string HexWord(uint16_t value) {
  return HexByte(static_cast<uint8_t>(value >> 8)) + HexByte(static_cast<uint8_t>(value));
}
