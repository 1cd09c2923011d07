#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>

#include "tests/data/data_fixture.h"

namespace {

struct PictureCase {
  const char* name;
  std::size_t colours;     // palette entries in the file
  std::size_t pixels;      // pixel bytes the readers take
  int highest_pixel;       // largest colour number the readers allow
};

// Every picture file: exact size (header, palette, pixels) and the colour
// numbers its reader shows.
TEST(DataFiles, PicturesHaveTheirLayoutAndColourRange) {
  const PictureCase cases[] = {
      {"kav.025", 256, 640 * 480, 15}, {"kav.026", 256, 640 * 480, 15}, {"kav.027", 16, 640 * 480, 15},
      {"kav.020", 256, 320 * 200, 31}, {"kav.011", 256, 320 * 200, 127}, {"kav.021", 8, 640 * 32, 7},
      {"kav.028", 2, 640 * 32, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = ShowFile(c.name);
    ASSERT_EQ(f.size(), 32 + 3 * c.colours + c.pixels);
    const auto px = PixelsOf(f, c.colours);
    EXPECT_LE(*std::max_element(px.begin(), px.end()), c.highest_pixel);
    // A picture that uses a handful of its colours is a fault of the palette step.
    std::set<uint8_t> used(px.begin(), px.end());
    EXPECT_GE(used.size(), static_cast<std::size_t>(std::min(c.highest_pixel + 1, 16)) * 3 / 4);
  }
}

TEST(DataFiles, FullScreenPicturesUseDistinctPalettes) {
  for (const char* name : {"kav.025", "kav.026", "kav.027"}) {
    SCOPED_TRACE(name);
    const auto f = ShowFile(name);
    ASSERT_GE(f.size(), 80u);
    std::set<std::array<uint8_t, 3>> colours;
    for (std::size_t i = 0; i < 16; ++i) colours.insert({f[32 + 3 * i], f[33 + 3 * i], f[34 + 3 * i]});
    EXPECT_GE(colours.size(), 14u);
  }
}

// The rotator repeats the first 256 columns every 256 texels: the seam from
// column 255 to column 0 is no harsher than the steps between neighbouring
// columns inside. The title shows all 320: column 256 goes on from 255 just as
// smoothly, and columns 256..319 are marble of their own, not a copy of 0..63.
TEST(DataFiles, TextureTilesEvery256ColumnsAndGoesOnPastThem) {
  const auto f = ShowFile("kav.020");
  ASSERT_EQ(f.size(), 64800u);
  const auto px = PixelsOf(f, 256);
  auto lum = [&](int x, int y) { return Luma(f, px[static_cast<std::size_t>(y * 320 + x)]); };
  double seam = 0.0, onward = 0.0, inside = 0.0;
  int copied = 0, compared = 0;
  for (int y = 0; y < 200; ++y) {
    seam += std::abs(lum(255, y) - lum(0, y));
    onward += std::abs(lum(256, y) - lum(255, y));
    for (int x = 1; x < 256; ++x) inside += std::abs(lum(x, y) - lum(x - 1, y));
    for (int x = 288; x < 320; ++x, ++compared) copied += px[y * 320 + x] == px[y * 320 + x - 256];
  }
  EXPECT_LT(seam, 2.0 * inside / 255.0);  // against the mean step between two columns
  EXPECT_LT(onward, 2.0 * inside / 255.0);
  EXPECT_LT(copied, compared / 3);
}

TEST(DataFiles, TextureColourZeroIsBlack) {
  const auto f = ShowFile("kav.020");
  ASSERT_GE(f.size(), 35u);
  EXPECT_EQ(f[32] + f[33] + f[34], 0);
}

TEST(DataFiles, LogoStripIsEightyWideAtMostFiftyRowsOnColour30) {
  const auto f = ShowFile("kav.010");
  ASSERT_GT(f.size(), 128u);
  ASSERT_EQ((f.size() - 128) % 80, 0u);
  const std::size_t rows = (f.size() - 128) / 80;
  EXPECT_GE(rows, 20u);
  EXPECT_LE(rows, 50u);
  const auto px = PixelsOf(f, 32);
  EXPECT_LE(*std::max_element(px.begin(), px.end()), 31);
  // The strip's own background fills the rest of its 320 columns: the
  // picture's border must be that colour too.
  for (std::size_t y = 0; y < rows; ++y) {
    EXPECT_EQ(px[y * 80], 30) << y;
    EXPECT_EQ(px[y * 80 + 79], 30) << y;
  }
  EXPECT_GT(std::count_if(px.begin(), px.end(), [](uint8_t v) { return v != 30; }), 400);
}

// Colour i of the ripple is the file's triplet 255 - i. Colour 0 (the ground
// around the pool) is black, and brightness grows with the colour number over
// the slopes the surface produces, so a steeper lit slope is never darker.
TEST(DataFiles, RipplePaletteIsReversedAndRisesWithSlope) {
  const auto f = ShowFile("kav.006");
  ASSERT_EQ(f.size(), 800u);
  auto luma = [&](int colour) { return Luma(f, static_cast<std::size_t>(255 - colour)); };
  EXPECT_EQ(luma(0), 0.0);
  for (int c = 21; c <= 200; ++c) EXPECT_GE(luma(c), luma(c - 1)) << c;
  EXPECT_LT(luma(60), 40.0);
  EXPECT_GT(luma(190), 200.0);
}

TEST(DataFiles, RippleMaskFitsAndMarksTheFirstFieldAndLaterRows) {
  const auto f = ShowFile("kav.007");
  ASSERT_LE(f.size(), 65535u);
  ASSERT_GE(f.size(), 128u * 256u);
  const auto first = std::count_if(f.begin(), f.begin() + 128 * 128, [](uint8_t v) { return v != 0; });
  const auto later = std::count_if(f.begin() + 128 * 128, f.end(), [](uint8_t v) { return v != 0; });
  EXPECT_GT(first, 1000);
  EXPECT_LT(first, 128 * 128 / 2);
  EXPECT_GT(later, 1000);
}

// The distance table: twice the rounded distance in eighths from the field's
// centre, for every point but the last five; even and at most 3418, so the
// wave table index stays below 2000.
TEST(DataFiles, DistanceTableFollowsTheFormula) {
  const auto f = ShowFile("kav.008");
  ASSERT_EQ(f.size(), 32758u);
  for (std::size_t i = 0; i < f.size() / 2; ++i) {
    const int v = Le16(f, 2 * i);
    const int row = static_cast<int>(i) / 128, col = static_cast<int>(i) % 128;
    EXPECT_EQ(v % 2, 0) << i;
    EXPECT_LE(v, 3418) << i;
    const double r = std::sqrt(double((row - 64) * (row - 64) + (col - 64) * (col - 64)));
    EXPECT_EQ(v, 2 * static_cast<int>(std::round(8 * r))) << row << "," << col;
  }
  EXPECT_EQ(Le16(f, 2 * (64 * 128 + 64)), 0);
}

// Each half of the logos' chrome dithers only within its own ramp: no pixel of the
// warm ground's colours stands among the sky's, nor the other way round.
TEST(DataFiles, LogoChromeHuesStayInTheirOwnRamps) {
  struct Case {
    const char* name;
    std::size_t colours;
    int width;
    bool (*sky)(uint8_t);
    bool (*ground)(uint8_t);
  };
  const Case cases[] = {
      {"kav.027", 16, 640, [](uint8_t c) { return c >= 7 && c < 12; }, [](uint8_t c) { return c >= 12; }},
      {"kav.010", 32, 80, [](uint8_t c) { return c < 16; }, [](uint8_t c) { return c >= 16 && c != 30; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto px = PixelsOf(ShowFile(c.name), c.colours);
    const int h = static_cast<int>(px.size()) / c.width;
    ASSERT_GT(h, 2);
    int sky = 0, ground = 0, specks = 0;
    for (int y = 1; y + 1 < h; ++y)
      for (int x = 1; x + 1 < c.width; ++x) {
        const uint8_t p = px[static_cast<std::size_t>(y * c.width + x)];
        sky += c.sky(p);
        ground += c.ground(p);
        if (!c.sky(p) && !c.ground(p)) continue;
        bool other_all_round = true;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            if (!dx && !dy) continue;
            const uint8_t n = px[static_cast<std::size_t>((y + dy) * c.width + x + dx)];
            other_all_round = other_all_round && (c.sky(p) ? c.ground(n) : c.sky(n));
          }
        specks += other_all_round;
      }
    EXPECT_GT(sky, 100);
    EXPECT_GT(ground, 100);
    EXPECT_EQ(specks, 0);
  }
}

// The floor of kav.025 (picture rows 300..479) keeps to its tiles' own colours: no
// pixel of the picture's lightest colours stands alone there, as error diffusion
// scatters them when the tiles have no colours of their own.
TEST(DataFiles, FloorTilesHoldNoIsolatedWhitePixels) {
  const auto f = ShowFile("kav.025");
  const auto px = PixelsOf(f, 256);
  ASSERT_EQ(px.size(), 640u * 480u);
  double lightest = 0.0;
  for (std::size_t c = 0; c < 16; ++c) lightest = std::max(lightest, Luma(f, c));
  // The file starts one 800-pixel chunk into the picture: file row r is picture row r + 1.
  auto white = [&](int x, int y) { return Luma(f, px[static_cast<std::size_t>(y * 640 + x)]) >= 0.85 * lightest; };
  int alone = 0;
  for (int y = 299; y < 477; ++y) {
    for (int x = 1; x < 639; ++x) {
      if (!white(x, y)) continue;
      bool neighbour = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) neighbour = neighbour || ((dx || dy) && white(x + dx, y + dy));
      alone += !neighbour;
    }
  }
  EXPECT_EQ(alone, 0);
}

// Every offset of the point table lies in the window the dots show (columns
// 20..299, rows 10..189), and deeper layers gather nearer the centre.
TEST(DataFiles, PointTableStaysInTheWindowInPerspective) {
  const auto f = ShowFile("kav.009");
  ASSERT_EQ(f.size(), 40000u);
  for (std::size_t i = 0; i < 20000; ++i) {
    const int off = Le16(f, 2 * i), x = off % 320, y = off / 320;
    ASSERT_TRUE(x >= 20 && x <= 299 && y >= 10 && y <= 189) << "entry " << i << " at " << x << "," << y;
  }
  auto spread = [&](int layer) {
    double sum = 0.0;
    for (int s = 0; s < 200; ++s) {
      const int off = Le16(f, 2 * static_cast<std::size_t>(500 + layer * 200 + s));
      sum += std::hypot(off % 320 - 160, off / 320 - 100);
    }
    return sum / 200;
  };
  for (int layer = 1; layer < 97; ++layer) EXPECT_LT(spread(layer), spread(layer - 1)) << layer;
  EXPECT_GT(spread(0), 60.0);
  // Slots of a layer are spread out, not piled on a few pixels.
  std::set<int> distinct;
  for (int s = 0; s < 200; ++s) distinct.insert(Le16(f, 2 * static_cast<std::size_t>(500 + s)));
  EXPECT_GT(distinct.size(), 150u);
}

// The dots fly as a tunnel that fills the window: the nearest layer spans most of
// it, and even the deepest layer drawn is a ring round an empty middle, not a point.
TEST(DataFiles, PointTableFillsTheWindowAsATunnel) {
  const auto f = ShowFile("kav.009");
  ASSERT_EQ(f.size(), 40000u);
  auto extent = [&](int layer) {
    int x0 = 320, x1 = -1, y0 = 200, y1 = -1;
    double nearest_middle = 1e9;
    for (int s = 0; s < 200; ++s) {
      const int off = Le16(f, 2 * static_cast<std::size_t>(500 + layer * 200 + s)), x = off % 320, y = off / 320;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      nearest_middle = std::min(nearest_middle, std::hypot(x - 160, y - 100));
    }
    return std::array<double, 3>{static_cast<double>(x1 - x0), static_cast<double>(y1 - y0), nearest_middle};
  };
  const auto near = extent(0), deep = extent(96);
  EXPECT_GE(near[0], 240.0);
  EXPECT_GE(near[1], 150.0);
  EXPECT_GE(deep[0], 40.0);
  EXPECT_GE(deep[2], 10.0);
}

}  // namespace
