/*
 * Sets up, turns and lights the object of the glossy effects in integer arithmetic with sines and
 * cosines scaled by 100. A scene is opened first, then its clock is started; after that each frame
 * calls TurnGlossy, RotateGlossyObject and LightGlossyObject in this order. Rotation writes view
 * vertices and view normals into Scene, and lighting reads both to store one shade per vertex.
 * Angles and the last diffuse value persist in Glossy between frames.
 */
#include "effects/glossy_light.h"

#include <algorithm>

#include "effects/toolkit.h"
#include "platform/memory.h"
#include "platform/pc.h"
#include "show/player_link.h"

GlossyState Glossy = {};

namespace {

constexpr uint8_t MODE_320X200X256 = 0x13;
constexpr int RAMP_STEPS = 64;
constexpr int32_t LIGHT_LENGTH = 40;   // the light direction is scaled to this length
constexpr int32_t NO_LENGTH = 10000;   // stands in for a zero length in the highlight's cosine
constexpr int16_t SHADE_MIN = 1;
constexpr int16_t SHADE_MAX = 127;
constexpr int32_t HIGHLIGHT_MAX_INDEX = HIGHLIGHT_ENTRIES - 1;

int16_t Factor100(Real x) { return Wrap16(RealTrunc(x * 100)); }

// (a*p + b*q) div 100 with every step in 16 bits.
int16_t Mix16(int16_t a, int16_t p, int16_t b, int16_t q) {
  return Wrap16(Wrap16(Wrap16(a * p) + Wrap16(b * q)) / 100);
}

int32_t Dot32(const std::array<int32_t, 3>& u, const std::array<int32_t, 3>& v) {
  return Add32(Add32(Mul32(u[0], v[0]), Mul32(u[1], v[1])), Mul32(u[2], v[2]));
}

int32_t RealLength(int32_t squared) { return RealTrunc(RealSqrt(Real(squared))); }

}  // namespace

// The frame buffer allocated here belongs to the calling effect, which frees it. Glossy is cleared
// last, so ramps must be filled in after this call.
void OpenGlossyScene(std::string_view object_file) {
  Regs r;
  r.ax = MODE_320X200X256;
  Intr(0x10, r);
  LoadObject(object_file);
  Frame.FrameBuffer = GetMem(FRAME_BYTES);
  Frame.ScreenPtr = FarPtr{0, VIDEO_SEGMENT};
  Frame.CamDist = GLOSSY_CAM_DIST;
  ComputeNormals();
  Glossy = {};
}

void StartGlossyClock() {
  // Built before the timer is zeroed, so the time this takes does not count as effect time.
  BuildHighlightTable(GLOSSY_HIGHLIGHT_POWER);
  CallPlayerEntry();
  SetPlayerControl(-1);
  Frame.LightPos = {0, 0, GLOSSY_LIGHT_Z};
  SetPlayerTimer(0);
  Frame.TimeNow = GetPlayerTimer();
  Frame.TimeAcc = 0;
}

std::array<uint8_t, OBJECT_RAMP_BYTES> ObjectRampColours() {
  constexpr std::array<int, 3> low = {19, 21, 8};
  constexpr std::array<int, 3> mid = {58, 63, 25};
  std::array<uint8_t, OBJECT_RAMP_BYTES> ramps{};
  for (int i = 0; i < RAMP_STEPS; ++i) {
    for (int c = 0; c < 3; ++c) {
      // The first 64 colours rise from low to mid, the next 64 from mid to white. Red runs 18 to
      // 57 in the first half, because of the division by 64, and 58 to 63 in the second.
      ramps[static_cast<size_t>(3 * i + c)] = static_cast<uint8_t>((mid[c] * i + low[c] * (63 - i)) / 64);
      ramps[static_cast<size_t>(3 * (RAMP_STEPS + i) + c)] = static_cast<uint8_t>((63 * i + mid[c] * (63 - i)) / 63);
    }
  }
  return ramps;
}

GlossyFactors GlossyFactorsOf(Real angle_a, Real angle_b) {
  const Real ra = angle_a * REAL_PI / 180;
  const Real rb = angle_b * REAL_PI / 180;
  return {Factor100(RealCos(ra)), Factor100(RealSin(ra)), Factor100(RealCos(rb)), Factor100(RealSin(rb))};
}

GlossyFactors TurnGlossy(Real step_a, Real step_b) {
  Glossy.AngleA = Glossy.AngleA + step_a;
  Glossy.AngleB = Glossy.AngleB + step_b;
  const GlossyFactors f = GlossyFactorsOf(Glossy.AngleA, Glossy.AngleB);
  // One subtraction is enough only while a step is at most 360. It keeps the fraction: 359.5 + 4/3
  // leaves 0.833. The factors were taken from the unreduced angle, which has the same sine and
  // cosine.
  if (Glossy.AngleA > 360) Glossy.AngleA = Glossy.AngleA - 360;
  if (Glossy.AngleB > 360) Glossy.AngleB = Glossy.AngleB - 360;
  return f;
}

// Each frame starts from the unchanged model, so rounding errors do not build up. The turn about Z
// comes first, then the one about X; normals take the same factors to stay aligned with the
// surface. With ca 0, sa 100, cb 100 and sb 0, the vertex (100, 0, 0) becomes (0, -100, 0).
void RotateGlossyObject(const GlossyFactors& f, int16_t y_offset) {
  const int last = LastVertexInUse();
  for (int i = 0; i <= last; ++i) {
    const VertexRec& m = Scene.ModelVertices[static_cast<size_t>(i)];
    const int16_t x1 = Wrap16(Div32(Add32(Mul32(f.sa, m.Y), Mul32(f.ca, m.X)), 100));
    const int16_t y1 = Wrap16(Div32(Sub32(Mul32(f.ca, m.Y), Mul32(f.sa, m.X)), 100));
    const int16_t z1 = Wrap16(m.Z);
    VertexRec& v = Scene.ViewVertices[static_cast<size_t>(i)];
    v.X = x1;
    v.Y = Mix16(z1, f.sb, y1, f.cb);
    v.Z = Mix16(z1, f.cb, Wrap16(-y1), f.sb);
    // Needs the view coordinates stored just above, as it is given only the vertex index.
    ProjectVertex(i, y_offset);

    const NormalRec& n = Scene.VertexNormals[static_cast<size_t>(i)];
    const int16_t nx1 = Mix16(n.NY, f.sa, n.NX, f.ca);
    const int16_t ny1 = Mix16(n.NY, f.ca, Wrap16(-n.NX), f.sa);
    NormalRec& out = Scene.ViewNormals[static_cast<size_t>(i)];
    out.NX = nx1;
    out.NY = Mix16(n.NZ, f.sb, ny1, f.cb);
    out.NZ = Mix16(n.NZ, f.cb, Wrap16(-ny1), f.sb);
  }
}

int16_t GlossyShade(int vertex, int32_t& diffuse, int16_t previous_shade) {
  const NormalRec& vn = Scene.ViewNormals[static_cast<size_t>(vertex)];
  const VertexRec& p = Scene.ViewVertices[static_cast<size_t>(vertex)];
  const std::array<int32_t, 3> n = {vn.NX, vn.NY, vn.NZ};
  std::array<int32_t, 3> d = {Sub32(Frame.LightPos[0], p.X), Sub32(Frame.LightPos[1], p.Y),
                              Sub32(Frame.LightPos[2], p.Z)};

  const int32_t dd = Dot32(d, d);
  // Scaling before truncation keeps the fraction: for dd = 2 this gives 56, not 40.
  const int32_t diffuse_length = RealTrunc(RealSqrt(Real(dd)) * LIGHT_LENGTH);
  // With a zero length, diffuse keeps the value left by the previous vertex.
  if (diffuse_length != 0) diffuse = Div32(Mul32(Dot32(n, d), 100), diffuse_length);
  diffuse = std::max(diffuse, int32_t{0});

  // At the light itself there is no direction to normalise: keep the shade
  // the previous vertex got.
  const int32_t dist = RealLength(dd);
  if (dist == 0) return previous_shade;
  // Brings d to length 40: (30, 0, 40) has length 50 and becomes (24, 0, 32).
  for (int32_t& c : d) c = Div32(Mul32(c, LIGHT_LENGTH), dist);

  const int32_t nd = Dot32(n, d);
  std::array<int32_t, 3> r{};
  for (size_t c = 0; c < 3; ++c) r[c] = Div32(Sub32(Mul32(Wrap16(2 * n[c]), nd), d[c]), 100);
  const std::array<int32_t, 3> view = {-n[0], -n[1], -Wrap16(n[2] + Frame.CamDist)};

  const int32_t specular = Dot32(r, view);
  // The roots are multiplied as reals because the product of the two squared lengths could
  // overflow 32 bits.
  int32_t length = RealTrunc(RealSqrt(Real(Dot32(view, view))) * RealSqrt(Real(Dot32(r, r))));
  if (length == 0) length = NO_LENGTH;
  // The cosine is at most 1, but the truncated length can make the quotient
  // 101: the index stays inside the table.
  const int32_t q = std::clamp(Div32(Mul32(specular, 100), length), int32_t{0}, HIGHLIGHT_MAX_INDEX);

  // Example: highlight 50 and diffuse 100 give 200 * 60 / 100 = 120. The upper limit of 127 keeps
  // the shade within the 128 ramp colours.
  const int32_t shade = (2 * Scene.HighlightTable[static_cast<size_t>(q)] + diffuse) * 60 / 100;
  return static_cast<int16_t>(std::clamp(shade, int32_t{SHADE_MIN}, int32_t{SHADE_MAX}));
}

// Vertices must be visited in order, since one at the light takes its predecessor's shade; the
// first would get 1.
void LightGlossyObject() {
  const int last = LastVertexInUse();
  int32_t& diffuse = Glossy.Diffuse;
  int16_t previous_shade = SHADE_MIN;
  for (int i = 0; i <= last; ++i) {
    previous_shade = GlossyShade(i, diffuse, previous_shade);
    Scene.VertexNormals[static_cast<size_t>(i)].Shade = previous_shade;
  }
}
