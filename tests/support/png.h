// PNG files the tests read back: screenshots, saved screens, sheets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

// The picture of a PNG file as RGB; an empty image (0x0) when it cannot be read.
Image ReadPng(const std::string& path);
