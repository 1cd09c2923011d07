/*
 * Dims DAC colours by reading each one back, so repeated calls add up.
 */
#include "effects/palette_fade.h"

#include <array>

#include "platform/ports.h"

void FadeDacColours(uint8_t first, uint8_t last, int32_t step) {
  if (step <= 0) return;
  // An int counter, since a uint8_t would wrap and never pass a last colour of 255.
  for (int colour = first; colour <= last; ++colour) {
    std::array<uint8_t, 3> rgb = {};
    PortOut8(DAC_READ_INDEX, static_cast<uint8_t>(colour));
    for (uint8_t& c : rgb) c = PortIn8(DAC_DATA);
    PortOut8(DAC_WRITE_INDEX, static_cast<uint8_t>(colour));
    for (const uint8_t c : rgb) PortOut8(DAC_DATA, c > step ? static_cast<uint8_t>(c - step) : uint8_t{0});
  }
}
