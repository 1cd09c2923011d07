// The picture file of the show: a 32-byte header no reader interprets, a
// palette of N colours (8-bit red, green, blue), then one byte per pixel, rows
// from the top. N, width and height are known to each reader.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/data/image.h"

inline constexpr std::size_t PICTURE_HEADER_BYTES = 32;

// Header text, palette padded with black to palette_size colours, pixels.
std::vector<uint8_t> PictureFileBytes(std::string_view header, std::span<const Colour> palette,
                                      std::size_t palette_size, std::span<const uint8_t> pixels);

// Writes bytes to path; returns false when the file cannot be written.
bool WriteBytes(const std::string& path, std::span<const uint8_t> bytes);
