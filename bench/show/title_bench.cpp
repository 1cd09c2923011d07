// One title frame (rotation, edges, filter, compose and copy) and the sine
// table, the title's only real arithmetic; built once per build of the effects.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "effects/title.h"
#include "platform/pc.h"
#include "show/sequencer.h"

namespace {

// The show folder holds kav.020 and kav.021; no player: the counter reads 0.
// Mode 13h, as the show sets it before the title.
void StartTitle() {
  PcStartForTest();
  if (chdir(KAV_SHOW_DIR) != 0) return;
  SetVideoMode(0x13);
  title = {};
  TitleStart();
}

void BM_TitleFrame(benchmark::State& state) {
  StartTitle();
  for (auto _ : state) benchmark::DoNotOptimize(TitleFrame());
  FreeTitleBuffers();
}
BENCHMARK(BM_TitleFrame);

void BM_TitleSines(benchmark::State& state) {
  for (auto _ : state) {
    BuildTitleSines();
    benchmark::DoNotOptimize(title.TitleSines);
  }
}
BENCHMARK(BM_TitleSines);

}  // namespace
