// The instruments both songs share, taken from the General MIDI SoundFont.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assets/music/sampler.h"

namespace kav::music {

// In the module's order (1-based).
enum Ins : uint8_t {
  kKick = 1,
  kSnare,
  kClap,
  kClosedHat,
  kOpenHat,
  kCrash,
  kTom,
  kSynthBass,
  kFingerBass,
  kStrings,
  kWarmPad,
  kChoir,
  kBrass,   // synth brass: the main lead
  kFlute,   // a calliope lead: the second lead
  kEPiano,  // arpeggios
  kPiano,
  kVibes,
  kRiser,   // a reversed cymbal
  kHit,     // an orchestra hit
  kInstrumentCount = kHit,
};

// Where each instrument comes from, by instrument number - 1.
const std::vector<SampledRecipe>& InstrumentRecipes();

// The instruments with their envelopes in ticks of a song at `bpm`; none, with the
// missing instrument's name in `missing`, when the SoundFont lacks one.
std::optional<std::vector<XmInstrument>> MakeInstruments(const SoundFont& font, int bpm, std::string& missing);

}  // namespace kav::music
