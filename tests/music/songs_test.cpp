// The two songs as built into the show folder.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "assets/music/arrange.h"
#include "assets/music/instruments.h"
#include "assets/music/songs.h"
#include "tests/music/music_helpers.h"
#include "tools/timeline/timeline.h"

namespace kav::music {
namespace {

using timeline::Levels;
using timeline::MeasureLevels;
using timeline::SongClock;

constexpr int kRate = 22050;

std::vector<uint8_t> ShowFile(const char* name) {
  return timeline::ReadFile(std::string(KAV_SHOW_DIR) + "/" + name);
}

// The songs as the generator composes them from the build's SoundFont.
struct Composed {
  XmModule main_song, end_song;
};
const Composed& Compose() {
  static const Composed composed = [] {
    std::string error, missing;
    const MappedSoundFont* sf = LoadSoundFont(KAV_SOUNDFONT, error);
    EXPECT_NE(sf, nullptr) << error;
    if (!sf) return Composed{};
    const auto main_ins = MakeInstruments(sf->font, kMainSongBpm, missing);
    const auto end_ins = MakeInstruments(sf->font, kEndSongBpm, missing);
    EXPECT_TRUE(main_ins && end_ins) << missing;
    if (!main_ins || !end_ins) return Composed{};
    return Composed{ComposeMainSong(*main_ins), ComposeEndSong(*end_ins)};
  }();
  return composed;
}

// The built songs and their clocks, measured once for all tests.
class Songs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    main_bytes = ShowFile("KAV.003");
    end_bytes = ShowFile("KAV.004");
    main_ok = timeline::MeasureSong(main_bytes, main_clock, kRate);
    end_ok = timeline::MeasureSong(end_bytes, end_clock, kRate);
  }
  static inline std::vector<uint8_t> main_bytes;
  static inline std::vector<uint8_t> end_bytes;
  static inline SongClock main_clock;
  static inline SongClock end_clock;
  static inline bool main_ok = false;
  static inline bool end_ok = false;
};

TEST_F(Songs, BothLoadInLibxmpWithTheirOrderCounts) {
  struct Case {
    const std::vector<uint8_t>* bytes;
    int orders;
    int restart;
  };
  for (const Case& c : {Case{&main_bytes, kMainSongOrders, 0}, Case{&end_bytes, kEndSongOrders, 1}}) {
    ASSERT_FALSE(c.bytes->empty());
    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(ctx, c.bytes->data(), static_cast<long>(c.bytes->size())), 0);
    xmp_module_info info{};
    xmp_get_module_info(ctx, &info);
    EXPECT_EQ(info.mod->len, c.orders);
    EXPECT_EQ(info.mod->rst, c.restart);
    EXPECT_EQ(info.mod->chn, kChannelCount);
    EXPECT_EQ(info.mod->ins, kInstrumentCount);
    EXPECT_NE(std::string(info.mod->type).find("XM"), std::string::npos) << info.mod->type;
    xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
  EXPECT_GE(kMainSongOrders, 29);
}

TEST_F(Songs, BuiltFilesAreWhatTheGeneratorComposes) {
  EXPECT_EQ(main_bytes, EncodeXm(Compose().main_song));
  EXPECT_EQ(end_bytes, EncodeXm(Compose().end_song));
}

TEST_F(Songs, MainSongFitsTheShowScheduleAtEveryMixingRate) {
  for (int rate : {11025, 22050, 44100, 48000}) {
    SongClock clock;
    ASSERT_TRUE(timeline::MeasureSong(main_bytes, clock, rate));
    const timeline::Schedule s = timeline::BuildSchedule(clock);
    EXPECT_TRUE(s.AllOk()) << rate << " Hz\n" << timeline::FormatSchedule("KAV.003", clock, s);
  }
}

// The mix of one stretch: levels and the mean of each channel.
struct Mix {
  Levels levels;
  double mean_left = 0.0, mean_right = 0.0;
  double energy = 0.0;  // mean square, of full scale
  int frames = 0;
};
Mix MixOf(const std::vector<int16_t>& pcm, size_t from_frame, size_t to_frame) {
  Mix m;
  to_frame = std::min(to_frame, pcm.size() / 2);
  if (from_frame >= to_frame) return m;
  const std::vector<int16_t> part(pcm.begin() + static_cast<long>(2 * from_frame),
                                  pcm.begin() + static_cast<long>(2 * to_frame));
  m.levels = MeasureLevels(part);
  for (size_t i = 0; i < part.size(); i += 2) {
    m.mean_left += part[i] / 32768.0;
    m.mean_right += part[i + 1] / 32768.0;
    m.energy += (part[i] / 32768.0) * (part[i] / 32768.0) + (part[i + 1] / 32768.0) * (part[i + 1] / 32768.0);
  }
  m.frames = static_cast<int>(to_frame - from_frame);
  m.mean_left /= m.frames;
  m.mean_right /= m.frames;
  m.energy /= 2.0 * m.frames;
  return m;
}
double Db(double energy) {
  return 10.0 * std::log10(std::max(energy, 1e-20));
}

// Both songs rendered whole at the player's rate, cut into orders.
class Rendered : public Songs {
 protected:
  static constexpr int kPlayerRate = 44100;
  static void SetUpTestSuite() {
    Songs::SetUpTestSuite();
    ASSERT_TRUE(main_ok && end_ok);
    ASSERT_TRUE(timeline::MeasureSong(main_bytes, main_clock44, kPlayerRate));
    ASSERT_TRUE(timeline::MeasureSong(end_bytes, end_clock44, kPlayerRate));
    main_pcm = timeline::RenderStretch(main_bytes, 0.0, main_clock44.length_s, kPlayerRate);
    end_pcm = timeline::RenderStretch(end_bytes, 0.0, end_clock44.length_s, kPlayerRate);
  }
  static size_t Frame(const SongClock& c, int order, int row = 0) {
    return static_cast<size_t>(std::lround((order < c.orders ? c.At(order, row) : c.length_s) * kPlayerRate));
  }
  static Mix Order(const std::vector<int16_t>& pcm, const SongClock& c, int first, int last) {
    return MixOf(pcm, Frame(c, first), Frame(c, last + 1));
  }
  static inline SongClock main_clock44, end_clock44;
  static inline std::vector<int16_t> main_pcm, end_pcm;
};

// Every order of both songs as the player plays them: a peak of at most -1 dBFS, nothing
// clipped, no offset.
TEST_F(Rendered, EveryOrderStaysBelowMinusOneDbfsWithoutOffset) {
  const double kMaxPeak = std::pow(10.0, -1.0 / 20.0);
  struct Song {
    const char* name;
    const std::vector<int16_t>* pcm;
    const SongClock* clock;
  };
  for (const Song& song : {Song{"KAV.003", &main_pcm, &main_clock44}, Song{"KAV.004", &end_pcm, &end_clock44}}) {
    ASSERT_FALSE(song.pcm->empty()) << song.name;
    for (int order = 0; order < song.clock->orders; ++order) {
      const Mix m = Order(*song.pcm, *song.clock, order, order);
      ASSERT_GT(m.frames, 0) << song.name << " order " << order;
      EXPECT_LE(m.levels.peak, kMaxPeak) << song.name << " order " << order;
      EXPECT_EQ(m.levels.clipped, 0) << song.name << " order " << order;
      EXPECT_NEAR(m.mean_left, 0.0, 0.005) << song.name << " order " << order;
      EXPECT_NEAR(m.mean_right, 0.0, 0.005) << song.name << " order " << order;
    }
  }
}

// Every section of the main song sounds, up to the last chord.
TEST_F(Rendered, EverySectionOfTheMainSongSounds) {
  for (int order = 0; order + 1 < kMainSongOrders; ++order) {
    EXPECT_GT(Db(Order(main_pcm, main_clock44, order, order).energy), -32.0) << "order " << order;
  }
}

// The climax (orders 23-27) is the loudest stretch: at least 1 dB over any order of the
// first two themes (5-16), and the dots (21-22) build up to it from the ripples (17-20).
TEST_F(Rendered, ClimaxIsLoudestAndTheDotsBuildIntoIt) {
  const double climax = Db(Order(main_pcm, main_clock44, 23, 27).energy);
  for (int order = 5; order <= 16; ++order) {
    EXPECT_GE(climax, Db(Order(main_pcm, main_clock44, order, order).energy) + 1.0) << "order " << order;
  }
  const double ripples = Db(Order(main_pcm, main_clock44, 17, 20).energy);
  const double dots = Db(Order(main_pcm, main_clock44, 21, 21).energy);
  const double build = Db(Order(main_pcm, main_clock44, 22, 22).energy);
  EXPECT_GE(dots, ripples + 1.0);
  EXPECT_GE(build, dots);
  EXPECT_GE(climax, build + 1.0);
}

// The show leaves at order 28 row 0: the last cadence has landed by then, and what
// order 28 holds is a tail that has died away a second later.
TEST_F(Rendered, LastCadenceLandsBeforeTheShowMovesOn) {
  const XmModule& m = Compose().main_song;
  ASSERT_EQ(m.orders.size(), static_cast<size_t>(kMainSongOrders));
  const XmPattern& last = m.patterns[m.orders.back()];
  for (int r = 0; r < last.rows; ++r) {
    for (int ch = 0; ch < last.channels; ++ch) {
      const uint8_t note = last.At(r, ch).note;
      EXPECT_TRUE(note == 0 || note == kKeyOff) << "a note at 28:" << r << " on channel " << ch;
    }
  }
  const Mix chord = MixOf(main_pcm, Frame(main_clock44, 27, 48), Frame(main_clock44, 28));
  EXPECT_GT(Db(chord.energy), -30.0);
  const size_t tail_from = Frame(main_clock44, 28) + kPlayerRate;
  const Mix tail = MixOf(main_pcm, tail_from, main_pcm.size() / 2);
  ASSERT_GT(tail.frames, kPlayerRate);
  EXPECT_LT(Db(tail.energy), -40.0);
}

// The end part plays about 25 s of KAV.004 before its last picture: it starts with the
// full sound, not an intro.
TEST_F(Rendered, EndSongIsStrongFromItsFirstBar) {
  const double loop = Db(Order(end_pcm, end_clock44, 1, kEndSongOrders - 1).energy);
  const Mix first_bar = MixOf(end_pcm, 0, Frame(end_clock44, 0, 16));
  EXPECT_GE(Db(first_bar.energy), loop - 2.0);
  const Mix first_beat = MixOf(end_pcm, 0, Frame(end_clock44, 0, 4));
  EXPECT_GE(Db(first_beat.energy), loop - 2.0);
  EXPECT_GE(Db(Order(end_pcm, end_clock44, 0, 2).energy), loop - 1.0);  // the first 25 s or so
}

// The last beat before each drop is silent but for the riser swelling into it.
TEST_F(Rendered, ABeatOfSilenceBeforeEachDrop) {
  for (int drop : {5, 18, 23}) {
    const Mix before = MixOf(main_pcm, Frame(main_clock44, drop - 1, 56), Frame(main_clock44, drop - 1, 60));
    const Mix gap = MixOf(main_pcm, Frame(main_clock44, drop - 1, 60), Frame(main_clock44, drop));
    const Mix drop_beat = MixOf(main_pcm, Frame(main_clock44, drop), Frame(main_clock44, drop, 4));
    EXPECT_LE(Db(gap.energy), Db(before.energy) - 8.0) << "order " << drop;
    EXPECT_LE(Db(gap.energy), Db(drop_beat.energy) - 8.0) << "order " << drop;
  }
}

// The climax stands at least 3 dB over every order of the themes, the membrane's
// among them.
TEST_F(Rendered, ClimaxStandsWellOverTheThemes) {
  const double climax = Db(Order(main_pcm, main_clock44, 23, 27).energy);
  for (int order = 5; order <= 16; ++order) {
    EXPECT_GE(climax, Db(Order(main_pcm, main_clock44, order, order).energy) + 3.0) << "order " << order;
  }
}

// Both songs spread across the stereo field: the correlation of left and right over the
// whole song is at most 0.8.
TEST_F(Rendered, BothSongsAreWideInStereo) {
  for (const std::vector<int16_t>* pcm : {&main_pcm, &end_pcm}) {
    double ll = 0.0, rr = 0.0, lr = 0.0, l = 0.0, r = 0.0;
    const double n = static_cast<double>(pcm->size() / 2);
    for (size_t i = 0; i + 1 < pcm->size(); i += 2) {
      const double a = (*pcm)[i], b = (*pcm)[i + 1];
      l += a, r += b, ll += a * a, rr += b * b, lr += a * b;
    }
    const double cov = lr / n - (l / n) * (r / n);
    const double correlation = cov / std::sqrt((ll / n - (l / n) * (l / n)) * (rr / n - (r / n) * (r / n)));
    EXPECT_LE(correlation, 0.8) << (pcm == &main_pcm ? "KAV.003" : "KAV.004");
    EXPECT_GT(correlation, 0.3);  // still one mix, not two songs
  }
}

// The end song follows the main song's B-minor close in its relative major: it opens on
// D, and its bass and chords keep to D major.
TEST_F(Songs, EndSongIsInTheRelativeMajorOfTheMainSongsClose) {
  const XmModule& m = Compose().end_song;
  const Key d_major{D, false};
  EXPECT_EQ((m.patterns[m.orders[0]].At(0, kChBass).note - kNoteC0) % 12, D);
  for (size_t r = 0; r < m.orders.size() * kPatternRows; ++r) {
    for (int ch = kChBass; ch < kChLead; ++ch) {
      const XmCell& c = m.patterns[m.orders[r / kPatternRows]].At(static_cast<int>(r % kPatternRows), ch);
      if (!c.note || c.note == kKeyOff) continue;
      EXPECT_TRUE(InKey(d_major, c.note - kNoteC0)) << "row " << r << " channel " << ch << " note " << int{c.note};
    }
  }
}

TEST_F(Songs, EachModuleStaysWithinFourMegabytes) {
  EXPECT_LE(main_bytes.size(), 4u << 20);
  EXPECT_LE(end_bytes.size(), 4u << 20);
}

// A note of an instrument that sustains must be released or replaced within an order.
TEST_F(Songs, NoNoteHangsOn) {
  for (const XmModule* song : {&Compose().main_song, &Compose().end_song}) {
    const XmModule& m = *song;
    const int rows = static_cast<int>(m.orders.size()) * 64;
    for (int ch = 0; ch < m.channels; ++ch) {
      int start = -1;
      for (int r = 0; r <= rows; ++r) {
        const XmCell* c =
            r < rows ? &m.patterns[m.orders[static_cast<size_t>(r / 64)]].At(r % 64, ch) : nullptr;
        if (c && !c->note) continue;
        EXPECT_FALSE(start >= 0 && r - start > 64)
            << m.name << ": channel " << ch << " holds the note of row " << start << " for " << r - start
            << " rows";
        start = -1;
        if (!c || c->note == kKeyOff || c->instrument == 0) continue;
        const XmInstrument& ins = m.instruments[static_cast<size_t>(c->instrument - 1)];
        const bool sustains =
            ins.sample.loop_length > 0 && (ins.volume_envelope.empty() || ins.sustain_point >= 0);
        if (sustains) start = r;
      }
    }
  }
}

TEST_F(Songs, EndSongLoopsForAMinuteWithoutAGap) {
  ASSERT_TRUE(end_ok);
  const double loop_start = end_clock.At(1, 0);
  const double loop_s = end_clock.length_s - loop_start;
  EXPECT_GE(loop_s, 60.0);
  EXPECT_EQ(end_clock.loops_to, 1);  // the intro order is heard once
  // libxmp plays on from the restart order: the second around the seam sounds like the rest.
  const double seam = end_clock.length_s;
  const Levels before = MeasureLevels(timeline::RenderStretch(end_bytes, seam - 1.0, 1.0, kRate));
  const Levels after = MeasureLevels(timeline::RenderStretch(end_bytes, seam, 1.0, kRate));
  EXPECT_GT(before.rms_db, -32.0);
  EXPECT_GT(after.rms_db, -32.0);
  EXPECT_EQ(after.clipped, 0);
  // Order 1 sounds the same coming from the intro and coming round the loop.
  const Levels first = MeasureLevels(timeline::RenderStretch(end_bytes, loop_start, 2.0, kRate));
  const Levels again = MeasureLevels(timeline::RenderStretch(end_bytes, seam, 2.0, kRate));
  EXPECT_NEAR(first.rms_db, again.rms_db, 1.0);
  EXPECT_NEAR(first.peak, again.peak, 0.1);
  // Every order of the loop is heard.
  for (int order = 0; order < kEndSongOrders; ++order) {
    const Levels l = MeasureLevels(timeline::RenderStretch(end_bytes, end_clock.At(order, 0), 3.0, kRate));
    EXPECT_GT(l.rms_db, -34.0) << "order " << order;
    EXPECT_EQ(l.clipped, 0) << "order " << order;
  }
}

// The note each channel sounds at each row of a song (0 = none): a note lasts until
// the next note or key off.
std::vector<std::array<int, kChannelCount>> SoundingNotes(const XmModule& m) {
  const int rows = static_cast<int>(m.orders.size()) * kPatternRows;
  std::vector<std::array<int, kChannelCount>> out(static_cast<size_t>(rows));
  std::array<int, kChannelCount> now{};
  for (int r = 0; r < rows; ++r) {
    const XmPattern& p = m.patterns[m.orders[static_cast<size_t>(r / kPatternRows)]];
    for (int ch = 0; ch < kChannelCount && ch < p.channels; ++ch) {
      const uint8_t note = p.At(r % kPatternRows, ch).note;
      if (note == kKeyOff) now[static_cast<size_t>(ch)] = 0;
      else if (note) now[static_cast<size_t>(ch)] = note;
    }
    out[static_cast<size_t>(r)] = now;
  }
  return out;
}

int IntervalClass(int upper, int lower) {
  return ((upper - lower) % 12 + 12) % 12;
}

// The harmony line never rubs against the melody above it: no second, tritone or
// seventh between them while both sound.
TEST_F(Songs, HarmonySitsUnderTheMelody) {
  for (const XmModule* song : {&Compose().main_song, &Compose().end_song}) {
    const auto notes = SoundingNotes(*song);
    int shared = 0;
    for (size_t r = 0; r < notes.size(); ++r) {
      const int lead = notes[r][kChLead], harmony = notes[r][kChHarmony];
      if (!lead || !harmony) continue;
      ++shared;
      const int i = IntervalClass(lead, harmony);
      EXPECT_TRUE(i != 1 && i != 2 && i != 6 && i != 10 && i != 11)
          << song->name << " " << r / kPatternRows << ":" << r % kPatternRows << " lead " << lead << " harmony "
          << harmony;
    }
    EXPECT_GE(shared, kPatternRows) << song->name;
  }
}

// On every beat no melody sounds a semitone over the bass (a minor ninth).
TEST_F(Songs, BassAndMelodyAgreeOnTheBeat) {
  for (const XmModule* song : {&Compose().main_song, &Compose().end_song}) {
    const auto notes = SoundingNotes(*song);
    for (size_t r = 0; r < notes.size(); r += 4) {
      const int bass = notes[r][kChBass];
      for (int ch : {kChLead, kChHarmony, kChCounter}) {
        const int tune = notes[r][static_cast<size_t>(ch)];
        if (!bass || !tune) continue;
        const int i = IntervalClass(tune, bass);
        EXPECT_NE(i, 1) << song->name << " " << r / kPatternRows << ":" << r % kPatternRows
                                       << " channel " << ch << " note " << tune << " over bass " << bass;
      }
    }
  }
}

// The reversed cymbal's loudest moment, as libxmp plays it, is where RowsToPeak puts it,
// and every riser of the main song is written that far before an order's first row.
TEST_F(Songs, RisersPeakOnTheDownbeat) {
  const XmModule& m = Compose().main_song;
  ASSERT_GE(m.instruments.size(), static_cast<size_t>(kRiser));
  const XmInstrument& riser = m.instruments[kRiser - 1];
  constexpr int kTestBpm = 125;  // PlayNote's tempo
  const std::vector<int16_t> pcm = test::PlayNote(riser, kRiserNote, 4.0, kRate);
  const size_t window = kRate / 50;
  ASSERT_GT(pcm.size(), window);
  double sum = 0.0, best = -1.0;
  size_t best_end = 0;
  for (size_t i = 0; i < pcm.size(); ++i) {
    sum += std::abs(pcm[i]);
    if (i >= window) sum -= std::abs(pcm[i - window]);
    if (sum > best) best = sum, best_end = i + 1;
  }
  const double heard_s = (static_cast<double>(best_end) - window / 2.0) / kRate;
  const double row_s = 6 * 2.5 / kTestBpm;
  EXPECT_NEAR(RowsToPeak(riser, kRiserNote, 6, kTestBpm) * row_s, heard_s, row_s);
  EXPECT_GT(heard_s, 1.5);  // a swell, not a splash

  const int lead = RowsToPeak(riser, kRiserNote, 6, kMainSongBpm);
  std::vector<int> downbeats;
  for (size_t r = 0; r < m.orders.size() * kPatternRows; ++r) {
    const XmCell& c = m.patterns[m.orders[r / kPatternRows]].At(static_cast<int>(r % kPatternRows), kChFx);
    if (c.instrument != kRiser) continue;
    EXPECT_EQ(c.note, kRiserNote) << "row " << r;
    EXPECT_EQ((static_cast<int>(r) + lead) % kPatternRows, 0) << "the riser of row " << r << " peaks off the beat";
    downbeats.push_back((static_cast<int>(r) + lead) / kPatternRows);
  }
  EXPECT_EQ(downbeats, (std::vector<int>{5, 11, 17, 18, 23}));
}

}  // namespace
}  // namespace kav::music
