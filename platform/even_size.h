// The picture sizes that the capture (KAV_CAPTURE_SIZE) and the player's
// render (--size) accept: "WxH" with both sides even. Header only, so that the
// player, which does not link the emulated PC, reads sizes by the same rule.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

struct EvenSize {
  int width = 0;
  int height = 0;
};

// "WxH", width even in 2..most_width, height even in 2..most_height, nothing
// before, between or after; nullopt for anything else.
inline std::optional<EvenSize> ParseEvenSize(std::string_view text, int most_width, int most_height) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const std::string_view w = text.substr(0, x);
  const std::string_view h = text.substr(x + 1);
  EvenSize size;
  const auto rw = std::from_chars(w.data(), w.data() + w.size(), size.width);
  const auto rh = std::from_chars(h.data(), h.data() + h.size(), size.height);
  if (w.empty() || h.empty() || rw.ec != std::errc() || rh.ec != std::errc() || rw.ptr != w.data() + w.size() ||
      rh.ptr != h.data() + h.size()) {
    return std::nullopt;
  }
  auto fits = [](int side, int most) { return side >= 2 && side <= most && side % 2 == 0; };
  if (!fits(size.width, most_width) || !fits(size.height, most_height)) return std::nullopt;
  return size;
}
