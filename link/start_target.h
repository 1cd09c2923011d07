// Where a run's output begins (tonvex --start WHERE, handed to the parts in
// KAV_START): a scene name, ORDER[:ROW] of the main part's song, or
// PART:ORDER[:ROW] of the song of the part named (main or end). Both the
// player (to refuse a bad WHERE up front) and the parts read it.
#pragma once

#include <cstdint>
#include <string_view>

#include "schedule/schedule.h"

// What a start may be, as the player's messages say it.
inline constexpr std::string_view START_FORMS =
    "a scene name, ORDER[:ROW] of the main part's song or end:ORDER[:ROW] of the end part's";

struct StartTarget {
  bool by_scene = false;
  std::string_view scene{};           // points into the parsed text
  std::string_view part = MAIN_PART;  // the part whose song the position is of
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
// PART is main or end; ORDER and ROW are 0..255. False for anything else.
constexpr bool ParseStartTarget(std::string_view text, StartTarget& target) {
  target = {};
  if (text.empty()) return false;
  const size_t colon = text.find(':');
  if (text.front() >= 'a' && text.front() <= 'z' && colon == std::string_view::npos) {
    for (const char c : text) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    target.by_scene = true;
    target.scene = text;
    return true;
  }
  std::string_view position = text;
  if (text.front() >= 'a' && text.front() <= 'z') {
    const std::string_view part = text.substr(0, colon);
    if (part != MAIN_PART && part != END_PART) return false;
    target.part = part == MAIN_PART ? MAIN_PART : END_PART;  // not the text's: it outlives it
    position = text.substr(colon + 1);
  }
  const size_t row_colon = position.find(':');
  if (!start_target_detail::ParseByte(position.substr(0, row_colon), target.order)) return false;
  return row_colon == std::string_view::npos ||
         start_target_detail::ParseByte(position.substr(row_colon + 1), target.row);
}

// A position target is reached in its part once the song there plays its
// position or a later one.
constexpr bool PositionReached(const StartTarget& target, std::string_view part, uint8_t order, uint8_t row) {
  return !target.by_scene && part == target.part && SongReached(order, row, SongCue{target.order, target.row});
}
