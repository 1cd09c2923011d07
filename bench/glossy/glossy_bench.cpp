// Frame costs of the glossy effects: rotation, lighting with the highlight,
// depth sort and fill of kav.032 on black (the fade, with its 384 palette
// writes) and of kav.031 over the picture (with the 64000-byte copy).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "effects/glossy_fade.h"
#include "effects/glossy_light.h"
#include "effects/toolkit.h"
#include "platform/pc.h"

namespace {

std::vector<uint8_t> frame(FRAME_BYTES);
std::vector<uint8_t> picture(FRAME_BYTES, 40);

// Resets the shared state on each call, so every run turns the object from the same starting
// angles. A missing object file returns false before loading, and the caller skips the benchmark.
// The directory change comes first because the object name is relative.
bool StartScene(const char* object) {
  if (std::filesystem::exists(KAV_SHOW_DIR)) std::filesystem::current_path(KAV_SHOW_DIR);
  PcStartForTest();
  Scene = {};
  Frame = {};
  Glossy = {};
  if (!std::filesystem::exists(object)) return false;
  LoadObject(object);
  ComputeNormals();
  BuildHighlightTable(GLOSSY_HIGHLIGHT_POWER);
  // Frame borrows this vector's memory instead of a GetMem buffer, so it must not be passed to
  // FreeMem.
  Frame.FrameBuffer = frame.data();
  Frame.CamDist = GLOSSY_CAM_DIST;
  Frame.LightPos = {0, 0, GLOSSY_LIGHT_Z};
  Frame.TimeStep = 1;
  Glossy.ObjectRamps = ObjectRampColours();
  return true;
}

void BM_GlossyFadeFrame(benchmark::State& state) {
  if (!StartScene("kav.032")) {
    state.SkipWithError("kav.032 not built");
    return;
  }
  for (auto _ : state) {
    // A fixed step of one tick replaces the clock: 4/3 degree and 1 degree, as TurnGlossyFade
    // gives for TimeStep 1.
    const GlossyFactors f = TurnGlossy(Real(4) / 3, Real(1));
    std::ranges::fill(frame, uint8_t{0});
    RotateGlossyObject(f, 0);
    LightGlossyObject();
    DrawObject(OBJECT_RAMP_FIRST);
    // Brightness does not change the number of port writes, so one constant stands for every frame
    // of the fade.
    WriteScaledRamps(100);
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["faces"] = LastFaceInUse() + 1;
}
BENCHMARK(BM_GlossyFadeFrame)->Unit(benchmark::kMicrosecond);

void BM_GlossyObjectFrame(benchmark::State& state) {
  if (!StartScene("kav.031")) {
    state.SkipWithError("kav.031 not built");
    return;
  }
  for (auto _ : state) {
    const GlossyFactors f = TurnGlossy(Real(1), Real(1));
    // The full copy also erases the object drawn in the previous pass.
    std::ranges::copy(picture, frame.begin());
    RotateGlossyObject(f, 0);
    LightGlossyObject();
    DrawObject(OBJECT_RAMP_FIRST);
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["faces"] = LastFaceInUse() + 1;
}
BENCHMARK(BM_GlossyObjectFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
