// The shaded object over the rotating texture: the effect's start, its two
// frame loops and the steps of the object frame.
#include <algorithm>

#include "effects/shaded_object.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/timebase.h"
#include "schedule/schedule.h"
#include "show/player_link.h"

ShadedObjectState Shaded = {};

namespace {

// Timeline, ticks (compared strictly).
constexpr int32_t INTRO_END = 1020;     // the object shows from the next tick on
constexpr int32_t SPIN_STOP = 1300;     // rotations stop once back below STOP_ANGLE
constexpr int32_t BLACK_BACKGROUND = 1400;  // from this tick on (not strict)
constexpr int32_t STRIP_SHOWN = 1500;
constexpr int32_t LIGHT_SWINGS = 1600;  // also the strip starts sliding
constexpr int32_t EFFECT_END = StepTicks(ShowStepId::ShadedObject);

constexpr int STOP_ANGLE = 10;
constexpr int LIGHT_STOP = 180;
constexpr int32_t LIGHT_RADIUS = 200;
constexpr int16_t START_Y_OFFSET = -120;  // 120 pixels above its rest
constexpr int16_t REST_OFFSET = -30;    // the object sinks while YOffset is below this
constexpr int16_t CAM_DIST = 400;
constexpr int32_t PINCH_RADIUS_SQUARED = 1600;  // within 40 units of the Y axis
constexpr int32_t NORMAL_LENGTH = 40;
constexpr int32_t OBJECT_SHADE_FIRST = 33;  // black end of the object ramp
constexpr int32_t OBJECT_SHADE_LAST = 140;
constexpr int32_t SHADE_RANGE = 110;    // full light adds 110 to the black end of the ramp
constexpr int32_t STRIP_TOP = 48000;    // row 150
constexpr int16_t STRIP_DROP_STEP = 320;  // one row a tick

// Palette: object ramp from black to deep blue, then the highlight ramp to white.
constexpr uint8_t OBJECT_RAMP_FIRST = 33;
constexpr int OBJECT_RAMP_STEPS = 113;  // entries 33..145
constexpr uint8_t HIGHLIGHT_RAMP_FIRST = 144;
constexpr int HIGHLIGHT_RAMP_STEPS = 32;  // entries 144..175
constexpr int RAMP_DIVISOR = 112;
constexpr int RAMP_TOP = 111;
constexpr std::array<int, 3> DEEP_BLUE = {25, 30, 58};
constexpr int WHITE = 63;

Real Radians(Real degrees) { return degrees * REAL_PI / 180; }
int16_t Factor100(Real x) { return Wrap16(RealTrunc(x * 100)); }
int32_t Abs32(int32_t v) { return v < 0 ? Sub32(0, v) : v; }

void DrawBackground() {
  if (Frame.TimeNow < BLACK_BACKGROUND) {
    DrawRotator(FrameBytes());
  } else {
    std::ranges::fill(FrameBytes(), uint8_t{0});
  }
}

void StartShadedObject() {
  OpenShadedObject();
  InitRotator();
  WriteObjectPalette();
  Shaded.AngleA = 0;
  Shaded.AngleB = 0;
  Shaded.Strip = GetMem(STRIP_BYTES);
  LoadLogoStrip("kav.010", std::span<uint8_t, STRIP_BYTES>(Shaded.Strip, STRIP_BYTES));
  Frame.LightPos[1] = 0;
  Shaded.LightAngle = 0;
  Shaded.YOffset = START_Y_OFFSET;
  Shaded.SpinA = 1;
  Shaded.SpinB = 1;
  Frame.TimeNow = GetPlayerTimer();
  Frame.TimeAcc = 0;
  Shaded.StripOn = false;
  Shaded.StripDrop = 0;
}

}  // namespace

void OpenShadedObject() {
  SetPlayerTimer(0);
  LoadObject("kav.030");
  PinchObject();
  Frame.FrameBuffer = GetMem(FRAME_BYTES);
  Frame.ScreenPtr = FarPtr{0, VIDEO_SEGMENT};
  Frame.CamDist = CAM_DIST;
  ComputeNormals();
}

void PinchObject() {
  for (int v = 0; v <= LastVertexInUse(); ++v) {
    VertexRec& p = Scene.ModelVertices[v];
    if (Abs32(Add32(Mul32(p.X, p.X), Mul32(p.Z, p.Z))) < PINCH_RADIUS_SQUARED) {
      p.X = RealTrunc(Real(p.X) * Real(0.8));
      p.Y = RealTrunc(Real(p.Y) * Real(0.7));
    }
  }
}

void WriteObjectPalette() {
  PortOut8(DAC_WRITE_INDEX, OBJECT_RAMP_FIRST);
  for (int i = 0; i < OBJECT_RAMP_STEPS; ++i) {
    for (const int c : DEEP_BLUE) PortOut8(DAC_DATA, static_cast<uint8_t>(c * i / RAMP_DIVISOR));
  }
  PortOut8(DAC_WRITE_INDEX, HIGHLIGHT_RAMP_FIRST);
  for (int i = 0; i < HIGHLIGHT_RAMP_STEPS; ++i) {
    for (const int c : DEEP_BLUE) {
      PortOut8(DAC_DATA, static_cast<uint8_t>((WHITE * i + c * (RAMP_TOP - i)) / RAMP_DIVISOR));
    }
  }
  PortOut8(DAC_WRITE_INDEX, 0);
  for (int c = 0; c < 3; ++c) PortOut8(DAC_DATA, 0);
}

void StepLight() {
  if (Frame.TimeNow > LIGHT_SWINGS && Shaded.LightAngle < LIGHT_STOP) {
    Shaded.LightAngle = Shaded.LightAngle + Frame.TimeStep;
  }
  const Real r = Radians(Shaded.LightAngle);
  Frame.LightPos[0] = RealTrunc(RealSin(r) * LIGHT_RADIUS);
  Frame.LightPos[2] = RealTrunc(RealCos(r) * (-LIGHT_RADIUS));
}

std::array<Real, 2> StepAngles() {
  ShadedObjectState& s = Shaded;
  s.AngleA = s.AngleA + Mul32(s.SpinA, Frame.TimeStep);
  const Real ra = Radians(s.AngleA);
  s.AngleB = s.AngleB + Mul32(s.SpinB, Frame.TimeStep);
  const Real rb = Radians(s.AngleB);
  if (s.AngleA > 360) s.AngleA = s.AngleA - 360;
  if (s.AngleB > 360) s.AngleB = s.AngleB - 360;
  // Each rotation stops for good in the first frame after the tick in which
  // its angle is back below the stop angle.
  if (Frame.TimeNow > SPIN_STOP && s.AngleA < STOP_ANGLE) s.SpinA = 0;
  if (Frame.TimeNow > SPIN_STOP && s.AngleB < STOP_ANGLE) s.SpinB = 0;
  return {ra, rb};
}

void RotateObject(Real ra, Real rb) {
  const int16_t ca = Factor100(RealCos(ra)), sa = Factor100(RealSin(ra));
  const int16_t cb = Factor100(RealCos(rb)), sb = Factor100(RealSin(rb));
  const int last_vertex = LastVertexInUse();
  for (int i = 0; i <= last_vertex; ++i) {
    // Rotation A turns the object about its Y axis (32-bit products), rotation
    // B about the X axis (16-bit products).
    const VertexRec& m = Scene.ModelVertices[i];
    const int16_t x1 = Wrap16(Add32(Mul32(sa, m.Z), Mul32(ca, m.X)) / 100);
    const int16_t z1 = Wrap16(Sub32(Mul32(ca, m.Z), Mul32(sa, m.X)) / 100);
    const int16_t y1 = Wrap16(m.Y);
    VertexRec& view = Scene.ViewVertices[i];
    view.X = x1;
    view.Y = Wrap16(Wrap16(z1 * sb) + Wrap16(y1 * cb)) / 100;
    view.Z = Wrap16(Wrap16(z1 * cb) - Wrap16(y1 * sb)) / 100;
    ProjectVertex(i, Shaded.YOffset);
  }
  for (int i = 0; i <= last_vertex; ++i) {
    const NormalRec& n = Scene.VertexNormals[i];
    const int16_t nx1 = Wrap16(Wrap16(Wrap16(n.NZ * sa) + Wrap16(n.NX * ca)) / 100);
    const int16_t nz1 = Wrap16(Wrap16(Wrap16(n.NZ * ca) - Wrap16(n.NX * sa)) / 100);
    NormalRec& view = Scene.ViewNormals[i];
    view.NX = nx1;
    view.NY = Wrap16(Wrap16(Wrap16(nz1 * sb) + Wrap16(n.NY * cb)) / 100);
    view.NZ = Wrap16(Wrap16(Wrap16(nz1 * cb) - Wrap16(n.NY * sb)) / 100);
  }
}

void LightObject() {
  const int last_vertex = LastVertexInUse();
  for (int i = 0; i <= last_vertex; ++i) {
    const VertexRec& v = Scene.ViewVertices[i];
    const NormalRec& n = Scene.ViewNormals[i];
    const int32_t dx = Sub32(Frame.LightPos[0], v.X);
    const int32_t dy = Sub32(Frame.LightPos[1], v.Y);
    const int32_t dz = Sub32(Frame.LightPos[2], v.Z);
    const int32_t dot = Add32(Add32(Mul32(n.NX, dx), Mul32(n.NY, dy)), Mul32(n.NZ, dz));
    const int32_t square = Add32(Add32(Mul32(dx, dx), Mul32(dy, dy)), Mul32(dz, dz));
    const int32_t len = RealTrunc(RealSqrt(Real(square)) * NORMAL_LENGTH);
    if (len != 0) Shaded.Intensity = Div32(Mul32(dot, 100), len);
    Shaded.Intensity = std::max(Shaded.Intensity, 0);
    const int32_t shade = Add32(Mul32(Shaded.Intensity, SHADE_RANGE) / 100, OBJECT_SHADE_FIRST);
    Scene.VertexNormals[i].Shade = static_cast<int16_t>(std::clamp<int32_t>(shade, OBJECT_SHADE_FIRST, OBJECT_SHADE_LAST));
  }
}

void StepSinking() {
  if (Shaded.YOffset < REST_OFFSET) Shaded.YOffset = Wrap16(Shaded.YOffset + Frame.TimeStep);
}

void StepStrip() {
  if (Frame.TimeNow <= LIGHT_SWINGS) return;
  // In 32 bits and clamped to the strip, so a long frame cannot wrap the drop.
  const int32_t drop = Add32(Shaded.StripDrop, Mul32(STRIP_DROP_STEP, Frame.TimeStep));
  Shaded.StripDrop = static_cast<int16_t>(std::clamp<int32_t>(drop, 0, STRIP_BYTES));
}

void DrawStrip() {
  if (!Shaded.StripOn) return;
  const int32_t count = static_cast<int32_t>(STRIP_BYTES) - Shaded.StripDrop;
  if (count < 1) return;
  std::copy_n(Shaded.Strip, count, Frame.FrameBuffer + STRIP_TOP + Shaded.StripDrop);
}

void EndShadedObject() {
  FreeMem(Frame.FrameBuffer, FRAME_BYTES);
  Frame.FrameBuffer = nullptr;
  FreeMem(Shaded.Strip, STRIP_BYTES);
  Shaded.Strip = nullptr;
  FreeRotator();
}

void DrawObjectFrame() {
  TickFrameClock();
  DrawBackground();
  StepLight();
  const auto [ra, rb] = StepAngles();
  if (Frame.TimeNow > STRIP_SHOWN) Shaded.StripOn = true;
  RotateObject(ra, rb);
  LightObject();
  DrawObject(0);
  StepSinking();
  StepStrip();
  DrawStrip();
}

void ShadedObjectEffect() {
  StartShadedObject();
  do {  // intro: the texture alone
    TickFrameClock();
    DrawRotator(FrameBytes());
    ShowFrame();
    WaitRefresh();
  } while (Frame.TimeNow <= INTRO_END);
  do {
    DrawObjectFrame();
    ShowFrame();
    WaitRefresh();
  } while (Frame.TimeNow <= EFFECT_END);
  EndShadedObject();
}
