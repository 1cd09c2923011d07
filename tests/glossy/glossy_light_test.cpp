// The glossy effects' arithmetic: ramps, fade, lighting and the end tests.
#include <gtest/gtest.h>

#include <array>

#include "effects/glossy_fade.h"
#include "effects/glossy_light.h"
#include "effects/glossy_object.h"
#include "effects/toolkit.h"
#include "platform/ports.h"
#include "tests/platform/pc_fixture.h"

namespace {

// Scene, Frame and Glossy are globals that outlive a test, so each test starts by clearing them;
// otherwise a shade or diffuse value left by one test would feed the next. The highlight table is
// part of the cleared state's refill: shading reads it, so it has to be built after the reset.
struct GlossyTest : PcTest {
  void SetUp() override {
    PcTest::SetUp();
    Scene = {};
    Frame = {};
    Glossy = {};
    Frame.CamDist = GLOSSY_CAM_DIST;
    Frame.LightPos = {0, 0, GLOSSY_LIGHT_Z};
    BuildHighlightTable(GLOSSY_HIGHLIGHT_POWER);
  }
  // One vertex at p with view normal n.
  static void PlaceVertex(int i, std::array<int32_t, 3> p, std::array<int16_t, 3> n) {
    // Writes straight into the view-space arrays, bypassing RotateGlossyObject, so the shading
    // tests do not depend on the rotation being right.
    Scene.ViewVertices[static_cast<size_t>(i)] = VertexRec{p[0], p[1], p[2], 0, 0};
    Scene.ViewNormals[static_cast<size_t>(i)] = NormalRec{n[0], n[1], n[2], 0};
  }
};

// The ramps are packed three bytes to a colour, with entry 128 first: entry 192 starts at byte 3 *
// (192 - 128) = 192.
TEST(ObjectRamps, DarkThenBrightEndingAtWhite) {
  const auto ramps = ObjectRampColours();
  struct Case {
    int entry;
    std::array<uint8_t, 3> rgb;
  };
  // 191 and 192 sit on either side of the join between the two ramps, where each channel moves by
  // just one.
  for (const Case& c : {Case{128, {18, 20, 7}}, Case{191, {57, 62, 24}}, Case{192, {58, 63, 25}},
                        Case{255, {63, 63, 63}}}) {
    const size_t at = static_cast<size_t>(3 * (c.entry - 128));
    EXPECT_EQ((std::array<uint8_t, 3>{ramps[at], ramps[at + 1], ramps[at + 2]}), c.rgb) << "entry " << c.entry;
  }
}

// The ticks run from 0 to 132, all inside the rising phase. Index 41 is the 42nd step, 42 * 3 =
// 126.
TEST(GlossyFade, BrightnessRisesByTheStepAndStopsAt127) {
  int16_t b = 0;
  std::vector<int16_t> seen;
  for (int frame = 0; frame < 45; ++frame) {
    b = NextBrightness(b, 3 * frame, 3);
    seen.push_back(b);
  }
  EXPECT_EQ(seen[0], 3);
  EXPECT_EQ(seen[1], 6);
  EXPECT_EQ(seen[41], 126);
  EXPECT_EQ(seen[42], 127);  // 129 clamped
  EXPECT_EQ(seen[44], 127);
}

TEST(GlossyFade, TicksThreeHundredAndEightHundredChangeNothing) {
  struct Case {
    int16_t brightness;
    int32_t tick;
    int16_t expected;
  };
  // The plateau includes both of its ends: 299 still rises, 300 and 800 hold, 801 falls. The last
  // three cases check the limits: 2 - 3 stops at 0, and 127 does not rise.
  for (const Case& c : {Case{50, 299, 53}, Case{50, 300, 50}, Case{50, 800, 50}, Case{50, 801, 47},
                        Case{2, 900, 0}, Case{0, 950, 0}, Case{127, 100, 127}}) {
    EXPECT_EQ(NextBrightness(c.brightness, c.tick, 3), c.expected) << "tick " << c.tick;
  }
}

// Full brightness is 127 and not 128, so white loses a little: 63 * 127 / 128 is 62.5, cut to 62.
TEST_F(GlossyTest, ScaledRampsWriteByte63As62AtFullAndBlackAtZero) {
  Glossy.ObjectRamps = ObjectRampColours();
  auto read_white = [] {
    // One write of the read index serves three reads, because the DAC steps through red, green and
    // blue by itself. The braces keep the reads in that order.
    PortOut8(DAC_READ_INDEX, 255);
    return std::array<uint8_t, 3>{PortIn8(DAC_DATA), PortIn8(DAC_DATA), PortIn8(DAC_DATA)};
  };
  WriteScaledRamps(127);
  EXPECT_EQ(read_white(), (std::array<uint8_t, 3>{62, 62, 62}));
  WriteScaledRamps(0);
  for (int entry = 128; entry < 256; ++entry) {
    PortOut8(DAC_READ_INDEX, static_cast<uint8_t>(entry));
    for (int c = 0; c < 3; ++c) ASSERT_EQ(PortIn8(DAC_DATA), 0) << "entry " << entry;
  }
}

// The table falls steeply: an index of 95 out of 100 gives only 19, which keeps the highlight to a
// small spot.
TEST_F(GlossyTest, HighlightTableFallsToZeroBelow85) {
  EXPECT_EQ(Scene.HighlightTable[100], 100);
  EXPECT_EQ(Scene.HighlightTable[95], 19);
  EXPECT_EQ(Scene.HighlightTable[84], 0);
  EXPECT_EQ(Scene.HighlightTable[0], 0);
}

TEST_F(GlossyTest, ShadeCases) {
  struct Case {
    const char* what;
    std::array<int32_t, 3> position;
    std::array<int16_t, 3> normal;
    int16_t shade;
  };
  const Case cases[] = {
      // Facing the light and the camera: diffuse 100, highlight 100: 180 clamped.
      {"full light and highlight", {0, 0, 0}, {0, 0, -40}, 127},
      // The light behind the vertex: diffuse and highlight negative: 0, clamped to 1.
      {"facing away", {0, 0, -400}, {0, 0, -40}, 1},
      // No reflection at all (r = 0): the highlight's length stands in as 10000.
      {"edge on", {0, 0, 0}, {40, 0, 0}, 1},
  };
  // The shade stays within 1 to 127 and never reaches 0. The diffuse value starts at 0 for every
  // case, so no case inherits from the one before.
  for (const Case& c : cases) {
    PlaceVertex(0, c.position, c.normal);
    int32_t diffuse = 0;
    EXPECT_EQ(GlossyShade(0, diffuse, 1), c.shade) << c.what;
  }
}

TEST_F(GlossyTest, DiffuseKeepsThePreviousValueAtZeroLengthAndAVertexAtTheLightKeepsTheShade) {
  // LastVertex is an index, not a count: 1 means two vertices. Their order matters, since vertex 1
  // has no direction to the light and takes over what vertex 0 left: shade 127, diffuse 100.
  Scene.LastVertex = 1;
  PlaceVertex(0, {0, 0, 0}, {0, 0, -40});
  PlaceVertex(1, {0, 0, GLOSSY_LIGHT_Z}, {0, 0, -40});  // exactly at the light
  LightGlossyObject();
  EXPECT_EQ(Scene.VertexNormals[0].Shade, 127);
  EXPECT_EQ(Scene.VertexNormals[1].Shade, 127);
  EXPECT_EQ(Glossy.Diffuse, 100);

  // With no vertex before it, the one at the light gets 1, although the previous call ended on
  // 127: the carried shade starts afresh with each call.
  Scene.LastVertex = 0;
  PlaceVertex(0, {0, 0, GLOSSY_LIGHT_Z}, {0, 0, -40});
  LightGlossyObject();
  EXPECT_EQ(Scene.VertexNormals[0].Shade, 1);
}

TEST_F(GlossyTest, RotationByZeroAnglesKeepsTheObject) {
  Scene.LastVertex = 0;
  Scene.ModelVertices[0] = VertexRec{30, -20, 10, 0, 0};
  Scene.VertexNormals[0] = NormalRec{4, -40, 2, 0};
  RotateGlossyObject(GlossyFactorsOf(0, 0), 0);
  EXPECT_EQ(Scene.ViewVertices[0].X, 30);
  EXPECT_EQ(Scene.ViewVertices[0].Y, -20);
  EXPECT_EQ(Scene.ViewVertices[0].Z, 10);
  EXPECT_EQ(Scene.ViewNormals[0].NX, 4);
  EXPECT_EQ(Scene.ViewNormals[0].NY, -40);
  EXPECT_EQ(Scene.ViewNormals[0].NZ, 2);
}

TEST_F(GlossyTest, QuarterTurnsSwapTheAxes) {
  Scene.LastVertex = 0;
  Scene.ModelVertices[0] = VertexRec{100, 0, 50, 0, 0};
  // The factors are cosine and sine in hundredths, so quarter turns are exact and the expected
  // coordinates need no tolerance.
  const GlossyFactors f = GlossyFactorsOf(90, 90);
  EXPECT_EQ(f.ca, 0);
  EXPECT_EQ(f.sa, 100);
  RotateGlossyObject(f, 0);
  // About Z: (100, 0) -> x1 = 0, y1 = -100; about X: y = z1, z = -y1.
  EXPECT_EQ(Scene.ViewVertices[0].X, 0);
  EXPECT_EQ(Scene.ViewVertices[0].Y, 50);
  EXPECT_EQ(Scene.ViewVertices[0].Z, 100);
}

// After 73 steps the offset is -220 + 219 = -1, still negative, so a 74th takes it to 2. From
// there it no longer moves.
TEST(GlossyObject, SinkingOffsetStopsAtTheFirstValueNotNegative) {
  int16_t y = -220;
  int frames = 0;
  while (y < 0) {
    y = NextYOffset(y, 3);
    ++frames;
  }
  EXPECT_EQ(y, 2);
  EXPECT_EQ(frames, 74);
  EXPECT_EQ(NextYOffset(2, 3), 2);
}

TEST(GlossyObject, EndsOnOrder28OrAfterTick1000) {
  struct Case {
    uint8_t order;
    int32_t tick;
    bool continues;
  };
  // Tick 1000 itself still continues. Order 200 at tick 0 ends the effect, so any order from 28 on
  // counts, not just 28.
  for (const Case& c : {Case{27, 1000, true}, Case{27, 1001, false}, Case{28, 10, false}, Case{0, 0, true},
                        Case{200, 0, false}}) {
    EXPECT_EQ(GlossyObjectContinues(c.order, c.tick), c.continues) << int(c.order) << " " << c.tick;
  }
}

}  // namespace
