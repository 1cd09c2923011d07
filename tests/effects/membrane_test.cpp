// The vibrating membrane: its simulation worked by hand, the timeline, the
// mesh, the shading and reveal, and one whole run under a stand-in player.
#include "effects/membrane.h"
#include "platform/memory.h"
#include "platform/timebase.h"
#include "platform/video.h"
#include "tests/effects/effects_fixture.h"
#include "tests/show/fake_player.h"

namespace {

// Each test sets the effect's global state by hand, calls one stage of the membrane and checks the
// numbers it leaves in the globals, the DAC or the frame buffer. The stages are the simulation
// step, the timeline, the angles and drive phases, the palette, the mesh, and the shading and
// drawing. They meet only in those globals, so a test must first fill in what an earlier stage
// would have left, such as Frame.TimeStep or the camera and light. The last test runs the whole
// effect under the fake player instead.
class MembraneTest : public EffectsTest {
 protected:
  // The base set-up comes first because it clears Scene and Frame. The two membrane structures are
  // then zeroed before MembraneReset, so nothing from the previous test shows through.
  void SetUp() override {
    EffectsTest::SetUp();
    Membrane = {};
    MembraneScene = {};
    MembraneReset();
  }
  // Runs after every test, also after one that stopped at a failed ASSERT, so the player is
  // stopped before the base class removes the scratch directory.
  void TearDown() override {
    StopFakePlayer();
    EffectsTest::TearDown();
  }
};

// Node indices run from 1 to 11, so the rim is the outer ring of 40 among the 121 nodes.
bool OnRim(int i, int j) { return i == 1 || i == 11 || j == 1 || j == 11; }

TEST_F(MembraneTest, ResetLaysTheNetFlatWithItsRimPinned) {
  // The nodes lie 20 apart around the origin: x is 120 - 20 * i and y is 120 - 20 * j, so [11][3]
  // is at (-100, 60).
  EXPECT_EQ(Membrane.NodeX[1][1], 100);
  EXPECT_EQ(Membrane.NodeY[1][1], 100);
  EXPECT_EQ(Membrane.NodeX[11][3], -100);
  EXPECT_EQ(Membrane.NodeY[11][3], 60);
  EXPECT_EQ(Membrane.NodeX[6][6], 0);
  for (int i = 1; i <= 11; ++i) {
    for (int j = 1; j <= 11; ++j) {
      EXPECT_EQ(Membrane.PinXY[i][j], OnRim(i, j)) << i << "," << j;
      EXPECT_EQ(Membrane.PinZ[i][j], OnRim(i, j)) << i << "," << j;
    }
  }
  EXPECT_EQ(Membrane.DriveA.Row, 6);
  EXPECT_EQ(Membrane.DriveB.Row, 2);
}

TEST_F(MembraneTest, AStepMovesADisturbanceAsWorkedByHand) {
  // Node [6][6] lifted to 80, everything at rest.
  // Step 1: its force is 4 * (0 - 80) = -320, velocity -320/3 = -106, z 80 - 13 = 67;
  //         each neighbour: force 80, velocity 26, z 3.
  // Step 2: [6][6] force 4 * (3 - 67) = -256, velocity -85 + (-106 * 99)/100 = -189, z 67 - 23 = 44;
  //         [5][6] force 64 - 9 = 55, velocity 18 + 25 = 43, z 3 + 5 = 8;
  //         [5][5] force 6, velocity 2, z stays 0.
  Membrane.NodeZ[6][6] = 80;
  // Divisions cut toward zero, and the z moves fit velocity / 8: -106 gives -13, 26 gives 3.
  // Forces must be taken from the positions before any node moves. In step 2 node [5][6] is pulled
  // by the old 67 of [6][6], not by its new 44.
  MembraneStep();
  EXPECT_EQ(Membrane.VelZ[6][6], -106);
  EXPECT_EQ(Membrane.NodeZ[6][6], 67);
  for (const auto& [i, j] : {std::pair{5, 6}, std::pair{7, 6}, std::pair{6, 5}, std::pair{6, 7}}) {
    EXPECT_EQ(Membrane.VelZ[i][j], 26);
    EXPECT_EQ(Membrane.NodeZ[i][j], 3);
  }
  // A diagonal neighbour has no direct pull from [6][6]. It feels the lift one step later, through
  // [5][6] and [6][5], as the second step shows.
  EXPECT_EQ(Membrane.NodeZ[5][5], 0);
  MembraneStep();
  EXPECT_EQ(Membrane.VelZ[6][6], -189);
  EXPECT_EQ(Membrane.NodeZ[6][6], 44);
  EXPECT_EQ(Membrane.VelZ[5][6], 43);
  EXPECT_EQ(Membrane.NodeZ[5][6], 8);
  EXPECT_EQ(Membrane.VelZ[5][5], 2);
  EXPECT_EQ(Membrane.NodeZ[5][5], 0);
  // The flat net pulls nothing sideways.
  EXPECT_EQ(Membrane.NodeX[5][6], 20);
  EXPECT_EQ(Membrane.VelX[5][6], 0);
}

TEST_F(MembraneTest, TheRimHoldsUntilItIsLetGoInZ) {
  Membrane.Gravity = -10;
  for (int n = 0; n < 20; ++n) MembraneStep();
  EXPECT_LT(Membrane.NodeZ[6][6], -20);
  for (int k = 1; k <= 11; ++k) {
    EXPECT_EQ(Membrane.NodeZ[1][k], 0);
    EXPECT_EQ(Membrane.NodeZ[k][11], 0);
  }
  // The release needs a tick greater than 1700, so 1700 itself must leave the rim pinned.
  Frame.TimeNow = 1700;
  ApplyMembraneTimeline();
  EXPECT_TRUE(Membrane.PinZ[1][5]);
  Frame.TimeNow = 1701;
  ApplyMembraneTimeline();
  // The timeline has switched drives on by this tick. A driven node is moved by its drive and
  // loses its pins after the step, which would spoil the checks of the rim below.
  Membrane.DriveA.On = Membrane.DriveB.On = false;
  for (int k = 1; k <= 11; ++k) {
    EXPECT_FALSE(Membrane.PinZ[11][k]);
    EXPECT_TRUE(Membrane.PinXY[11][k]);
  }
  for (int n = 0; n < 10; ++n) MembraneStep();
  EXPECT_LT(Membrane.NodeZ[1][6], 0);    // pulled down by the sagging net
  EXPECT_EQ(Membrane.NodeX[1][6], 100);  // keeps x and y
  EXPECT_EQ(Membrane.NodeY[1][6], 0);
}

TEST_F(MembraneTest, ADrivenNodeIsPinnedForItsStepOnly) {
  struct Case {
    int16_t row, col, amplitude, phase, z;
  };
  // The expected z is -amplitude * sin(phase), cut toward zero: 30 at 10 degrees gives -5.2,
  // stored as -5, and 60 at 270 degrees gives 60.
  const Case cases[] = {{6, 6, 100, 90, -100}, {6, 6, 60, 270, 60}, {11, 6, 30, 10, -5}, {2, 6, 100, 0, 0}};
  for (const Case& c : cases) {
    MembraneReset();
    Membrane.DriveA = {c.row, c.col, c.phase, true, false};
    Membrane.DriveAmplitude = c.amplitude;
    const int16_t x = Membrane.NodeX[c.row][c.col];
    // The pins are gone after each step, so the drive has to set them again every time. Three
    // steps show that the node still holds its place.
    for (int n = 0; n < 3; ++n) {
      MembraneStep();
      EXPECT_EQ(Membrane.NodeZ[c.row][c.col], c.z) << c.row << "," << c.col << " phase " << c.phase;
      EXPECT_EQ(Membrane.NodeX[c.row][c.col], x);
      EXPECT_FALSE(Membrane.PinXY[c.row][c.col]);  // cleared after the step, on the rim too
      EXPECT_FALSE(Membrane.PinZ[c.row][c.col]);
    }
  }
}

TEST_F(MembraneTest, ARimDriveNodeLeftOffMovesInZ) {
  Membrane.DriveA = {11, 6, 90, true, false};
  Membrane.DriveAmplitude = 30;
  MembraneStep();  // drives it to -30 and then clears its rim pins
  Membrane.DriveA.On = false;
  for (int n = 0; n < 4; ++n) MembraneStep();
  // Row 10 lies at x -80 and higher than -30, so the freed node is drawn up and inward, while its
  // neighbour [11][5] keeps its pins and stays at -100.
  EXPECT_GT(Membrane.NodeZ[11][6], -30);
  EXPECT_GT(Membrane.NodeX[11][6], -100);  // free in x and y as well: its pins are gone
  EXPECT_EQ(Membrane.NodeX[11][5], -100);
}

TEST_F(MembraneTest, StepsComeOnePerTwoTicksAndAnOddTickIsDropped) {
  struct Case {
    int32_t acc, steps, acc_after;
  };
  // A count of 1 is kept so that the next tick can complete a step. Once a step is due the count
  // goes to 0: 5 gives two steps and the fifth tick is lost. Zero and negative counts give no
  // steps and stay as they are.
  const Case cases[] = {{1, 0, 1}, {5, 2, 0}, {2, 1, 0}, {0, 0, 0}, {-3, 0, -3}, {701, 350, 0}};
  for (const Case& c : cases) {
    Frame.TimeAcc = c.acc;
    EXPECT_EQ(MembraneStepsDue(), c.steps) << c.acc;
    EXPECT_EQ(Frame.TimeAcc, c.acc_after) << c.acc;
  }
}

TEST_F(MembraneTest, TheNetTiltsAfterTheFirstFrameAndSpinsHalfADegreeATick) {
  struct Frame_ {
    int32_t step;
    double tilt_used, tilt_after, spin_used;
  };
  // The rows run in order and each starts from the angles the last one left. Spin is advanced
  // before use: 30 + 5 / 2 = 32.5. Tilt is used first and then lowered by a degree a tick,
  // stopping at -70, so -15 - 60 ends there and not at -75.
  const Frame_ frames[] = {{5, 0, -5, 32.5}, {10, -5, -15, 37.5}, {60, -15, -70, 67.5}, {3, -70, -70, 69}};
  for (const Frame_& f : frames) {
    Frame.TimeStep = f.step;
    const auto [spin, tilt] = StepMembraneAngles();
    EXPECT_NEAR(RealToDouble(tilt), f.tilt_used * 3.14159265358979 / 180, 1e-9);
    EXPECT_NEAR(RealToDouble(spin), f.spin_used * 3.14159265358979 / 180, 1e-9);
    EXPECT_EQ(RealToDouble(MembraneScene.TiltDeg), f.tilt_after);
  }
  // TimeStep is still 3 here, so only the zero speed can keep the spin at 69.
  MembraneScene.SpinSpeed = 0;
  StepMembraneAngles();
  EXPECT_EQ(RealToDouble(MembraneScene.SpinDeg), 69);
}

TEST_F(MembraneTest, DrivePhasesWrapOncePerFrame) {
  struct Case {
    int16_t angle;
    int32_t step;
    bool spin;
    int16_t after;
  };
  // The angle grows by 4 per tick, and 360 is taken off once if the sum is above 360. So 352 + 8
  // stays 360, and 100 + 800 = 900 becomes 540, still more than a full turn.
  const Case cases[] = {{359, 2, true, 7}, {352, 2, true, 360}, {300, 20, true, 20}, {100, 200, true, 540}, {359, 2, false, 359}};
  for (const Case& c : cases) {
    Membrane.DriveA.Angle = Membrane.DriveB.Angle = c.angle;
    Membrane.DriveA.Spin = Membrane.DriveB.Spin = c.spin;
    Frame.TimeStep = c.step;
    SpinDrives();
    EXPECT_EQ(Membrane.DriveA.Angle, c.after) << c.angle << " + 4 * " << c.step;
    EXPECT_EQ(Membrane.DriveB.Angle, c.after);
  }
}

TEST_F(MembraneTest, TimelineRulesApplyTopToBottom) {
  struct Case {
    int32_t now;
    int16_t angle_before;
    bool a_on, a_spin;
    int16_t a_angle, a_row, amplitude, gravity, spin_speed;
    bool b_on, b_spin;
  };
  // Every row starts from the same state apart from the tick and the angle of drive A, so it shows
  // what a single call does at that tick. Rows 200 and 201 stand on both sides of a limit. The two
  // 1701 rows differ only in angle: 20 moves the drive to row 11 with amplitude 30, 25 does not.
  const Case cases[] = {
      {200, 90, false, false, 90, 6, 100, 0, 1, false, false},
      {201, 90, true, false, 90, 6, 100, 0, 1, false, false},
      {350, 90, true, false, 270, 6, 60, 0, 1, false, false},
      {401, 90, true, true, 90, 6, 60, 0, 1, false, false},
      {701, 90, true, false, 90, 6, 60, 0, 1, false, false},   // stops spinning between 75 and 115
      {701, 120, true, true, 120, 6, 60, 0, 1, false, false},
      {801, 90, false, false, 90, 6, 60, -10, 1, false, false},
      {1050, 90, true, true, 90, 10, 60, -10, 1, false, false},
      {1101, 90, true, true, 90, 6, 60, -10, 0, false, false},
      {1301, 90, true, true, 90, 6, 60, 0, 0, true, false},
      {1445, 90, true, true, 90, 6, 60, 0, 0, true, true},
      {1701, 20, true, true, 20, 11, 30, 0, 0, true, true},    // onto the rim
      {1701, 25, true, true, 25, 6, 60, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    Membrane.DriveA = {6, 6, c.angle_before, false, false};
    Membrane.DriveB = {2, 6, 90, false, false};
    Membrane.DriveAmplitude = 100;
    Membrane.Gravity = 0;
    MembraneScene.SpinSpeed = 1;
    Frame.TimeNow = c.now;
    ApplyMembraneTimeline();
    const DrivePoint& a = Membrane.DriveA;
    EXPECT_EQ(a.On, c.a_on) << "tick " << c.now;
    EXPECT_EQ(a.Spin, c.a_spin) << "tick " << c.now;
    EXPECT_EQ(a.Angle, c.a_angle) << "tick " << c.now;
    EXPECT_EQ(a.Row, c.a_row) << "tick " << c.now;
    EXPECT_EQ(Membrane.DriveAmplitude, c.amplitude) << "tick " << c.now;
    EXPECT_EQ(Membrane.Gravity, c.gravity) << "tick " << c.now;
    EXPECT_EQ(MembraneScene.SpinSpeed, c.spin_speed) << "tick " << c.now;
    EXPECT_EQ(Membrane.DriveB.On, c.b_on) << "tick " << c.now;
    EXPECT_EQ(Membrane.DriveB.Spin, c.b_spin) << "tick " << c.now;
  }
}

TEST_F(MembraneTest, FadeLowersEachComponentByTheStep) {
  struct Case {
    int32_t step;
    Rgb before, after;
  };
  // Components stop at 0 rather than wrap: step 2 takes 3, 2, 1 to 1, 0, 0. A zero or negative
  // step changes nothing.
  const Case cases[] = {{3, {3, 3, 3}, {0, 0, 0}}, {2, {3, 2, 1}, {1, 0, 0}}, {1, {63, 0, 10}, {62, 0, 9}},
                        {0, {5, 6, 7}, {5, 6, 7}}, {-4, {5, 6, 7}, {5, 6, 7}}};
  for (const Case& c : cases) {
    for (const int colour : {0, 1, 255}) {
      // One write to the index port selects the colour, and the three data writes that follow are
      // its red, green and blue, in that order.
      PortOut8(DAC_WRITE_INDEX, static_cast<uint8_t>(colour));
      for (const int v : {c.before.r, c.before.g, c.before.b}) PortOut8(DAC_DATA, static_cast<uint8_t>(v));
    }
    Frame.TimeStep = c.step;
    FadeMembranePalette();
    EXPECT_EQ(ReadDac(1), c.after) << "step " << c.step;
    EXPECT_EQ(ReadDac(255), c.after) << "step " << c.step;
    EXPECT_EQ(ReadDac(0), c.before) << "colour 0 is left";
  }
}

TEST_F(MembraneTest, PaletteRampsOverlapAt128And129) {
  WriteMembranePalette();
  EXPECT_EQ(ReadDac(1), (Rgb{8, 10, 19}));
  EXPECT_EQ(ReadDac(127), (Rgb{24, 29, 57}));
  EXPECT_EQ(ReadDac(128), (Rgb{25, 30, 58}));
  EXPECT_EQ(ReadDac(129), (Rgb{25, 30, 58}));
  // The upper ramp blends from (25, 30, 58) at 128 toward 63 at 256. Colour 200 is 72 steps in
  // with 56 to go, which gives (46, 48, 60). Colour 255 is one step short, hence 62.
  EXPECT_EQ(ReadDac(200), (Rgb{(63 * 72 + 25 * 56) / 128, (63 * 72 + 30 * 56) / 128, (63 * 72 + 58 * 56) / 128}));
  EXPECT_EQ(ReadDac(255), (Rgb{62, 62, 62}));
}

TEST_F(MembraneTest, MeshHasTwoFacesPerSquare) {
  Scene.LastVertex = 3;  // as another effect may have left it
  BuildMembraneMesh();
  // Vertices count from 0 with 11 to a row, so the centre node [6][6] is vertex 5 * 11 + 5 = 60.
  // The 10 by 10 squares give faces 0 to 199. The diagonal puts one face at corners 0 and 120 but
  // two at corner 10.
  EXPECT_EQ(Scene.Faces[0], (FaceRec{0, 11, 1}));
  EXPECT_EQ(Scene.Faces[1], (FaceRec{11, 12, 1}));
  EXPECT_EQ(Scene.Faces[198], (FaceRec{108, 119, 109}));
  EXPECT_EQ(Scene.Faces[199], (FaceRec{119, 120, 109}));
  EXPECT_EQ(Scene.VertexFaces[0].FaceCount, 1);
  EXPECT_EQ(Scene.VertexFaces[10].FaceCount, 2);
  EXPECT_EQ(Scene.VertexFaces[60].FaceCount, 6);
  EXPECT_EQ(Scene.VertexFaces[120].FaceCount, 1);
  EXPECT_EQ(LastVertexInUse(), 120);
  EXPECT_EQ(LastFaceInUse(), 199);
}

TEST_F(MembraneTest, FaceOnNetIsLitAndRevealedFaceByFace) {
  BuildMembraneMesh();
  Frame.CamDist = 600;
  Frame.LightPos = {-50, 150, -200};
  RotateMembrane(0, 0);
  EXPECT_EQ(Scene.ViewVertices[0].SX, 243);  // node [1][1] at (100, 100): 50000/600 + 160
  EXPECT_EQ(Scene.ViewVertices[0].SY, 32);   // 100 - 41000/600
  ShadeMembrane();
  // Two edges of length 20 have a cross product of 400, and a tenth of that is expected as the
  // normal.
  EXPECT_EQ(MembraneScene.FaceNormals[0], (std::array<int16_t, 3>{0, 0, 40}));
  EXPECT_EQ(Scene.VertexNormals[60].NZ, 40);
  // At the centre: dot 40 * 200, distance trunc(sqrt(65000) * 40) = 10198, shade 78.
  EXPECT_EQ(Scene.VertexNormals[60].Shade, 78 * 130 / 100 + 1);

  Frame.TimeStep = 1;
  MembraneScene.RevealCount = 0;
  DrawMembrane();
  EXPECT_EQ(DrawnPixels(), 0) << "nothing on the first frame";
  // The count rises after the drawing, here by 2 for a step of one tick, which is why the first
  // call draws no face.
  EXPECT_EQ(MembraneScene.RevealCount, 2);
  DrawMembrane();  // faces 0 and 1: the square of nodes [1..2][1..2]
  EXPECT_GT(DrawnPixels(), 100);
  int outside = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The square's far corner is the node at (80, 80): 40000 / 600 + 160 = 226 across and 100 -
      // 32800 / 600 = 46 down.
      if (Pixel(x, y) != 0 && (x < 226 || x > 243 || y < 32 || y > 46)) ++outside;
    }
  }
  EXPECT_EQ(outside, 0);
}

TEST_F(MembraneTest, ADegenerateNetKeepsZeroNormals) {
  BuildMembraneMesh();
  // With all nodes at one point every normal has length 0, so the shading must cope with a zero
  // distance. The shade then falls to its lowest value, 1. As that is not 0, a face that did get
  // drawn would show in DrawnPixels.
  for (auto* grid : {&Membrane.NodeX, &Membrane.NodeY, &Membrane.NodeZ}) {
    for (auto& row : *grid) row.fill(0);
  }
  Frame.CamDist = 600;
  Frame.LightPos = {-50, 150, -200};
  RotateMembrane(0, 0);
  ShadeMembrane();
  for (int f = 0; f < MESH_FACES; ++f) EXPECT_EQ(MembraneScene.FaceNormals[f], (std::array<int16_t, 3>{}));
  EXPECT_EQ(Scene.VertexNormals[7].Shade, 1);
  MembraneScene.RevealCount = MESH_FACES;
  DrawMembrane();
  EXPECT_EQ(DrawnPixels(), 0);
}

TEST_F(MembraneTest, RunsItsTimelineAndFadesToBlack) {
  Frame.FrameBuffer = nullptr;  // the effect allocates its own
  FakePlayerScript script;
  script.ticks_per_second = 50;
  ASSERT_TRUE(StartFakePlayer(script));
  // Read after the player has started, so that only what the effect itself allocates and gives
  // back is compared.
  const uint32_t heap_before = HeapAvailable();
  MembraneEffect();
  EXPECT_EQ(HeapAvailable(), heap_before);
  // The run ends on the first frame past tick 2300, and a frame may span a few ticks, so a small
  // range is accepted.
  EXPECT_GT(Frame.TimeNow, 2300);
  EXPECT_LE(Frame.TimeNow, 2303);
  EXPECT_GE(MembraneScene.RevealCount, 200);
  EXPECT_EQ(RealToDouble(MembraneScene.TiltDeg), -70);
  EXPECT_EQ(MembraneScene.SpinSpeed, 0);
  EXPECT_EQ(CurrentVideoMode(), 0x13);
  for (const uint8_t colour : std::array<uint8_t, 4>{1, 100, 131, 255}) EXPECT_EQ(ReadDac(colour), (Rgb{0, 0, 0})) << int{colour};
  int drawn = 0;
  // This reads video memory, since Pixel and DrawnPixels go through Frame.FrameBuffer, which no
  // longer points at the fixture's buffer.
  for (uint32_t i = 0; i < FRAME_BYTES; ++i) drawn += VideoRead(static_cast<uint16_t>(i)) != 0;
  EXPECT_GT(drawn, 1000) << "the last frame shows the net in black colours";
}

}  // namespace
