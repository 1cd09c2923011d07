// The emulated VGA's two hot paths: a 640x480 picture written pixel by pixel
// through write mode 2 and the bit mask, 800 pixels a run as the picture
// loader draws, and one screen of each mode turned into RGB.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/present.h"
#include "platform/video.h"

namespace {

void SetMode(uint8_t mode) {
  Regs r;
  r.ax = mode;
  Intr(0x10, r);
}

void BM_WriteMode2Picture(benchmark::State& state) {
  PcStartForTest();
  SetMode(0x12);
  PortOut16(GC_INDEX, 0x0205);
  constexpr size_t PIXELS = 640 * 480, CHUNK = 800;
  std::vector<uint8_t> picture(PIXELS);
  for (size_t k = 0; k < PIXELS; ++k) picture[k] = static_cast<uint8_t>(k & 0x0F);
  for (auto _ : state) {
    for (size_t k = 0; k < PIXELS; k += CHUNK) {
      VideoWritePixelRun(static_cast<uint16_t>(k / 8), std::span<const uint8_t>(picture).subspan(k, CHUNK));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * PIXELS);
}
BENCHMARK(BM_WriteMode2Picture)->Unit(benchmark::kMillisecond);

void BM_RenderPicture(benchmark::State& state) {
  PcStartForTest();
  SetMode(static_cast<uint8_t>(state.range(0)));
  auto text = TextMemory();
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>(i * 7);
  for (uint16_t a = 0; a < 64000; ++a) VideoWrite(a, static_cast<uint8_t>(a * 13));
  std::vector<uint32_t> out(size_t{MAX_PICTURE_WIDTH} * MAX_PICTURE_HEIGHT);
  for (auto _ : state) {
    RenderPicture(out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RenderPicture)->Arg(0x03)->Arg(0x12)->Arg(0x13)->Unit(benchmark::kMicrosecond);

}  // namespace
