#include <gtest/gtest.h>

#include <vector>

#include "assets/data/generators.h"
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

}  // namespace
