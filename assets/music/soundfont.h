// A reader of SoundFont 2 files (RIFF "sfbk"): the presets, instruments, their
// zones and generators, the sample headers and the 16-bit sample data. It reads
// from a byte span and checks every count and index against it, so a short or
// corrupt file gives none, never a read outside the span.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kav::music {

// Generator numbers used by the songs' instruments.
enum Sf2Gen : uint16_t {
  kGenStartOffset = 0,
  kGenEndOffset = 1,
  kGenLoopStartOffset = 2,
  kGenLoopEndOffset = 3,
  kGenStartCoarseOffset = 4,
  kGenEndCoarseOffset = 12,
  kGenFilterCutoff = 8,
  kGenDelayVolEnv = 33,
  kGenAttackVolEnv = 34,
  kGenHoldVolEnv = 35,
  kGenDecayVolEnv = 36,
  kGenSustainVolEnv = 37,  // attenuation in centibels
  kGenReleaseVolEnv = 38,
  kGenInstrument = 41,
  kGenKeyRange = 43,
  kGenVelRange = 44,
  kGenLoopStartCoarseOffset = 45,
  kGenAttenuation = 48,
  kGenLoopEndCoarseOffset = 50,
  kGenCoarseTune = 51,
  kGenFineTune = 52,
  kGenSampleId = 53,
  kGenSampleModes = 54,
  kGenScaleTuning = 56,
  kGenExclusiveClass = 57,
  kGenRootKey = 58,
  kGenCount = 61,
};

struct Sf2Generator {
  uint16_t oper = 0;
  uint16_t amount = 0;  // signed, or a range: low byte low end, high byte high end
};

struct Sf2SampleHeader {
  std::string name;
  uint32_t start = 0;  // in sample points of the sample data
  uint32_t end = 0;    // one past the last
  uint32_t loop_start = 0;
  uint32_t loop_end = 0;  // one past the loop's last point
  uint32_t rate = 0;
  uint8_t original_key = 60;
  int8_t correction = 0;  // cents
};

struct Sf2Header {
  std::string name;
  uint16_t program = 0;  // instrument index for an instrument header
  uint16_t bank = 0;
  uint16_t first_bag = 0;
};

struct SoundFont {
  std::span<const uint8_t> samples;  // 16-bit little-endian sample points
  std::vector<Sf2Header> presets;    // with a terminal record
  std::vector<Sf2Header> instruments;
  std::vector<uint16_t> preset_bags;  // first generator of each zone, with a terminal entry
  std::vector<uint16_t> instrument_bags;
  std::vector<Sf2Generator> preset_gens;
  std::vector<Sf2Generator> instrument_gens;
  std::vector<Sf2SampleHeader> sample_headers;

  uint32_t SampleCount() const { return static_cast<uint32_t>(samples.size() / 2); }
  int16_t Point(uint32_t i) const {
    return static_cast<int16_t>(static_cast<uint16_t>(samples[2 * i] | (samples[2 * i + 1] << 8)));
  }
};

// The file's structure; none when it is not a SoundFont 2 or an index points outside it.
std::optional<SoundFont> ReadSoundFont(std::span<const uint8_t> bytes);

// What a preset plays for one key and velocity: the instrument zone's generators
// (defaults, then the instrument's global zone, then its own) with the preset
// zone's added, and the sample it names.
struct Sf2Voice {
  std::array<int, kGenCount> gen{};
  Sf2SampleHeader sample;
  int Gen(Sf2Gen g) const { return gen[static_cast<size_t>(g)]; }
};

// The first voice of preset bank:program that covers key and velocity; none when there is none.
std::optional<Sf2Voice> FindVoice(const SoundFont& font, int bank, int program, int key, int velocity);

}  // namespace kav::music
