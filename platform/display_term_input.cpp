// Terminal input in raw mode -> key events: plain characters through the US
// layout, and the escape sequences that xterm-like terminals and the Linux
// console send for the cursor keys, Home/End/PgUp/PgDn, Insert/Delete and F1..F12.
#include <algorithm>
#include <optional>

#include "display_keys_local.h"
#include "display_term_local.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t DEL = 0x7F;
constexpr size_t MAX_SEQUENCE = 16;  // longer escape sequences are dropped unread

KeyEvent Extended(uint8_t scan) { return KeyEvent{scan, 0, true}; }
KeyEvent Function(int n) {  // F1..F12
  const int scan = n <= 10 ? SCAN_F1 + n - 1 : SCAN_F11 + n - 11;
  return KeyEvent{static_cast<uint8_t>(scan), 0, false};
}

// Final letters of CSI and SS3 sequences: A..D cursors, H/F Home/End, P..S F1..F4.
std::optional<KeyEvent> KeyForFinal(uint8_t final) {
  switch (final) {
    case 'A': return Extended(SCAN_UP);
    case 'B': return Extended(SCAN_DOWN);
    case 'C': return Extended(SCAN_RIGHT);
    case 'D': return Extended(SCAN_LEFT);
    case 'H': return Extended(SCAN_HOME);
    case 'F': return Extended(SCAN_END);
    case 'P': return Function(1);
    case 'Q': return Function(2);
    case 'R': return Function(3);
    case 'S': return Function(4);
    case 'M': return KeyEvent{SCAN_ENTER, '\r', true};  // keypad Enter
    case 'Z': return KeyEvent{SCAN_TAB, 0, false};      // Shift+Tab
    default: return std::nullopt;
  }
}

// "CSI n ~" keys.
std::optional<KeyEvent> KeyForTilde(int n) {
  switch (n) {
    case 1: case 7: return Extended(SCAN_HOME);
    case 2: return Extended(SCAN_INSERT);
    case 3: return Extended(SCAN_DELETE);
    case 4: case 8: return Extended(SCAN_END);
    case 5: return Extended(SCAN_PGUP);
    case 6: return Extended(SCAN_PGDN);
    case 11: case 12: case 13: case 14: case 15: return Function(n - 10);
    case 17: case 18: case 19: case 20: case 21: return Function(n - 11);
    case 23: case 24: return Function(n - 12);
    default: return std::nullopt;
  }
}

TermKey Key(size_t consumed, std::optional<KeyEvent> key) {
  return TermKey{consumed, key.has_value(), key.value_or(KeyEvent{})};
}

TermKey ParseCharacter(uint8_t c) {
  if (c == DEL) return Key(1, KeyEvent{SCAN_BACKSPACE, '\b', false});
  if (c == '\n') return Key(1, KeyEvent{SCAN_ENTER, '\r', false});
  const auto typed = LayoutByChar(static_cast<char>(c));
  if (!typed) return Key(1, std::nullopt);
  return Key(1, KeyEvent{typed->scan, c, false});
}

// ESC [ ... : parameters (digits and ';'), then one final byte. The Linux
// console sends F1..F5 as ESC [ [ A..E.
TermKey ParseCsi(std::span<const uint8_t> in) {
  if (in.size() < 3) return {};
  if (in[2] == '[') {
    if (in.size() < 4) return {};
    const uint8_t f = in[3];
    return Key(4, f >= 'A' && f <= 'E' ? std::optional(Function(f - 'A' + 1)) : std::nullopt);
  }
  // Parameter bytes 30h-3Fh, intermediate bytes 20h-2Fh, one final byte 40h-7Eh.
  int first = 0;
  bool in_first = true;
  bool private_marker = false;  // "CSI ? ..." and the like: answers, not keys
  for (size_t i = 2; i < in.size(); ++i) {
    const uint8_t b = in[i];
    if (b >= '0' && b <= '9') {
      if (in_first && first < 1000) first = first * 10 + (b - '0');
    } else if (b >= 0x20 && b <= 0x3F) {
      private_marker = private_marker || (i == 2 && b >= 0x3C);
      in_first = false;  // modifier parameters (Shift, Ctrl) are ignored
    } else if (b >= 0x40 && b <= 0x7E) {
      if (private_marker) return Key(i + 1, std::nullopt);
      return Key(i + 1, b == '~' ? KeyForTilde(first) : KeyForFinal(b));
    } else {
      return Key(i, std::nullopt);  // not a sequence: drop what came before this byte
    }
  }
  if (in.size() >= MAX_SEQUENCE) return Key(in.size(), std::nullopt);
  return {};
}

}  // namespace

TermKey ParseTermKey(std::span<const uint8_t> in, bool final) {
  if (in.empty()) return {};
  const uint8_t c = in[0];
  if (c >= 0x80) {
    // A UTF-8 character: no key of the US layout gives it.
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (in.size() < length && !final) return {};
    return Key(std::min(length, in.size()), std::nullopt);
  }
  if (c != ESC) return ParseCharacter(c);
  const KeyEvent escape{SCAN_ESC, ESC, false};
  if (in.size() == 1) return final ? Key(1, escape) : TermKey{};
  TermKey key;
  if (in[1] == '[') {
    key = ParseCsi(in);
  } else if (in[1] == 'O') {
    key = in.size() < 3 ? TermKey{} : Key(3, KeyForFinal(in[2]));
  } else {
    // Escape followed by anything else is the Escape key; the rest is read next.
    return Key(1, escape);
  }
  // An unfinished sequence at the end of the input that no more bytes will
  // complete: the Escape key, and the rest read as characters.
  if (key.consumed == 0 && final) return Key(1, escape);
  return key;
}
