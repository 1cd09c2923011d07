// kav.020: the title's backdrop and the rotator's texture, a violet and gold
// marble. The rotator keeps the first 256 columns of each row and repeats
// them every 256 texels, so those columns tile; the title shows all 320, so
// columns 256..319 go on from column 255 as the tile would and drift, over
// their first 32 columns, into marble of their own. Its 32 colours are 0
// (black) and a ramp 1..31.
#include <algorithm>
#include <array>
#include <cmath>

#include "assets/data/generators.h"
#include "assets/data/gradient.h"
#include "assets/data/noise.h"
#include "assets/data/picture_file.h"

namespace {

constexpr int WIDTH = 320, HEIGHT = 200, PERIOD = 256;
constexpr int RAMP_FIRST = 1, RAMP_COLOURS = 31;
constexpr int EDGE_ROWS = 18;  // rows that darken toward the top and bottom edges
constexpr int DRIFT_COLUMNS = 32;  // past the tile, the columns over which the marble becomes its own

constexpr std::array<ColourStop, 7> MARBLE = {{
    {0.00, {8, 4, 22}},
    {0.28, {42, 18, 84}},
    {0.50, {96, 40, 136}},
    {0.66, {168, 78, 142}},
    {0.80, {226, 140, 110}},
    {0.92, {250, 206, 130}},
    {1.00, {255, 248, 224}},
}};

// Marble value 0..1 at texel (x, y); repeats every 256 texels in x when `tiled`.
double Marble(int x, int y, bool tiled) {
  const double u = x / 64.0, v = y / 64.0;
  const int cells = tiled ? PERIOD / 64 : 0;
  const double turb = Fbm2(u, v, 5, 0.5, cells, 0, 20u);
  const double warp = Fbm2(u * 2.0 + 3.1, v * 2.0 + 7.7, 3, 0.5, cells * 2, 0, 77u);
  // Veins: thin bright ribbons where a warped wave passes zero.
  const double phase = 2.0 * M_PI * (3.0 * x / PERIOD) + y * 0.05 + 6.0 * turb + 1.2 * warp;
  const double vein = std::pow(1.0 - std::abs(std::sin(phase)), 5.0);
  const double body = 0.5 + 0.5 * Fbm2(u, v, 4, 0.55, cells, 0, 5u);
  return std::clamp(0.25 + 0.45 * body + 0.55 * vein - 0.15 * std::abs(warp), 0.0, 1.0);
}

// The texture's value at (x, y): the tile in columns 0..255; past it, the tile's
// continuation blending into untiled marble.
double TextureValue(int x, int y) {
  const double tile = Marble(x % PERIOD, y, true);
  if (x < PERIOD) return tile;
  const double t = std::min(1.0, static_cast<double>(x - PERIOD) / DRIFT_COLUMNS);
  const double w = t * t * (3.0 - 2.0 * t);
  return (1.0 - w) * tile + w * Marble(x, y, false);
}

}  // namespace

std::vector<uint8_t> MakeMarbleTexture() {
  std::vector<Colour> palette = {Colour{}};
  const std::vector<Colour> ramp = GradientPalette(MARBLE, RAMP_COLOURS);
  palette.insert(palette.end(), ramp.begin(), ramp.end());

  std::vector<uint8_t> pixels(static_cast<std::size_t>(WIDTH * HEIGHT));
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x) {
      double v = TextureValue(x, y);
      const int edge = std::min(y, HEIGHT - 1 - y);
      if (edge < EDGE_ROWS) v *= std::pow(static_cast<double>(edge) / EDGE_ROWS, 0.7);
      const int level = std::clamp(static_cast<int>(v * (RAMP_COLOURS - 1) + BayerThreshold(x % PERIOD, y)), 0,
                                   RAMP_COLOURS - 1);
      pixels[static_cast<std::size_t>(y * WIDTH + x)] = static_cast<uint8_t>(RAMP_FIRST + level);
    }
  return PictureFileBytes("KAV marble 320x200x256", palette, 256, pixels);
}
