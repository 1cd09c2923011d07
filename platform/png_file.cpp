/*
 * Writes a picture of 0x00RRGGBB words as an 8-bit RGB PNG, packing one row at a time into a
 * reused buffer for libpng.
 */
#include "platform/png_file.h"

#include <png.h>

#include <cstdio>
#include <vector>

bool WritePng(const char* path, std::span<const uint32_t> rgb, int width, int height) {
  // Checked before fopen, whose "wb" would empty a file already at the path.
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) return false;
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Built before setjmp: a longjmp out of libpng must not skip its destructor.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  bool ok = png && info;
  // A libpng error in the block jumps back here with a non-zero value, into the else branch.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t p = rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        // 0x00112233 becomes the bytes 11, 22, 33; the top byte is dropped.
        row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(p >> 16);
        row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(p >> 8);
        row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(p);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first so the file is closed even when ok is false; a failed final flush also
  // gives false.
  return std::fclose(f) == 0 && ok;
}
