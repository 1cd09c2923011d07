// The shaded object effect's steps and its rotator.
#include "platform/memory.h"
#include "tests/effects/effects_fixture.h"

namespace {

using ShadedTest = EffectsTest;

// A vertex is pinched while X * X + Z * Z stays below 1600. Its X is then scaled by 0.8 and its Y
// by 0.7, both truncated towards zero, and Z is kept. The limit itself is outside: a sum of
// exactly 1600 changes nothing.
TEST_F(ShadedTest, PinchTakesVerticesWithin40UnitsOfTheYAxis) {
  struct Case {
    VertexRec before;
    int32_t x, y;  // after
  };
  const Case cases[] = {
      {{34, 10, 21}, 27, 7},       // 1156 + 441 = 1597: pinched
      {{24, 10, 32}, 24, 10},      // 576 + 1024 = 1600: not
      {{39, 10, 0}, 31, 7},        // 1521: trunc(31.2), trunc(7)
      {{-39, -10, 0}, -31, -7},    // towards zero
      {{40, 10, 0}, 40, 10},
      {{0, 99, 0}, 0, 69},         // on the axis: trunc(69.3)
      {{65536, 10, 0}, 52428, 7},  // the square wraps to 0 in 32 bits
  };
  for (size_t i = 0; i < std::size(cases); ++i) Scene.ModelVertices[i] = cases[i].before;
  // LastVertex is the index of the last vertex, not a count: seven cases occupy 0..6, and this
  // sentinel sits at 7.
  Scene.ModelVertices[std::size(cases)] = {1, 1, 1};  // past LastVertex
  Scene.LastVertex = static_cast<int32_t>(std::size(cases) - 1);
  PinchObject();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Scene.ModelVertices[i].X, cases[i].x) << "vertex " << i;
    EXPECT_EQ(Scene.ModelVertices[i].Y, cases[i].y) << "vertex " << i;
    EXPECT_EQ(Scene.ModelVertices[i].Z, cases[i].before.Z) << "vertex " << i;
  }
  // Pinching the sentinel would truncate 0.8 to 0, so an X still at 1 shows that the loop ended at
  // LastVertex.
  EXPECT_EQ(Scene.ModelVertices[std::size(cases)].X, 1);
}

// Both axes get the same start state and must end alike. A rotation is stopped only when the tick
// is past 1300 and the angle, after stepping and wrapping, is below 10; otherwise it would halt at
// an arbitrary angle.
TEST_F(ShadedTest, RotationsStopAfterTick1300OnceBackBelow10Degrees) {
  struct Case {
    int32_t now, step;
    int angle_before;
    int16_t spin_before;
    int angle_after;
    int16_t spin_after;
  };
  const Case cases[] = {
      {1301, 5, 359, 1, 4, 0},    // wraps to 4 and stops in the same frame
      {1302, 5, 4, 0, 4, 0},      // and stays
      {1300, 5, 359, 1, 4, 1},    // not yet after tick 1300
      {1301, 5, 100, 1, 105, 1},
      {1301, 0, 5, 1, 5, 0},      // a zero step still stops it
      {1500, 3, 360, 1, 3, 0},
      {1200, 0, 200, 1, 200, 1},  // a zero step leaves the angle
  };
  for (const Case& c : cases) {
    Shaded.AngleA = c.angle_before;
    Shaded.AngleB = c.angle_before;
    Shaded.SpinA = c.spin_before;
    Shaded.SpinB = c.spin_before;
    Frame.TimeNow = c.now;
    Frame.TimeStep = c.step;
    // The step changes the stored degrees and spin flags and also returns the two angles in
    // radians for this frame.
    const auto [ra, rb] = StepAngles();
    EXPECT_EQ(RealToDouble(Shaded.AngleA), c.angle_after) << c.now << " " << c.angle_before;
    EXPECT_EQ(RealToDouble(Shaded.AngleB), c.angle_after);
    EXPECT_EQ(Shaded.SpinA, c.spin_after) << c.now << " " << c.angle_before;
    EXPECT_EQ(Shaded.SpinB, c.spin_after);
    // The radians are taken before the wrap.
    const double unwrapped = c.angle_before + c.spin_before * c.step;
    // The first case returns 364 degrees in radians, about 6.353, although the stored angle is
    // already 4. The old spin value is used because the stop takes effect only after this frame's
    // step.
    EXPECT_NEAR(RealToDouble(ra), unwrapped * 3.14159265358979 / 180, 1e-9);
    EXPECT_NEAR(RealToDouble(rb), unwrapped * 3.14159265358979 / 180, 1e-9);
  }
}

// The offset grows by TimeStep a frame while it is below -30, and it may overshoot by part of a
// step: -32 still moves, -28 does not.
TEST_F(ShadedTest, TheObjectSinksToRestAtMinus28InStepsOf4) {
  Shaded.YOffset = -120;
  Frame.TimeStep = 4;
  std::vector<int16_t> seen;
  for (int frame = 0; frame < 40; ++frame) {
    StepSinking();
    seen.push_back(Shaded.YOffset);
  }
  // Entry n holds -120 + 4 * (n + 1) until the object rests, so entry 21 is -32 and entry 22 is
  // -28. Without the stop, the last of the 40 frames would reach 40.
  EXPECT_EQ(seen[21], -32);
  EXPECT_EQ(seen[22], -28);
  EXPECT_EQ(seen.back(), -28);
  Frame.TimeStep = 0;
  Shaded.YOffset = -100;
  StepSinking();
  EXPECT_EQ(Shaded.YOffset, -100);
}

TEST_F(ShadedTest, StripDropReaches16000After50TicksPast1600) {
  Frame.TimeStep = 1;
  Frame.TimeNow = 1600;
  StepStrip();
  EXPECT_EQ(Shaded.StripDrop, 0);  // only after tick 1600
  // Each tick adds 320 bytes, one screen row, so 50 calls give 50 * 320 = 16000, the whole strip.
  // The extra call afterwards must not go beyond that.
  for (int tick = 1601; tick <= 1650; ++tick) {
    Frame.TimeNow = tick;
    StepStrip();
  }
  EXPECT_EQ(Shaded.StripDrop, 16000);
  StepStrip();
  EXPECT_EQ(Shaded.StripDrop, 16000);
}

TEST_F(ShadedTest, StripDropIsClampedForLongFrames) {
  Frame.TimeNow = 1700;
  // Each row is the drop before, the clock step and the drop after. The result is held to
  // 0..16000, and the sum needs more than 16 bits: 320 * 103 is 32960, past the int16_t maximum of
  // 32767. A negative step moves the strip back up, as in 3200 - 1600 = 1600.
  const std::array<std::array<int32_t, 3>, 5> cases = {{
      {0, 103, 16000},     // 320 * 103 would wrap 16 bits
      {15680, 1, 16000},
      {320, 100000, 16000},
      {3200, -5, 1600},    // a timer set back
      {320, -1000000, 0},
  }};
  for (const auto& [before, step, after] : cases) {
    Shaded.StripDrop = static_cast<int16_t>(before);
    Frame.TimeStep = step;
    StepStrip();
    EXPECT_EQ(Shaded.StripDrop, after) << before << " + 320 * " << step;
  }
}

TEST_F(ShadedTest, StripCopyCoversRows150To199AndSlidesDown) {
  std::vector<uint8_t> strip(STRIP_BYTES);
  // Values start at 1 so that a strip pixel always differs from the cleared background.
  for (uint32_t i = 0; i < STRIP_BYTES; ++i) strip[i] = static_cast<uint8_t>(1 + i / 320);  // row + 1
  Shaded.Strip = strip.data();
  Shaded.StripOn = false;
  DrawStrip();
  EXPECT_EQ(DrawnPixels(), 0);
  Shaded.StripOn = true;
  for (const int16_t drop : {int16_t{0}, int16_t{320}, int16_t{15680}, int16_t{16000}}) {
    std::fill_n(Frame.FrameBuffer, FRAME_BYTES, uint8_t{0});
    Shaded.StripDrop = drop;
    DrawStrip();
    const int rows_down = drop / 320;
    // The drop is a byte offset, so that many bytes fall off the bottom of the frame and the rest
    // are drawn.
    EXPECT_EQ(DrawnPixels(), static_cast<int>(STRIP_BYTES) - drop);
    // At 16000 nothing is left to look at, and row 150 + 50 would lie below the last screen row.
    // At 15680 both checks meet on row 199, which shows the strip's first row.
    if (drop < 16000) {
      EXPECT_EQ(Pixel(10, 150 + rows_down), 1);
      EXPECT_EQ(Pixel(10, 199), 50 - rows_down);
    }
    EXPECT_TRUE(GuardsIntact());
  }
  // The bytes belong to a local vector that dies with this test, so Shaded must not keep pointing
  // at them.
  Shaded.Strip = nullptr;
}

TEST_F(ShadedTest, LightFromTheEyeSideShadesByTheAngleToTheNormal) {
  Frame.LightPos = {0, 0, -200};
  struct Case {
    VertexRec view;
    NormalRec normal;
    int16_t shade;
  };
  // The expected shade is 33 + 1.1 * intensity, truncated and capped at 140. With the light
  // straight ahead, a normal of length 40 gives intensity 100 and one of length 20 gives 50, hence
  // 33 + 55 = 88. The order matters: the vertex at the light has no direction to it and takes over
  // the 50 of the row before.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 40}, 33},     // facing away: intensity 0, black
      {{0, 0, 0}, {0, 0, -40}, 140},   // facing the light: 143 clamped
      {{0, 0, 0}, {0, 0, -20}, 88},    // intensity 50
      {{0, 0, -200}, {0, 0, 40}, 88},  // at the light: keeps the previous vertex's 50
      {{0, 0, 0}, {40, 0, 0}, 33},     // edge on: intensity 0
      {{0, 0, 0}, {0, 0, -4}, 44},     // intensity 10
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Scene.ViewVertices[i] = cases[i].view;
    Scene.ViewNormals[i] = cases[i].normal;
  }
  Scene.LastVertex = static_cast<int32_t>(std::size(cases) - 1);
  // One call lights all the vertices in index order, which lets the intensity carry from one to
  // the next; a call per case would not test that.
  LightObject();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Scene.VertexNormals[i].Shade, cases[i].shade) << "vertex " << i;
}

TEST_F(ShadedTest, LightSwingsBehindTheObjectAfterTick1600) {
  struct Case {
    int32_t now, step;
    int angle_before, angle_after;
    std::array<int32_t, 3> light;
  };
  // Past tick 1600 the angle grows by one degree a tick while it is below 180. The test comes
  // before the step, so 179 with a step of 10 ends at 189 and is not pulled back.
  const Case cases[] = {
      {1600, 10, 0, 0, {0, 0, -200}},
      {1601, 1, 0, 1, {3, 0, -199}},      // trunc(200 sin 1), trunc(-200 cos 1)
      {1700, 10, 80, 90, {200, 0, 0}},
      {1800, 10, 179, 189, {-31, 0, 197}},
      {1800, 10, 180, 180, {0, 0, 200}},  // stopped at 180
  };
  for (const Case& c : cases) {
    Frame.TimeNow = c.now;
    Frame.TimeStep = c.step;
    Shaded.LightAngle = c.angle_before;
    StepLight();
    EXPECT_EQ(RealToDouble(Shaded.LightAngle), c.angle_after);
    // The position uses the angle after the step: x is 200 * sin and z is -200 * cos, truncated.
    // At 189 degrees that gives -31 and 197.
    EXPECT_EQ(Frame.LightPos, c.light) << c.now << " " << c.angle_before;
  }
}

TEST_F(ShadedTest, RotationTurnsAboutYThenX) {
  struct Case {
    VertexRec model;
    int a, b;  // degrees
    std::array<int32_t, 3> view;
  };
  // The first angle turns about Y, the second about X. In the last case the product 40000 wraps to
  // -25536 in 16 bits, and dividing by 100 gives -255, so the expected value keeps the wrap.
  const Case cases[] = {
      {{10, 20, 30}, 0, 0, {10, 20, 30}},
      {{10, 0, 0}, 90, 0, {0, 0, -10}},    // about Y: x goes to -z
      {{0, 0, 10}, 90, 0, {10, 0, 0}},
      {{0, 10, 0}, 0, 90, {0, 0, -10}},    // about X: y goes to -z
      {{0, 0, 10}, 0, 90, {0, 10, 0}},
      {{0, 0, 400}, 0, 90, {0, -255, 0}},  // 400 * 100 wraps in 16 bits
  };
  Frame.CamDist = 400;
  Scene.LastVertex = 0;
  for (const Case& c : cases) {
    Scene.ModelVertices[0] = c.model;
    Scene.VertexNormals[0] = {0, 0, 0, 0};
    RotateObject(Real(c.a) * REAL_PI / 180, Real(c.b) * REAL_PI / 180);
    const VertexRec& v = Scene.ViewVertices[0];
    EXPECT_EQ((std::array<int32_t, 3>{v.X, v.Y, v.Z}), c.view) << c.a << " " << c.b;
  }
  // Normals turn the same way; the projection uses the sinking offset.
  Scene.ModelVertices[0] = {0, 0, 0};
  // The normal gets the same turn as the second case above: its x of 40 must end up as a z of -40.
  Scene.VertexNormals[0] = {40, 0, 0, 0};
  Shaded.YOffset = -120;
  RotateObject(Real(90) * REAL_PI / 180, 0);
  EXPECT_EQ(Scene.ViewNormals[0].NZ, -40);
  EXPECT_EQ(Scene.ViewNormals[0].NX, 0);
  // A vertex at the origin projects to the screen centre, column 160 and row 100, and the offset
  // shifts the row: 100 - 120 = -20.
  EXPECT_EQ(Scene.ViewVertices[0].SX, 160);
  EXPECT_EQ(Scene.ViewVertices[0].SY, -20);
}

TEST_F(ShadedTest, PaletteRampsRunFromBlackToDeepBlueToPaleBlue) {
  // Writing the index once is enough for three data writes, red, green and blue. Colour 176 lies
  // just past the ramps and must survive; colour 0 starts bright to prove that it is set to black.
  PortOut8(DAC_WRITE_INDEX, 176);
  for (int c = 0; c < 3; ++c) PortOut8(DAC_DATA, 9);
  PortOut8(DAC_WRITE_INDEX, 0);
  for (int c = 0; c < 3; ++c) PortOut8(DAC_DATA, 50);
  WriteObjectPalette();
  EXPECT_EQ(ReadDac(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(ReadDac(33), (Rgb{0, 0, 0}));
  EXPECT_EQ(ReadDac(34), (Rgb{0, 0, 0}));  // 25/112, 30/112, 58/112
  // Colour 33 + k is k * (25, 30, 58) / 112, truncated. For k = 5 that is 125, 150 and 290 over
  // 112, so 1, 1 and 2.
  EXPECT_EQ(ReadDac(38), (Rgb{1, 1, 2}));
  EXPECT_EQ(ReadDac(143), (Rgb{24, 29, 56}));
  EXPECT_EQ(ReadDac(144), (Rgb{24, 29, 57}));  // the highlight ramp replaces 144 and 145
  // The first ramp would reach a blue of 58 here, so 57 shows that the highlight ramp was written
  // after it.
  EXPECT_EQ(ReadDac(145), (Rgb{25, 30, 57}));
  EXPECT_EQ(ReadDac(175), (Rgb{35, 38, 58}));
  EXPECT_EQ(ReadDac(176), (Rgb{9, 9, 9}));
}

// --- the rotator ---

// The rotator as InitRotator leaves it (no texture file here: all texels 0).
class RotatorTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    InitRotator();
  }
  // The rotator is released before the base fixture is torn down, the reverse of the set-up order.
  void TearDown() override {
    FreeRotator();
    EffectsTest::TearDown();
  }
  // The fixed extent makes the size part of the type. It is valid only while Rotator.Texture
  // points at TEXTURE_BYTES bytes, so use it between SetUp and TearDown.
  std::span<uint8_t, TEXTURE_BYTES> Texture() { return std::span<uint8_t, TEXTURE_BYTES>(Rotator.Texture, TEXTURE_BYTES); }
};

TEST_F(RotatorTest, RulesFollowTheTimelineAtItsBoundaries) {
  struct Case {
    int32_t now;
    int rot_angle;
    int16_t rot_speed, wave_step, wave_speed, drift;
  };
  // Ticks come in pairs on each side of a boundary: a rule starts on the tick after it, so 200 has
  // no wave step and 201 has 4. Past 850 the turning stops only below 20 degrees, as 19 and 20
  // show.
  const Case cases[] = {
      {0, 100, 0, 0, 0, 0},    {1, 100, 2, 0, 0, 0},    {200, 100, 2, 0, 0, 0},  {201, 100, 2, 4, 0, 0},
      {400, 100, 2, 4, 0, 0},  {401, 100, 2, 4, 5, 0},  {700, 100, 2, 4, 5, 0},  {701, 100, 2, 1, 2, 0},
      {850, 100, 2, 1, 2, 0},  {851, 100, 2, 1, 2, 1},  {851, 19, 0, 1, 2, 1},   {851, 20, 2, 1, 2, 1},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a nonzero value can only come from this call and not from an
    // earlier case.
    Rotator.RotSpeed = Rotator.WaveStep = Rotator.WaveSpeed = Rotator.TableDrift = 0;
    Rotator.RotAngle = c.rot_angle;
    Frame.TimeNow = c.now;
    ApplyRotatorRules();
    EXPECT_EQ(Rotator.RotSpeed, c.rot_speed) << "tick " << c.now << " angle " << c.rot_angle;
    EXPECT_EQ(Rotator.WaveStep, c.wave_step) << "tick " << c.now;
    EXPECT_EQ(Rotator.WaveSpeed, c.wave_speed) << "tick " << c.now;
    EXPECT_EQ(Rotator.TableDrift, c.drift) << "tick " << c.now;
    EXPECT_EQ(Rotator.FadeOut, 0) << "no player: song order 0";
  }
}

TEST_F(RotatorTest, ClockStepsPast2TicksDriftTheTableAndFadeThePalette) {
  Rotator.SineTable.fill(100);
  Rotator.TexturePalette.fill(63);
  Rotator.FadeOut = 1;  // set by the song; the rules never clear it
  // Tick 900 is past 850, where the rules switch on the table drift that the sine column depends
  // on.
  Frame.TimeNow = 900;
  // Colour 31 is preset in the DAC because the first step does not fade; without this it would not
  // read back as 63.
  PortOut8(DAC_WRITE_INDEX, 31);
  for (int c = 0; c < 3; ++c) PortOut8(DAC_DATA, 63);
  struct Step {
    int32_t acc_before, acc_after;
    int16_t sine;
    int colour;
  };
  // TimeAcc must exceed 2 to trigger a step, and is then set to 0 rather than reduced. However
  // large it was, it counts once: 50 moves the sine from 102 to 104 and the colour from 61 to 59.
  const Step steps[] = {{2, 2, 100, 63}, {3, 0, 102, 61}, {0, 0, 102, 61}, {50, 0, 104, 59}};
  for (const Step& s : steps) {
    Frame.TimeAcc = s.acc_before;
    ApplyRotatorRules();
    EXPECT_EQ(Frame.TimeAcc, s.acc_after);
    EXPECT_EQ(Rotator.SineTable[0], s.sine);
    EXPECT_EQ(Rotator.SineTable[800], s.sine);
    EXPECT_EQ(ReadDac(31).b, s.colour);
    if (s.colour != 63) {
      // Entry 95 is 3 * 31 + 2, the blue of colour 31, so the stored palette and the DAC must
      // agree.
      EXPECT_EQ(Rotator.TexturePalette[95], s.colour);
    }
  }
  EXPECT_EQ(Rotator.TexturePalette[96], 63);  // only colours 0..31 fade
}

TEST_F(RotatorTest, SineTableIsTruncated256Sine) {
  // The table runs on past a full turn, so 450 repeats 90 and 800 repeats 80. Truncation is
  // towards zero, which makes 225 degrees -181 and not -182.
  const std::array<std::array<int, 2>, 8> entries = {
      {{0, 0}, {45, 181}, {90, 256}, {180, 0}, {225, -181}, {270, -256}, {450, 256}, {800, 252}}};
  for (const auto& [deg, value] : entries) EXPECT_EQ(Rotator.SineTable[deg], value) << deg;
  EXPECT_EQ(Rotator.RotSpeed, 0);
  EXPECT_EQ(ReadDac(5), (Rgb{0, 0, 0}));  // no texture file: black
  EXPECT_EQ(Texture()[777], 0);
}

// A texture picture: palette colour k = (k, 2k, 3k) * 4 for all 256, and
// `rows` rows of 320 pixels with value (7 * row + column) mod 256.
std::string TextureFile(int rows) {
  // The layout is 32 header bytes, 768 palette bytes, then the pixels row by row.
  std::string out(32, 'T');
  for (int k = 0; k < 256; ++k) {
    for (int c = 1; c <= 3; ++c) out.push_back(static_cast<char>((4 * k * c) & 0xFF));
  }
  for (int r = 0; r < rows; ++r) {
    for (int x = 0; x < 320; ++x) out.push_back(static_cast<char>((7 * r + x) & 0xFF));
  }
  return out;
}

TEST_F(RotatorTest, TextureKeepsTheFirst256ColumnsAndTheFirst32Colours) {
  struct Case {
    int rows;
    int stored_rows;
  };
  // The three heights cover a normal picture, a short one and one taller than the texture, whose
  // rows from 256 on are dropped.
  for (const Case c : {Case{200, 200}, Case{3, 3}, Case{300, 256}}) {
    // A nonzero fill, so that the black rows below a short picture must have been written by the
    // load.
    std::ranges::fill(Texture(), uint8_t{0xEE});
    WriteFile("tex.bin", TextureFile(c.rows));
    LoadTexture("tex.bin");
    EXPECT_EQ(Texture()[0], 0);
    EXPECT_EQ(Texture()[255], 255);
    // Rows are 320 wide in the file but 256 apart in the texture. Row 2, column 10 holds 7 * 2 +
    // 10 = 24.
    EXPECT_EQ(Texture()[256 * 2 + 10], 24);
    EXPECT_EQ(Texture()[256 * (c.stored_rows - 1) + 1], (7 * (c.stored_rows - 1) + 1) & 0xFF) << c.rows;
    if (c.stored_rows < 256) {
      EXPECT_EQ(Texture()[256 * c.stored_rows], 0) << "rows past the picture are black";
    }
    EXPECT_EQ(ReadDac(1), (Rgb{1, 2, 3}));
    // The blue byte is 4 * 31 * 3 = 372, stored as 116, and the DAC takes a quarter of it: 29.
    EXPECT_EQ(ReadDac(31), (Rgb{31, 62, 29}));
    // The file gives colour 32 a red of 128, so black here shows that it was left out.
    EXPECT_EQ(ReadDac(32), (Rgb{0, 0, 0}));
    EXPECT_EQ(ReadDac(95), (Rgb{0, 0, 0}));
    EXPECT_EQ(Rotator.TexturePalette[3 * 40], 0);
  }
}

TEST_F(RotatorTest, AtAngle0RowsAndColumnsFollowTheTexture) {
  // Texel value = its column: along a row the screen steps one texel a pixel.
  for (uint32_t i = 0; i < TEXTURE_BYTES; ++i) Texture()[i] = static_cast<uint8_t>(i & 0xFF);
  DrawRotator(FrameBytes());  // tick 0: no turn, no wave
  // The texture column is x - 31 modulo 256: x 159 gives 128, and x 30 gives -1, which wraps to
  // 255.
  EXPECT_EQ(Pixel(159, 0), 128);  // column 128 under the centre column
  EXPECT_EQ(Pixel(31, 0), 0);
  EXPECT_EQ(Pixel(30, 0), 255);  // the texture repeats every 256 texels
  EXPECT_EQ(Pixel(160, 120), 129);
  // Texel value = its row: each screen row goes one texel down, starting at row 1.
  for (uint32_t i = 0; i < TEXTURE_BYTES; ++i) Texture()[i] = static_cast<uint8_t>(i >> 8);
  DrawRotator(FrameBytes());
  EXPECT_EQ(Pixel(0, 0), 1);
  EXPECT_EQ(Pixel(300, 99), 100);
  EXPECT_EQ(Pixel(5, 199), 200);
}

TEST_F(RotatorTest, AtAngle90TheScreenRowsRunDownTheTexture) {
  for (uint32_t i = 0; i < TEXTURE_BYTES; ++i) Texture()[i] = static_cast<uint8_t>(i >> 8);
  Rotator.RotAngle = 90;
  DrawRotator(FrameBytes());
  // The cast takes the difference modulo 256, so the wrap from texture row 255 to 0 also counts as
  // a step of 1. Crossing 320 pixels passes that wrap at least once.
  for (int x = 0; x < 319; ++x) ASSERT_EQ(static_cast<uint8_t>(Pixel(x + 1, 50) - Pixel(x, 50)), 1) << x;
  for (int y = 0; y < 199; ++y) ASSERT_EQ(Pixel(70, y + 1), Pixel(70, y)) << y;
}

TEST_F(RotatorTest, AnglesStayInTheTableForAnyClockStep) {
  // The angle and the phase carry over from one step to the next, so each step starts from what
  // the last one left. The extremes would overflow 32 bits once multiplied by the speed of 2.
  for (const int32_t step : {0, 1, 179, 181, 1000, 100000, -7, -100000, INT32_MAX, INT32_MIN}) {
    Rotator.RotSpeed = 2;
    Frame.TimeNow = 1;
    Frame.TimeStep = step;
    DrawRotator(FrameBytes());
    EXPECT_GE(RealToDouble(Rotator.RotAngle), 0) << step;
    EXPECT_LE(RealToDouble(Rotator.RotAngle), 360) << step;
    EXPECT_GE(RealToDouble(Rotator.WavePhase), 0) << step;
    EXPECT_LE(RealToDouble(Rotator.WavePhase), 360) << step;
  }
  EXPECT_TRUE(GuardsIntact());
}

TEST_F(RotatorTest, TheTextureTurnsTwoDegreesPerTick) {
  // Any tick above 0 makes the rules set the speed to 2, so the test need not set it: 355 + 2 * 10
  // = 375.
  Frame.TimeNow = 10;
  Frame.TimeStep = 10;
  Rotator.RotAngle = 355;
  DrawRotator(FrameBytes());
  EXPECT_EQ(RealToDouble(Rotator.RotAngle), 15);  // 375 wrapped
  Frame.TimeStep = 0;
  DrawRotator(FrameBytes());
  EXPECT_EQ(RealToDouble(Rotator.RotAngle), 15);
}

}  // namespace
