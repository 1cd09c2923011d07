// Frame costs of the polygon toolkit and the shaded object effect: a rotator
// frame, a frame of the lit object from kav.030, and triangles of typical sizes.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <filesystem>
#include <vector>

#include "effects/membrane.h"
#include "effects/shaded_object.h"
#include "effects/toolkit.h"
#include "platform/pc.h"

namespace {

std::vector<uint8_t> frame(FRAME_BYTES);

// Runs in the show folder, so the effects read the data files built there.
void StartMachine() {
  if (std::filesystem::exists(KAV_SHOW_DIR)) std::filesystem::current_path(KAV_SHOW_DIR);
  PcStartForTest();
  Frame = {};
  Frame.FrameBuffer = frame.data();
  Frame.CamDist = 400;
}

void BM_RotatorFrame(benchmark::State& state) {
  StartMachine();
  InitRotator();
  Frame.TimeNow = 720;  // turning, swaying, moving wave
  Frame.TimeStep = 1;
  for (auto _ : state) {
    DrawRotator(FrameBytes());
    benchmark::DoNotOptimize(frame.data());
  }
  FreeRotator();
}
BENCHMARK(BM_RotatorFrame)->Unit(benchmark::kMicrosecond);

// The same frame with the texture and the frame buffer out of the caches first,
// as in the show, where 14 ms of other work pass between two frames.
void BM_RotatorFrameCold(benchmark::State& state) {
  StartMachine();
  InitRotator();
  Frame.TimeNow = 720;
  Frame.TimeStep = 1;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < TEXTURE_BYTES; i += 64) _mm_clflush(Rotator.Texture + i);
    for (size_t i = 0; i < FRAME_BYTES; i += 64) _mm_clflush(frame.data() + i);
    _mm_mfence();
    state.ResumeTiming();
    DrawRotator(FrameBytes());
    benchmark::DoNotOptimize(frame.data());
  }
  FreeRotator();
}
BENCHMARK(BM_RotatorFrameCold)->Unit(benchmark::kMicrosecond);

// The object part of a main-phase frame: angles, rotation and projection,
// lighting, depth sort and fill.
void BM_LitObjectFrame(benchmark::State& state) {
  StartMachine();
  if (!std::filesystem::exists("kav.030")) {
    state.SkipWithError("kav.030 not built");
    return;
  }
  LoadObject("kav.030");
  PinchObject();
  ComputeNormals();
  Shaded = {};
  Shaded.YOffset = -30;
  Frame.LightPos = {0, 0, -200};
  Frame.TimeStep = 1;
  for (auto _ : state) {
    std::ranges::fill(frame, uint8_t{0});
    const auto [ra, rb] = StepAngles();
    RotateObject(ra, rb);
    LightObject();
    DrawObject(0);
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["faces"] = LastFaceInUse() + 1;
}
BENCHMARK(BM_LitObjectFrame)->Unit(benchmark::kMicrosecond);

// One membrane frame in the busy middle of its timeline: a simulation step
// (one per two ticks), rotation, normals and light, depth sort and fill.
void BM_MembraneFrame(benchmark::State& state) {
  StartMachine();
  Membrane = {};
  MembraneReset();
  BuildMembraneMesh();
  MembraneScene = {};
  MembraneScene.RevealCount = MESH_FACES;
  Frame.CamDist = 600;
  Frame.LightPos = {-50, 150, -200};
  Membrane.DriveA = {6, 6, 90, true, true};
  Membrane.DriveAmplitude = 60;
  Frame.TimeNow = 1000;
  Frame.TimeStep = 1;
  int32_t tick = 0;
  for (auto _ : state) {
    if (++tick % 2 == 0) MembraneStep();
    SpinDrives();
    const auto [spin, tilt] = StepMembraneAngles();
    RotateMembrane(spin, tilt);
    std::ranges::fill(frame, uint8_t{0});
    ShadeMembrane();
    DrawMembrane();
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_MembraneFrame)->Unit(benchmark::kMicrosecond);

// A counter-clockwise triangle about `size` pixels across, shaded corner to corner.
void BM_DrawTriangle(benchmark::State& state) {
  StartMachine();
  const auto size = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    Raster.TriCorners[0] = {0, 0, 0, 100, 40};
    Raster.TriCorners[1] = {0, 0, 0, 100 - size / 2, 40 + size};
    Raster.TriCorners[2] = {0, 0, 0, 100 + size, 40 + size};
    Raster.TriShades = {33, 90, 140};
    DrawTriangle(0);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_DrawTriangle)->Arg(4)->Arg(16)->Arg(48)->Arg(150);

}  // namespace
