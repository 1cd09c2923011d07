/*
 * Tests that a show's effects fit the music they run against, and that the song clock behind that
 * judgement follows real playback. The schedule tests build artificial clocks with EvenClock, hand
 * them to BuildSchedule and read the verdicts through Failed and Mentions. The measuring tests
 * instead encode small modules and compare the row times found by MeasureSong with times worked
 * out by hand. The level test at the end works on plain PCM and needs no clock.
 */
#include "tools/timeline/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tests/music/music_helpers.h"

namespace kav::timeline {
namespace {

constexpr double kRowS = 6 * 2.5 / 115;  // speed 6 at 115 BPM

// A clock of 64-row orders, each lasting 64 rows of `row_s` unless `order_s` says otherwise.
SongClock EvenClock(int orders, double row_s, const std::function<double(int)>& order_s = nullptr) {
  SongClock c;
  c.orders = orders;
  c.speed = 6;
  c.bpm = 115;
  double t = 0.0;
  for (int o = 0; o < orders; ++o) {
    // When order_s is given it returns the length of a whole order in seconds and row_s is
    // ignored, so callers may then pass 0.0.
    const double row = order_s ? order_s(o) / 64.0 : row_s;
    c.row_start_s.emplace_back();
    for (int r = 0; r < 64; ++r) c.row_start_s.back().push_back(t + r * row);
    // Each order starts where the one before it ended; after the last order t is the song length.
    t += 64 * row;
  }
  c.length_s = t;
  return c;
}

std::vector<std::string> Failed(const Schedule& s) {
  std::vector<std::string> out;
  for (const Check& c : s.checks) {
    if (!c.ok) out.push_back(c.what);
  }
  return out;
}

// Matches by substring, so the words used in the tests must stay part of the check texts.
bool Mentions(const std::vector<std::string>& failed, const std::string& word) {
  return std::any_of(failed.begin(), failed.end(),
                     [&](const std::string& f) { return f.find(word) != f.npos; });
}

TEST(ShowSchedule, EvenOrdersAtTheChosenTempoFitEveryEffect) {
  const Schedule s = BuildSchedule(EvenClock(29, kRowS));
  EXPECT_TRUE(s.AllOk()) << ::testing::PrintToString(Failed(s));
  // A lower bound on the count, so a schedule that lost checks cannot pass merely because nothing
  // failed.
  EXPECT_GE(s.checks.size(), 9u);
}

// Each case moves the music so that one effect no longer fits; the check for that effect must fail.
TEST(ShowSchedule, EachMisfitIsCaught) {
  struct Case {
    const char* what;
    std::function<double(int)> order_s;
    int orders;
    const char* failing;  // a word of the failing check
  };
  // About 8.348 s, which puts order 5 at 41.74 s; the two title cases move it to 36.5 s and 50 s.
  // Likewise orders 23 to 27 together last 41.74 s here, but 32.5 s and 45 s in the last-effect
  // cases.
  const double even = 64 * kRowS;
  const Case cases[] = {
      {"title too short: faster intro", [&](int o) { return o < 5 ? 7.3 : even; }, 29, "title"},
      {"title too long: slower intro", [&](int o) { return o < 5 ? 10.0 : even; }, 29, "title"},
      {"first picture skipped: orders 5-10 quicker", [&](int o) { return o >= 5 && o <= 10 ? 6.3 : even; },
       29, "shaded"},
      {"membrane runs into order 17", [&](int o) { return o >= 11 && o <= 16 ? 7.4 : even; }, 29, "membrane"},
      {"mask still rising at order 20 row 49", [&](int o) { return o >= 18 && o <= 20 ? 2.4 : even; }, 29,
       "mask"},
      {"mask hardly shown in order 17", [&](int o) { return o == 17 ? 3.0 : even; }, 29, "mask shows"},
      {"last effect too short", [&](int o) { return o >= 23 && o <= 27 ? 6.5 : even; }, 29, "12 s"},
      {"last effect ended by its ticks", [&](int o) { return o >= 23 && o <= 27 ? 9.0 : even; }, 29,
       "1000 ticks"},
      {"song too short", [&](int) { return even; }, 28, "reaches"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> failed = Failed(BuildSchedule(EvenClock(c.orders, kRowS, c.order_s)));
    // A changed order shifts everything after it, so other checks may fail too; only the named one
    // is required.
    EXPECT_TRUE(Mentions(failed, c.failing)) << c.what << ": failed " << ::testing::PrintToString(failed);
  }
}

TEST(ShowSchedule, TitleWindowUsesBothLeadTimes) {
  // Order 5 at 40.75 s: after a 3.6 s lead the title timer shows 1857 ticks, too few;
  // after 3.01 s it shows 1887.
  const auto late_intro = [](int o) { return o < 5 ? 8.15 : 64 * kRowS; };
  // The two leads leave 37.15 s and 37.74 s before order 5, which at 50 ticks a second gives the
  // 1857 and 1887 above.
  const Schedule s = BuildSchedule(EvenClock(29, 0.0, late_intro));
  EXPECT_TRUE(Mentions(Failed(s), "title"));
  ShowTimings quick;
  quick.title_lead_max_s = 3.01;
  EXPECT_FALSE(Mentions(Failed(BuildSchedule(EvenClock(29, 0.0, late_intro), quick)), "title"));
}

TEST(ShowSchedule, PrintedScheduleNamesEveryEffectAndVerdict) {
  const SongClock clock = EvenClock(29, kRowS);
  const std::string text = FormatSchedule("KAV.003", clock, BuildSchedule(clock));
  for (const char* word : {"title screen", "shaded object", "membrane", "ripple", "dots", "glossy fade",
                           "glossy object", "(5,0)", "(23,0)", "(28,0)", "[ok]"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(text.find("[FAIL]"), std::string::npos);
}

TEST(SongClock, PositionLookupsAndBounds) {
  const SongClock c = EvenClock(3, 0.1);
  EXPECT_DOUBLE_EQ(c.At(1, 0), 6.4);
  // A position outside the song gives a negative time, not the nearest valid one.
  EXPECT_LT(c.At(3, 0), 0.0);
  EXPECT_LT(c.At(0, 64), 0.0);
  EXPECT_LT(c.At(-1, 0), 0.0);
  const SongPosition p = c.PositionAt(6.45);
  EXPECT_EQ(p.order, 1);
  EXPECT_EQ(p.row, 0);
  EXPECT_EQ(c.PositionAt(19.15).order, 2);
  EXPECT_EQ(c.PositionAt(19.15).row, 63);
  // The song ends at 19.2 s; any later time stays on the last row.
  EXPECT_EQ(c.PositionAt(100.0).row, 63);
}

TEST(SongClock, MeasuredFromPlaybackFollowsSpeedChanges) {
  using namespace kav::music;
  // Speed 3 at 125 BPM: a tick is 20 ms, a row 60 ms. Order 1 switches to speed 6 at row 32.
  XmModule m = test::TinyModule(3, 2);
  m.speed = 3;
  m.patterns[1].At(32, 0) = {0, 0, 0, 0xF, 6};
  SongClock c;
  ASSERT_TRUE(MeasureSong(EncodeXm(m), c));
  EXPECT_EQ(c.orders, 3);
  EXPECT_EQ(c.speed, 3);
  EXPECT_EQ(c.bpm, 125);
  EXPECT_NEAR(c.At(1, 0), 64 * 0.06, 1e-6);
  // Row 32 already runs at the new speed, so row 33 starts at 3.84 + 1.92 + 0.12 = 5.88 s.
  EXPECT_NEAR(c.At(1, 33), 64 * 0.06 + 32 * 0.06 + 0.12, 1e-6);
  EXPECT_NEAR(c.At(2, 0), 64 * 0.06 + 32 * 0.06 + 32 * 0.12, 1e-6);
  // Speed 6 carries over into order 2, which therefore lasts 7.68 s, while c.speed above keeps the
  // starting value.
  EXPECT_NEAR(c.length_s, c.At(2, 0) + 64 * 0.12, 1e-6);
  EXPECT_EQ(c.loops_to, 0);
}

// The clock counts mixed samples: at 115 BPM a tick of 2.5/115 s is mixed as a whole
// number of samples, and the player's ticks follow that audio.
TEST(SongClock, FollowsTheMixedAudioAtEachRate) {
  using namespace kav::music;
  XmModule m = test::TinyModule(2, 2);
  m.bpm = 115;
  const std::vector<uint8_t> bytes = EncodeXm(m);
  for (int rate : {22050, 44100, 48000}) {
    SongClock c;
    ASSERT_TRUE(MeasureSong(bytes, c, rate));
    // The unrounded ticks are about 479.3, 958.7 and 1043.5 samples, so each rate drops a
    // fraction. At 44100 Hz an order lasts 384 * 958 / 44100 = 8.3418 s, not 8.3478 s.
    const double samples_per_tick = std::floor(rate * 2.5 / 115);
    EXPECT_NEAR(c.At(1, 0), 64 * 6 * samples_per_tick / rate, 1e-9) << rate;
    EXPECT_LT(c.At(1, 0), 64 * 6 * 2.5 / 115) << rate;
  }
  SongClock c;
  EXPECT_FALSE(MeasureSong(bytes, c, 0));
}

TEST(SongClock, UnloadableBytesAreRefused) {
  SongClock c;
  EXPECT_FALSE(MeasureSong({}, c));
  EXPECT_FALSE(MeasureSong(std::vector<uint8_t>(300, 0x41), c));
  std::vector<uint8_t> cut = kav::music::EncodeXm(kav::music::test::TinyModule(2, 2));
  // Cut inside the module header, so the signature is intact but the rest is missing.
  cut.resize(70);
  EXPECT_FALSE(MeasureSong(cut, c));
  EXPECT_TRUE(RenderStretch({}, 0.0, 1.0).empty());
}

TEST(Levels, PeakLoudnessAndClipping) {
  struct Case {
    std::vector<int16_t> pcm;
    double peak;
    double rms_db;
    int clipped;
  };
  std::vector<int16_t> sine;
  for (int i = 0; i < 4410; ++i)
    sine.push_back(static_cast<int16_t>(16384 * std::sin(2 * 3.14159265358979 * i / 44.1)));
  // Silence reports a floor of -200 dB, as its logarithm has no finite value. The sine covers 100
  // whole periods at half scale, so its RMS is 0.5 / sqrt(2), or -9.03 dB. In the last case three
  // of four samples are at full scale, giving 10 * log10(3/4) = -1.25 dB, and both extremes count
  // as clipped.
  const Case cases[] = {
      {{0, 0, 0, 0}, 0.0, -200.0, 0},
      {sine, 0.5, -9.03, 0},
      {{32767, -32768, 32767, 0}, 1.0, -1.25, 3},
  };
  for (const Case& c : cases) {
    const Levels l = MeasureLevels(c.pcm);
    EXPECT_NEAR(l.peak, c.peak, 0.001);
    EXPECT_NEAR(l.rms_db, c.rms_db, 0.05);
    EXPECT_EQ(l.clipped, c.clipped);
  }
}

}  // namespace
}  // namespace kav::timeline
