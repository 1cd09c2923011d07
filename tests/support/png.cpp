/*
 * Decodes a PNG through libpng's simplified API and packs each pixel's three bytes into one
 * number.
 */
#include "tests/support/png.h"

#include <png.h>

Image ReadPng(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) return image;
  // The size is set only after the decode succeeded, so both early returns give 0x0.
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  for (size_t i = 0; i < image.rgb.size(); ++i) {
    // Bytes 0x12, 0x34, 0x56 become 0x123456.
    image.rgb[i] = uint32_t{bytes[i * 3]} << 16 | uint32_t{bytes[i * 3 + 1]} << 8 | bytes[i * 3 + 2];
  }
  return image;
}
