/*
 * Builds a module in memory, one sample, one instrument and one pattern per order, and returns it
 * as the encoder's bytes.
 */
#include "tests/player/test_modules.h"


#include "assets/music/xm.h"

namespace {

constexpr size_t BURST_SAMPLES = 256;
constexpr size_t SQUARE_HALF_PERIOD = 8;
constexpr int16_t BURST_LEVEL = 20000;

}  // namespace

std::vector<uint8_t> MakeTestModule(const TestSong& song) {
  using namespace kav::music;
  XmModule module;
  module.name = "player test";
  module.channels = 2;
  module.speed = song.speed;
  module.bpm = 125;
  XmInstrument burst;
  burst.name = "burst";
  for (size_t i = 0; i < BURST_SAMPLES; ++i) {
    // Samples 0 to 7 are +20000 and 8 to 15 are -20000, so 256 samples hold 16 full periods.
    burst.sample.data.push_back(static_cast<int16_t>((i / SQUARE_HALF_PERIOD) % 2 == 0 ? BURST_LEVEL : -BURST_LEVEL));
  }
  module.instruments.push_back(burst);
  for (int i = 0; i < song.orders; ++i) {
    XmPattern pattern(song.rows, module.channels);
    pattern.At(0, 0).note = kNoteC4;
    pattern.At(0, 0).instrument = 1;
    module.patterns.push_back(pattern);
    // Pattern numbers are bytes here, so orders past 256 would wrap to pattern 0.
    module.orders.push_back(static_cast<uint8_t>(i));
  }
  return EncodeXm(module);
}
