// The sound clock of the player's page in real time: which frame a part
// reading the record at a given moment hears, the position of that frame, the
// page's copy that a part reads while the player sets it, and the silent
// output's clock across a hold.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "link/page.h"
#include "player/audio.h"

namespace {

constexpr uint32_t RATE = 1000;  // a frame a millisecond
constexpr int64_t AT = 5000000;  // the clock's moment, microseconds

TEST(SoundClock, TheFrameHeardFollowsTheClockWithinItsBounds) {
  const SoundClock moving{.at_us = AT, .frame = 100, .mixed = 300, .from = 100, .floor = 50};
  SoundClock standing = moving;
  standing.stands = 1;
  SoundClock first_buffer = moving;  // the device's first buffer still ahead
  first_buffer.frame = -200;
  first_buffer.floor = 0;
  SoundClock after_switch = moving;  // a leg that began at frame 150
  after_switch.frame = 100;
  after_switch.floor = 150;
  struct Case {
    const char* what;
    SoundClock clock;
    int64_t now_us;
    uint64_t last;
    uint64_t heard;
  };
  const std::vector<Case> cases = {
      {"at the clock's moment", moving, AT, 0, 100},
      {"the sound moves on from it", moving, AT + 50000, 0, 150},
      {"part of a frame is not heard yet", moving, AT + 50999, 0, 150},
      {"never past the sound mixed", moving, AT + 250000, 0, 300},
      {"a moment before the clock's: its frame", moving, AT - 10000, 0, 100},
      {"never before what the record shows", moving, AT + 10000, 200, 200},
      {"the record ahead stays until the sound is there", moving, AT + 110000, 200, 210},
      {"standing: the same frame at any moment", standing, AT + 50000, 0, 100},
      {"standing, the record past it: the record", standing, AT + 50000, 120, 120},
      {"the first buffer ahead: the first frame", first_buffer, AT + 150000, 0, 0},
      {"the first buffer begins to sound", first_buffer, AT + 250000, 0, 50},
      {"never before the leg's first frame", after_switch, AT + 20000, 0, 150},
  };
  for (const Case& c : cases) EXPECT_EQ(HeardFrame(c.clock, RATE, c.now_us, c.last), c.heard) << c.what;
  // At the mixing rate of the show, an hour in.
  const SoundClock show{.at_us = AT, .frame = 0, .mixed = UINT64_MAX};
  EXPECT_EQ(HeardFrame(show, 44100, AT + 3600000000LL + 999, 0), 3600ull * 44100 + 44);
}

// A part that spins on the record sleeps until it can change: the next tick
// (20 frames here), the next change of position heard or the end of the frames
// mixed, whichever comes first.
TEST(SoundClock, TheRecordIsQuietUntilTheNextTickOrChangeHeard) {
  const SoundClock moving{.at_us = AT, .frame = 100, .mixed = 300, .from = 100};
  SoundClock standing = moving;
  standing.stands = 1;
  SoundClock first_buffer = moving;
  first_buffer.frame = -200;
  SoundClock short_mix = moving;
  short_mix.mixed = 295;
  const std::array<PositionMark, 2> changes = {{{100, 1, 0}, {110, 1, 1}}};
  struct Case {
    const char* what;
    SoundClock clock;
    std::span<const PositionMark> changes;
    uint64_t heard;
    int64_t quiet_until_us;
  };
  const std::vector<Case> cases = {
      {"a tick begins at the frame heard: the next one", moving, {}, 100, AT + 20000},
      {"the last frame of a tick", moving, {}, 119, AT + 20000},
      {"a later frame of the clock", moving, {}, 125, AT + 40000},
      {"a change of position before the next tick", moving, changes, 105, AT + 10000},
      {"changes heard already do not count", moving, changes, 112, AT + 20000},
      {"the next tick is the first frame not mixed: known", moving, {}, 290, AT + 200000},
      {"the next tick not mixed yet: the end of the frames mixed", short_mix, {}, 290, AT + 195000},
      {"heard up to the end of the frames mixed: that moment, gone by", short_mix, {}, 295, AT + 195000},
      {"standing: unknown", standing, {}, 100, 0},
      {"the first buffer still ahead: unknown", first_buffer, {}, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(QuietUntil(c.clock, c.changes, RATE, c.heard), c.quiet_until_us) << c.what;
  const SoundClock show{.at_us = AT, .frame = 0, .mixed = UINT64_MAX};
  EXPECT_EQ(QuietUntil(show, {}, 44100, 0), AT + 20000) << "882 frames a tick at 44100 Hz";
  EXPECT_EQ(QuietUntil(show, {}, 0, 0), 0) << "no rate";
}

TEST(SoundClock, ThePositionIsThatOfTheLastChangeAtOrBeforeTheFrame) {
  const SoundClock clock{.from = 100, .order = 3, .row = 7};
  const std::array<PositionMark, 2> changes = {PositionMark{120, 3, 8}, PositionMark{160, 4, 0}};
  struct Case {
    uint64_t frame;
    uint8_t order;
    uint8_t row;
  };
  for (const Case c : {Case{100, 3, 7}, Case{119, 3, 7}, Case{120, 3, 8}, Case{159, 3, 8}, Case{160, 4, 0}, Case{999, 4, 0}}) {
    const PositionMark at = PositionOfFrame(clock, changes, c.frame);
    EXPECT_EQ(at.order, c.order) << c.frame;
    EXPECT_EQ(at.row, c.row) << c.frame;
  }
  EXPECT_EQ(PositionOfFrame(clock, {}, 500).row, 7) << "no change: the position at `from`";
}

class SoundClockPage : public testing::Test {
 protected:
  void SetUp() override { InitPlayerPage(page.data(), 0x9000, 1); }
  PlayerSync& Sync() { return SyncOf(page.data()); }
  alignas(8) std::array<uint8_t, PLAYER_PAGE_SIZE> page{};
};

TEST_F(SoundClockPage, ThePartReadsWhatThePlayerSetNeverAHalfOfIt) {
  const SoundClock clock{.stands = 1, .at_us = AT, .frame = -7, .mixed = 900, .from = 40, .floor = 30, .floor_us = 123,
                         .order = 2, .row = 5};
  std::array<PositionMark, MARK_RING + 5> many{};
  for (size_t i = 0; i < many.size(); ++i) many[i] = {100 + i, 2, static_cast<uint8_t>(6 + i)};
  WriteSoundClock(Sync(), clock, many);
  SoundClock read;
  std::array<PositionMark, MARK_RING> changes{};
  ASSERT_TRUE(ReadSoundClock(Sync(), read, changes));
  EXPECT_EQ(read.stands, 1u);
  EXPECT_EQ(read.at_us, AT);
  EXPECT_EQ(read.frame, -7);
  EXPECT_EQ(read.mixed, 900u);
  EXPECT_EQ(read.from, 40u);
  EXPECT_EQ(read.floor, 30u);
  EXPECT_EQ(read.floor_us, 123u);
  EXPECT_EQ(read.order, 2);
  EXPECT_EQ(read.row, 5);
  ASSERT_EQ(read.changes, MARK_RING) << "no more than the ring holds";
  EXPECT_EQ(changes[MARK_RING - 1].frame, 100 + MARK_RING - 1);
  // A player that stopped half-way through (its count odd) is not read.
  Shared(Sync().sound.seq).fetch_add(1);
  EXPECT_FALSE(ReadSoundClock(Sync(), read, changes));
  // A count of changes past the ring (a page gone wrong) reads no further than the ring.
  Shared(Sync().sound.seq).fetch_add(1);
  Sync().sound.changes = 1000;
  ASSERT_TRUE(ReadSoundClock(Sync(), read, changes));
  EXPECT_EQ(read.changes, MARK_RING);

  // While a second thread sets clock after clock, every copy read whole is
  // one of them: its fields and changes belong together.
  constexpr uint64_t READS = 2000;
  std::atomic<bool> done{false};
  std::atomic<uint64_t> whole{0};
  std::thread player([&] {
    std::array<PositionMark, 3> three{};
    for (uint64_t n = 1; whole.load(std::memory_order_relaxed) < READS && n < 100000000; ++n) {
      const SoundClock c{.frame = static_cast<int64_t>(n), .mixed = n + 1000, .from = n, .floor = n};
      for (size_t i = 0; i < three.size(); ++i) three[i] = {n + i, static_cast<uint8_t>(n), static_cast<uint8_t>(i)};
      WriteSoundClock(Sync(), c, std::span(three).first(n % 4));
    }
    done = true;
  });
  while (!done.load()) {
    if (!ReadSoundClock(Sync(), read, changes)) continue;
    const uint64_t n = read.from;
    if (n == 40) continue;  // the clock set above, before the thread's
    ++whole;
    ASSERT_EQ(read.frame, static_cast<int64_t>(n));
    ASSERT_EQ(read.mixed, n + 1000);
    ASSERT_EQ(read.changes, n % 4);
    for (uint32_t i = 0; i < read.changes; ++i) {
      ASSERT_EQ(changes[i].frame, n + i);
      ASSERT_EQ(changes[i].order, static_cast<uint8_t>(n));
    }
  }
  player.join();
  EXPECT_GE(whole.load(), READS);
}

// The silent output (no device) tells where its sound stands as it mixes
// ahead; a hold stands the sound still, and it goes on from the frame it
// stood at, however long the hold was.
TEST(SilentOutput, AHoldStandsTheSoundStillAndItGoesOnFromThere) {
  constexpr uint32_t rate = 8000;
  struct Heard {
    std::mutex lock;
    std::vector<AudioClock> clocks;
  } heard;
  const auto listener = [](void* context, const AudioClock& clock) {
    Heard& h = *static_cast<Heard*>(context);
    std::lock_guard guard(h.lock);
    h.clocks.push_back(clock);
  };
  const auto last = [&] {
    std::lock_guard guard(heard.lock);
    return heard.clocks.back();
  };
  const auto frame_now = [&](const AudioClock& c) {
    const SoundClock clock{.stands = c.stands ? 1u : 0u, .at_us = c.at_us, .frame = c.frame, .mixed = c.mixed};
    return HeardFrame(clock, rate, MonotonicMicros(), 0);
  };
  AudioOpen({rate, 2, 100}, false);
  AudioPlay({}, listener, &heard);
  const AudioClock first = last();
  EXPECT_FALSE(first.stands);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  AudioHold(true);
  const AudioClock held = last();
  ASSERT_TRUE(held.stands);
  EXPECT_GE(held.frame, int64_t{rate / 10}) << "a tenth of a second of sound heard before the hold";
  EXPECT_LE(static_cast<uint64_t>(held.frame), held.mixed);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(frame_now(last()), static_cast<uint64_t>(held.frame)) << "the sound stands";
  AudioHold(false);
  const AudioClock resumed = last();
  EXPECT_FALSE(resumed.stands);
  const uint64_t after = frame_now(resumed);
  EXPECT_GE(after, static_cast<uint64_t>(held.frame));
  EXPECT_LT(after, static_cast<uint64_t>(held.frame) + rate / 10) << "no jump by the 300 ms held";
  EXPECT_GE(AudioHeardFrames(), static_cast<uint64_t>(held.frame));
  AudioPause();
  AudioClose();
}

}  // namespace
