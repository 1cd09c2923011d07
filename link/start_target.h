// Where a run's output begins (tonvex --start WHERE, handed to the parts in
// KAV_START): a scene name, or ORDER[:ROW] of the main part's song. Both the
// player (to refuse a bad WHERE up front) and the parts read it.
#pragma once

#include <cstdint>
#include <string_view>

struct StartTarget {
  bool by_scene = false;
  std::string_view scene{};  // points into the parsed text
  uint8_t order = 0;
  uint8_t row = 0;
};

namespace start_target_detail {
constexpr bool ParseByte(std::string_view s, uint8_t& out) {
  if (s.empty() || s.size() > 3) return false;
  unsigned v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 255) return false;
  out = static_cast<uint8_t>(v);
  return true;
}
}  // namespace start_target_detail

// A scene name is lower-case letters and digits, starting with a letter;
// ORDER and ROW are 0..255. False for anything else.
constexpr bool ParseStartTarget(std::string_view text, StartTarget& target) {
  target = {};
  if (text.empty()) return false;
  if (text.front() >= 'a' && text.front() <= 'z') {
    for (const char c : text) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    target.by_scene = true;
    target.scene = text;
    return true;
  }
  const size_t colon = text.find(':');
  if (!start_target_detail::ParseByte(text.substr(0, colon), target.order)) return false;
  return colon == std::string_view::npos || start_target_detail::ParseByte(text.substr(colon + 1), target.row);
}
