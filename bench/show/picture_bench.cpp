// One 640x480 picture load (pixel by pixel through the bit mask, fades in
// virtual time) and the 6-byte real's operations beside double's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>

#include "effects/real.h"
#include "platform/pc.h"
#include "show/picture640.h"
#include "show/sequencer.h"

namespace {

void BM_ShowPicture640(benchmark::State& state) {
  PcStartForTest();
  if (chdir(KAV_SHOW_DIR) != 0) return;
  // The mode is set once, outside the timed loop, so only the picture load is measured.
  SetPictureMode();
  for (auto _ : state) ShowPicture640("kav.025");
}
BENCHMARK(BM_ShowPicture640)->Unit(benchmark::kMillisecond);

template <typename R>
void BM_SineOfDegrees(benchmark::State& state) {
  const R pi = R(std::numbers::pi);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RealSin(R(i) * pi / 180));
    // Angles run from 0 to 1023 degrees, so the sine is also timed on arguments beyond one full
    // turn.
    i = (i + 1) % 1024;
  }
}
BENCHMARK(BM_SineOfDegrees<double>);
BENCHMARK(BM_SineOfDegrees<SoftReal>);

template <typename R>
void BM_LengthTimes40(benchmark::State& state) {
  int32_t square = 1;
  for (auto _ : state) {
    // The same expression as the diffuse length in GlossyShade: for square 10, 3.162 * 40
    // truncates to 126.
    benchmark::DoNotOptimize(RealTrunc(RealSqrt(R(square)) * 40));
    // Varies the input without overflow: the largest product is 99999 * 7 + 3 = 699996.
    square = (square * 7 + 3) % 100000;
  }
}
BENCHMARK(BM_LengthTimes40<double>);
BENCHMARK(BM_LengthTimes40<SoftReal>);

template <typename R>
void BM_MultiplyAdd(benchmark::State& state) {
  R a = R(1.0001), b = R(0.5);
  for (auto _ : state) {
    // Each pass needs the previous b, so the operations form a dependent chain.
    b = b * a + R(1) / R(3);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_MultiplyAdd<double>);
BENCHMARK(BM_MultiplyAdd<SoftReal>);

}  // namespace
