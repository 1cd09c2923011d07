// The flying dots' tables, motion, drawing and window, step by step.
#include <algorithm>
#include <numeric>
#include <string>

#include "effects/dots.h"
#include "platform/video.h"
#include "tests/ripple/ripple_fixture.h"

namespace {

struct DotsSteps : RippleTest {
  void TearDown() override {
    FreeDots();
    RippleTest::TearDown();
  }
  // DotsEffect frees the tables at its end; tests that stop after DotsPrepare do it here.
  static void FreeDots() {
    if (Dots.FrameBuffer != nullptr) EndDots();
  }
  // A point table whose entry i is i + 1000: every point a distinct pixel.
  static void WriteDistinctPoints(uint32_t entries = POINT_ENTRIES) {
    std::vector<uint16_t> words(entries);
    std::iota(words.begin(), words.end(), uint16_t{1000});
    WriteFile("kav.009", WordBytes(words));
  }
  static int DrawnPixels() {
    return static_cast<int>(std::count_if(Dots.FrameBuffer, Dots.FrameBuffer + DOTS_FRAME_BYTES,
                                          [](uint8_t p) { return p != 0; }));
  }
  static std::span<Dot, DOT_COUNT> AllDots() { return std::span<Dot, DOT_COUNT>(Dots.DotTable, DOT_COUNT); }
};

TEST_F(DotsSteps, PrepareScattersHalfOfEachRowAndKeepsTheRestAtSlot0Layer0) {
  WriteDistinctPoints();
  DotsPrepare();
  EXPECT_EQ(Dots.PointsRead, POINT_ENTRIES);
  int distinct_layers = 0;
  std::array<bool, LAYERS> seen = {};
  for (int i = 0; i < DOT_COUNT; ++i) {
    const Dot d = Dots.DotTable[i];
    if (i % DOTS_PER_ROW < RANDOM_DOTS_PER_ROW) {
      ASSERT_LT(d.Slot, SLOTS);
      ASSERT_LT(d.Layer, LAYERS);
      if (!seen[d.Layer]) ++distinct_layers;
      seen[d.Layer] = true;
    } else {
      ASSERT_EQ(d.Slot, 0) << "dot " << i;
      ASSERT_EQ(d.Layer, 0) << "dot " << i;
    }
  }
  EXPECT_GT(distinct_layers, 90);  // 1500 random layers reach nearly all 100
  EXPECT_EQ(Dots.LayerStart[0], 500);
  EXPECT_EQ(Dots.LayerStart[99], 20300);
  EXPECT_EQ(Dots.LayerStart[102], 20900);
  EXPECT_EQ(DrawnPixels(), 0);
}

TEST_F(DotsSteps, WobbleTableSwaysUpToTenRowsAndTwentyColumns) {
  DotsPrepare();
  const std::pair<int, int16_t> cases[] = {{0, 0}, {62, 3214}, {125, -20}, {597, 1910}, {1000, 0}};
  for (const auto& [i, offset] : cases) EXPECT_EQ(Dots.WobbleTable[i], offset) << "entry " << i;
}

TEST_F(DotsSteps, LayersCountDownAndZeroGoesBackTo99) {
  DotsPrepare();
  const std::pair<uint8_t, uint8_t> cases[] = {{0, 99}, {1, 0}, {50, 49}, {99, 98}};
  for (const auto& [before, after] : cases) {
    AllDots()[7].Layer = before;
    MoveDots();
    EXPECT_EQ(AllDots()[7].Layer, after) << "from " << int(before);
  }
}

TEST_F(DotsSteps, WobblePhaseStepsByTwoAnd498IsFollowedBy0) {
  const std::pair<uint16_t, uint16_t> cases[] = {{0, 2}, {250, 252}, {496, 498}, {498, 0}};
  for (const auto& [before, after] : cases) {
    Dots.WobblePhase = before;
    AdvanceWobble();
    EXPECT_EQ(Dots.WobblePhase, after) << "from " << before;
  }
}

TEST_F(DotsSteps, PrepareKeepsTheWobbleWhereTheProgramLeftIt) {
  Dots.WobblePhase = 40;
  DotsPrepare();
  EXPECT_EQ(Dots.WobblePhase, 40);
}

// Offsets are 16-bit from the origin two rows in: -640..64639 are drawn,
// anything that lands past the 65280 bytes is not.
TEST_F(DotsSteps, OffsetPlusWobbleOutsideTheFrameIsNotDrawn) {
  WriteDistinctPoints();
  DotsPrepare();
  struct Case {
    uint16_t point;
    int16_t wobble;
    int32_t index;
  };
  const Case cases[] = {
      {0, 0, 640},
      {32000, 0, 32640},
      {64639, 0, 65279},   // the last byte of the frame
      {64640, 0, -1},      // one past it
      {0xFD80, 0, 0},      // -640: the first byte
      {0xFD7F, 0, -1},     // -641 wraps to the top of the segment
      {64630, 9, 65279},
      {64630, 10, -1},     // the wobble carries it out
      {10, -650, 0},
      {10, -660, -1},
      {0xFFFF, 0, 639},    // -1
  };
  for (const Case& c : cases) {
    Dots.PointTable[Dots.LayerStart[5] + 3] = c.point;
    Dots.WobbleTable[5 + Dots.WobblePhase] = c.wobble;
    EXPECT_EQ(DotIndex(5, 3), c.index) << c.point << " + " << c.wobble;
  }
}

TEST_F(DotsSteps, PointsTheFileDidNotSupplyAreNotDrawn) {
  struct Case {
    uint32_t file_entries;
    int layer, slot;
    bool drawn;
  };
  const Case cases[] = {
      {POINT_ENTRIES, 0, 0, true},
      {POINT_ENTRIES, 97, 99, true},    // entry 19999, the file's last
      {POINT_ENTRIES, 97, 100, false},  // entry 20000
      {POINT_ENTRIES, 98, 0, false},
      {POINT_ENTRIES, 99, 199, false},  // entry 20499, the highest reached
      {1000, 2, 99, true},              // a short file: entry 999
      {1000, 2, 100, false},
      {0, 0, 0, false},                 // no file
  };
  for (const Case& c : cases) {
    if (c.file_entries > 0) {
      WriteDistinctPoints(c.file_entries);
    } else {
      std::filesystem::remove("kav.009");
    }
    DotsPrepare();
    EXPECT_EQ(Dots.PointsRead, c.file_entries);
    EXPECT_EQ(DotIndex(c.layer, c.slot) >= 0, c.drawn) << c.file_entries << " entries, " << c.layer << "/" << c.slot;
    FreeDots();
  }
}

TEST_F(DotsSteps, DotsAreDrawnInTheirLayersColourLaterOnesOnTop) {
  WriteDistinctPoints();
  DotsPrepare();
  for (Dot& d : AllDots()) d = Dot{0, 1};
  AllDots()[0] = Dot{5, 41};
  AllDots()[1] = Dot{5, 41};  // the same point: drawn twice, same colour
  AllDots()[2] = Dot{6, 41};
  AllDots()[2999] = Dot{6, 1};  // next frame at layer 0, the colour of the background
  MoveDots();
  DrawDots();
  const auto at = [](int layer, int slot) { return Dots.FrameBuffer[DotIndex(layer, slot)]; };
  EXPECT_EQ(at(40, 5), 40);
  EXPECT_EQ(at(40, 6), 40);
  EXPECT_EQ(at(0, 0), 0);  // 2996 dots at slot 0, layer 0: drawn, in colour 0
  EXPECT_EQ(DrawnPixels(), 2);
  // Layer 41 slot 6 lies on top of layer 0's table where offsets meet.
  Dots.PointTable[Dots.LayerStart[0] + 0] = Dots.PointTable[Dots.LayerStart[40] + 6];
  Dots.WobbleTable[0 + Dots.WobblePhase] = Dots.WobbleTable[40 + Dots.WobblePhase];
  DrawDots();
  EXPECT_EQ(at(40, 6), 0);  // dots 3..2999 at layer 0 come after dot 2 and cover it
}

TEST_F(DotsSteps, The1500DotsAtSlot0LandOnOnePixelEveryFrame) {
  CopyShowFile("kav.009");
  DotsPrepare();
  for (int frame = 0; frame < 120; ++frame) {
    MoveDots();
    DrawDots();
    const Dot first = AllDots()[RANDOM_DOTS_PER_ROW];
    for (int row = 0; row < DOT_ROWS; ++row) {
      for (int i = RANDOM_DOTS_PER_ROW; i < DOTS_PER_ROW; ++i) {
        const Dot d = AllDots()[row * DOTS_PER_ROW + i];
        ASSERT_EQ(d.Slot, 0);
        ASSERT_EQ(d.Layer, first.Layer) << "frame " << frame;
      }
    }
    // The last dot of the table is one of them: their pixel shows their layer
    // (layers 98 and 99 have no points in the file).
    const int32_t index = DotIndex(first.Layer, 0);
    EXPECT_EQ(index < 0, first.Layer >= 98) << "layer " << int(first.Layer);
    if (index >= 0) {
      ASSERT_EQ(Dots.FrameBuffer[index], first.Layer) << "frame " << frame;
    }
    ShowDotsWindow();
    AdvanceWobble();
  }
}

TEST_F(DotsSteps, PaletteRunsFromBrightBlueToDimWithA6BitWrap) {
  WriteDac(0, {1, 2, 3});
  WriteDotsPalette();
  EXPECT_EQ(ReadDac(0), (Rgb{1, 2, 3}));  // colour 0 is not set
  EXPECT_EQ(ReadDac(1), (Rgb{32, 32, 63}));
  EXPECT_EQ(ReadDac(4), (Rgb{31, 31, 61}));
  EXPECT_EQ(ReadDac(99), (Rgb{8, 8, 14}));
  EXPECT_EQ(ReadDac(129), (Rgb{0, 0, 63}));   // 32 - 32 and 63 - 64 = -1, kept as 63
  EXPECT_EQ(ReadDac(255), (Rgb{33, 33, 0}));  // -31 and -64 in 6 bits
}

TEST_F(DotsSteps, WindowCopyShows280By180FromTheOrigin) {
  DotsPrepare();
  std::fill_n(Dots.FrameBuffer, DOTS_FRAME_BYTES, uint8_t{9});
  Dots.FrameBuffer[DOTS_ORIGIN + 10 * 320 + 20] = 55;  // frame offset of (20, 10)
  VideoWrite(0, 3);
  ShowDotsWindow();
  EXPECT_EQ(VideoRead(10 * 320 + 20), 55);
  EXPECT_EQ(VideoRead(189 * 320 + 299), 9);
  EXPECT_EQ(VideoRead(10 * 320 + 19), 0);
  EXPECT_EQ(VideoRead(10 * 320 + 300), 0);
  EXPECT_EQ(VideoRead(9 * 320 + 100), 0);
  EXPECT_EQ(VideoRead(190 * 320 + 100), 0);
  EXPECT_EQ(VideoRead(0), 3);
  EXPECT_EQ(DrawnPixels(), 0);
}

}  // namespace
