// The US keyboard layout as the BIOS sees it: which set-1 scan code gives
// which character, unshifted and shifted. The window backend goes from scan
// code to character, the terminal backend from character to scan code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "keyboard.h"

struct LayoutKey {
  uint8_t scan = 0;
  char normal = 0;
  char shifted = 0;  // 0 when the shifted key gives no character
};

inline constexpr std::array<LayoutKey, 52> US_LAYOUT = {{
    {0x01, '\x1B', '\x1B'}, {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'},
    {0x05, '4', '$'}, {0x06, '5', '%'}, {0x07, '6', '^'}, {0x08, '7', '&'},
    {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'}, {0x0C, '-', '_'},
    {0x0D, '=', '+'}, {0x0E, '\b', '\b'}, {0x0F, '\t', 0}, {0x10, 'q', 'Q'},
    {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'}, {0x14, 't', 'T'},
    {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'}, {0x18, 'o', 'O'},
    {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1C, '\r', '\r'},
    {0x1E, 'a', 'A'}, {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'},
    {0x22, 'g', 'G'}, {0x23, 'h', 'H'}, {0x24, 'j', 'J'}, {0x25, 'k', 'K'},
    {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'},
    {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'},
    {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', ' '},
}};

inline constexpr uint8_t SCAN_BREAK = 0x80;
inline constexpr uint8_t SCAN_F1 = 0x3B;   // F1..F10 are 3Bh..44h
inline constexpr uint8_t SCAN_F11 = 0x57;
inline constexpr uint8_t SCAN_F12 = 0x58;
inline constexpr uint8_t SCAN_INSERT = 0x52;
inline constexpr uint8_t SCAN_DELETE = 0x53;
inline constexpr uint8_t SCAN_BACKSPACE = 0x0E;
inline constexpr uint8_t SCAN_TAB = 0x0F;

// The layout entry for a scan code, if it has one.
inline std::optional<LayoutKey> LayoutByScan(uint8_t scan) {
  for (const LayoutKey& k : US_LAYOUT) {
    if (k.scan == scan) return k;
  }
  return std::nullopt;
}

// The key (and whether Shift is needed) that types character c; the Ctrl codes
// 01h..1Fh come from the letter's (or punctuation's) key. nullopt for
// characters no key gives.
struct TypedKey {
  uint8_t scan = 0;
  bool shift = false;
};
inline std::optional<TypedKey> LayoutByChar(char c) {
  auto match = [c](const LayoutKey& k) -> std::optional<TypedKey> {
    if (k.normal == c) return TypedKey{k.scan, false};
    if (k.shifted == c) return TypedKey{k.scan, true};
    return std::nullopt;
  };
  for (const LayoutKey& k : US_LAYOUT) {
    if (auto t = match(k)) return t;
  }
  if (c >= 0x01 && c <= 0x1A) return LayoutByChar(static_cast<char>('a' + c - 1));
  // Ctrl with \ ] ^ _ gives 1Ch..1Fh.
  constexpr std::array<TypedKey, 4> CTRL_PUNCTUATION = {{{0x2B, false}, {0x1B, false}, {0x07, true}, {0x0C, true}}};
  if (c >= 0x1C && c <= 0x1F) return CTRL_PUNCTUATION[static_cast<size_t>(c - 0x1C)];
  return std::nullopt;
}
