// Reading the data files of the show folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

inline std::vector<uint8_t> ShowFile(const std::string& name) {
  const std::string bytes = ReadFile(std::filesystem::path(KAV_SHOW_DIR) / name);
  return {bytes.begin(), bytes.end()};
}

inline int Le16(const std::vector<uint8_t>& d, std::size_t at) { return d[at] | d[at + 1] << 8; }

// Pixels of a picture file with a palette of n colours.
inline std::vector<uint8_t> PixelsOf(const std::vector<uint8_t>& f, std::size_t n) {
  const std::size_t start = 32 + 3 * n;
  if (f.size() < start) return {};
  return {f.begin() + static_cast<std::ptrdiff_t>(start), f.end()};
}

inline double Luma(const std::vector<uint8_t>& f, std::size_t colour) {
  const std::size_t at = 32 + 3 * colour;
  return 0.299 * f[at] + 0.587 * f[at + 1] + 0.114 * f[at + 2];
}
