// kav.009: the flying dots' point table, 20000 frame offsets (y * 320 + x).
// From index 500 on, each depth layer has 200 slots; layer 0 is nearest. The
// slots lie on the wall of a tunnel seen in perspective, in five spiral arms
// that twist with depth, so a dot flying toward the eye spirals outward.
#include <algorithm>
#include <cmath>

#include "assets/data/generators.h"

namespace {

constexpr int ENTRIES = 20000;
constexpr int FIRST_LAYER_INDEX = 500;
constexpr int SLOTS = 200;
constexpr int ROW_BYTES = 320;
// The window the effect shows: columns 20..299, rows 10..189.
constexpr int LEFT = 20, RIGHT = 299, TOP = 10, BOTTOM = 189;
constexpr int CENTRE_X = 160, CENTRE_Y = 100;
constexpr int ARMS = 5;
constexpr double NEAR_RX = 134.0, NEAR_RY = 84.0;  // the tunnel's size at layer 0
constexpr double DEPTH_STEP = 0.075;               // depth grows by this per layer
constexpr double TWIST = 0.045;                    // radians per layer

uint16_t Offset(double x, double y) {
  const int px = std::clamp(static_cast<int>(std::lround(x)), LEFT, RIGHT);
  const int py = std::clamp(static_cast<int>(std::lround(y)), TOP, BOTTOM);
  return static_cast<uint16_t>(py * ROW_BYTES + px);
}

}  // namespace

std::vector<uint8_t> MakePointTable() {
  std::vector<uint8_t> out(ENTRIES * 2);
  for (int i = 0; i < ENTRIES; ++i) {
    uint16_t offset = static_cast<uint16_t>(CENTRE_Y * ROW_BYTES + CENTRE_X);  // before layer 0: unused
    if (i >= FIRST_LAYER_INDEX) {
      const int layer = (i - FIRST_LAYER_INDEX) / SLOTS, slot = (i - FIRST_LAYER_INDEX) % SLOTS;
      const int arm = slot % ARMS, step = slot / ARMS;  // 40 steps across an arm
      const double depth = 1.0 + DEPTH_STEP * layer;
      const double angle = 2.0 * M_PI * (arm + 0.4 * step / 40.0) / ARMS + TWIST * layer;
      const double radius = (0.86 + 0.14 * ((step * 7) % 5) / 4.0) / depth;
      offset = Offset(CENTRE_X + NEAR_RX * radius * std::cos(angle), CENTRE_Y + NEAR_RY * radius * std::sin(angle));
    }
    out[static_cast<std::size_t>(2 * i)] = static_cast<uint8_t>(offset & 0xFF);
    out[static_cast<std::size_t>(2 * i + 1)] = static_cast<uint8_t>(offset >> 8);
  }
  return out;
}
