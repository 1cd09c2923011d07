#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "assets/data/generators.h"
#include "assets/data/lettering.h"
#include "assets/data/quantize.h"
#include "tests/data/data_fixture.h"

namespace {

// The generators give the same bytes on every run: a fresh run equals the
// files the build put into the show folder.
TEST(Generators, AreDeterministic) {
  const std::vector<DataFile> files = MakeAllDataFiles();
  ASSERT_EQ(files.size(), 15u);
  for (const DataFile& f : files) EXPECT_TRUE(f.bytes == ShowFile(f.name)) << f.name;
}

TEST(Quantize, KeepsFewColoursExactly) {
  Image img(8, 8);
  const Rgb colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {250, 250, 250}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) img.At(x, y) = colours[(x / 4) + 2 * (y / 4)];
  const auto palette = BuildPalette(img, 4);
  ASSERT_EQ(palette.size(), 4u);
  const auto px = DitherToPalette(img, palette);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const Colour c = palette[px[static_cast<std::size_t>(y * 8 + x)]];
      EXPECT_EQ(c, ToColour(colours[(x / 4) + 2 * (y / 4)])) << x << "," << y;
    }
  // Learned colours come sorted from dark to light.
  EXPECT_EQ(palette.front(), (Colour{0, 0, 0}));
  EXPECT_EQ(palette.back(), (Colour{250, 250, 250}));
}

TEST(Quantize, FixedColoursComeFirstAndDitherKeepsTheMean) {
  Image grey(32, 32);
  for (auto& p : grey.pixels) p = {128, 128, 128};
  const std::vector<Colour> fixed = {{0, 0, 0}, {255, 255, 255}};
  const auto palette = BuildPalette(grey, 2, fixed);
  ASSERT_EQ(palette, fixed);
  const auto px = DitherToPalette(grey, palette);
  const auto white = std::count(px.begin(), px.end(), 1);
  EXPECT_NEAR(static_cast<double>(white) / static_cast<double>(px.size()), 128.0 / 255.0, 0.03);
}

// Regions dither within their own colours, and none of a region's error reaches its
// neighbours: a grey square's dithering is the same beside black as beside white.
TEST(Quantize, RegionsDitherAmongTheirOwnColoursAndKeepTheirErrors) {
  const std::vector<Colour> palette = {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}, {0, 0, 200}};
  const std::vector<std::vector<uint8_t>> allowed = {{0, 1}, {2, 3}};
  auto dither = [&](Rgb left_colour) {
    Image img(16, 8);
    std::vector<uint8_t> region(img.pixels.size(), 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool right = x >= 8;
        img.At(x, y) = right ? Rgb{128, 128, 128} : left_colour;
        region[static_cast<std::size_t>(y * 16 + x)] = right ? 0 : 1;
      }
    return DitherInRegions(img, palette, region, allowed);
  };
  const auto a = dither({100, 0, 100}), b = dither({250, 0, 10});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t p = a[static_cast<std::size_t>(y * 16 + x)];
      EXPECT_EQ(p >= 2, x < 8) << x << "," << y;  // the grey square never takes red or blue
      if (x >= 8) {
        EXPECT_EQ(p, b[static_cast<std::size_t>(y * 16 + x)]) << x << "," << y;
      }
    }
  // Every pixel of a single region allowed all colours is what DitherToPalette gives.
  Image img(8, 8);
  for (int i = 0; i < 64; ++i) img.pixels[static_cast<std::size_t>(i)] = {i * 4.0, 255.0 - i * 3.0, 90.0};
  const std::vector<uint8_t> one(64, 0);
  EXPECT_EQ(DitherInRegions(img, palette, one, {{0, 1, 2, 3}}), DitherToPalette(img, palette));
  // A region map of the wrong size or a region with no colours gives colour 0, never a read outside.
  EXPECT_EQ(DitherInRegions(img, palette, std::vector<uint8_t>(3, 0), allowed), std::vector<uint8_t>(64, 0));
  EXPECT_EQ(DitherInRegions(img, palette, std::vector<uint8_t>(64, 7), allowed), std::vector<uint8_t>(64, 0));
}

// The logo's letters are three solid shapes: the K's arm and leg join its stem with
// no gap or sliver, and the only enclosed counter is the A's.
TEST(Lettering, LogoLettersAreThreeSolidShapesWithOneCounter) {
  const Mask m = LogoLetters(60.0, 4);
  auto components = [&](bool set) {
    std::vector<int> label(m.v.size(), -1);
    int count = 0;
    for (int start = 0; start < static_cast<int>(m.v.size()); ++start) {
      if (label[static_cast<std::size_t>(start)] >= 0 || (m.v[static_cast<std::size_t>(start)] >= 0.5) != set) continue;
      std::vector<int> stack = {start};
      label[static_cast<std::size_t>(start)] = count;
      while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % m.width, y = i / m.width;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= m.width || ny >= m.height) continue;
          const int n = ny * m.width + nx;
          if (label[static_cast<std::size_t>(n)] < 0 && (m.v[static_cast<std::size_t>(n)] >= 0.5) == set) {
            label[static_cast<std::size_t>(n)] = count;
            stack.push_back(n);
          }
        }
      }
      ++count;
    }
    return count;
  };
  EXPECT_EQ(components(true), 3);   // K, A, V
  EXPECT_EQ(components(false), 2);  // the space round them and the A's counter
  EXPECT_EQ(m.height, 60 + 8);
}

}  // namespace
