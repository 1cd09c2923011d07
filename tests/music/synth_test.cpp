#include "assets/music/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/music/music_helpers.h"

namespace kav::music {
namespace {

TEST(SynthRates, RelativeNotePutsTheBaseNoteNearTheTargetRate) {
  struct Case {
    int base_note;
    double target_rate;
  };
  const Case cases[] = {{kNoteC4, 8363.0},
                        {kNoteC4, 33000.0},
                        {kNoteC0 + 24, 22050.0},
                        {kNoteC0 + 60, 33000.0},
                        {kNoteC0 + 84, 44100.0}};
  for (const Case& c : cases) {
    const double rate = PlaybackRate(c.base_note, RelativeNoteFor(c.base_note, c.target_rate));
    // Within half a semitone of the target.
    EXPECT_LT(std::fabs(std::log2(rate / c.target_rate)), 0.5 / 12 + 1e-9)
        << c.base_note << " " << c.target_rate;
  }
  EXPECT_DOUBLE_EQ(PlaybackRate(kNoteC4, 0), 8363.0);
  EXPECT_DOUBLE_EQ(PlaybackRate(kNoteC4 + 12, -12), 8363.0);
  EXPECT_NEAR(NoteHz(kNoteC0 + 57), 440.0, 1e-9);
  EXPECT_NEAR(NoteHz(kNoteC0 + 45), 220.0, 1e-9);
}

TEST(SynthSamples, ToSampleScalesToThePeakAndKeepsSilenceSilent) {
  const XmSample s = ToSample({0.0f, 0.25f, -0.5f}, 0.5);
  ASSERT_EQ(s.data.size(), 3u);
  EXPECT_EQ(s.data[0], 0);
  EXPECT_EQ(s.data[2], -16384);  // -0.5 scaled so that the peak is half of full scale
  EXPECT_EQ(s.data[1], 8192);
  const XmSample quiet = ToSample({0.0f, 0.0f}, 0.9);
  EXPECT_EQ(quiet.data, (std::vector<int16_t>{0, 0}));
  EXPECT_TRUE(ToSample({}, 0.9).data.empty());
}

TEST(SynthSamples, NoiseIsRepeatableAndInRange) {
  Noise a, b;
  double sum = 0.0;
  for (int i = 0; i < 10000; ++i) {
    const float v = a.Next();
    EXPECT_EQ(v, b.Next());
    EXPECT_GE(v, -1.0f);
    EXPECT_LE(v, 1.0f);
    sum += v;
  }
  EXPECT_LT(std::fabs(sum / 10000.0), 0.05);  // no offset
}

// Every pitched instrument must sound the note it is given.
TEST(SynthInstruments, PitchedInstrumentsPlayInTune) {
  struct Case {
    const char* name;
    XmInstrument (*make)();
    int note;
  };
  const Case cases[] = {
      {"acid bass", MakeAcidBass, kNoteC0 + 21},
      {"round bass", MakeRoundBass, kNoteC0 + 33},
      {"warm pad", [] { return MakePad(false); }, kNoteC0 + 45},
      {"bright pad", [] { return MakePad(true); }, kNoteC0 + 50},
      {"saw lead", MakeSawLead, kNoteC0 + 57},
      {"square lead", MakeSquareLead, kNoteC0 + 64},
      {"chip pluck", [] { return MakeChip(true); }, kNoteC0 + 69},
      {"chip pulse", [] { return MakeChip(false); }, kNoteC0 + 52},
  };
  constexpr int kRate = 44100;
  for (const Case& c : cases) {
    const std::vector<int16_t> pcm = test::PlayNote(c.make(), c.note, 0.6, kRate);
    ASSERT_GT(pcm.size(), 10000u) << c.name;
    // Skip the attack, but not so far that the chip pluck has died away.
    const size_t from = static_cast<size_t>(kRate * 0.05);
    const std::vector<int16_t> steady(pcm.begin() + static_cast<long>(from), pcm.end());
    const double want = NoteHz(c.note);
    const double got = test::EstimatePitchHz(steady, kRate, want * 0.75, want * 1.4);
    EXPECT_NEAR(got / want, 1.0, 0.01) << c.name << ": " << got << " Hz, wanted " << want;
  }
}

// A looped sample must join its loop end to its loop start without a jump.
TEST(SynthInstruments, LoopsJoinWithoutAClick) {
  const std::vector<std::pair<const char*, XmInstrument>> cases = {
      {"acid bass", MakeAcidBass()},   {"round bass", MakeRoundBass()}, {"warm pad", MakePad(false)},
      {"bright pad", MakePad(true)},   {"saw lead", MakeSawLead()},     {"square lead", MakeSquareLead()},
      {"chip pulse", MakeChip(false)},
  };
  for (const auto& [name, ins] : cases) {
    const XmSample& s = ins.sample;
    ASSERT_GT(s.loop_length, 100u) << name;
    ASSERT_LE(s.loop_start + s.loop_length, s.data.size()) << name;
    // Steps inside the loop set the scale; the step across the joint must be of that size.
    int largest = 0;
    for (uint32_t i = s.loop_start + 1; i < s.loop_start + s.loop_length; ++i) {
      largest = std::max(largest, std::abs(s.data[i] - s.data[i - 1]));
    }
    const int joint = std::abs(s.data[s.loop_start] - s.data[s.loop_start + s.loop_length - 1]);
    EXPECT_LE(joint, largest + largest / 10 + 64) << name;
    // And the loop continues the waveform before it: one loop earlier looks the same.
    const uint32_t before = s.loop_start - s.loop_length;
    int diff = 0;
    for (uint32_t i = 0; i < s.loop_length; ++i) {
      diff = std::max(diff, std::abs(s.data[before + i] - s.data[s.loop_start + i]));
    }
    EXPECT_LT(diff, 2000) << name;
  }
}

TEST(SynthInstruments, DrumsAreShortOneShotsThatDecay) {
  const std::vector<std::pair<const char*, XmInstrument>> cases = {
      {"kick", MakeKick()},        {"snare", MakeSnare()},
      {"clap", MakeClap()},        {"closed hat", MakeHat(false)},
      {"open hat", MakeHat(true)}, {"crash", MakeCrash()},
      {"tom", MakeTom()},
  };
  for (const auto& [name, ins] : cases) {
    const XmSample& s = ins.sample;
    EXPECT_EQ(s.loop_length, 0u) << name;
    ASSERT_GT(s.data.size(), 1000u) << name;
    auto peak = [&](size_t from, size_t to) {
      int p = 0;
      for (size_t i = from; i < to; ++i) p = std::max(p, std::abs(static_cast<int>(s.data[i])));
      return p;
    };
    const size_t n = s.data.size();
    EXPECT_GT(peak(0, n / 4), 20000) << name;                           // normalised near full scale
    EXPECT_LT(peak(n - n / 10, n), peak(0, n / 4) / 8) << name;         // and dies away
    EXPECT_LT(std::abs(static_cast<int>(s.data[n - 1])), 100) << name;  // to nothing, without a click
  }
}

TEST(SynthInstruments, SamplesAreTheSameOnEveryRun) {
  EXPECT_EQ(MakeSnare().sample.data, MakeSnare().sample.data);
  EXPECT_EQ(MakePad(true).sample.data, MakePad(true).sample.data);
  EXPECT_EQ(MakeRiser().sample.data, MakeRiser().sample.data);
}

}  // namespace
}  // namespace kav::music
