// The triangle filler: edge walk, span fill, clipping, orientation test.
#include "tests/effects/effects_fixture.h"

namespace {

using Corners = std::array<std::array<int32_t, 2>, 3>;

// The right triangle (10,10) (10,20) (20,20), counter-clockwise on the screen.
// Row r of 11..19 holds columns 10 .. r-1; row 10 is empty (width 0) and row
// 20, the lowest, is never filled.
void ExpectRightTriangle(const EffectsTest& t, uint8_t colour) {
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const bool inside = y >= 11 && y <= 19 && x >= 10 && x < y;
      ASSERT_EQ(t.Pixel(x, y), inside ? colour : 0) << "x " << x << " y " << y;
    }
  }
}

using FillTest = EffectsTest;

TEST_F(FillTest, RightTriangleIsTheSameFromEveryStartCorner) {
  // Cyclic orders keep the winding; each puts the lowest corners elsewhere,
  // including the two lowest sharing the largest SY at corners (0,1), (1,2), (2,0).
  const std::array<Corners, 3> orders = {{{{{10, 10}, {10, 20}, {20, 20}}},
                                          {{{10, 20}, {20, 20}, {10, 10}}},
                                          {{{20, 20}, {10, 10}, {10, 20}}}}};
  for (const Corners& c : orders) {
    std::fill_n(Frame.FrameBuffer, FRAME_BYTES, uint8_t{0});
    SetTriangle(c, {60, 60, 60});
    ASSERT_TRUE(FacesViewer());
    DrawTriangle(40);  // shade 60 + offset 40
    ExpectRightTriangle(*this, 100);
  }
}

TEST_F(FillTest, WalkStartsAtTheLowestCorner) {
  // Lowest corner is 1; a walk from corner 0 would put both walked sides on
  // side 0 and fill nothing.
  SetTriangle({{{150, 50}, {100, 150}, {200, 150}}}, {50, 50, 50});
  DrawTriangle(0);
  EXPECT_EQ(DrawnPixelsInRow(100), 50);  // columns 125 .. 174
  EXPECT_EQ(Pixel(125, 100), 50);
  EXPECT_EQ(Pixel(174, 100), 50);
  EXPECT_EQ(Pixel(175, 100), 0);
}

TEST_F(FillTest, ShadesAreInterpolatedAcrossTheSpan) {
  // Left edge shade 0, right edge shade 64 on a 16-pixel-wide rectangle-like span:
  // the first pixel already carries one step of 4, the last reaches 64.
  Raster.EdgeX[5] = 100;
  Raster.EdgeX[5 + 256] = 116;
  Raster.EdgeShade[5] = 0;
  Raster.EdgeShade[5 + 256] = 64;
  FillSpans(5, 6);
  EXPECT_EQ(Pixel(99, 5), 0);
  EXPECT_EQ(Pixel(100, 5), 4);
  EXPECT_EQ(Pixel(107, 5), 32);
  EXPECT_EQ(Pixel(115, 5), 64);
  EXPECT_EQ(Pixel(116, 5), 0);
}

TEST_F(FillTest, ScanEdgeWalksFromTheUpperEndInTenSixFixedPoint) {
  struct Case {
    VertexRec a, b;
    int16_t shade_a, shade_b;
    std::array<uint16_t, 4> x, shade;  // rows 10..13
  };
  const Case cases[] = {
      // Three rows from (0,10) to (3,13): row 13 (the lower end) is not written.
      {{0, 0, 0, 0, 10}, {0, 0, 0, 3, 13}, 0, 30, {0, 1, 2, 0xBEEF}, {0, 10, 20, 0xBEEF}},
      // The same edge given lower end first is swapped, shades with it.
      {{0, 0, 0, 3, 13}, {0, 0, 0, 0, 10}, 30, 0, {0, 1, 2, 0xBEEF}, {0, 10, 20, 0xBEEF}},
      // A step of 1/3 pixel a row truncates: 21/64 per row.
      {{0, 0, 0, 0, 10}, {0, 0, 0, 1, 13}, 0, 0, {0, 0, 0, 0xBEEF}, {0, 0, 0, 0xBEEF}},
      // A horizontal edge writes nothing.
      {{0, 0, 0, 0, 10}, {0, 0, 0, 50, 10}, 5, 9, {0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF}, {0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF}},
  };
  for (const Case& c : cases) {
    Raster.EdgeX.fill(0xBEEF);
    Raster.EdgeShade.fill(0xBEEF);
    ScanEdge(1, c.a, c.b, c.shade_a, c.shade_b);
    for (int r = 0; r < 4; ++r) {
      EXPECT_EQ(Raster.EdgeX[256 + 10 + r], c.x[r]) << "row " << 10 + r;
      EXPECT_EQ(Raster.EdgeShade[256 + 10 + r], c.shade[r]) << "row " << 10 + r;
    }
    EXPECT_EQ(Raster.EdgeX[10], 0xBEEF) << "side 0 untouched";
  }
}

TEST_F(FillTest, ScanEdgeStoresOnlyRowsOneTo198) {
  struct Case {
    int side;
    int32_t top, bottom;
  };
  const Case cases[] = {{0, -50, 700}, {1, -50, 700}, {1, 150, 400}, {0, -100000, 100000}, {1, 2000000000, -2000000000}};
  for (const Case& c : cases) {
    Raster.EdgeX.fill(0xBEEF);
    ScanEdge(c.side, {0, 0, 0, 5, c.top}, {0, 0, 0, 9, c.bottom}, 0, 0);
    const int base = SideBase[c.side];
    for (int i = 0; i < EDGE_ENTRIES; ++i) {
      const int row = i - base;
      const bool may_write = row >= FIRST_FILL_ROW && row <= LAST_FILL_ROW;
      if (!may_write) {
        ASSERT_EQ(Raster.EdgeX[i], 0xBEEF) << "entry " << i << " side " << c.side;
      }
    }
  }
}

TEST_F(FillTest, TrianglesLeavingTheScreenAreClipped) {
  struct Case {
    const char* what;
    Corners corners;
    int first_row, last_row;  // rows that must hold pixels
  };
  const Case cases[] = {
      {"top corner above row 0", {{{50, -20}, {40, 10}, {60, 10}}}, 1, 9},
      {"lower corners below row 199", {{{160, 190}, {100, 260}, {220, 260}}}, 191, 198},
      {"tall, both ends off screen", {{{160, -300}, {100, 500}, {220, 500}}}, 1, 198},
  };
  for (const Case& c : cases) {
    std::fill_n(Frame.FrameBuffer, FRAME_BYTES, uint8_t{0});
    SetTriangle(c.corners, {9, 9, 9});
    ASSERT_TRUE(FacesViewer()) << c.what;
    DrawTriangle(0);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
      const bool filled = y >= c.first_row && y <= c.last_row;
      EXPECT_EQ(DrawnPixelsInRow(y) > 0, filled) << c.what << ", row " << y;
    }
    EXPECT_TRUE(GuardsIntact()) << c.what;
  }
}

TEST_F(FillTest, SpansAreCutAtTheRightEdge) {
  // Reaches x 400: the pixels past column 319 would land on the next row.
  SetTriangle({{{300, 50}, {250, 100}, {400, 100}}}, {7, 7, 7});
  DrawTriangle(0);
  for (int y = 50; y <= 100; ++y) EXPECT_EQ(Pixel(0, y), 0) << "row " << y;
  EXPECT_EQ(Pixel(319, 99), 7);
  EXPECT_TRUE(GuardsIntact());
}

TEST_F(FillTest, FarOffTrianglesDrawNothingAndStayInTheFrame) {
  const Corners cases[] = {
      {{{10, 50}, {10, 50}, {10, 50}}},                            // a point
      {{{10, 50}, {100, 50}, {200, 50}}},                          // one row
      {{{10, -2000}, {5, -1500}, {20, -1500}}},                    // every corner above -1000
      {{{10, 900}, {5, 1000}, {20, 1000}}},                        // below the screen
      {{{-5000, 50}, {-6000, 90}, {-4000, 90}}},                   // left of the screen
      {{{5000, 50}, {4000, 90}, {6000, 90}}},                      // right of the screen
      {{{70000, 50}, {-70000, 65536 + 90}, {5, 90}}},              // coordinates past 16 bits
      {{{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, {0, 0}}},  // extremes
  };
  for (const Corners& c : cases) {
    std::fill_n(Frame.FrameBuffer, FRAME_BYTES, uint8_t{0});
    SetTriangle(c, {20, 30, 40});
    DrawTriangle(3);
    EXPECT_TRUE(GuardsIntact());
    EXPECT_EQ(DrawnPixelsInRow(0), 0);
    EXPECT_EQ(DrawnPixelsInRow(199), 0);
  }
}

TEST_F(FillTest, SpanShadesAccumulateInSixteenBitsAndWrap) {
  struct Case {
    uint16_t shade, step;
    std::array<uint8_t, 4> pixels;
  };
  const Case cases[] = {
      {0x1000, 0x0040, {0x10, 0x10, 0x10, 0x11}},  // a quarter shade a pixel
      {0xFF00, 0x0080, {0xFF, 0x00, 0x00, 0x01}},  // past 0xFFFF to 0
      {0x0200, 0xFF00, {0x01, 0x00, 0xFF, 0xFE}},  // a step of -1 below 0
      {0x1234, 0x0000, {0x12, 0x12, 0x12, 0x12}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 6> row = {};  // the span in the middle, a guard each side
    ShadeSpan(std::span(row).subspan(1, 4), c.shade, c.step);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[5], 0);
    for (size_t p = 0; p < 4; ++p) EXPECT_EQ(row[p + 1], c.pixels[p]) << "shade " << c.shade << " pixel " << p;
  }
}

TEST_F(FillTest, FillSpansWithNoRowsDrawsNothing) {
  Raster.EdgeX[50 + 256] = 300;
  const std::array<std::array<int16_t, 2>, 4> ranges = {{{50, 50}, {60, 50}, {-5, 0}, {199, 400}}};
  for (const auto& r : ranges) FillSpans(r[0], r[1]);
  EXPECT_EQ(DrawnPixels(), 0);
}

TEST_F(FillTest, FacesViewerIsTrueOnlyCounterClockwise) {
  struct Case {
    Corners corners;
    bool facing;
  };
  const Case cases[] = {
      {{{{10, 10}, {10, 20}, {20, 20}}}, true},    // counter-clockwise with y down
      {{{{10, 10}, {20, 20}, {10, 20}}}, false},   // clockwise
      {{{{0, 0}, {10, 10}, {20, 20}}}, false},     // collinear
      {{{{5, 5}, {5, 5}, {30, 1}}}, false},        // two corners on one point
      {{{{160, -300}, {100, 500}, {220, 500}}}, true},
  };
  for (const Case& c : cases) {
    SetTriangle(c.corners, {0, 0, 0});
    EXPECT_EQ(FacesViewer(), c.facing);
  }
}

}  // namespace
