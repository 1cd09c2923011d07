/*
 * Holds the table of instruments and turns it into playable ones from a SoundFont. MakeInstruments
 * walks the table in order and passes each recipe to Sampled, so the place in the table becomes
 * the instrument number less one.
 */
#include "assets/music/instruments.h"

namespace kav::music {
namespace {

constexpr int kDrums = 128;  // the percussion bank
constexpr int kStandardKit = 0;
constexpr int kPowerKit = 16;

}  // namespace

// The order must follow enum Ins, which numbers the instruments: kKick = 1 is entry 0 and kHit =
// 19 is entry 18. The length limit matters only for samples played without a loop.
const std::vector<SampledRecipe>& InstrumentRecipes() {
  // name, bank, program, key, the key a C-4 sounds, kept rate, one-shot length, volume, vibrato.
  static const std::vector<SampledRecipe> recipes = {
      {"kick", kDrums, kPowerKit, 36, 36, 22050, 0.5, 56},
      {"snare", kDrums, kPowerKit, 38, 38, 32000, 0.6, 64},
      {"clap", kDrums, kStandardKit, 39, 39, 32000, 0.4, 52},
      {"closed hat", kDrums, kStandardKit, 42, 42, 32000, 0.35, 40},
      {"open hat", kDrums, kStandardKit, 46, 46, 32000, 0.9, 32},
      {"crash", kDrums, kStandardKit, 49, 49, 32000, 2.0, 40},
      {"tom", kDrums, kPowerKit, 45, 45, 22050, 0.8, 56},
      {"synth bass", 0, 39, 36, 60, 22050, 4, 32},
      {"finger bass", 0, 33, 36, 60, 16000, 4, 40},
      {"strings", 0, 48, 57, 60, 22050, 4, 44},
      {"warm pad", 0, 89, 60, 60, 22050, 4, 40},
      {"choir", 0, 52, 60, 60, 22050, 4, 44},
      {"synth brass", 0, 62, 76, 60, 25000, 4, 56, 32, 3, 10},
      {"calliope lead", 0, 82, 76, 60, 32000, 4, 54, 48, 3, 12},
      {"e-piano", 0, 4, 72, 60, 22050, 4, 30},
      {"piano", 0, 0, 72, 60, 22050, 4, 40},
      {"vibraphone", 0, 11, 76, 60, 32000, 4, 44},
      {"reverse cymbal", 0, 119, 60, 72, 32000, 4, 48},
      {"orchestra hit", 0, 55, 60, 60, 32000, 1.0, 48},
  };
  return recipes;
}

std::optional<std::vector<XmInstrument>> MakeInstruments(const SoundFont& font, int bpm, std::string& missing) {
  std::vector<XmInstrument> out;
  for (const SampledRecipe& recipe : InstrumentRecipes()) {
    // The tempo sets how many ticks an envelope's seconds become, 50 a second at 125 bpm, so each
    // tempo needs its own set.
    std::optional<XmInstrument> ins = Sampled(font, recipe, bpm);
    if (!ins) {
      missing = recipe.name;
      return std::nullopt;
    }
    out.push_back(std::move(*ins));
  }
  return out;
}

}  // namespace kav::music
