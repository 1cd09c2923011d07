// Frame costs of the ripple surface (16384 points, the window copy and the
// clear) and of the flying dots (3000 dots moved and drawn, the window copy and
// the clear), with the show's data files.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "effects/dots.h"
#include "effects/ripple.h"
#include "effects/toolkit.h"
#include "platform/pc.h"

namespace {

// Runs in the show folder, so the effects read the data files built there.
void StartMachine() {
  if (std::filesystem::exists(KAV_SHOW_DIR)) std::filesystem::current_path(KAV_SHOW_DIR);
  PcStartForTest();
  Frame = {};
  Ripple = {};
  Dots = {};
}

void BM_RippleFrame(benchmark::State& state) {
  StartMachine();
  StartRipple();
  Ripple.Darken = 20;  // the mask shows, so the darkening path runs
  for (auto _ : state) {
    AdvanceRipplePhase();
    DrawRippleField();
    ShowRippleWindow();
    benchmark::DoNotOptimize(Frame.FrameBuffer);
  }
  EndRipple();
}
BENCHMARK(BM_RippleFrame)->Unit(benchmark::kMicrosecond);

void BM_RippleField(benchmark::State& state) {
  StartMachine();
  StartRipple();
  for (auto _ : state) {
    AdvanceRipplePhase();
    DrawRippleField();
    benchmark::DoNotOptimize(Frame.FrameBuffer);
  }
  EndRipple();
}
BENCHMARK(BM_RippleField)->Unit(benchmark::kMicrosecond);

void BM_DotsFrame(benchmark::State& state) {
  StartMachine();
  DotsPrepare();
  Regs r;
  r.ax = 0x13;  // DotsEffect's mode set: the window copy goes to the linear picture
  Intr(0x10, r);
  for (auto _ : state) {
    MoveDots();
    DrawDots();
    ShowDotsWindow();
    AdvanceWobble();
    benchmark::DoNotOptimize(Dots.FrameBuffer);
  }
  EndDots();
}
BENCHMARK(BM_DotsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
