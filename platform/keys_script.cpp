// KAV_KEYS: key events scripted in program time.
//
//   entry  = MS ":" KEY | MS ":hold:" KEY ":" DURATION_MS
//   script = entry { "," entry }
// MS counts milliseconds from the program's start. A key is pressed at MS and
// released 50 ms later, or after DURATION_MS for a hold (which repeats at the
// typematic rate like a held key). KEY is a name (Esc, Enter, Tab, Backspace,
// Space, Up, Down, Left, Right, PgUp, PgDn, Home, End, F1..F10, Comma, Colon;
// any case) or one printable character as typed on a US keyboard.
#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "keyboard.h"
#include "platform_local.h"

#include "link/environment.h"

namespace {

struct ScriptedKey {
  uint64_t at_us = 0;
  KeyEvent event{};
};

struct KeyScript {
  std::vector<ScriptedKey> keys{};  // sorted by time
  size_t next = 0;
};
KeyScript key_script = {};

constexpr uint64_t TAP_MS = 50;

struct NamedKey {
  const char* name;
  KeyEvent event;
};
constexpr std::array<NamedKey, 26> NAMED_KEYS = {{
    {"esc", {SCAN_ESC, 0x1B, false}},   {"enter", {SCAN_ENTER, 0x0D, false}},
    {"tab", {0x0F, 0x09, false}},       {"backspace", {0x0E, 0x08, false}},
    {"space", {0x39, ' ', false}},      {"up", {SCAN_UP, 0, true}},
    {"down", {SCAN_DOWN, 0, true}},     {"left", {SCAN_LEFT, 0, true}},
    {"right", {SCAN_RIGHT, 0, true}},   {"pgup", {SCAN_PGUP, 0, true}},
    {"pgdn", {SCAN_PGDN, 0, true}},     {"home", {SCAN_HOME, 0, true}},
    {"end", {SCAN_END, 0, true}},       {"f1", {0x3B, 0, false}},
    {"f2", {0x3C, 0, false}},           {"f3", {0x3D, 0, false}},
    {"f4", {0x3E, 0, false}},           {"f5", {0x3F, 0, false}},
    {"f6", {0x40, 0, false}},           {"f7", {0x41, 0, false}},
    {"f8", {0x42, 0, false}},           {"f9", {0x43, 0, false}},
    {"f10", {0x44, 0, false}},          {"comma", {0x33, ',', false}},
    {"colon", {0x27, ':', false}},      {"escape", {SCAN_ESC, 0x1B, false}},
}};

// Rows of the US layout: each character with its scan code, unshifted then shifted.
struct KeyRow {
  uint8_t first_scan;
  const char* plain;
  const char* shifted;
};
constexpr std::array<KeyRow, 4> KEY_ROWS = {{
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
}};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

bool KeyFromName(std::string_view name, KeyEvent& out) {
  if (name.size() == 1) {
    const char c = name[0];
    if (c == ' ') { out = {0x39, ' ', false}; return true; }
    for (const KeyRow& row : KEY_ROWS) {
      for (const char* set : {row.plain, row.shifted}) {
        const std::string_view chars(set);
        const size_t i = chars.find(c);
        if (i != std::string_view::npos) {
          out = {static_cast<uint8_t>(row.first_scan + i), static_cast<uint8_t>(c), false};
          return true;
        }
      }
    }
    return false;
  }
  const std::string lower = Lower(name);
  for (const NamedKey& k : NAMED_KEYS) {
    if (lower == k.name) { out = k.event; return true; }
  }
  return false;
}

bool ParseMs(std::string_view text, uint64_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() && out < (uint64_t{1} << 40);
}

bool ParseEntry(std::string_view entry, uint64_t start_us, std::vector<ScriptedKey>& keys) {
  const size_t colon = entry.find(':');
  if (colon == std::string_view::npos) return false;
  uint64_t at_ms = 0, hold_ms = TAP_MS;
  if (!ParseMs(entry.substr(0, colon), at_ms)) return false;
  std::string_view key = entry.substr(colon + 1);
  if (key.size() > 5 && Lower(key.substr(0, 5)) == "hold:") {
    const std::string_view rest = key.substr(5);
    const size_t last = rest.rfind(':');
    if (last == std::string_view::npos || last == 0) return false;
    if (!ParseMs(rest.substr(last + 1), hold_ms)) return false;
    key = rest.substr(0, last);
  }
  KeyEvent e{};
  if (!KeyFromName(key, e)) return false;
  const uint64_t at_us = start_us + at_ms * 1000;
  keys.push_back({at_us, e});
  KeyEvent release = e;
  release.scan |= 0x80;
  keys.push_back({at_us + hold_ms * 1000, release});
  return true;
}

}  // namespace

void KeyScriptStart(std::string_view script, uint64_t program_start_us) {
  key_script = {};
  while (!script.empty()) {
    const size_t comma = script.find(',');
    const std::string_view entry = script.substr(0, comma);
    script = comma == std::string_view::npos ? std::string_view{} : script.substr(comma + 1);
    if (entry.empty()) continue;
    if (!ParseEntry(entry, program_start_us, key_script.keys)) {
      PlatformMessage(std::string(ENV_KEYS) + ": cannot read \"" + std::string(entry) +
                      "\" (expected MS:KEY or MS:hold:KEY:MS); skipped");
    }
  }
  std::stable_sort(key_script.keys.begin(), key_script.keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.at_us < b.at_us; });
}

void SetKeyScript(std::string_view script) { KeyScriptStart(script, NowMicros()); }

void PostDueScriptKeys(uint64_t now_us) {
  while (key_script.next < key_script.keys.size() && key_script.keys[key_script.next].at_us <= now_us) {
    PostKeyEvent(key_script.keys[key_script.next++].event);
  }
}

bool KeyScriptFinished() { return key_script.next == key_script.keys.size(); }

uint64_t NextScriptKeyMicros() {
  return KeyScriptFinished() ? UINT64_MAX : key_script.keys[key_script.next].at_us;
}
