// The vibrating membrane: the net's simulation, its mesh, and the effect's
// frame loop. Simulation and geometry are integer steps in 16 and 32 bits;
// reals serve only for the angles, the sines and the square roots.
#include "effects/membrane.h"

#include <algorithm>
#include <utility>

#include "platform/memory.h"
#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/timebase.h"
#include "schedule/schedule.h"
#include "show/player_link.h"

MembraneState Membrane = {};
MembraneView MembraneScene = {};

namespace {

constexpr int RIM_LOW = 1;  // rows and columns 1 and 11 are the rim
constexpr int RIM_HIGH = NET_NODES;
constexpr int16_t NODE_SPACING = 20;
constexpr int NET_CENTRE = 6;
constexpr int16_t VELOCITY_KEPT = 99;  // percent of a node's velocity kept per step
constexpr uint8_t VIDEO_INTERRUPT = 0x10;
constexpr uint16_t SET_MODE_13H = 0x0013;
constexpr int16_t CAM_DIST = 600;
constexpr std::array<int32_t, 3> LIGHT_POS = {-50, 150, -200};
constexpr int32_t NORMAL_LENGTH = 40;
constexpr int32_t COLOUR_RANGE = 130;  // full light adds 130 to colour 1
constexpr int32_t LAST_COLOUR = 255;
constexpr int16_t REVEAL_DONE = 500;
constexpr int TILT_LIMIT = -70;
constexpr int32_t EFFECT_END = StepTicks(ShowStepId::VibratingMembrane);

// Ramps: colours 1..129 from a third of deep blue to deep blue, then 128..255
// from deep blue to white (overwriting 128 and 129).
constexpr std::array<int, 3> DARK_BLUE = {8, 10, 19};
constexpr std::array<int, 3> DEEP_BLUE = {25, 30, 58};
constexpr std::array<int, 3> WHITE = {63, 63, 63};
constexpr int RAMP_STEPS = 128;

// Entry n is (hi * n + lo * (128 - n)) / 128, so hi itself is reached only at n = 128. The dark
// ramp's 129 steps get there; the white ramp's 128 steps stop at n = 127, where red is (63 * 127 +
// 25) / 128 = 62.
void WriteRamp(uint8_t first, int steps, const std::array<int, 3>& lo, const std::array<int, 3>& hi) {
  PortOut8(DAC_WRITE_INDEX, first);
  for (int n = 0; n < steps; ++n) {
    for (int c = 0; c < 3; ++c) PortOut8(DAC_DATA, static_cast<uint8_t>((hi[c] * n + lo[c] * (RAMP_STEPS - n)) / RAMP_STEPS));
  }
}

// Calls `pin` with the pin flags of every rim node.
template <typename PinRimNode>
void ForEachRimNode(PinRimNode pin) {
  for (int k = RIM_LOW; k <= RIM_HIGH; ++k) {
    // Each corner comes up twice, so the callback must bear repeating: it may set a flag but not
    // toggle it.
    for (const auto& [row, col] : {std::pair{RIM_LOW, k}, std::pair{RIM_HIGH, k}, std::pair{k, RIM_LOW}, std::pair{k, RIM_HIGH}}) {
      pin(Membrane.PinXY[row][col], Membrane.PinZ[row][col]);
    }
  }
}

// The ghost ring copies the rim, so the rim's outer neighbours pull nothing.
void FillGhostRing(Grid16& p) {
  for (int k = RIM_LOW; k <= RIM_HIGH; ++k) {
    p[k][0] = p[k][1];
    p[k][GRID - 1] = p[k][GRID - 2];
    p[0][k] = p[1][k];
    p[GRID - 1][k] = p[GRID - 2][k];
  }
}

// The force is the sum of the four neighbours less four times the node's own value: neighbours 0,
// 0, 0 and 30 around 10 give -10. Results go to a separate grid, so the order of the nodes does
// not matter.
void ComputeForces(const Grid16& p, Grid16& force) {
  for (int i = RIM_LOW; i <= RIM_HIGH; ++i) {
    for (int j = RIM_LOW; j <= RIM_HIGH; ++j) {
      const int16_t here = p[i][j];
      int16_t f = Wrap16(p[i + 1][j] - here);
      f = Wrap16(f + Wrap16(p[i - 1][j] - here));
      f = Wrap16(f + Wrap16(p[i][j - 1] - here));
      f = Wrap16(f + Wrap16(p[i][j + 1] - here));
      force[i][j] = f;
    }
  }
}

// Force 30 on velocity 100 gives 10 + 99 = 109, and the node moves by 109 / 8 = 13. Divisions cut
// toward zero, so forces of -2..2 add nothing and velocities of -7..7 move nothing.
void Move(int16_t& position, int16_t& velocity, int16_t force) {
  velocity = Wrap16(force / 3 + Wrap16(velocity * VELOCITY_KEPT) / 100);
  position = Wrap16(position + velocity / 8);
}

void SpinDrive(DrivePoint& drive) {
  if (!drive.Spin) return;
  drive.Angle = Wrap16(drive.Angle + Mul32(4, Frame.TimeStep));
  if (drive.Angle > 360) drive.Angle = Wrap16(drive.Angle - 360);
}

void StartMembrane() {
  BuildMembraneMesh();
  Frame.FrameBuffer = GetMem(FRAME_BYTES);
  Frame.ScreenPtr = FarPtr{0, VIDEO_SEGMENT};
  Regs r;
  r.ax = SET_MODE_13H;
  Intr(VIDEO_INTERRUPT, r);
  Membrane.Gravity = 0;
  WriteMembranePalette();
  MembraneScene = {};
  Frame.CamDist = CAM_DIST;
  Frame.LightPos = LIGHT_POS;
  SetPlayerTimer(0);
  for (DrivePoint* drive : {&Membrane.DriveA, &Membrane.DriveB}) {
    drive->Angle = 90;
    drive->On = false;
    drive->Spin = false;
  }
  Membrane.DriveAmplitude = 100;
  Frame.TimeAcc = 0;
  Frame.TimeNow = 0;
}

}  // namespace

void MembraneReset() {
  for (int row = 0; row < GRID - 1; ++row) {
    for (int col = 0; col < GRID - 1; ++col) {
      Membrane.PinXY[row][col] = false;
      Membrane.VelX[row][col] = Membrane.VelY[row][col] = Membrane.VelZ[row][col] = 0;
    }
  }
  for (int i = RIM_LOW; i <= RIM_HIGH; ++i) {
    for (int j = RIM_LOW; j <= RIM_HIGH; ++j) {
      // Row 1 lies at 100, row 6 at 0 and row 11 at -100. With equal spacing the pulls on an inner
      // node cancel, so the net starts without motion.
      Membrane.NodeX[i][j] = static_cast<int16_t>((NET_CENTRE - i) * NODE_SPACING);
      Membrane.NodeY[i][j] = static_cast<int16_t>((NET_CENTRE - j) * NODE_SPACING);
      Membrane.NodeZ[i][j] = 0;
    }
  }
  ForEachRimNode([](bool& xy, bool& z) { xy = z = true; });
}

void MembraneDrive(const DrivePoint& drive, int16_t phase) {
  const Real radians = Real(phase) * REAL_PI / 180;
  // Amplitude 100 at phase 90 gives -100; 60 at phase 270 gives 60. The pins make MembraneStep
  // skip the node's own motion, so it stays exactly here while its neighbours are pulled after it.
  Membrane.NodeZ[drive.Row][drive.Col] = Wrap16(RealTrunc(-Real(Membrane.DriveAmplitude) * RealSin(radians)));
  Membrane.PinXY[drive.Row][drive.Col] = true;
  Membrane.PinZ[drive.Row][drive.Col] = true;
}

// Drives come first so that the ghost ring and the forces see the driven nodes in place, even one
// on the rim. All forces are worked out before any node moves, so every node reacts to the same
// moment of the net.
void MembraneStep() {
  MembraneState& m = Membrane;
  if (m.DriveA.On) MembraneDrive(m.DriveA, m.DriveA.Angle);
  if (m.DriveB.On) MembraneDrive(m.DriveB, m.DriveB.Angle);
  FillGhostRing(m.NodeX);
  FillGhostRing(m.NodeY);
  FillGhostRing(m.NodeZ);
  ComputeForces(m.NodeX, m.ForceX);
  ComputeForces(m.NodeY, m.ForceY);
  ComputeForces(m.NodeZ, m.ForceZ);
  for (int i = RIM_LOW; i <= RIM_HIGH; ++i) {
    for (int j = RIM_LOW; j <= RIM_HIGH; ++j) m.ForceZ[i][j] = Wrap16(m.ForceZ[i][j] + m.Gravity);
  }
  for (int i = RIM_LOW; i <= RIM_HIGH; ++i) {
    for (int j = RIM_LOW; j <= RIM_HIGH; ++j) {
      if (!m.PinXY[i][j]) {
        Move(m.NodeX[i][j], m.VelX[i][j], m.ForceX[i][j]);
        Move(m.NodeY[i][j], m.VelY[i][j], m.ForceY[i][j]);
      }
      if (!m.PinZ[i][j]) Move(m.NodeZ[i][j], m.VelZ[i][j], m.ForceZ[i][j]);
    }
  }
  // A driven node is pinned only for the step in which it was driven.
  for (const DrivePoint* drive : {&m.DriveA, &m.DriveB}) {
    // Cleared also when the drive is off. The timeline moves DriveA between steps, and this leaves
    // no drive pin behind at its old node.
    m.PinXY[drive->Row][drive->Col] = false;
    m.PinZ[drive->Row][drive->Col] = false;
  }
}

void BuildMembraneMesh() {
  for (int i = 0; i < NET_NODES - 1; ++i) {
    for (int j = 0; j < NET_NODES - 1; ++j) {
      // Cell q makes faces 2q and 2q + 1: for i = 1, j = 2, q is 12, and faces 24 and 25 take
      // vertices 13, 24, 14 and 24, 25, 14. Both run round the same way, so their normals do not
      // cancel when averaged.
      const int q = i * (NET_NODES - 1) + j;
      const auto v = [](int row, int col) { return static_cast<uint16_t>(row * NET_NODES + col); };
      Scene.Faces[2 * q] = {v(i, j), v(i + 1, j), v(i, j + 1)};
      Scene.Faces[2 * q + 1] = {v(i + 1, j), v(i + 1, j + 1), v(i, j + 1)};
    }
  }
  BuildVertexFaces();
  // The toolkit's loops and face checks see the mesh through these bounds.
  Scene.LastVertex = MESH_VERTICES - 1;
  Scene.LastFace = MESH_FACES - 1;
}

void WriteMembranePalette() {
  WriteRamp(1, RAMP_STEPS + 1, DARK_BLUE, DEEP_BLUE);
  WriteRamp(RAMP_STEPS, RAMP_STEPS, DEEP_BLUE, WHITE);
}

std::array<Real, 2> StepMembraneAngles() {
  MembraneView& s = MembraneScene;
  s.SpinDeg = s.SpinDeg + Real(Mul32(s.SpinSpeed, Frame.TimeStep)) / 2;
  const Real spin = s.SpinDeg * REAL_PI / 180;
  const Real tilt = s.TiltDeg * REAL_PI / 180;
  if (s.TiltDeg > TILT_LIMIT) s.TiltDeg = s.TiltDeg - Frame.TimeStep;
  if (s.TiltDeg < TILT_LIMIT) s.TiltDeg = TILT_LIMIT;
  return {spin, tilt};
}

int32_t MembraneStepsDue() {
  // A single tick stays in TimeAcc and counts toward the next frame; 5 ticks give 2 steps.
  if (Frame.TimeAcc <= 1) return 0;
  const auto steps = static_cast<int32_t>(static_cast<uint32_t>(Frame.TimeAcc) >> 1);
  Frame.TimeAcc = 0;  // an odd tick left over is dropped
  return steps;
}

// Runs after the frame's simulation steps, so a change reaches the net in the next frame. Each
// rule fires again in every frame while its condition holds, and a later one overrides an earlier:
// at tick 1250 Gravity is set to -10, then to 0. Moving a rule can change the result.
void ApplyMembraneTimeline() {
  MembraneState& m = Membrane;
  DrivePoint& a = m.DriveA;
  const int32_t now = Frame.TimeNow;
  if (now > 200) a.On = true;
  if (now > 300 && now < 400) a.Angle = 270;
  if (now > 300) m.DriveAmplitude = 60;
  if (now > 400) a.Spin = true;
  // Stops the drive near phase 90, where the sine peaks and the node is held close to -60. Frames
  // of up to 9 ticks, 36 degrees, cannot step over the window 76..114. The rule before it sets
  // Spin again each frame, so this one must follow.
  if (now > 700 && a.Angle > 75 && a.Angle < 115) a.Spin = false;
  if (now > 760) a.On = false;
  if (now > 800) m.Gravity = -10;
  if (now > 1000 && now < 1100) {
    m.DriveAmplitude = 60;
    a.On = a.Spin = true;
    a.Row = 10;
    a.Col = 6;
  }
  if (now > 1000) a.On = a.Spin = true;
  if (now > 1100) {
    MembraneScene.SpinSpeed = 0;
    a.On = true;
  }
  if (now > 1240) m.Gravity = 0;
  if (now > 1300) m.DriveB.On = true;
  if (now > 1444) m.DriveB.Spin = true;
  // Waits for a phase with a small sine, so the drive takes hold of the rim node near z = 0, where
  // it was pinned: 30 * sin 24 is about 12.
  if (now > 1700 && a.Angle > 0 && a.Angle < 25) {
    m.DriveAmplitude = 30;
    a.Row = 11;  // on the rim
    a.Col = 6;
  }
  if (now > 1700) ForEachRimNode([](bool&, bool& z) { z = false; });  // the rim keeps x and y, moves in z
  if (now > 2200) FadeMembranePalette();
}

void SpinDrives() {
  SpinDrive(Membrane.DriveA);
  SpinDrive(Membrane.DriveB);
}

void RotateMembrane(Real spin, Real tilt) {
  // Factors are hundredths cut toward zero: at 30 degrees cos is 86 and sin 50, so a node at x =
  // 100, y = 0 turns to x = 86, y = -50.
  const auto factor = [](Real x) { return Wrap16(RealTrunc(x * 100)); };
  const int16_t cos_spin = factor(RealCos(spin)), sin_spin = factor(RealSin(spin));
  const int16_t cos_tilt = factor(RealCos(tilt)), sin_tilt = factor(RealSin(tilt));
  for (int i = 0; i < NET_NODES; ++i) {
    for (int j = 0; j < NET_NODES; ++j) {
      const int v = i * NET_NODES + j;
      VertexRec& model = Scene.ModelVertices[v];
      model.X = Membrane.NodeX[i + 1][j + 1];
      model.Y = Membrane.NodeY[i + 1][j + 1];
      model.Z = Membrane.NodeZ[i + 1][j + 1];
      // Spin about z in 32 bits, tilt about x in 16 bits.
      const int16_t x1 = Wrap16(Add32(Mul32(cos_spin, model.X), Mul32(sin_spin, model.Y)) / 100);
      const int16_t y1 = Wrap16(Sub32(Mul32(cos_spin, model.Y), Mul32(sin_spin, model.X)) / 100);
      const int16_t z = Wrap16(model.Z);
      VertexRec& view = Scene.ViewVertices[v];
      view.X = x1;
      view.Y = Wrap16(Wrap16(z * sin_tilt) + Wrap16(y1 * cos_tilt)) / 100;
      view.Z = Wrap16(Wrap16(z * cos_tilt) - Wrap16(y1 * sin_tilt)) / 100;
      ProjectVertex(v, 0);
    }
  }
}

void ShadeMembrane() {
  MembraneView& s = MembraneScene;
  for (int f = 0; f < MESH_FACES; ++f) {
    const VertexRec& p0 = Scene.ViewVertices[Scene.Faces[f][0]];
    const VertexRec& p1 = Scene.ViewVertices[Scene.Faces[f][1]];
    const VertexRec& p2 = Scene.ViewVertices[Scene.Faces[f][2]];
    const std::array<int32_t, 3> e1 = {Sub32(p1.X, p0.X), Sub32(p1.Y, p0.Y), Sub32(p1.Z, p0.Z)};
    const std::array<int32_t, 3> e2 = {Sub32(p2.X, p0.X), Sub32(p2.Y, p0.Y), Sub32(p2.Z, p0.Z)};
    // Dividing by 10 keeps the squares below small: a flat 20 by 20 cell gives 400, then 40, whose
    // square is 1600.
    const std::array<int32_t, 3> n = {Sub32(Mul32(e1[1], e2[2]), Mul32(e1[2], e2[1])) / 10,
                                      Sub32(Mul32(e1[2], e2[0]), Mul32(e1[0], e2[2])) / 10,
                                      Sub32(Mul32(e1[0], e2[1]), Mul32(e1[1], e2[0])) / 10};
    const int32_t square = Add32(Add32(Mul32(n[0], n[0]), Mul32(n[1], n[1])), Mul32(n[2], n[2]));
    int32_t length = RealTrunc(RealSqrt(Real(square)));
    if (length == 0) length = 1000;  // a degenerate face keeps a zero normal
    for (int c = 0; c < 3; ++c) s.FaceNormals[f][c] = Wrap16(Mul32(n[c], NORMAL_LENGTH) / length);
  }
  for (int v = 0; v < MESH_VERTICES; ++v) {
    const VertexFaceList& list = Scene.VertexFaces[v];
    std::array<int16_t, 3> sum = {};
    for (int k = 0; k < list.FaceCount; ++k) {
      for (int c = 0; c < 3; ++c) sum[c] = Wrap16(sum[c] + s.FaceNormals[list.Face[k]][c]);
    }
    NormalRec& normal = Scene.VertexNormals[v];
    const int16_t count = static_cast<int16_t>(std::max<int>(list.FaceCount, 1));
    normal.NX = Wrap16(sum[0] / count);
    normal.NY = Wrap16(sum[1] / count);
    normal.NZ = Wrap16(sum[2] / count);
    const VertexRec& p = Scene.ViewVertices[v];
    const int32_t lx = Sub32(p.X, Frame.LightPos[0]);
    const int32_t ly = Sub32(p.Y, Frame.LightPos[1]);
    const int32_t lz = Sub32(p.Z, Frame.LightPos[2]);
    // The vector runs from the light to the vertex, so a positive product means lit. On a flat,
    // untilted net the centre has normal (0, 0, 40) and vector (50, -150, 200): dot is 8000,
    // distance 10198, Shade 78 and the colour 78 * 130 / 100 + 1 = 102.
    const int32_t dot = Add32(Add32(Mul32(normal.NX, lx), Mul32(normal.NY, ly)), Mul32(normal.NZ, lz));
    const int32_t square = Add32(Add32(Mul32(lx, lx), Mul32(ly, ly)), Mul32(lz, lz));
    const int32_t distance = RealTrunc(RealSqrt(Real(square)) * NORMAL_LENGTH);
    if (distance != 0) s.Shade = Div32(Mul32(dot, 100), distance);
    s.Shade = std::max(s.Shade, 0);
    // The 1 added keeps an unlit vertex off colour 0, which the frame is cleared to.
    normal.Shade = static_cast<int16_t>(std::min(Add32(Mul32(s.Shade, COLOUR_RANGE) / 100, 1), LAST_COLOUR));
  }
}

void DrawMembrane() {
  DepthSortFaces(MESH_FACES - 1);
  // RevealCount starts at 0, so the first frame reveals no face; at 2 a tick all 200 are in after
  // 100 ticks. Growth stops once 500 is reached.
  DrawSortedFaces(MESH_FACES - 1, 0, MembraneScene.RevealCount);
  if (MembraneScene.RevealCount < REVEAL_DONE) {
    MembraneScene.RevealCount = Wrap16(MembraneScene.RevealCount + Mul32(2, Frame.TimeStep));
  }
}

void FadeMembranePalette() {
  const int32_t step = std::max(Frame.TimeStep, 0);  // a timer set back fades nothing
  for (int colour = 1; colour <= LAST_COLOUR; ++colour) {
    // Reading and writing share the DAC's address register, so all three components are read
    // before the write index is set, and both indices are set anew for each colour.
    PortOut8(DAC_READ_INDEX, static_cast<uint8_t>(colour));
    std::array<uint8_t, 3> rgb = {};
    for (uint8_t& c : rgb) c = PortIn8(DAC_DATA);
    PortOut8(DAC_WRITE_INDEX, static_cast<uint8_t>(colour));
    for (const uint8_t c : rgb) PortOut8(DAC_DATA, static_cast<uint8_t>(c > step ? c - step : 0));
  }
}

void MembraneEffect() {
  StartMembrane();
  do {
    TickFrameClock();
    const auto [spin, tilt] = StepMembraneAngles();
    // MembraneStepsDue clears TimeAcc, so it is called just once, as the loop starts. All steps of
    // a frame use the same drive phases, since SpinDrives runs later.
    for (int32_t n = MembraneStepsDue(); n > 0; --n) MembraneStep();
    ApplyMembraneTimeline();
    SpinDrives();
    RotateMembrane(spin, tilt);
    std::ranges::fill(FrameBytes(), uint8_t{0});
    ShadeMembrane();
    DrawMembrane();
    ShowFrame();
    WaitRefresh();
  } while (Frame.TimeNow <= EFFECT_END);
  FreeMem(Frame.FrameBuffer, FRAME_BYTES);
  Frame.FrameBuffer = nullptr;
}
