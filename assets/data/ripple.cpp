// The ripple surface's files: its palette (kav.006, stored in reverse colour
// order), the mask pressed into the water (kav.007) and the distance table
// (kav.008).
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "assets/data/generators.h"
#include "assets/data/gradient.h"
#include "assets/data/lettering.h"
#include "assets/data/picture_file.h"

namespace {

// A point's colour is 128 plus its height minus the height diagonally
// behind it (about 62..194), less up to 35 where the mask darkens it. The
// ramp runs from deep water through blue to white crests; colour 0, the
// ground around the pool, stays black.
constexpr std::array<ColourStop, 9> WATER = {{
    {0.00, {0, 0, 6}},
    {0.18, {0, 6, 34}},
    {0.34, {0, 36, 104}},
    {0.46, {8, 86, 166}},
    {0.53, {36, 128, 200}},
    {0.62, {104, 188, 234}},
    {0.70, {214, 244, 255}},
    {0.77, {255, 255, 255}},
    {1.00, {255, 255, 255}},
}};

constexpr int MASK_WIDTH = 128;
constexpr int MASK_ROWS = 512;            // the mask rises through 512 rows
constexpr std::size_t MASK_BYTES = 65535;  // the file fills at most this much
constexpr uint8_t MASK_SET = 0xFF;

constexpr int FIELD = 128;
constexpr std::size_t DISTANCE_ENTRIES = 16379;  // 32758 bytes: all but the last five points

// Lines that follow the logo up through the pool, one each 48 mask rows.
constexpr std::array<std::string_view, 8> MASK_LINES = {
    "VELDAN", "CODE", "ROQ", "TALVINO", "GFX BRUM", "MUSIC", "OSWINK", "QBZN b_"};

void Stamp(std::vector<uint8_t>& mask, const Mask& m, int top) {
  const int left = (MASK_WIDTH - m.width) / 2;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      const int mx = left + x, my = top + y;
      if (mx < 0 || mx >= MASK_WIDTH || my < 0 || my >= MASK_ROWS) continue;
      const std::size_t at = static_cast<std::size_t>(my * MASK_WIDTH + mx);
      if (m.At(x, y) >= 0.5 && at < mask.size()) mask[at] = MASK_SET;
    }
}

}  // namespace

std::vector<uint8_t> MakeRipplePalette() {
  std::vector<Colour> colours = GradientPalette(WATER, 256);
  colours[0] = Colour{};
  std::reverse(colours.begin(), colours.end());  // the file holds colour i as triplet 255 - i
  return PictureFileBytes("KAV ripple palette 256", colours, 256, {});
}

std::vector<uint8_t> MakeRippleMask(const GlyphStrip& glyphs) {
  std::vector<uint8_t> mask(MASK_BYTES, 0);
  const Mask logo = CropMask(TextMask(glyphs, "KAV", 2.6, 15.0, 1.0), 0);
  Stamp(mask, logo, (FIELD - logo.height) / 2);
  for (std::size_t i = 0; i < MASK_LINES.size(); ++i) {
    const Mask line = CropMask(TextMask(glyphs, MASK_LINES[i], 1.0, 16.0, 1.0), 0);
    Stamp(mask, line, FIELD + 8 + static_cast<int>(i) * 48);
  }
  return mask;
}

std::vector<uint8_t> MakeDistanceTable() {
  std::vector<uint8_t> out;
  out.reserve(DISTANCE_ENTRIES * 2);
  for (std::size_t i = 0; i < DISTANCE_ENTRIES; ++i) {
    const int row = static_cast<int>(i) / FIELD, col = static_cast<int>(i) % FIELD;
    const double r = std::sqrt(static_cast<double>((row - 64) * (row - 64) + (col - 64) * (col - 64)));
    const auto entry = static_cast<uint16_t>(2 * static_cast<int>(std::round(8.0 * r)));  // round: halves away from zero
    out.push_back(static_cast<uint8_t>(entry & 0xFF));
    out.push_back(static_cast<uint8_t>(entry >> 8));
  }
  return out;
}
