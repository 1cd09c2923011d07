// A small SoundFont 2 file built in memory: one preset over one instrument over one
// sample, with the generators a test asks for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/music/soundfont.h"

namespace kav::music::test {

struct Sf2Fixture {
  std::vector<int16_t> points;  // the sample data (46 zero points are added after it)
  uint32_t loop_start = 0;
  uint32_t loop_end = 0;
  uint32_t rate = 44100;
  uint8_t original_key = 60;
  int8_t correction = 0;
  int bank = 0;
  int program = 0;
  // Generators of the preset's global zone, its instrument zone, the instrument's
  // global zone and its sample zone (the links are added after them).
  std::vector<Sf2Generator> preset_global, preset_zone, instrument_global, instrument_zone;
  // A second sample zone with its own key range, sounding the same sample.
  std::vector<Sf2Generator> second_zone;
};

std::vector<uint8_t> BuildSf2(const Sf2Fixture& f);

// A generator setting a signed amount, and one setting a range lo..hi.
Sf2Generator Gen(Sf2Gen oper, int amount);
Sf2Generator Range(Sf2Gen oper, int lo, int hi);

// One cycle of a sine wave, `period` points long, at `amplitude` of full scale, `cycles` times.
std::vector<int16_t> Sine(int period, int cycles, double amplitude, double offset = 0.0);

}  // namespace kav::music::test
