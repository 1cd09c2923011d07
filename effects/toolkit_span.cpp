// The pixels of one span of the triangle filler, apart from its edge walk:
// a loop with no decision in it, written once for every pixel filled.
#include "effects/toolkit.h"

void ShadeSpan(std::span<uint8_t> pixels, uint16_t shade, uint16_t step) {
  for (uint8_t& pixel : pixels) {
    shade = static_cast<uint16_t>(shade + step);
    pixel = static_cast<uint8_t>(shade >> 8);
  }
}
