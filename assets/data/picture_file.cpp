/*
 * Builds picture files in memory, writes finished bytes to disk and shrinks large renderings by
 * averaging square blocks of pixels.
 */
#include "assets/data/picture_file.h"

#include <fstream>

#include "assets/data/image.h"

std::vector<uint8_t> PictureFileBytes(std::string_view header, std::span<const Colour> palette,
                                      std::size_t palette_size, std::span<const uint8_t> pixels) {
  std::vector<uint8_t> out(PICTURE_HEADER_BYTES, 0);
  // A longer text is cut at 32 bytes and a shorter one keeps the zeros after it, so the palette's
  // offset is fixed.
  for (std::size_t i = 0; i < header.size() && i < PICTURE_HEADER_BYTES; ++i) out[i] = static_cast<uint8_t>(header[i]);
  // Exactly palette_size triplets are written, so 256 colours put the first pixel at 32 + 768 =
  // 800.
  for (std::size_t i = 0; i < palette_size; ++i) {
    const Colour c = i < palette.size() ? palette[i] : Colour{};
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

bool WriteBytes(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream stays failed after an unsuccessful open too, so one test covers both steps.
  return static_cast<bool>(out);
}

Image Downsample(const Image& big, int factor) {
  // Integer division drops an incomplete block: width 10 with factor 4 gives 2 columns and ignores
  // the last two. factor must not be 0.
  Image out(big.width / factor, big.height / factor);
  const double weight = 1.0 / (factor * factor);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      Rgb sum;
      for (int j = 0; j < factor; ++j)
        for (int i = 0; i < factor; ++i) sum = sum + big.At(x * factor + i, y * factor + j);
      out.At(x, y) = sum * weight;
    }
  return out;
}
