// The whole shaded object effect in virtual time, with a stand-in player that
// counts 50 ticks a second, and small data files of our own: an octahedron,
// a texture of colours 0..31 and a logo strip.
#include <cmath>

#include "platform/memory.h"
#include "platform/timebase.h"
#include "platform/video.h"
#include "tests/effects/effects_fixture.h"
#include "tests/show/fake_player.h"

namespace {

constexpr uint32_t TICKS_PER_SECOND = 50;

// An octahedron of radius 60, each face wound so that its cross product points
// inwards (its vertex normals then point out, towards the eye side when it faces it).
std::string OctahedronFile() {
  ObjectFile obj;
  const std::array<VertexRec, 6> v = {{{60, 0, 0}, {-60, 0, 0}, {0, 60, 0}, {0, -60, 0}, {0, 0, 60}, {0, 0, -60}}};
  std::copy(v.begin(), v.end(), obj.vertices.begin());
  int f = 0;
  for (const uint16_t x : {uint16_t{0}, uint16_t{1}}) {
    for (const uint16_t y : {uint16_t{2}, uint16_t{3}}) {
      for (const uint16_t z : {uint16_t{4}, uint16_t{5}}) {
        FaceRec face = {x, y, z};
        const auto& a = v[x];
        const auto& b = v[y];
        const auto& c = v[z];
        const std::array<int32_t, 3> e1 = {b.X - a.X, b.Y - a.Y, b.Z - a.Z};
        const std::array<int32_t, 3> e2 = {c.X - a.X, c.Y - a.Y, c.Z - a.Z};
        const std::array<int32_t, 3> n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                          e1[0] * e2[1] - e1[1] * e2[0]};
        const int32_t outward = n[0] * (a.X + b.X + c.X) + n[1] * (a.Y + b.Y + c.Y) + n[2] * (a.Z + b.Z + c.Z);
        if (outward > 0) std::swap(face[1], face[2]);
        obj.faces[f++] = face;
      }
    }
  }
  obj.last_vertex = 5;
  obj.last_face = 7;
  return obj.Bytes();
}

std::string TextureFile() {
  std::string out(32, 'T');
  for (int k = 0; k < 256; ++k) {
    for (int c = 0; c < 3; ++c) out.push_back(static_cast<char>(k < 32 ? 8 * k : 255));
  }
  for (int r = 0; r < 200; ++r) {
    for (int x = 0; x < 320; ++x) out.push_back(static_cast<char>(((x / 8) ^ (r / 8)) & 31));
  }
  return out;
}

std::string StripFile() {
  std::string out(32, 'S');
  for (int k = 0; k < 96; ++k) out.push_back(static_cast<char>(k * 2));
  for (int r = 0; r < 50; ++r) {
    for (int x = 0; x < 80; ++x) out.push_back(static_cast<char>((x + r) % 30));
  }
  return out;
}

// Screens taken as the player's counter first passes set ticks.
struct Snapshots {
  std::vector<int32_t> ticks;
  std::vector<std::vector<uint8_t>> screens;
  size_t next = 0;
};
Snapshots snapshots;

void TakeSnapshots(uint64_t) {
  if (snapshots.next >= snapshots.ticks.size()) return;
  if (TickCountOf(FakePlayerPage()).load() < snapshots.ticks[snapshots.next]) return;
  std::vector<uint8_t> screen(FRAME_BYTES);
  for (uint32_t i = 0; i < FRAME_BYTES; ++i) screen[i] = VideoRead(static_cast<uint16_t>(i));
  snapshots.screens.push_back(std::move(screen));
  ++snapshots.next;
}

int CountIn(const std::vector<uint8_t>& screen, int first_row, int end_row, int low, int high) {
  return static_cast<int>(std::count_if(screen.begin() + first_row * 320, screen.begin() + end_row * 320,
                                        [&](uint8_t p) { return p >= low && p <= high; }));
}

class ShadedRunTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    Frame.FrameBuffer = nullptr;  // the effect allocates its own
    WriteFile("kav.030", OctahedronFile());
    WriteFile("kav.020", TextureFile());
    WriteFile("kav.010", StripFile());
  }
  void TearDown() override {
    StopFakePlayer();
    EffectsTest::TearDown();
  }
};

TEST_F(ShadedRunTest, RunsItsTimelineAndFreesItsBuffers) {
  FakePlayerScript script;
  script.ticks_per_second = TICKS_PER_SECOND;
  script.steps = {{0, 5, 0}, {14'000'000, 7, 51}, {20'000'000, 8, 0}};
  script.observe = TakeSnapshots;
  snapshots = {};
  snapshots.ticks = {500, 1200, 1550, 1700};
  ASSERT_TRUE(StartFakePlayer(script));
  const uint32_t heap_before = HeapAvailable();
  const uint64_t start_us = NowMicros();

  ShadedObjectEffect();

  EXPECT_EQ(HeapAvailable(), heap_before);
  EXPECT_GT(Frame.TimeNow, 1800);
  EXPECT_LE(Frame.TimeNow, 1803);
  const double seconds = static_cast<double>(NowMicros() - start_us) / 1e6;
  EXPECT_NEAR(seconds, 1801.0 / TICKS_PER_SECOND, 0.1);
  // Both rotations have come back below 10 degrees and stopped; the object
  // rests just below -30; the light stands behind it; the strip has gone.
  EXPECT_EQ(Shaded.SpinA, 0);
  EXPECT_EQ(Shaded.SpinB, 0);
  EXPECT_LT(RealToDouble(Shaded.AngleA), 10);
  EXPECT_EQ(Shaded.YOffset, -30);
  EXPECT_EQ(RealToDouble(Shaded.LightAngle), 180);
  EXPECT_EQ(Shaded.StripDrop, 16000);
  EXPECT_EQ(Rotator.FadeOut, 1);

  ASSERT_EQ(snapshots.screens.size(), 4u);
  const auto& intro = snapshots.screens[0];
  EXPECT_EQ(CountIn(intro, 0, 200, 0, 31), 64000) << "only the texture";
  const auto& object = snapshots.screens[1];
  EXPECT_GT(CountIn(object, 0, 200, 33, 140), 1000) << "the object over the texture";
  EXPECT_GT(CountIn(object, 0, 200, 1, 31), 10000);
  const auto& strip = snapshots.screens[2];
  EXPECT_EQ(CountIn(strip, 150, 200, 224, 255), 16000) << "the strip on rows 150..199";
  EXPECT_EQ(CountIn(strip, 0, 150, 1, 32), 0) << "black background";
  EXPECT_GT(CountIn(strip, 0, 150, 33, 140), 1000);
  const auto& late = snapshots.screens[3];
  EXPECT_EQ(CountIn(late, 0, 200, 224, 255), 0) << "the strip has slid away";
  EXPECT_EQ(ReadDac(144), (Rgb{24, 29, 57}));
  EXPECT_EQ(ReadDac(250), (Rgb{2 * 78 >> 2, 2 * 79 >> 2, 2 * 80 >> 2}));
}

}  // namespace
