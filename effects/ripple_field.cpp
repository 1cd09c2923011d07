// The ripple surface's frame: every point of the field as a 2x2 block of the
// frame buffer, placed by its height and coloured by its slope.
#include <cstdint>

#include "effects/ripple.h"
#include "effects/toolkit.h"

namespace {

constexpr int16_t DEPTH_BASE = 315;
constexpr int16_t CENTRE_X = 160, CENTRE_Y = 100;
constexpr uint8_t SLOPE_LEVEL = 128;  // the colour of a point level with the one behind it

void WriteBlock(uint8_t* p, uint8_t colour) {
  p[0] = p[1] = colour;
  p[SCREEN_WIDTH] = p[SCREEN_WIDTH + 1] = colour;
}

// Entries are even and at most DISTANCE_LIMIT, the phase at most 580: the
// word lies inside WaveTable.
uint16_t FieldHeight(const uint16_t* distances, const uint16_t* waves, uint16_t phase, int point) {
  return waves[(distances[point] + phase) / 2];
}

}  // namespace

uint16_t RippleHeight(int row, int col) {
  return FieldHeight(Ripple.DistanceTable, Ripple.WaveTable, Ripple.RipplePhase, row * RIPPLE_FIELD + col);
}

// The tables, the heights behind and the frame are taken into locals: as far
// as the compiler knows, each byte stored into the frame could change any of
// them, and it would read them all again for every point.
void DrawRippleField() {
  const uint16_t* const distances = Ripple.DistanceTable;
  const uint16_t* const waves = Ripple.WaveTable;
  const uint8_t* const mask = Ripple.MaskImage;
  const uint16_t phase = Ripple.RipplePhase, mask_shift = Ripple.MaskShift;
  const uint8_t darken = Ripple.Darken;
  const auto spread = Ripple.SpreadTable;
  const auto row_start = Ripple.RowStart;
  auto behind = Ripple.PrevRowHeight;
  uint8_t* const frame = Frame.FrameBuffer;
  for (int row = RIPPLE_FIELD - 1; row >= 1; --row) {
    const int16_t spread_y = spread[row];
    for (int col = RIPPLE_FIELD - 1; col >= 0; --col) {
      const uint16_t h = FieldHeight(distances, waves, phase, row * RIPPLE_FIELD + col);
      // Depth 315..4410 for any height: x stays in 79..241 and y in 19..181,
      // so the 2x2 block lies inside the frame.
      const auto z = static_cast<int16_t>(h / 16 + DEPTH_BASE);
      const auto x = static_cast<int16_t>(spread[col] / z + CENTRE_X);
      const auto y = static_cast<int16_t>(spread_y / z + CENTRE_Y);
      uint8_t colour = 0;
      if (col >= 1) colour = static_cast<uint8_t>(h + SLOPE_LEVEL - behind[col - 1]);
      behind[col] = h;
      if (mask[static_cast<uint16_t>(row * RIPPLE_FIELD + col + mask_shift)] != 0) {
        colour = static_cast<uint8_t>(colour - darken);
      }
      // Row 127 only primes the heights behind for row 126; column 0 is never drawn.
      if (col != 0 && row != RIPPLE_FIELD - 1) WriteBlock(frame + static_cast<uint16_t>(row_start[y] + x), colour);
    }
  }
  Ripple.PrevRowHeight = behind;
}
