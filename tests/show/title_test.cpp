// The title screen, in-process with a stand-in player whose tick counter the
// tests set frame by frame. Compiled once per build (hardware and software
// reals); both must match the same golden frame hashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "effects/title.h"
#include "fake_player.h"
#include "platform/timebase.h"
#include "show/sequencer.h"
#include "show_fixture.h"

// One suite name per build, so that both builds' cases are listed apart.
#if KAV_SOFT_REAL
#define TitleTest TitleSoftRealsTest
#endif

namespace {

// Runs the title screen step by step on the emulated PC and checks its tables, buffers, colours
// and pixels. Small generated backdrop and font files, whose bytes follow from simple formulas,
// are loaded at the start, so expected pixels can be computed again in the checks. Most tests
// start the title, move the tick counter by hand and draw one frame per value; others call a
// single drawing step on freshly allocated buffers. The title's whole state is the global title,
// so ticks must be given in rising order and the effects of earlier frames carry over. The last
// test lets the counter run in virtual time and compares hashes of the whole run.
constexpr uint32_t BYTES = TITLE_SCREEN_BYTES;

// The mask keeps backdrop pixels in 0..63, below the 76 from which flames cover the picture and
// apart from the font's 208..215. Pixel 321, for example, is column 1 of row 1: 3 + 5 = 8.
uint8_t BackdropPixel(uint32_t i) { return static_cast<uint8_t>(((i % 320) * 3 + (i / 320) * 5) & 63); }
// Font pixel (row r, column col of the 640x32 picture), before the +208.
uint8_t FontPixel(uint32_t r, uint32_t col) { return static_cast<uint8_t>((col / 16 + r + col % 16) % 8); }

// Layout: 32 header bytes, 256 colours of three bytes, then the pixels. The colour bytes use the
// full 0..255 range, and the DAC gets a quarter of them: colour 5 is 5, 250, 15 here and 1, 62, 3
// on the screen.
std::vector<uint8_t> BackdropFile() {
  std::vector<uint8_t> f(32, 0x11);
  for (uint32_t i = 0; i < 256; ++i) {
    f.push_back(static_cast<uint8_t>(i));
    f.push_back(static_cast<uint8_t>(255 - i));
    f.push_back(static_cast<uint8_t>(i * 3));
  }
  for (uint32_t i = 0; i < BYTES; ++i) f.push_back(BackdropPixel(i));
  return f;
}

// Layout: 32 header bytes, 8 colours of three bytes, then 32 rows of 640 pixels, which is 40
// glyphs of 16 columns side by side. The pixels are 0..7 and are moved up by 208 on loading, so
// colour 1 of the file (32, 16, 223) is DAC colour 209 (8, 4, 55).
std::vector<uint8_t> FontFile() {
  std::vector<uint8_t> f;
  for (uint32_t k = 0; k < 32; ++k) f.push_back(static_cast<uint8_t>(0x80 + k));
  for (uint32_t j = 0; j < 8; ++j) {
    f.push_back(static_cast<uint8_t>(j * 32));
    f.push_back(static_cast<uint8_t>(j * 16));
    f.push_back(static_cast<uint8_t>(255 - j * 32));
  }
  for (uint32_t r = 0; r < 32; ++r) {
    for (uint32_t col = 0; col < 640; ++col) f.push_back(FontPixel(r, col));
  }
  return f;
}

// Copies video memory out so that a whole frame can be compared at once. The offset is cast to 16
// bits, so BYTES must not exceed 65536.
std::vector<uint8_t> Screen() {
  std::vector<uint8_t> s(BYTES);
  for (uint32_t i = 0; i < BYTES; ++i) s[i] = VideoRead(static_cast<uint16_t>(i));
  return s;
}

class TitleTest : public ShowTest {
 protected:
  // The base set-up must come first: it restarts the PC and creates the folder the two files are
  // written to. Clearing title drops the state of the previous test and makes FireBuffer null,
  // which TearDown relies on.
  void SetUp() override {
    ShowTest::SetUp();
    title = {};
    WriteFile("kav.020", BackdropFile());
    WriteFile("kav.021", FontFile());
    SetVideoMode(0x13);
  }
  // FireBuffer stands for all the title's buffers: null means they were never allocated or were
  // already given back, as after a whole TitleScreen run, and must not be freed again.
  void TearDown() override {
    if (title.FireBuffer != nullptr) FreeTitleBuffers();
    StopFakePlayer();
    ShowTest::TearDown();
  }
  // The title up to its timed loop, with the counter moved only by the test.
  void Start() {
    FakePlayerScript script;
    ASSERT_TRUE(StartFakePlayer(script));
    TitleStart();
  }
  // The counter has to be set before the frame is drawn, because the frame works from the ticks
  // passed since the one before. The result is true once the song has reached order 5.
  bool FrameAt(int32_t ticks) {
    SetFakeTicks(ticks);
    return TitleFrame();
  }
};

// Entries are 256 times the sine, rounded to the nearest whole number, and the table runs on past
// one turn. Entry 1000 is the angle 1000 - 720 = 280 degrees: 256 * -0.985 = -252.
TEST_F(TitleTest, SineTableHoldsRoundedSinesOfWholeDegrees) {
  BuildTitleSines();
  const std::array<std::array<int32_t, 2>, 12> spots = {{
      {0, 0}, {1, 4}, {30, 128}, {45, 181}, {90, 256}, {180, 0},
      {210, -128}, {270, -256}, {359, -4}, {450, 256}, {1000, -252}, {1023, -215},
  }};
  for (const auto& [i, v] : spots) EXPECT_EQ(title.TitleSines[static_cast<size_t>(i)], v) << "entry " << i;
}

// Indices the table holds are read as they are, so 450 and 1023 stay. Others are brought into one
// turn first: 1480 - 4 * 360 = 40, -30 + 360 = 330, -1000 + 3 * 360 = 80.
TEST_F(TitleTest, SineLookupOutsideTheTableReadsTheSameAngleWithinOneTurn) {
  BuildTitleSines();
  const std::array<std::array<int32_t, 2>, 5> cases = {{{450, 450}, {1023, 1023}, {1480, 40}, {-30, 330}, {-1000, 80}}};
  for (const auto& [index, same] : cases) EXPECT_EQ(TitleSine(index), title.TitleSines[static_cast<size_t>(same)]) << index;
}

TEST_F(TitleTest, TooSmallHeapEndsWithOutOfMemory) {
  MachineProfile small;
  small.heap_bytes = 100000;  // less than the title's five buffers
  PcStartForTest(small);
  // The statement runs in a child process, so the exit does not end the test program, and title in
  // this process keeps its null FireBuffer for TearDown.
  EXPECT_EXIT(TitleStart(), ::testing::ExitedWithCode(203), "");
}

TEST_F(TitleTest, StartProgramsTheColoursShowsThePictureAndZeroesTheCounter) {
  Start();
  struct Colour {
    uint8_t n;
    Rgb rgb;
  };
  const std::vector<Colour> colours = {
      {5, {1, 62, 3}},      // kav.020's colour 5, faded in to full
      {31, {7, 56, 23}},    {32, {0, 0, 0}},    {33, {0, 0, 0}},     {40, {0, 0, 1}},     {95, {0, 0, 12}},
      {96, {0, 0, 16}},     // the later range wins
      {100, {8, 4, 14}},    {127, {62, 31, 1}}, {128, {63, 32, 0}},  {150, {63, 43, 11}}, {191, {63, 63, 31}},
      {192, {63, 63, 32}},  {207, {63, 63, 32}},
      {208, {0, 0, 63}},    {209, {8, 4, 55}},  {211, {23, 31, 41}}, {215, {56, 28, 7}},
      {216, {38, 38, 38}},  {217, {38, 39, 39}}, {218, {39, 39, 0}}, {219, {0, 0, 0}},   {223, {0, 0, 0}},
  };
  for (const auto& c : colours) EXPECT_EQ(ReadDac(c.n), c.rgb) << "colour " << int{c.n};
  const auto screen = Screen();
  // A step of 37 shares no factor with 320, so the samples move through different columns from row
  // to row instead of checking the same few.
  for (uint32_t i = 0; i < BYTES; i += 37) ASSERT_EQ(screen[i], BackdropPixel(i)) << i;
  // Row 3, column 100 lies in glyph 6 at its column 4: (6 + 3 + 4) % 8 = 5, stored as 213.
  EXPECT_EQ(title.TitleFont[640 * 3 + 100], static_cast<uint8_t>(FontPixel(3, 100) + 208));
  EXPECT_EQ(GetPlayerTimer(), 0);
  EXPECT_EQ(FakeEntryCalls(), 1u);
  EXPECT_EQ(title.BackdropLevel, 127);
  EXPECT_GE(NowMicros(), 3010000u);  // fade-in of 101 x 10 ms, then the 2 s hold
  // 214 is the text layer's see-through value: composing a frame skips it, so a layer filled with
  // it shows no text.
  EXPECT_TRUE(std::all_of(title.TextLayer, title.TextLayer + TEXT_LAYER_BYTES, [](uint8_t b) { return b == 214; }));
}

// The files must go before Start, which reads them. What could not be read counts as zeros: black
// colours, picture pixels of 0, and font pixels of 0 + 208 = 208. As 208 is not the see-through
// 214, such glyphs would show as solid blocks.
TEST_F(TitleTest, MissingFilesLeaveBlackPictureAndBlockGlyphsAndTheCodePending) {
  std::filesystem::remove(dir_ / "kav.020");
  std::filesystem::remove(dir_ / "kav.021");
  Start();
  EXPECT_NE(IoPending(), 0);  // for the next picture load to take
  EXPECT_EQ(ReadDac(5), (Rgb{0, 0, 0}));
  EXPECT_TRUE(std::all_of(title.TitleFont, title.TitleFont + TITLE_FONT_BYTES, [](uint8_t b) { return b == 208; }));
  const auto screen = Screen();
  EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](uint8_t b) { return b == 0; }));
}

struct PhaseCase {
  int32_t ticks;
  uint16_t line;
  uint16_t phase;
  size_t rows;  // glyph rows shown: the first `rows` of the middle-out order
};

TEST_F(TitleTest, TextLinesOpenAndCloseFromTheMiddleByPhase) {
  Start();
  // Rows in the order they open, alternately above and below the middle. Phase 1 shows the first
  // eight entries, which are rows 12 to 19.
  constexpr std::array<uint8_t, 32> ORDER = {15, 16, 14, 17, 13, 18, 12, 19, 11, 20, 10, 21, 9, 22, 8,  23,
                                             7,  24, 6,  25, 5,  26, 4,  27, 3,  28, 2,  29, 1, 30, 0, 31};
  const std::vector<PhaseCase> cases = {
      {800, 0, 0, 0},    {801, 0, 0, 0},    {802, 0, 1, 8},    {804, 0, 2, 16},   {806, 0, 3, 24},
      {808, 0, 4, 32},   {810, 0, 5, 32},   {857, 0, 28, 32},  {858, 0, 29, 24},  {860, 0, 30, 16},
      {862, 0, 31, 8},   {864, 0, 32, 0},   {899, 0, 32, 0},   {900, 1, 0, 0},    {1308, 5, 4, 32},
      {1709, 9, 4, 32},  {1799, 9, 32, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks);
    // Setting TitleNow directly runs the text step alone, without the flames or the screen.
    title.TitleNow = c.ticks;
    TextStep();
    EXPECT_EQ(title.TextLine, c.line);
    EXPECT_EQ(title.TextPhase, c.phase);
    std::set<uint32_t> shown;
    for (uint32_t r = 0; r < 32; ++r) {
      const uint8_t* row = title.TextLayer + (14 + r) * 320;
      // The 32 glyph rows lie on layer rows 14 to 45, and a line is 19 glyphs of 16 columns, 304
      // in all. A font row also contains 6 + 208 = 214, so a row counts as shown when any pixel
      // differs, not when all do.
      if (std::any_of(row, row + 304, [](uint8_t b) { return b != 214; })) shown.insert(r);
    }
    const std::set<uint32_t> expected(ORDER.begin(), ORDER.begin() + static_cast<std::ptrdiff_t>(c.rows));
    EXPECT_EQ(shown, expected);
  }
}

TEST_F(TitleTest, TextRowsCopyTheGlyphsOfTheLineByTheGlyphRule) {
  Start();
  struct GlyphCase {
    int32_t ticks;  // selects the line
    uint32_t position;
    uint32_t glyph;
  };
  const std::array<GlyphCase, 6> cases = {{
      {830, 5, 0},     // "A" of line 0
      {830, 6, 13},    // "N"
      {830, 0, 39},    // space
      {1130, 11, 33},  // "b" of line 3: an extra glyph
      {1130, 12, 30},  // "_"
      {1430, 10, 38},  // "g" of line 6
  }};
  for (const auto& c : cases) {
    title.TitleNow = c.ticks;
    TextStep();
    for (uint32_t r = 0; r < 32; r += 5) {
      for (uint32_t col = 0; col < 16; ++col) {
        // Position picks the column in the layer and glyph the column in the font: position 6
        // begins at layer column 96, and its glyph 13 at font column 208.
        ASSERT_EQ(title.TextLayer[(14 + r) * 320 + 16 * c.position + col],
                  static_cast<uint8_t>(FontPixel(r, 16 * c.glyph + col) + 208))
            << "ticks " << c.ticks << " position " << c.position << " row " << r;
      }
    }
  }
  // Nothing outside columns 0..303 of layer rows 14..45.
  EXPECT_EQ(title.TextLayer[14 * 320 + 304], 214);
  EXPECT_EQ(title.TextLayer[13 * 320 + 10], 214);
  EXPECT_EQ(title.TextLayer[46 * 320 + 10], 214);
}

// The pixels are listed in the order the line draws them; the test sorts them before comparing.
struct LineCase {
  const char* name;
  TitlePoint from, to;
  std::vector<std::array<int16_t, 3>> pixels;  // x, y, colour
};

TEST_F(TitleTest, FlameLinesStepLikeBresenhamWithTheFrameColours) {
  AllocateTitleBuffers();
  // Distinct values from 100 to 199 show which entry each pixel took. The first pixel is always
  // 146, and the next ones take FlameColours from entry 0 on. None of the values is 0, which marks
  // an undrawn pixel below.
  for (uint32_t k = 0; k < FLAME_COLOUR_COUNT; ++k) title.FlameColours[k] = static_cast<uint8_t>(100 + k % 100);
  const std::vector<LineCase> cases = {
      {"shallow", {10, 10}, {15, 12}, {{10, 10, 146}, {11, 10, 100}, {12, 11, 101}, {13, 11, 102}, {14, 12, 103}, {15, 12, 104}}},
      {"steep backwards", {5, 5}, {4, 9}, {{5, 5, 146}, {5, 6, 100}, {4, 7, 101}, {4, 8, 102}, {4, 9, 103}}},
      {"diagonal up-left", {20, 20}, {17, 17}, {{20, 20, 146}, {19, 19, 100}, {18, 18, 101}, {17, 17, 102}}},
      {"horizontal", {30, 3}, {33, 3}, {{30, 3, 146}, {31, 3, 100}, {32, 3, 101}, {33, 3, 102}}},
      {"single point", {40, 40}, {40, 40}, {{40, 40, 146}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(title.FireBuffer, title.FireBuffer + BYTES, uint8_t{0});
    DrawFlameLine(c.from, c.to);
    std::vector<std::array<int16_t, 3>> drawn;
    for (uint32_t i = 0; i < BYTES; ++i) {
      if (title.FireBuffer[i] != 0) {
        drawn.push_back({static_cast<int16_t>(i % 320), static_cast<int16_t>(i / 320), title.FireBuffer[i]});
      }
    }
    auto expected = c.pixels;
    // The buffer is scanned row by row, so the expected pixels need the same order. The up-left
    // diagonal ends at 17,17 but is found there first.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a[1] * 320 + a[0] < b[1] * 320 + b[0]; });
    EXPECT_EQ(drawn, expected);
  }
}

TEST_F(TitleTest, FlameLineOffTheBufferIsNotDrawnOutsideIt) {
  AllocateTitleBuffers();
  std::fill(title.FireBuffer, title.FireBuffer + BYTES, uint8_t{0});
  title.FlameColours.fill(100);
  // Both ends lie off the buffer, yet the stretch that crosses it must still be drawn, so a line
  // is not dropped because its ends are outside.
  DrawFlameLine({-50, -10}, {400, 250});  // runs past both ends of the buffer
  EXPECT_NE(std::count(title.FireBuffer, title.FireBuffer + BYTES, uint8_t{0}), static_cast<std::ptrdiff_t>(BYTES));
}

// Lowest means the greatest y. Whether a face is drawn depends on the order of its corners:
// clockwise on the screen is drawn, and swapping the last two corners of the first case turns it
// away.
TEST_F(TitleTest, FaceEdgesStartAtTheLowestCornerAndSkipFacesTurnedAway) {
  AllocateTitleBuffers();
  title.FlameColours.fill(120);
  struct FaceCase {
    const char* name;
    std::array<TitlePoint, 3> p;
    bool drawn;
    int last_corner;  // where the third edge ends: the lowest corner, first of equals
  };
  const std::array<FaceCase, 4> cases = {{
      {"facing", {{{100, 50}, {160, 60}, {140, 90}}}, true, 2},
      {"turned away", {{{100, 50}, {140, 90}, {160, 60}}}, false, -1},
      {"two lowest corners", {{{100, 50}, {150, 80}, {120, 80}}}, true, 1},
      {"lowest first", {{{120, 90}, {100, 50}, {150, 60}}}, true, 0},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(title.FireBuffer, title.FireBuffer + BYTES, uint8_t{0});
    DrawFaceEdges(c.p[0], c.p[1], c.p[2]);
    const auto lit = std::count_if(title.FireBuffer, title.FireBuffer + BYTES, [](uint8_t b) { return b != 0; });
    if (!c.drawn) {
      EXPECT_EQ(lit, 0);
      continue;
    }
    // The three edges form a closed loop, each starting where the one before ended. A start pixel
    // of 146 overwrites the 120 left by the previous edge, so only the corner where the loop
    // closes keeps 120.
    for (int k = 0; k < 3; ++k) {
      const uint8_t at = title.FireBuffer[c.p[static_cast<size_t>(k)].y * 320 + c.p[static_cast<size_t>(k)].x];
      // Every edge starts with colour 146; the last one ends on its start corner.
      EXPECT_EQ(at, k == c.last_corner ? 120 : 146) << "corner " << k;
    }
  }
}

// The four pixels averaged are the pixel itself, the one below it, that one's right neighbour, and
// the one two rows down and one column left. The rows below must be read before they are filtered:
// 59 still sees the 200 of row 60, not its new 78. Results that are too cold become 38.
TEST_F(TitleTest, FilterAveragesFourPixelsBelowAndCoolsByTwo) {
  AllocateTitleBuffers();
  std::fill(title.FireBuffer, title.FireBuffer + BYTES, uint8_t{0});
  // Returns a reference, so the same helper sets up the pixels and reads the results.
  auto at = [](uint32_t x, uint32_t y) -> uint8_t& { return title.FireBuffer[y * 320 + x]; };
  at(100, 60) = 200;
  at(101, 60) = 100;
  at(99, 62) = 120;
  at(77, 10) = 90;    // left of the window: kept
  at(242, 10) = 90;   // right of the window: kept
  // The window is columns 78 to 241 and rows 0 to 169; its last row reads two rows further down,
  // which is row 171.
  at(120, 171) = 200;  // below the window: read, kept
  FlameFilter();
  struct Expect {
    uint32_t x, y;
    uint8_t value;
  };
  const std::array<Expect, 10> expected = {{
      {100, 59, 73},   // (0 + 200 + 100 + 0) / 4 - 2
      {100, 60, 78},   // (200 + 0 + 0 + 120) / 4 - 2
      {101, 59, 38},   // 25: too cold, the ground colour
      {100, 58, 38},
      {78, 0, 38},     // the window's corners
      {241, 169, 38},
      {77, 10, 90},
      {242, 10, 90},
      {121, 169, 48},  // (0 + 0 + 0 + 200) / 4 - 2
      {120, 171, 200},
  }};
  for (const auto& e : expected) EXPECT_EQ(at(e.x, e.y), e.value) << e.x << "," << e.y;
}

TEST_F(TitleTest, FrameAtTick1800DrawsNothing) {
  Start();
  FrameAt(1799);
  // A value over the whole screen makes any write by the frame at 1800 visible.
  const std::vector<uint8_t> marker(BYTES, 0x77);
  VideoWriteBlock(0, marker);
  FrameAt(1800);
  EXPECT_EQ(Screen(), marker);
  FrameAt(1801);
  EXPECT_NE(Screen(), marker);
}

TEST_F(TitleTest, ComposeShowsHotFlamesOverThePictureThenTextOverTheFlames) {
  Start();
  // Several frames let the flames build up, and all of them come before the text starts at tick
  // 800.
  for (int32_t t = 10; t <= 100; t += 10) FrameAt(t);
  auto screen = Screen();
  for (uint32_t i = 0; i < BYTES; ++i) {
    const uint8_t fire = title.FireBuffer[i];
    ASSERT_EQ(screen[i], fire >= 76 ? fire : title.Backdrop[i]) << i;
  }
  FrameAt(830);  // line 0, all rows shown
  screen = Screen();
  for (uint32_t i = 0; i < BYTES; ++i) {
    uint8_t expected = title.FireBuffer[i];
    // The text layer is 60 rows of 320 shown from offset 22400, screen row 70, so the glyph rows
    // 14 to 45 land on screen rows 84 to 115. By this tick the backdrop is no longer mixed in:
    // cold fire pixels show as they are.
    if (i >= 22400 && i < 22400 + 19200 && title.TextLayer[i - 22400] != 214) expected = title.TextLayer[i - 22400];
    ASSERT_EQ(screen[i], expected) << i;
  }
}

// The level moves by 2 per drawn frame, however many ticks passed: the jump from 202 to 499 dims
// it only once, from 123 to 121. It falls after tick 200 and before 500, and rises again from
// 1801.
TEST_F(TitleTest, BackdropDimsAndBrightensByFrames) {
  Start();
  struct Step {
    int32_t ticks;
    int16_t level;
  };
  const std::array<Step, 8> steps = {{{100, 127}, {200, 127}, {201, 125}, {202, 123}, {499, 121}, {500, 121}, {1801, 123}, {1802, 125}}};
  for (const auto& s : steps) {
    FrameAt(s.ticks);
    EXPECT_EQ(title.BackdropLevel, s.level) << s.ticks;
  }
  FrameAt(1803);
  EXPECT_EQ(title.BackdropLevel, 125);  // the brightest
  const auto colour5 = ReadDac(5);
  // Colours are scaled by level / 128 and rounded down: 62 * 125 = 7750, and 7750 >> 7 = 60.
  EXPECT_EQ(colour5.g, 62 * 125 >> 7);
}

TEST_F(TitleTest, ViewDistanceFollowsTheCosineUntilItFirstFallsBelow390) {
  Start();
  FrameAt(10);
  // The first frame projects at distance 1000.
  const TitleVertex v = title.TitleRotated[5];
  EXPECT_EQ(title.TitleProjected[5].x, 160 + 5 * v.x * 100 / (v.z + 1000));
  EXPECT_EQ(title.TitleProjected[5].y, 100 - 410 * v.y / (v.z + 1000));
  // A frame projects with the distance left by the frame before and then sets the next one. Entry
  // 100 is the tilt of 10 plus 90 degrees, the cosine of 10: 500 + 252 = 752.
  EXPECT_EQ(title.ViewDistance, 500 + title.TitleSines[100]);
  bool reached = false;
  // The distance is 500 plus 256 times the cosine of the tilt: 412 at 110 degrees, but 372 at 120,
  // which is below 390 and so is held at 390 from then on.
  for (int32_t t = 20; t <= 700; t += 10) {
    const uint16_t before = title.ViewDistance;
    FrameAt(t);
    if (reached) {
      ASSERT_EQ(title.ViewDistance, 390) << t;  // even as the cosine rises again
    } else if (title.ViewDistance == 390) {
      reached = true;
      EXPECT_GE(title.TiltAngle, 110);
    } else {
      EXPECT_LT(title.ViewDistance, before) << t;
    }
  }
  EXPECT_TRUE(reached);
}

TEST_F(TitleTest, TiltTurnHeatAndCollapseFollowTheTicks) {
  Start();
  // The limit of 200 is applied before heat is added, so 198 + 10 / 2 = 203 stands until the next
  // frame brings it down.
  title.Heat = 198;
  FrameAt(10);
  EXPECT_EQ(title.TiltAngle, 10);
  EXPECT_EQ(title.TurnAngle, 1);  // 10 ticks gathered: one degree
  EXPECT_EQ(title.Heat, 203);     // may pass 200 for one frame
  FrameAt(12);
  EXPECT_EQ(title.TurnAngle, 1);  // 2 ticks are not enough
  EXPECT_EQ(title.Heat, 200);
  FrameAt(13);
  // The turn is one degree per frame once 3 ticks have gathered, and the gathered ticks are then
  // cleared. Nothing is left of the 10 at the first frame, so 12 is too early and 13 is enough.
  EXPECT_EQ(title.TurnAngle, 2);  // 3 now
  FrameAt(360);
  EXPECT_EQ(title.TiltAngle, 360);  // not above 360: kept
  FrameAt(1750);
  EXPECT_EQ(title.Collapse, 0);
  FrameAt(1780);
  // Collapse grows by one per 3 ticks after 1750: 30 ticks give 10, 60 give 20, 100 give 33.
  EXPECT_EQ(title.Collapse, 10);
  FrameAt(1810);
  EXPECT_EQ(title.Collapse, 20);
  const auto projected = title.TitleProjected;
  const auto rotated = title.TitleRotated;
  FrameAt(1850);
  EXPECT_EQ(title.Collapse, 33);
  EXPECT_NE(title.TitleRotated[1].y, rotated[1].y);  // still turning ...
  for (size_t i = 0; i < TITLE_VERTICES; ++i) {
    EXPECT_EQ(title.TitleProjected[i].x, projected[i].x);  // ... but no longer projected
  }
}

// The odd ticks must be carried from frame to frame. Dividing each frame's single tick by 2 or 3
// would give 0 every time, and neither value would ever grow.
TEST_F(TitleTest, HeatAndCollapseGrowByTicksWhenFramesComeEveryTick) {
  Start();
  for (int32_t t = 1; t <= 10; ++t) FrameAt(t);
  EXPECT_EQ(title.Heat, 40 + 5);  // one per two ticks, not 0 per frame
  FrameAt(1750);
  EXPECT_EQ(title.Collapse, 0);
  for (int32_t t = 1751; t <= 1760; ++t) FrameAt(t);
  EXPECT_EQ(title.Collapse, 3);  // collapsing from the frame at 1751 on: 10 ticks
  for (int32_t t = 1761; t <= 1811; ++t) FrameAt(t);
  EXPECT_EQ(title.Collapse, 20);  // 61 ticks: no longer drawn
}

// Only the order decides, compared with 5 or more rather than exactly 5, so a song position that
// skips past order 5 still ends the loop. Row 63 of order 4 does not.
TEST_F(TitleTest, LoopEndsOnTheFirstFrameThatReadsOrderFiveOrMore) {
  Start();
  const std::array<std::array<uint8_t, 3>, 5> positions = {{{4, 63, 0}, {0, 0, 0}, {5, 0, 1}, {6, 10, 1}, {200, 0, 1}}};
  int32_t t = 0;
  for (const auto& [order, row, ends] : positions) {
    SetFakePosition(order, row);
    EXPECT_EQ(FrameAt(t += 5), ends != 0) << int{order} << "," << int{row};
  }
}

// Whole runs in virtual time: every build must draw the same frames. The
// hashes are of the screen and the 256 DAC colours every half second.
// KAV_UPDATE_GOLDEN=1 rewrites the file after an intended change.
struct FrameLog {
  std::vector<std::string> lines;
  uint64_t next_refresh = 0;
};
// Kept outside the test because the observer is a plain function; the test clears it before
// starting the player.
FrameLog frame_log;

void LogFrames(uint64_t) {
  const uint64_t refresh = RefreshNumber();
  if (refresh < frame_log.next_refresh) return;
  // The next entry is due at the next multiple of 35 refreshes, so a late call does not shift the
  // later ones: a call at refresh 36 sets 36 - 1 + 35 = 70.
  frame_log.next_refresh = refresh - refresh % 35 + 35;
  uint64_t hash = 1469598103934665603ull;
  // Each byte is mixed in before the multiplication, so the hash depends on the order of the bytes
  // as well as their values. The golden lines hold only for this order: screen first, then the
  // colours as r, g, b.
  auto add = [&hash](uint8_t b) { hash = (hash ^ b) * 1099511628211ull; };
  for (uint32_t i = 0; i < BYTES; ++i) add(VideoRead(static_cast<uint16_t>(i)));
  for (uint32_t n = 0; n < 256; ++n) {
    const Rgb c = ReadDac(static_cast<uint8_t>(n));
    for (const uint8_t component : {c.r, c.g, c.b}) add(component);
  }
  std::ostringstream line;
  // The refresh number is written before switching to hex, so it is decimal and only the hash is
  // hexadecimal.
  line << refresh << ' ' << std::hex << hash;
  frame_log.lines.push_back(line.str());
}

TEST_F(TitleTest, WholeTitleMatchesTheGoldenFrames) {
  FakePlayerScript script;
  script.ticks_per_second = 50;
  // At 50 ticks a second the 1800 ticks up to the end of the text take 36 s, so holding order 5
  // back until 45.2 s lets the collapse run before the loop ends.
  script.steps = {{45000000, 4, 63}, {45200000, 5, 0}};
  script.observe = LogFrames;
  frame_log = {};
  ASSERT_TRUE(StartFakePlayer(script));
  TitleScreen();
  EXPECT_EQ(title.FireBuffer, nullptr);  // buffers given back
  EXPECT_EQ(CurrentVideoMode(), 0x13);
  const std::string path = std::string(KAV_SOURCE_DIR) + "/tests/show/title_frames.golden";
  const char* update = std::getenv("KAV_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream out(path);
    for (const auto& l : frame_log.lines) out << l << '\n';
    // The skip leaves the test here, so a run that rewrites the file compares nothing.
    GTEST_SKIP() << "rewrote " << path;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  const std::vector<std::string> golden = Lines(ReadFile(path));
  // More than 80 entries at two per second means over 40 s of frames. An empty or cut golden file
  // fails here instead of in a long list comparison.
  ASSERT_GT(golden.size(), 80u);
  EXPECT_EQ(frame_log.lines, golden);
}

}  // namespace
