// The two songs as built into the show folder.
#include <gtest/gtest.h>
#include <xmp.h>

#include <string>

#include "assets/music/instruments.h"
#include "assets/music/songs.h"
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

// Every order of the main song, rendered as the player plays it: sound, but no clipping.
TEST_F(Songs, EverySectionOfTheMainSongSoundsAndNeverClips) {
  ASSERT_TRUE(main_ok);
  const std::vector<int16_t> pcm = timeline::RenderStretch(main_bytes, 0.0, main_clock.length_s, kRate);
  ASSERT_FALSE(pcm.empty());
  for (int order = 0; order < main_clock.orders; ++order) {
    const double from = main_clock.At(order, 0);
    const double to = order + 1 < main_clock.orders ? main_clock.At(order + 1, 0) : main_clock.At(order, 47);
    const size_t a = static_cast<size_t>(from * kRate) * 2;
    const size_t b = std::min(pcm.size(), static_cast<size_t>(to * kRate) * 2);
    ASSERT_LT(a, b) << order;
    const Levels l = MeasureLevels({pcm.begin() + static_cast<long>(a), pcm.begin() + static_cast<long>(b)});
    EXPECT_GT(l.rms_db, -32.0) << "order " << order;
    EXPECT_LT(l.peak, 0.95) << "order " << order;
    EXPECT_EQ(l.clipped, 0) << "order " << order;
  }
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

TEST_F(Songs, MainSongEndsOnAChordThatDiesAway) {
  ASSERT_TRUE(main_ok);
  const double last = main_clock.At(kMainSongOrders - 1, 0);
  const Levels ring = MeasureLevels(timeline::RenderStretch(main_bytes, last, 1.5, kRate));
  const Levels tail =
      MeasureLevels(timeline::RenderStretch(main_bytes, main_clock.At(kMainSongOrders - 1, 52), 1.0, kRate));
  EXPECT_GT(ring.rms_db, -30.0);
  EXPECT_LT(tail.rms_db, -60.0);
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

}  // namespace
}  // namespace kav::music
