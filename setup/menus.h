// The setup's list menus: one menu record filled anew for every menu, its key
// loop, the main menu with the settings summary and the first-run walk-through,
// and the five settings menus.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "setup/settings.h"

inline constexpr size_t MENU_CAPACITY = 20;
inline constexpr size_t MENU_TEXT_LENGTH = 60;

struct MenuItem {
  std::string Text;  // at most 60 characters
  int16_t Value = 0;
};

struct ListMenuState {
  std::array<MenuItem, MENU_CAPACITY> Items{};
  std::array<bool, MENU_CAPACITY> Enabled{};
  uint16_t ItemCount = 0;
};
extern ListMenuState ListMenu;

inline constexpr int16_t ACCEPT_PREVIOUS_VALUE = -1;
inline constexpr std::string_view ACCEPT_PREVIOUS_TEXT = "Accept previous selection";

void MenuClear();
// Appends an entry; a full menu (20 entries) ignores it.
void MenuAdd(const MenuItem& item, bool enabled);
// Runs the menu from the entry holding `initial` (else entry 1): the chosen
// entry's Value, or -1 for Esc.
int16_t MenuSelect(int16_t initial);

// The key loop's parts, in the order MenuSelect uses them.
// Entry (1-based) preselected for an initial value: the last match, else 1.
uint16_t MenuInitialSelection(int16_t initial);
struct MenuKeyResult {
  uint16_t Selection = 1;  // where the bar is after the key
  bool Done = false;       // Enter/space/line feed or Esc ended the menu
  int16_t Value = 0;       // the result when Done
};
MenuKeyResult MenuHandleKey(uint16_t selection, uint16_t key);
// Draws every entry, the selected one as the bar.
void MenuDraw(uint16_t selection);

// Main flow, screen phase: returns on "Run the demo"; ends the program with
// exit code 1 on "Exit to DOS" or Esc.
void MainMenu(SoundSettings& s);
void DeviceMenu(SoundSettings& s);
void RateMenu(SoundSettings& s);
void PortMenu(SoundSettings& s);
void IrqMenu(SoundSettings& s);
void DmaMenu(SoundSettings& s);

// The status-line text, e.g. "Device: No Sound (COM1)".
std::string SettingsSummary(const SoundSettings& s);
std::string HexWord(uint16_t value);
std::string HexByte(uint8_t value);
