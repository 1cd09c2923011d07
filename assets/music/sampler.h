// The songs' instruments, taken from a General MIDI SoundFont: one zone of a preset
// becomes one XM instrument with its sample (resampled to a kept rate, centred, with
// its loop), volume envelope, fade-out, relative note and fine tune.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/music/soundfont.h"
#include "assets/music/xm.h"

namespace kav::music {

// The SoundFont the build takes the instruments from (Debian's fluid-soundfont-gm).
inline constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// Frequency in Hz of an XM note number (49 = C-4, A-4 = 440 Hz).
double NoteHz(int note);

// The playback rate of a sample played at `note` with `relative_note` and
// `finetune` (1/128 semitone), on the linear frequency table (C-4 with
// relative note 0 plays at 8363 Hz).
double PlaybackRate(int note, int relative_note, int finetune = 0);

// Float PCM (about -1..1) to a 16-bit sample scaled to `peak` of full scale.
// A silent input gives silence.
XmSample ToSample(const std::vector<float>& pcm, double peak);

// Where an instrument comes from and how much of it is kept.
struct SampledRecipe {
  const char* name = "";
  int bank = 0;  // 128 = the percussion kits
  int program = 0;
  int key = 60;            // the MIDI key whose zone is taken
  int c4_key = 60;         // the MIDI key a written C-4 sounds: 60 for melodic instruments, the drum's key for drums
  double max_rate = 32000;  // samples recorded faster are resampled down to this rate
  double max_seconds = 4;   // a sample without a loop is cut here, with a short fade
  uint8_t volume = 64;
  uint8_t vibrato_sweep = 0;
  uint8_t vibrato_depth = 0;
  uint8_t vibrato_rate = 0;
};

// The instrument for `recipe`, its envelope in ticks of a song at `bpm`; none when the
// SoundFont has no such zone or its sample lies outside the sample data.
std::optional<XmInstrument> Sampled(const SoundFont& font, const SampledRecipe& recipe, int bpm);

// The SoundFont file mapped read-only for the life of the program; none (with the
// reason in `error`) when it cannot be opened or read.
struct MappedSoundFont {
  std::span<const uint8_t> bytes;
  SoundFont font;
};
const MappedSoundFont* LoadSoundFont(const std::string& path, std::string& error);

}  // namespace kav::music
