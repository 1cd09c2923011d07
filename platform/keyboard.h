// The keyboard: key events from the display backend (or, in virtual time, from
// the KAV_KEYS script) become scan codes at port 60h and keyboard interrupts.
// With no program handler on INT 9, the BIOS handler turns make codes into
// (character, scan code) words in a 16-entry buffer read by INT 16h AH=00h.
#pragma once

#include <cstdint>
#include <string_view>

// Scan codes used by the programs (set 1 make codes; break = make | 80h).
inline constexpr uint8_t SCAN_ESC = 0x01;
inline constexpr uint8_t SCAN_ENTER = 0x1C;
inline constexpr uint8_t SCAN_UP = 0x48;
inline constexpr uint8_t SCAN_DOWN = 0x50;
inline constexpr uint8_t SCAN_LEFT = 0x4B;
inline constexpr uint8_t SCAN_RIGHT = 0x4D;
inline constexpr uint8_t SCAN_HOME = 0x47;
inline constexpr uint8_t SCAN_END = 0x4F;
inline constexpr uint8_t SCAN_PGUP = 0x49;
inline constexpr uint8_t SCAN_PGDN = 0x51;

// A key event as a backend reports it: the set-1 scan code (with bit 7 for a
// release) and the character the BIOS would give for it (0 for extended keys).
struct KeyEvent {
  uint8_t scan = 0;
  uint8_t ascii = 0;
  bool extended = false;  // E0-prefixed grey keys; the BIOS word has ascii 0 (or E0h)
};

// Queue a key event; it is delivered (port 60h, INT 9 or the BIOS buffer) at the
// next platform call with interrupts enabled. Backends and tests call it.
void PostKeyEvent(const KeyEvent& e);
// Delivers queued events now (called from the time base and poll points).
void DeliverKeyEvents();
// True when the BIOS buffer holds a key (INT 16h AH=01h).
bool BiosKeyAvailable();
// Replaces the KAV_KEYS script (syntax in docs/platform.md); its times count
// from now. Tests of key-driven code call it after PcStartForTest.
void SetKeyScript(std::string_view script);
