// The ripple surface's tables, files, song rules and drawing, step by step.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "effects/ripple.h"
#include "platform/video.h"
#include "tests/ripple/ripple_fixture.h"

namespace {

struct RippleSteps : RippleTest {
  void TearDown() override {
    if (Ripple.MaskImage != nullptr) EndRipple();
    RippleTest::TearDown();
  }
  static uint8_t FramePixel(int x, int y) { return Frame.FrameBuffer[y * SCREEN_WIDTH + x]; }
};

TEST_F(RippleSteps, DistanceFormula) {
  struct Case {
    int row, col;
    uint16_t entry;
  };
  const Case cases[] = {
      {64, 64, 0},      // the centre
      {64, 65, 16},     // one point spacing is 8 eighths, doubled
      {65, 65, 22},     // 8 sqrt 2 = 11.3
      {64, 0, 1024},
      {0, 0, 1448},     // the farthest corner
      {127, 127, 1426},
      {126, 123, 1370}, // one of the ten the file does not supply
  };
  for (const Case& c : cases) EXPECT_EQ(DistanceEntry(c.row, c.col), c.entry) << c.row << "," << c.col;
}

TEST_F(RippleSteps, WaveTableAndTheCentrePointsHeight) {
  StartRipple();
  struct Case {
    uint32_t entry;
    uint16_t height;
  };
  const Case waves[] = {{0, 21}, {10, 27}, {75, 301}, {150, 581}, {290, 27}, {300, 21}, {1999, 446}};
  for (const Case& c : waves) EXPECT_EQ(Ripple.WaveTable[c.entry], c.height) << "entry " << c.entry;
  // The centre's distance is 0: its height is WaveTable[RipplePhase / 2].
  struct Phase {
    uint16_t phase;
    uint16_t height;
  };
  const Phase phases[] = {{0, 21}, {20, 27}, {300, 581}, {580, 27}};
  for (const Phase& p : phases) {
    Ripple.RipplePhase = p.phase;
    EXPECT_EQ(RippleHeight(RIPPLE_CENTRE, RIPPLE_CENTRE), p.height) << "phase " << p.phase;
  }
}

TEST_F(RippleSteps, PhaseMovesTwentyBytesAndWrapsAt600) {
  const std::pair<uint16_t, uint16_t> cases[] = {{0, 20}, {280, 300}, {560, 580}, {580, 0}};
  for (const auto& [before, after] : cases) {
    Ripple.RipplePhase = before;
    AdvanceRipplePhase();
    EXPECT_EQ(Ripple.RipplePhase, after) << "from " << before;
  }
}

TEST_F(RippleSteps, DarkenFollowsTheRowsOfOrder17) {
  struct Case {
    uint8_t order, row, darken_before, darken_after;
  };
  const Case cases[] = {
      {17, 29, 0, 0},   // row 29: unchanged
      {17, 29, 7, 7},
      {17, 30, 0, 2},   // row 30: the mask shows
      {17, 63, 0, 35},  // the darkest
      {16, 40, 0, 0},   // before order 17
      {18, 40, 5, 5},   // after it Darken stays
  };
  for (const Case& c : cases) {
    Ripple = {};
    Ripple.SongOrder = c.order;
    Ripple.SongRow = c.row;
    Ripple.Darken = c.darken_before;
    FollowRippleSong(0);
    EXPECT_EQ(Ripple.Darken, c.darken_after) << int(c.order) << ":" << int(c.row);
  }
}

TEST_F(RippleSteps, FadingStartsAfterRow48OfOrder20) {
  struct Case {
    uint8_t order, row;
    bool fading;
  };
  const Case cases[] = {{20, 48, false}, {20, 49, true}, {20, 63, true}, {19, 60, false}, {21, 49, false}};
  for (const Case& c : cases) {
    Ripple = {};
    Ripple.SongOrder = c.order;
    Ripple.SongRow = c.row;
    FollowRippleSong(0);
    EXPECT_EQ(Ripple.Fading, c.fading) << int(c.order) << ":" << int(c.row);
  }
}

TEST_F(RippleSteps, PaletteFadesOnlyOnceDarkenIsDown) {
  struct Case {
    uint8_t darken_before, darken_after;
    Rgb colour_after;
  };
  const Case cases[] = {
      {3, 2, {20, 30, 40}},  // the mask fades first
      {1, 0, {16, 26, 36}},  // Darken reaches 0: this frame's palette fades already
      {0, 0, {16, 26, 36}},
  };
  for (const Case& c : cases) {
    Ripple = {};
    Ripple.SongOrder = 20;
    Ripple.SongRow = 50;
    Ripple.Darken = c.darken_before;
    WriteDac(0, {20, 30, 40});
    WriteDac(9, {20, 30, 40});
    FollowRippleSong(4);
    EXPECT_EQ(Ripple.Darken, c.darken_after);
    EXPECT_EQ(ReadDac(9), c.colour_after) << "Darken " << int(c.darken_before);
    EXPECT_EQ(ReadDac(0), (Rgb{20, 30, 40}));  // colour 0 is not faded
  }
}

TEST_F(RippleSteps, MaskRisesARowAFrameAndWrapsAt512Rows) {
  struct Case {
    uint8_t order;
    bool rising_before;
    uint16_t row_before, row_after, shift_after;
  };
  const Case cases[] = {
      {17, false, 0, 0, 0},       // not yet rising
      {18, false, 0, 1, 128},     // order above 17 starts the rise
      {17, true, 100, 101, 12928},  // once rising it goes on
      {18, true, 511, 512, 0},    // 512 * 128 wraps to 0 in 16 bits
      {18, true, 512, 512, 0},    // and stays there
  };
  for (const Case& c : cases) {
    Ripple = {};
    Ripple.SongOrder = c.order;
    Ripple.Rising = c.rising_before;
    Ripple.MaskRow = c.row_before;
    Ripple.MaskShift = static_cast<uint16_t>(c.row_before * 128);
    FollowRippleSong(0);
    EXPECT_TRUE(Ripple.Rising || c.order <= 17);
    EXPECT_EQ(Ripple.MaskRow, c.row_after) << "from " << c.row_before;
    EXPECT_EQ(Ripple.MaskShift, c.shift_after) << "from " << c.row_before;
  }
}

TEST_F(RippleSteps, MissingFilesGiveABlackPaletteNoMaskAndTheComputedRings) {
  for (int n = 0; n < 256; ++n) WriteDac(static_cast<uint8_t>(n), {50, 50, 50});
  StartRipple();
  for (int n = 0; n < 256; ++n) ASSERT_EQ(ReadDac(static_cast<uint8_t>(n)), (Rgb{})) << "colour " << n;
  EXPECT_TRUE(std::all_of(Ripple.MaskImage, Ripple.MaskImage + MASK_BYTES, [](uint8_t b) { return b == 0; }));
  for (int i = 0; i < static_cast<int>(DISTANCE_ENTRIES); ++i) {
    ASSERT_EQ(Ripple.DistanceTable[i], DistanceEntry(i / 128, i % 128)) << "entry " << i;
  }
  EXPECT_EQ(CurrentVideoMode(), 0x13);
}

TEST_F(RippleSteps, PaletteIsStoredInReverseColourOrder) {
  std::string file(32, 'H');  // the header is skipped
  for (int t = 0; t < 256; ++t) {
    file.push_back(static_cast<char>(t));
    file.push_back(static_cast<char>(255 - t));
    file.push_back(static_cast<char>(t < 128 ? 4 : 252));
  }
  WriteFile("kav.006", file);
  StartRipple();
  EXPECT_EQ(ReadDac(0), (Rgb{63, 0, 63}));   // triplet 255
  EXPECT_EQ(ReadDac(255), (Rgb{0, 63, 1}));  // triplet 0
  EXPECT_EQ(ReadDac(100), (Rgb{38, 25, 63}));  // triplet 155
}

TEST_F(RippleSteps, CorruptDistanceEntriesAreComputedAgain) {
  std::vector<uint16_t> words(DISTANCE_FILE_BYTES / 2, 2);
  words[0] = 3418;    // the largest entry that stays inside WaveTable
  words[1] = 3420;    // too far
  words[2] = 3419;    // odd and too far
  words[3] = 7;       // odd
  words[4] = 0xFFFF;
  words[126 * 128 + 122] = 100;  // just before the ten computed entries
  WriteFile("kav.008", WordBytes(words));
  StartRipple();
  const uint16_t* t = Ripple.DistanceTable;
  EXPECT_EQ(t[0], 3418);
  EXPECT_EQ(t[1], DistanceEntry(0, 1));
  EXPECT_EQ(t[2], DistanceEntry(0, 2));
  EXPECT_EQ(t[3], DistanceEntry(0, 3));
  EXPECT_EQ(t[4], DistanceEntry(0, 4));
  EXPECT_EQ(t[5], 2);
  EXPECT_EQ(t[126 * 128 + 122], 100);
  for (int row = 126; row <= 127; ++row) {
    for (int col = 123; col <= 127; ++col) EXPECT_EQ(t[row * 128 + col], DistanceEntry(row, col)) << row << "," << col;
  }
  EXPECT_EQ(t[127 * 128 + 122], 2);  // the file's last entry
}

TEST_F(RippleSteps, ShortDistanceFileKeepsTheFormulaForTheRest) {
  WriteFile("kav.008", WordBytes({2, 4, 6}) + std::string(1, '\x08'));  // 3.5 entries
  StartRipple();
  EXPECT_EQ(Ripple.DistanceTable[0], 2);
  EXPECT_EQ(Ripple.DistanceTable[2], 6);
  // Entry 3 has its low byte from the file over the formula's high byte: even and in range, kept.
  EXPECT_EQ(Ripple.DistanceTable[3], (DistanceEntry(0, 3) & 0xFF00) | 0x08);
  EXPECT_EQ(Ripple.DistanceTable[4], DistanceEntry(0, 4));
}

// Whatever length the file has, the table is the computed one with the file's
// bytes laid over it, then checked entry by entry.
TEST_F(RippleSteps, DistanceFileOfAnyLengthLiesOverTheComputedTable) {
  std::vector<uint16_t> words(DISTANCE_ENTRIES + 100);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>((i * 38) % (DISTANCE_LIMIT + 2));
  const std::string all = WordBytes(words);
  for (const size_t length : {size_t{1}, size_t{2}, size_t{3}, size_t{4095}, size_t{32757}, size_t{32758}, all.size()}) {
    SCOPED_TRACE(length);
    WriteFile("kav.008", all.substr(0, length));
    StartRipple();
    std::vector<uint16_t> expected(DISTANCE_ENTRIES);
    for (uint32_t i = 0; i < DISTANCE_ENTRIES; ++i) expected[i] = DistanceEntry(static_cast<int>(i / 128), static_cast<int>(i % 128));
    std::memcpy(expected.data(), all.data(), std::min<size_t>(length, DISTANCE_FILE_BYTES));
    for (uint32_t i = 0; i < DISTANCE_ENTRIES; ++i) {
      const bool computed = i / 128 >= 126 && i % 128 >= 123;
      if (computed || expected[i] % 2 != 0 || expected[i] > DISTANCE_LIMIT) {
        expected[i] = DistanceEntry(static_cast<int>(i / 128), static_cast<int>(i % 128));
      }
      ASSERT_EQ(Ripple.DistanceTable[i], expected[i]) << "entry " << i;
    }
    EndRipple();
  }
}

TEST_F(RippleSteps, MaskFileFillsAtMost65535Bytes) {
  WriteFile("kav.007", std::string(70000, '\xFF'));
  StartRipple();
  EXPECT_EQ(Ripple.MaskImage[0], 0xFF);
  EXPECT_EQ(Ripple.MaskImage[65534], 0xFF);
  EXPECT_EQ(Ripple.MaskImage[65535], 0);
}

// A level field (every distance 0) has one height at each phase: every drawn
// block is colour 128, and the field fills columns 81..240, rows 21..179 of
// the frame, inside the window, except near the ten computed points.
TEST_F(RippleSteps, LevelFieldDrawsColour128Blocks) {
  WriteFile("kav.008", std::string(DISTANCE_FILE_BYTES, '\0'));
  StartRipple();
  DrawRippleField();  // primes PrevRowHeight as the first frame does
  DrawRippleField();
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const bool field = x >= 81 && x <= 240 && y >= 21 && y <= 179;
      const bool near_computed = x >= 225 && y >= 165;
      if (near_computed) continue;
      ASSERT_EQ(FramePixel(x, y), field ? 128 : 0) << x << "," << y;
    }
  }
}

TEST_F(RippleSteps, MaskedPointsAreDarkened) {
  WriteFile("kav.008", std::string(DISTANCE_FILE_BYTES, '\0'));
  std::string mask(MASK_FILE_BYTES, '\0');
  for (int row = 0; row < 64; ++row) mask.replace(static_cast<size_t>(row * 128), 128, 128, '\x01');  // the upper half
  WriteFile("kav.007", mask);
  StartRipple();
  Ripple.Darken = 35;
  DrawRippleField();
  DrawRippleField();
  EXPECT_EQ(FramePixel(100, 40), 128 - 35);  // upper half of the field
  EXPECT_EQ(FramePixel(100, 150), 128);
  Ripple.Darken = 200;  // more than the colour: 8-bit wrap
  DrawRippleField();
  EXPECT_EQ(FramePixel(100, 40), static_cast<uint8_t>(128 - 200));
  // Shifted by the mask's rise: the field's row r shows mask row r + 64, all clear.
  Ripple.MaskShift = 64 * 128;
  DrawRippleField();
  EXPECT_EQ(FramePixel(100, 40), 128);
}

// The colour of a point is its height less that of the point diagonally
// behind it (the row drawn before, one column left), plus 128. The last block
// drawn, point (1, 1), is not covered by any other.
TEST_F(RippleSteps, ColourFollowsTheSlopeDiagonallyBehind) {
  StartRipple();  // the computed rings
  for (const int phase : {0, 120, 300, 580}) {
    Ripple.RipplePhase = static_cast<uint16_t>(phase);
    DrawRippleField();
    const uint16_t h = RippleHeight(1, 1);
    const int z = h / 16 + 315;
    const int x = -25200 / z + 160, y = -25200 / z + 100;
    const auto colour = static_cast<uint8_t>(h + 128 - RippleHeight(2, 0));
    EXPECT_EQ(FramePixel(x, y), colour) << "phase " << phase;
    EXPECT_EQ(FramePixel(x + 1, y + 1), colour);
    // Each column's remembered height is that of row 1, for the next frame.
    for (int col = 0; col < RIPPLE_FIELD; ++col) ASSERT_EQ(Ripple.PrevRowHeight[col], RippleHeight(1, col));
  }
}

TEST_F(RippleSteps, WindowCopyShowsOnly160By160AndClearsTheFrame) {
  StartRipple();
  std::ranges::fill(FrameBytes(), uint8_t{7});
  VideoWrite(0, 3);
  ShowRippleWindow();
  EXPECT_EQ(VideoRead(20 * 320 + 81), 7);
  EXPECT_EQ(VideoRead(179 * 320 + 240), 7);
  EXPECT_EQ(VideoRead(20 * 320 + 80), 0);
  EXPECT_EQ(VideoRead(20 * 320 + 241), 0);
  EXPECT_EQ(VideoRead(19 * 320 + 100), 0);
  EXPECT_EQ(VideoRead(180 * 320 + 100), 0);
  EXPECT_EQ(VideoRead(0), 3);  // the rest of the screen is not touched
  EXPECT_TRUE(std::ranges::all_of(FrameBytes(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
