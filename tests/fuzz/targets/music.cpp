// The music generator's reader of SoundFont files, and the turning of what it finds
// into instruments.
#include "assets/music/sampler.h"
#include "assets/music/soundfont.h"
#include "assets/music/xm.h"
#include "tests/fuzz/fuzz_targets.h"

void FuzzSoundFont(FuzzInput input) {
  using namespace kav::music;
  const std::optional<SoundFont> font = ReadSoundFont(input);
  if (!font) return;
  // The file's own presets (a few), at a low, a middle and a high key.
  for (size_t p = 0; p + 1 < font->presets.size() && p < 4; ++p) {
    for (int key : {0, 60, 127}) {
      SampledRecipe recipe;
      recipe.name = "fuzz";
      recipe.bank = font->presets[p].bank;
      recipe.program = font->presets[p].program;
      recipe.key = key;
      recipe.max_rate = 8000;
      recipe.max_seconds = 0.5;
      const std::optional<XmInstrument> ins = Sampled(*font, recipe, 125);
      if (!ins) continue;
      XmModule m;
      m.channels = 2;
      m.orders = {0};
      m.patterns.emplace_back(1, 2);
      m.instruments = {*ins};
      EncodeXm(m);
    }
  }
}
