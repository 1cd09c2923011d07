// SDL keys -> set-1 scan codes and BIOS characters (US layout).
#include <array>

#include "display_keys_local.h"
#include "display_sdl_local.h"

namespace {

// Extended keys share their scan codes with the keypad, so the flag is what tells the two apart:
// Home and keypad 7 both send SCAN_HOME.
struct SdlKey {
  SDL_Scancode sdl;
  uint8_t scan;
  bool extended;  // a grey key (E0 prefix)
};

// Keys other than the layout's own characters.
constexpr std::array<SdlKey, 22> SPECIAL_KEYS = {{
    {SDL_SCANCODE_UP, SCAN_UP, true},         {SDL_SCANCODE_DOWN, SCAN_DOWN, true},
    {SDL_SCANCODE_LEFT, SCAN_LEFT, true},     {SDL_SCANCODE_RIGHT, SCAN_RIGHT, true},
    {SDL_SCANCODE_HOME, SCAN_HOME, true},     {SDL_SCANCODE_END, SCAN_END, true},
    {SDL_SCANCODE_PAGEUP, SCAN_PGUP, true},   {SDL_SCANCODE_PAGEDOWN, SCAN_PGDN, true},
    {SDL_SCANCODE_INSERT, SCAN_INSERT, true}, {SDL_SCANCODE_DELETE, SCAN_DELETE, true},
    {SDL_SCANCODE_F1, SCAN_F1, false},        {SDL_SCANCODE_F2, SCAN_F1 + 1, false},
    {SDL_SCANCODE_F3, SCAN_F1 + 2, false},    {SDL_SCANCODE_F4, SCAN_F1 + 3, false},
    {SDL_SCANCODE_F5, SCAN_F1 + 4, false},    {SDL_SCANCODE_F6, SCAN_F1 + 5, false},
    {SDL_SCANCODE_F7, SCAN_F1 + 6, false},    {SDL_SCANCODE_F8, SCAN_F1 + 7, false},
    {SDL_SCANCODE_F9, SCAN_F1 + 8, false},    {SDL_SCANCODE_F10, SCAN_F1 + 9, false},
    {SDL_SCANCODE_F11, SCAN_F11, false},      {SDL_SCANCODE_F12, SCAN_F12, false},
}};

// Keypad keys: the scan code, the character with Num Lock on (0 when the key
// has none) and whether it is a grey key.
struct KeypadKey {
  SDL_Scancode sdl;
  uint8_t scan;
  // Also holds the operators and Enter's carriage return, which do not depend on Num Lock.
  char digit;
  bool extended;
};
// Divide has the same code, 0x35, as the main slash key and differs from it only by the grey flag.
// The array size must match the number of entries: a spare one would be zeroed and match
// SDL_SCANCODE_UNKNOWN.
constexpr std::array<KeypadKey, 16> KEYPAD_KEYS = {{
    {SDL_SCANCODE_KP_7, SCAN_HOME, '7', false},  {SDL_SCANCODE_KP_8, SCAN_UP, '8', false},
    {SDL_SCANCODE_KP_9, SCAN_PGUP, '9', false},  {SDL_SCANCODE_KP_4, SCAN_LEFT, '4', false},
    {SDL_SCANCODE_KP_5, 0x4C, '5', false},       {SDL_SCANCODE_KP_6, SCAN_RIGHT, '6', false},
    {SDL_SCANCODE_KP_1, SCAN_END, '1', false},   {SDL_SCANCODE_KP_2, SCAN_DOWN, '2', false},
    {SDL_SCANCODE_KP_3, SCAN_PGDN, '3', false},  {SDL_SCANCODE_KP_0, SCAN_INSERT, '0', false},
    {SDL_SCANCODE_KP_PERIOD, SCAN_DELETE, '.', false},
    {SDL_SCANCODE_KP_ENTER, SCAN_ENTER, '\r', true},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, '/', true},   {SDL_SCANCODE_KP_MULTIPLY, 0x37, '*', false},
    {SDL_SCANCODE_KP_MINUS, 0x4A, '-', false},   {SDL_SCANCODE_KP_PLUS, 0x4E, '+', false},
}};

// SDL's scan codes for the character keys, in the order of the set-1 codes.
struct CharKey {
  SDL_Scancode sdl;
  // Both the code reported and the key by which the layout's characters are looked up.
  uint8_t scan;
};
constexpr std::array<CharKey, 52> CHAR_KEYS = {{
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_SPACE, 0x39},
}};

// A release is the press code with SCAN_BREAK set. The E0 prefix is not part of this byte; it
// travels in the event's extended flag.
uint8_t Released(uint8_t scan, bool down) { return down ? scan : static_cast<uint8_t>(scan | SCAN_BREAK); }

// Ctrl is tested first, so Shift and Caps Lock make no difference while it is held.
uint8_t CharacterFor(const LayoutKey& k, uint16_t modifiers) {
  const bool letter = k.normal >= 'a' && k.normal <= 'z';
  if ((modifiers & KMOD_CTRL) != 0) {
    // Letters become control codes 1 to 26: for 'c', 'c' - 'a' + 1 = 3.
    if (letter) return static_cast<uint8_t>(k.normal - 'a' + 1);
    return k.scan == SCAN_ENTER ? '\n' : 0;
  }
  bool shift = (modifiers & KMOD_SHIFT) != 0;
  // Caps Lock inverts Shift for letters only: with both, A gives 'a' again, while the 1 key with
  // Caps Lock alone still gives '1'.
  if (letter && (modifiers & KMOD_CAPS) != 0) shift = !shift;
  return static_cast<uint8_t>(shift ? k.shifted : k.normal);
}

}  // namespace

// No SDL key is in two tables, so the order of the searches does not affect the result. A release
// carries the same character as a press with the same modifiers.
std::optional<KeyEvent> SdlKeyEvent(SDL_Scancode key, uint16_t modifiers, bool down) {
  for (const SdlKey& k : SPECIAL_KEYS) {
    if (k.sdl == key) return KeyEvent{Released(k.scan, down), 0, k.extended};
  }
  for (const KeypadKey& k : KEYPAD_KEYS) {
    if (k.sdl != key) continue;
    // Without Num Lock the digit keys are cursor keys without a character.
    const bool digit_key = (k.digit >= '0' && k.digit <= '9') || k.digit == '.';
    // Keypad 7 without Num Lock gives SCAN_HOME and character 0, with it SCAN_HOME and '7'; plus
    // gives '+' either way.
    const bool gives_char = !digit_key || (modifiers & KMOD_NUM) != 0;
    return KeyEvent{Released(k.scan, down), static_cast<uint8_t>(gives_char ? k.digit : 0), k.extended};
  }
  for (const CharKey& k : CHAR_KEYS) {
    if (k.sdl != key) continue;
    const auto layout = LayoutByScan(k.scan);
    // A key listed here still gives no event when the layout has no entry for its scan code.
    if (!layout) return std::nullopt;
    return KeyEvent{Released(k.scan, down), CharacterFor(*layout, modifiers), false};
  }
  // Shift, Ctrl, Caps Lock and Num Lock end up here, being in no table: they act only through the
  // modifiers passed with other keys.
  return std::nullopt;
}
