/*
 * Checks the way from SoundFont bytes to XM instruments. Small fonts built in memory go through
 * ReadSoundFont and Sampled, and the outcome is judged either directly, by its points, loop and
 * envelope, or by rendering a note and measuring its pitch. The songs' own instruments, made once
 * from the build's SoundFont and shared by their tests, are then held to similar rules. The last
 * test covers the loader's error messages.
 */
#include "assets/music/sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "assets/music/instruments.h"
#include "tests/music/music_helpers.h"
#include "tests/music/sf2_fixture.h"

namespace kav::music {
namespace {

using test::BuildSf2;
using test::Gen;
using test::Sf2Fixture;

constexpr int kRate = 44100;
constexpr int kTestBpm = 125;  // the test modules' tempo: 50 ticks a second

// A looped sine of 100 points at 44100 Hz: 441 Hz at its original key 60.
Sf2Fixture LoopedSine() {
  Sf2Fixture f;
  f.points = test::Sine(100, 40, 0.5);
  // The loop spans 2000 points, 20 whole waves of 100, so its end meets its start in phase.
  f.loop_start = 2000;
  f.loop_end = 4000;
  f.instrument_zone = {Gen(kGenSampleModes, 1)};
  return f;
}

// Bank and program keep their defaults, which pick the fixture's preset; another program is
// refused, as a later test shows.
SampledRecipe Recipe(double max_rate, int c4_key = 60) {
  SampledRecipe s;
  s.name = "test";
  s.max_rate = max_rate;
  s.c4_key = c4_key;
  return s;
}

// The stages of one conversion side by side: an empty font means the bytes were not accepted, an
// empty ins with a font present means the recipe could not be met.
struct Made {
  std::vector<uint8_t> bytes;
  std::optional<SoundFont> font;
  std::optional<XmInstrument> ins;
};

Made Make(const Sf2Fixture& f, const SampledRecipe& recipe) {
  Made m;
  m.bytes = BuildSf2(f);
  m.font = ReadSoundFont(m.bytes);
  if (m.font) m.ins = Sampled(*m.font, recipe, kTestBpm);
  return m;
}

// Each wanted pitch follows from the 441 Hz sine. A root key of 57 puts key 60 three semitones
// above the original, about 524 Hz. Corrections of 30 and 20 cents add up to half a semitone, so
// the note an octave down sounds at about 227 Hz instead of 220.5.
TEST(SamplerPitch, WrittenNoteSoundsTheSoundFontsPitch) {
  struct Case {
    const char* what;
    double max_rate;
    int c4_key;
    int root_key;     // -1 = the sample's own (60)
    int correction;   // cents in the sample header
    int fine_tune;    // cents in the zone
    int note;         // written XM note
    double want_hz;
  };
  const double semi = std::pow(2.0, 1.0 / 12.0);
  const Case cases[] = {
      {"kept rate", 44100, 60, -1, 0, 0, kNoteC4, 441.0},
      {"resampled to half", 22050, 60, -1, 0, 0, kNoteC4, 441.0},
      {"resampled to an odd rate", 17000, 60, -1, 0, 0, kNoteC4 + 7, 441.0 * std::pow(semi, 7)},
      {"root key override", 44100, 60, 57, 0, 0, kNoteC4, 441.0 * std::pow(semi, 3)},
      {"a drum's key at C-4", 44100, 72, -1, 0, 0, kNoteC4, 441.0 * 2.0},
      {"corrections in cents", 32000, 60, -1, 30, 20, kNoteC4 - 12, 220.5 * std::pow(semi, 0.5)},
  };
  for (const Case& c : cases) {
    Sf2Fixture f = LoopedSine();
    f.correction = static_cast<int8_t>(c.correction);
    if (c.root_key >= 0) f.instrument_zone.push_back(Gen(kGenRootKey, c.root_key));
    if (c.fine_tune) f.instrument_zone.push_back(Gen(kGenFineTune, c.fine_tune));
    const Made m = Make(f, Recipe(c.max_rate, c.c4_key));
    ASSERT_TRUE(m.ins) << c.what;
    const std::vector<int16_t> pcm = test::PlayNote(*m.ins, c.note, 0.4, kRate);
    // Drops the first tenth of a second, so the start of the note does not disturb the
    // measurement; 0.3 s remain.
    const std::vector<int16_t> steady(pcm.begin() + kRate / 10, pcm.end());
    // The range is narrower than an octave, which keeps out the lag of two periods, where a
    // periodic wave matches itself just as well.
    const double got = test::EstimatePitchHz(steady, kRate, c.want_hz * 0.8, c.want_hz * 1.25);
    // A ratio of 0.003 is about 5 cents.
    EXPECT_NEAR(got / c.want_hz, 1.0, 0.003) << c.what << ": " << got << " Hz, wanted " << c.want_hz;
  }
}

// A resampled loop holds a whole number of points and repeats what comes before it.
TEST(SamplerLoop, KeptLoopRepeatsTheWaveSeamlessly) {
  for (double max_rate : {44100.0, 22050.0, 17000.0}) {
    const Made m = Make(LoopedSine(), Recipe(max_rate));
    ASSERT_TRUE(m.ins) << max_rate;
    const XmSample& s = m.ins->sample;
    ASSERT_GT(s.loop_length, 0u);
    // Nothing is stored after the loop: the sample ends where the loop does.
    EXPECT_EQ(s.loop_start + s.loop_length, s.data.size());
    // At 17000 Hz the loop would be 770.98 points long, so it has to be 771.
    EXPECT_NEAR(s.loop_length, 2000.0 * max_rate / 44100.0, 0.5);
    // The point after the loop's end is the loop's first: compare one loop earlier.
    ASSERT_GE(s.loop_start, s.loop_length / 4);
    // The jump from the loop's last point back to its first is measured against the largest step
    // between neighbours inside the loop; a larger jump would be heard as a click on every pass.
    int largest_step = 0, joint = 0;
    for (uint32_t i = s.loop_start + 1; i < s.data.size(); ++i) {
      largest_step = std::max(largest_step, std::abs(s.data[i] - s.data[i - 1]));
    }
    joint = std::abs(s.data[s.loop_start] - s.data.back());
    EXPECT_LE(joint, largest_step + 8) << max_rate;
    // The quarter loop before the start must match the quarter before the end. The assertion above
    // keeps loop_start - i from running below zero.
    for (uint32_t i = 1; i < s.loop_length / 4; ++i) {
      EXPECT_NEAR(s.data[s.loop_start - i], s.data[s.data.size() - i], 40) << max_rate << " at " << i;
    }
  }
}

TEST(SamplerSample, CentredNormalisedAndOneShotsCutWithAFade) {
  Sf2Fixture f = LoopedSine();
  f.points = test::Sine(100, 40, 0.4, 0.3);  // an offset of 0.3
  const Made looped = Make(f, Recipe(44100));
  ASSERT_TRUE(looped.ins);
  const XmSample& s = looped.ins->sample;
  double sum = 0.0;
  int peak = 0;
  for (uint32_t i = 0; i < s.data.size(); ++i) {
    // Only the loop is averaged, as it is the part that goes on sounding; it holds whole waves, so
    // any mean left over is offset.
    if (i >= s.loop_start) sum += s.data[i];
    peak = std::max(peak, std::abs(static_cast<int>(s.data[i])));
  }
  EXPECT_NEAR(sum / s.loop_length / 32768.0, 0.0, 1e-3);
  // The peak is scaled to 95% of full range, about 31129, whatever the level of the source.
  EXPECT_NEAR(peak, 0.95 * 32767, 40);

  f.instrument_zone = {Gen(kGenSampleModes, 0)};  // no loop
  SampledRecipe recipe = Recipe(44100);
  recipe.max_seconds = 0.05;
  const Made cut = Make(f, recipe);
  ASSERT_TRUE(cut.ins);
  EXPECT_EQ(cut.ins->sample.loop_length, 0u);
  // 0.05 s at 44100 Hz is 2205 points. The cut falls inside the sine, so the near-zero last point
  // comes from the fade.
  EXPECT_EQ(cut.ins->sample.data.size(), static_cast<size_t>(0.05 * 44100));
  EXPECT_LT(std::abs(cut.ins->sample.data.back()), 200);
}

// At 125 BPM a tick lasts 20 ms: times in timecents become ticks, levels in
// centibels become envelope values.
TEST(SamplerEnvelope, SoundFontEnvelopeInTicks) {
  Sf2Fixture f = LoopedSine();
  f.instrument_zone = {Gen(kGenSampleModes, 1),
                       Gen(kGenAttackVolEnv, -1200),   // 0.5 s: 25 ticks
                       Gen(kGenHoldVolEnv, -2400),     // 0.25 s: 12.5 ticks
                       Gen(kGenDecayVolEnv, 1200),     // 2 s for 100 dB, 20 dB of it: 20 ticks
                       Gen(kGenSustainVolEnv, 200),    // 20 dB down
                       Gen(kGenReleaseVolEnv, 0)};     // 1 s: a fade over 25 ticks
  const Made m = Make(f, Recipe(44100));
  ASSERT_TRUE(m.ins);
  const std::vector<XmEnvelopePoint>& e = m.ins->volume_envelope;
  ASSERT_GE(e.size(), 4u);
  EXPECT_EQ(e[0].tick, 0);
  EXPECT_EQ(e[0].value, 0);
  EXPECT_EQ(e[1].tick, 25);
  EXPECT_EQ(e[1].value, 64);
  // 25 + 12.5 = 37.5 ticks, rounded up to 38; the decay's 20 ticks then end at 57.5, rounded to
  // 58.
  EXPECT_EQ(e[2].tick, 38);  // end of the hold
  EXPECT_EQ(e[2].value, 64);
  EXPECT_EQ(e.back().tick, 58);
  // -20 dB is a tenth of the amplitude: 6.4, rounded to 6.
  EXPECT_EQ(e.back().value, 6);  // 64 at -20 dB
  // The envelope waits at its last point while the key is held; from key off the fadeout takes the
  // level down.
  EXPECT_EQ(m.ins->sustain_point, static_cast<int>(e.size()) - 1);
  for (size_t i = 3; i < e.size(); ++i) EXPECT_LT(e[i].value, e[i - 1].value) << i;
  EXPECT_EQ(m.ins->fadeout, 1311);  // 32768 / 25, rounded

  // A long decay to silence stops at the tracker's edge; a one-shot has no sustain.
  f.instrument_zone = {Gen(kGenSampleModes, 0), Gen(kGenDecayVolEnv, 4800), Gen(kGenSustainVolEnv, 1000)};
  const Made fall = Make(f, Recipe(44100));
  ASSERT_TRUE(fall.ins);
  // 4800 timecents are 16 s for 100 dB, and the sustain level lies the full 100 dB down, so the
  // decay alone would need 800 ticks.
  EXPECT_LE(fall.ins->volume_envelope.back().tick, 320);
  EXPECT_EQ(fall.ins->sustain_point, -1);
  // An XM instrument has room for 12 envelope points.
  EXPECT_LE(fall.ins->volume_envelope.size(), 12u);
}

TEST(SamplerSample, RefusesWhatTheFileDoesNotHold) {
  SampledRecipe other = Recipe(44100);
  other.program = 5;
  EXPECT_FALSE(Make(LoopedSine(), other).ins);
  Sf2Fixture f = LoopedSine();
  f.instrument_zone.push_back(Gen(kGenEndOffset, 100));  // past the sample data
  EXPECT_FALSE(Make(f, Recipe(44100)).ins);
  // 4000000000 does not fit a signed 32-bit integer, so it would also show up a rate that is
  // narrowed before it is checked.
  for (uint32_t rate : {0u, 399u, 192001u, 4000000000u}) {
    f = LoopedSine();
    f.rate = rate;
    EXPECT_FALSE(Make(f, Recipe(44100)).ins) << rate << " Hz";
  }
}

// The songs' instruments from the build's SoundFont.
class SongInstruments : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the font is read and converted a single time. The mapped
  // font is kept because a later test converts from it again.
  static void SetUpTestSuite() {
    std::string error;
    mapped = LoadSoundFont(KAV_SOUNDFONT, error);
    ASSERT_NE(mapped, nullptr) << error;
    std::string missing;
    auto made = MakeInstruments(mapped->font, kTestBpm, missing);
    ASSERT_TRUE(made) << missing;
    instruments = std::move(*made);
  }
  static inline const MappedSoundFont* mapped = nullptr;
  static inline std::vector<XmInstrument> instruments;
  // Ins values count from 1, as instrument numbers in a pattern do, while the vector counts from
  // 0.
  const XmInstrument& Of(Ins i) const { return instruments[static_cast<size_t>(i - 1)]; }
};

TEST_F(SongInstruments, MelodicInstrumentsPlayInTune) {
  struct Case {
    Ins ins;
    int note;
  };
  const Case cases[] = {
      {kSynthBass, kNoteC0 + 21}, {kFingerBass, kNoteC0 + 33}, {kStrings, kNoteC0 + 45},
      {kWarmPad, kNoteC0 + 50},   {kChoir, kNoteC0 + 57},      {kBrass, kNoteC0 + 69},
      {kFlute, kNoteC0 + 64},     {kEPiano, kNoteC0 + 57},     {kPiano, kNoteC0 + 69},
      {kVibes, kNoteC0 + 69},
  };
  for (const Case& c : cases) {
    const XmInstrument& ins = Of(c.ins);
    ASSERT_EQ(instruments.size(), static_cast<size_t>(kInstrumentCount));
    const std::vector<int16_t> pcm = test::PlayNote(ins, c.note, 0.7, kRate);
    // The first 0.2 s are skipped to leave the attack out.
    const std::vector<int16_t> steady(pcm.begin() + kRate / 5, pcm.end());
    const double want = NoteHz(c.note);
    const double got = test::EstimatePitchHz(steady, kRate, want * 0.75, want * 1.4);
    // 0.015 is about 26 cents, wider than the limit for the pure sine above.
    EXPECT_NEAR(got / want, 1.0, 0.015) << ins.name << ": " << got << " Hz, wanted " << want;
  }
}

TEST_F(SongInstruments, SamplesAreCentredAndLoopsJoin) {
  for (const XmInstrument& ins : instruments) {
    const XmSample& s = ins.sample;
    ASSERT_GT(s.data.size(), 100u) << ins.name;
    // A looped sample is averaged over its loop alone, a one-shot over its whole length.
    const size_t from = s.loop_length ? s.loop_start : 0;
    double sum = 0.0;
    for (size_t i = from; i < s.data.size(); ++i) sum += s.data[i];
    EXPECT_NEAR(sum / static_cast<double>(s.data.size() - from) / 32768.0, 0.0, 1e-3) << ins.name;
    EXPECT_FALSE(ins.volume_envelope.empty()) << ins.name << ": a key off would cut it dead";
    if (s.loop_length == 0) {
      EXPECT_LT(std::abs(s.data.back()), 64) << ins.name << " ends with a click";
      continue;
    }
    EXPECT_EQ(s.loop_start + s.loop_length, s.data.size()) << ins.name;
    int largest = 0;
    for (uint32_t i = s.loop_start + 1; i < s.data.size(); ++i) {
      largest = std::max(largest, std::abs(s.data[i] - s.data[i - 1]));
    }
    // The slack grows with the sample's own steepness: a largest step of 1000 allows a joint of
    // 1164.
    EXPECT_LE(std::abs(s.data[s.loop_start] - s.data.back()), largest + largest / 10 + 64) << ins.name;
  }
}

TEST_F(SongInstruments, DrumsAreShortOneShotsThatDecay) {
  for (Ins d : {kKick, kSnare, kClap, kClosedHat, kOpenHat, kCrash, kTom}) {
    const XmSample& s = Of(d).sample;
    EXPECT_EQ(s.loop_length, 0u) << Of(d).name;
    const size_t n = s.data.size();
    ASSERT_GT(n, 1000u) << Of(d).name;
    // Largest absolute value in the half-open range from..to.
    auto peak = [&](size_t from, size_t to) {
      int p = 0;
      for (size_t i = from; i < to; ++i) p = std::max(p, std::abs(static_cast<int>(s.data[i])));
      return p;
    };
    EXPECT_GT(peak(0, n / 4), 20000) << Of(d).name;
    // The last tenth must stay below a quarter of the opening peak: a drum that opens at 24000 has
    // to end under 6000.
    EXPECT_LT(peak(n - n / 10, n), peak(0, n / 4) / 4) << Of(d).name;
  }
}

// Converting the same font twice must give identical points; names, envelopes and loops are not
// compared.
TEST_F(SongInstruments, TheSameOnEveryRun) {
  std::string missing;
  const auto again = MakeInstruments(mapped->font, kTestBpm, missing);
  ASSERT_TRUE(again);
  for (size_t i = 0; i < instruments.size(); ++i) {
    EXPECT_EQ((*again)[i].sample.data, instruments[i].sample.data) << instruments[i].name;
  }
}

TEST(SamplerLoad, MissingOrForeignFileIsAClearError) {
  std::string error;
  EXPECT_EQ(LoadSoundFont("/no/such/file.sf2", error), nullptr);
  EXPECT_NE(error.find("/no/such/file.sf2"), std::string::npos) << error;
  // Cleared so that the second check cannot pass on text left by the first.
  error.clear();
  EXPECT_EQ(LoadSoundFont(std::string(KAV_SOURCE_DIR) + "/README.md", error), nullptr);
  EXPECT_NE(error.find("not a SoundFont"), std::string::npos) << error;
}

}  // namespace
}  // namespace kav::music
