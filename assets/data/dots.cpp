// kav.009: the flying dots' point table, 20000 frame offsets (y * 320 + x).
// From index 500 on, each depth layer has 200 slots; layer 0 is nearest. The
// slots of a layer lie in five arms round the wall of a tunnel whose
// cross-section is a rounded rectangle nearly the size of the window, seen in
// perspective: the deepest layer is a ring a fifth of that size, and the arms
// twist with depth. A dot keeps its slot as it flies toward the eye, so it
// sweeps out of the depths along a widening spiral, and the stream fills the
// window as a swirling tunnel.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "assets/data/generators.h"
#include "assets/data/noise.h"

namespace {

constexpr int ENTRIES = 20000;
constexpr int FIRST_LAYER_INDEX = 500;
constexpr int SLOTS = 200;
constexpr int ROW_BYTES = 320;
// The window the effect shows: columns 20..299, rows 10..189.
constexpr int LEFT = 20, RIGHT = 299, TOP = 10, BOTTOM = 189;
constexpr int CENTRE_X = 160, CENTRE_Y = 100;
constexpr double NEAR_RX = 128.0, NEAR_RY = 80.0;  // the tunnel's half-size at layer 0
constexpr double ROUNDNESS = 3.0;                  // 2 an ellipse, higher toward a rectangle
constexpr double DEPTH_STEP = 0.035;               // depth grows by this per layer
constexpr double TWIST = 0.04;                     // radians per layer
constexpr int ARMS = 5;
constexpr double ARM_WIDTH = 0.5;                  // of the space between two arms
constexpr double ROUGHNESS = 0.06;                 // each slot's distance from the wall, of its size

uint16_t Offset(double x, double y) {
  const int px = std::clamp(static_cast<int>(std::lround(x)), LEFT, RIGHT);
  const int py = std::clamp(static_cast<int>(std::lround(y)), TOP, BOTTOM);
  return static_cast<uint16_t>(py * ROW_BYTES + px);
}

// A power that keeps the sign: the rounded rectangle's coordinates from an angle's.
double SignedPow(double v, double e) {
  return std::copysign(std::pow(std::abs(v), e), v);
}

}  // namespace

std::vector<uint8_t> MakePointTable() {
  std::vector<uint8_t> out(ENTRIES * 2);
  for (int i = 0; i < ENTRIES; ++i) {
    uint16_t offset = static_cast<uint16_t>(CENTRE_Y * ROW_BYTES + CENTRE_X);  // before layer 0: unused
    if (i >= FIRST_LAYER_INDEX) {
      const int layer = (i - FIRST_LAYER_INDEX) / SLOTS, slot = (i - FIRST_LAYER_INDEX) % SLOTS;
      const double depth = 1.0 + DEPTH_STEP * layer;
      const int arm = slot % ARMS, step = slot / ARMS;  // 40 steps across an arm
      const double across = ARM_WIDTH * (step / (SLOTS / ARMS - 1.0) - 0.5);
      const double angle = 2.0 * M_PI * (arm + across) / ARMS + TWIST * layer;
      const double rough = static_cast<double>(Hash3(slot, 0, 9u) % 1001u) / 1000.0 * 2.0 - 1.0;
      const double scale = (1.0 + ROUGHNESS * rough) / depth;
      const double e = 2.0 / ROUNDNESS;
      offset = Offset(CENTRE_X + NEAR_RX * scale * SignedPow(std::cos(angle), e),
                      CENTRE_Y + NEAR_RY * scale * SignedPow(std::sin(angle), e));
    }
    out[static_cast<std::size_t>(2 * i)] = static_cast<uint8_t>(offset & 0xFF);
    out[static_cast<std::size_t>(2 * i + 1)] = static_cast<uint8_t>(offset >> 8);
  }
  return out;
}
