// The landscapes (kav.026 at sunset, kav.011 by moonlight), the final picture
// of the end part (kav.027) and the logo strip (kav.010).
#include <algorithm>
#include <array>
#include <cmath>

#include "assets/data/generators.h"
#include "assets/data/lettering.h"
#include "assets/data/noise.h"
#include "assets/data/picture_file.h"
#include "assets/data/quantize.h"
#include "assets/data/terrain.h"

namespace {

constexpr int STRIP_WIDTH_PX = 80, STRIP_MAX_ROWS = 50;
constexpr int NIGHT_COLOURS = 128;        // the last effect's ramps take colours 128..255
constexpr double LOGO_CAP_HEIGHT = 140.0, LOGO_BEVEL = 14.0;  // the final picture's logo
constexpr double STRIP_CAP_HEIGHT = 25.0, STRIP_BEVEL = 3.0;  // the strip's, at its own size

// The regions a logo picture dithers in, each within its own colours.
enum Region : uint8_t { SPACE, CHROME_SKY, CHROME_GROUND, REGIONS };

// Which palette entries each region takes: a run of colours per region, in the
// palette's order (the strip's black, colour 30, sits between the chrome's).
struct RegionColours {
  std::array<std::vector<uint8_t>, REGIONS> entries;
};
const RegionColours FINAL_COLOURS = [] {
  RegionColours c;
  for (uint8_t i = 0; i < 16; ++i) c.entries[i < 7 ? SPACE : i < 12 ? CHROME_SKY : CHROME_GROUND].push_back(i);
  return c;
}();
const RegionColours STRIP_COLOURS = [] {
  RegionColours c;
  c.entries[SPACE] = {30};
  for (uint8_t i = 0; i < 32; ++i)
    if (i != 30) c.entries[i < 16 ? CHROME_SKY : CHROME_GROUND].push_back(i);
  return c;
}();

std::vector<std::vector<uint8_t>> Allowed(const RegionColours& c) {
  return {c.entries.begin(), c.entries.end()};
}

// A palette whose entries for each region are learned from that region's pixels
// alone (dark to light within the region); the strip's background stays black.
std::vector<Colour> RegionPalette(const Image& image, const std::vector<uint8_t>& region, const RegionColours& c) {
  std::size_t size = 0;
  for (const auto& e : c.entries) size += e.size();
  std::vector<Colour> palette(size);
  for (std::size_t r = 0; r < REGIONS; ++r) {
    const std::vector<uint8_t>& e = c.entries[r];
    std::vector<Rgb> picked;
    for (std::size_t i = 0; i < region.size(); ++i)
      if (region[i] == r) picked.push_back(image.pixels[i]);
    if (e.size() == 1 || picked.empty()) continue;  // a lone entry is black
    Image part(static_cast<int>(picked.size()), 1);
    std::copy(picked.begin(), picked.end(), part.pixels.begin());
    const std::vector<Colour> learned = BuildPalette(part, static_cast<int>(e.size()));
    for (std::size_t k = 0; k < e.size(); ++k) palette[e[k]] = learned[k];
  }
  return palette;
}

}  // namespace

// Overrides only the seed, the light's direction and the haze; the size and the other colours are
// Landscape's defaults, so changing those defaults changes this picture too.
std::vector<uint8_t> MakeSunsetValley() {
  Landscape l;
  l.seed = 3;
  l.light_azimuth = -0.12;
  l.light_elevation = 0.10;
  l.haze = {200, 110, 110};
  const Image image = RenderLandscape(l);
  const std::vector<Colour> palette = BuildPalette(image, 16);
  return PictureFileBytes("KAV valley 640x480x16", palette, 256, DitherToPalette(image, palette));
}

std::vector<uint8_t> MakeMoonlitLake() {
  Landscape l;
  l.width = 320;
  l.height = 200;
  l.seed = 11;
  l.horizon = 0.5;
  l.camera_height = 10.0;
  l.light_azimuth = 0.32;
  l.light_elevation = 0.22;
  l.light_size = 0.05;
  l.light_colour = {200, 215, 255};
  l.sky_top = {4, 4, 22};
  l.sky_horizon = {44, 40, 96};
  l.haze = {40, 42, 92};
  l.lit_ground = {96, 110, 160};
  l.dark_ground = {10, 10, 30};
  l.high_ground = {180, 190, 230};
  l.water = {6, 8, 30};
  l.haze_distance = 420.0;
  l.cloud_amount = 0.35;
  l.stars = true;
  const Image image = RenderLandscape(l);
  // Holds the picture to 128 palette entries, so the upper half of the indices stays free for the
  // effect's ramps.
  const std::vector<Colour> palette = BuildPalette(image, NIGHT_COLOURS);
  return PictureFileBytes("KAV night 320x200x128", palette, 256, DitherToPalette(image, palette, 0.85));
}

std::vector<uint8_t> MakeFinalPicture(const GlyphStrip& glyphs) {
  constexpr int W = 640, H = 480;
  Image image(W, H);
  Random rng{0x51ED27u};
  // Deep space with a violet nebula.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double n = Fbm2(x / 150.0, y / 150.0, 6, 0.55, 0, 0, 404u);
      const double n2 = Fbm2(x / 80.0 + 9.0, y / 80.0, 5, 0.5, 0, 0, 405u);
      const double cloud = std::clamp(n * 1.4 + 0.15, 0.0, 1.0);
      Rgb c = Mix(Rgb{4, 4, 16}, Rgb{70, 26, 100}, cloud);
      c = Mix(c, Rgb{40, 90, 170}, std::clamp(n2 * 1.6, 0.0, 1.0) * cloud);
      image.At(x, y) = c;
    }
  for (int i = 0; i < 900; ++i) {
    const int x = static_cast<int>(rng.Uniform() * W), y = static_cast<int>(rng.Uniform() * H);
    const double b = 90.0 + 165.0 * rng.Uniform() * rng.Uniform();
    image.At(x, y) = image.At(x, y) + Rgb{b, b, b * 1.05};
  }
  // A planet rising at the bottom, lit from the upper right, with an airglow rim.
  const double pcx = 420.0, pcy = 900.0, pr = 560.0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double dx = (x - pcx) / pr, dy = (y - pcy) / pr;
      const double r2 = dx * dx + dy * dy;
      if (r2 < 1.0) {
        const double dz = std::sqrt(1.0 - r2);
        const double lit = std::max(0.0, dx * 0.55 - dy * 0.55 + dz * 0.62);
        const double bands = Fbm2(dx * 6.0, dy * 22.0, 5, 0.5, 0, 0, 88u);
        Rgb c = Mix(Rgb{40, 70, 140}, Rgb{140, 190, 230}, std::clamp(0.5 + bands, 0.0, 1.0));
        image.At(x, y) = c * (0.08 + 1.0 * lit) + Rgb{120, 170, 255} * (0.5 * std::pow(1.0 - dz, 6.0));
      } else {
        const double glow = std::exp(-(std::sqrt(r2) - 1.0) * 40.0);
        image.At(x, y) = image.At(x, y) + Rgb{90, 150, 255} * (0.7 * glow);
      }
    }
  // The logo and the group's name, in chrome: each half of the chrome (sky above the
  // horizon, warm ground below) dithers only within its own colours, the space behind
  // within its own.
  std::vector<uint8_t> region(static_cast<std::size_t>(W * H), SPACE);
  {
    const Mask logo = LogoLetters(LOGO_CAP_HEIGHT, 6);
    const Logo chrome = ChromeLogo(logo, LOGO_BEVEL, true);
    const int lx = (W - logo.width) / 2, ly = 70;
    DropShadow(image, logo, lx + 10, ly + 12, 0.8);
    Composite(image, chrome, lx, ly);
    MarkLogoRegions(region, W, chrome, lx, ly, CHROME_SKY, CHROME_GROUND);
    const Mask name = CropMask(TextMask(glyphs, "VELDAN", 2.0, 16.0, 0.0), 3);
    const Logo small = ChromeLogo(name, 3.0);
    const int nx = (W - name.width) / 2, ny = ly + logo.height + 20;
    DropShadow(image, name, nx + 4, ny + 4, 0.7);
    Composite(image, small, nx, ny);
    MarkLogoRegions(region, W, small, nx, ny, CHROME_SKY, CHROME_GROUND);
  }
  const std::vector<Colour> palette = RegionPalette(image, region, FINAL_COLOURS);
  return PictureFileBytes("KAV final 640x480x16", palette, 16, DitherInRegions(image, palette, region, Allowed(FINAL_COLOURS)));
}

std::vector<uint8_t> MakeLogoStrip() {
  constexpr int SUPER = 4;
  const Mask logo = LogoLetters(STRIP_CAP_HEIGHT * SUPER, SUPER);
  const Logo chrome = ChromeLogo(logo, STRIP_BEVEL * SUPER, true);
  const int rows = std::min(logo.height / SUPER, STRIP_MAX_ROWS);
  Image big(STRIP_WIDTH_PX * SUPER, rows * SUPER);
  const int left = (big.width - logo.width) / 2;
  Composite(big, chrome, left, 0);
  const Image image = Downsample(big, SUPER);
  // Regions at the strip's size: a pixel is chrome where most of its samples are.
  std::vector<uint8_t> big_region(big.pixels.size(), SPACE);
  MarkLogoRegions(big_region, big.width, chrome, left, 0, CHROME_SKY, CHROME_GROUND);
  std::vector<uint8_t> region(image.pixels.size(), SPACE);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      std::array<int, 3> votes{};
      for (int j = 0; j < SUPER; ++j)
        for (int i = 0; i < SUPER; ++i) ++votes[big_region[static_cast<std::size_t>((y * SUPER + j) * big.width + x * SUPER + i)]];
      const int chrome_votes = votes[CHROME_SKY] + votes[CHROME_GROUND];
      region[static_cast<std::size_t>(y * image.width + x)] =
          chrome_votes * 2 < SUPER * SUPER ? SPACE : votes[CHROME_SKY] >= votes[CHROME_GROUND] ? CHROME_SKY : CHROME_GROUND;
    }
  // Colours 0..29 and 31 for the logo, 30 the black background.
  std::vector<Colour> palette = RegionPalette(image, region, STRIP_COLOURS);
  return PictureFileBytes("KAV logo strip", palette, 32, DitherInRegions(image, palette, region, Allowed(STRIP_COLOURS)));
}
