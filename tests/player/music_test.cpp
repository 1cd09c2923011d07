// The music engine: which song position each mixed sample frame belongs to,
// where the sound of each order begins, the song's end with and without
// repeat, and the sample-exact clock arithmetic of ticks and frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "player/music.h"
#include "player/part.h"
#include "tests/player/test_modules.h"
#include "tests/support/files.h"

namespace {

constexpr uint32_t RATE = 44100;
constexpr int16_t ONSET_LEVEL = 1000;
constexpr size_t QUIET_BEFORE_ONSET = 1000;  // frames of silence that precede an onset
constexpr uint64_t TOLERANCE_FRAMES = RATE / 100;  // 10 ms

class MusicTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("kav-music-test");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    MusicStop();
    std::filesystem::remove_all(dir);
  }
  void Start(const TestSong& song) {
    const std::string path = dir + "/TEST.XM";
    WriteFile(path, MakeTestModule(song));
    std::string error;
    ASSERT_TRUE(MusicLoad(path, error)) << error;
    ASSERT_TRUE(MusicStart({RATE, 1, 100}, error)) << error;
  }
  // Mixes in odd-sized blocks, as a sound device asks for them.
  std::vector<int16_t> Render(size_t frames) {
    std::vector<int16_t> out(frames);
    for (size_t at = 0; at < frames; at += 700) {
      MusicRender(std::span<int16_t>(out).subspan(at, std::min<size_t>(700, frames - at)));
    }
    return out;
  }
  static uint64_t RowFrames(const TestSong& song) { return RowMicros(song) * RATE / 1000000; }
  static std::vector<uint64_t> Onsets(const std::vector<int16_t>& sound) {
    std::vector<uint64_t> onsets;
    size_t quiet = QUIET_BEFORE_ONSET;
    for (size_t i = 0; i < sound.size(); ++i) {
      if (std::abs(sound[i]) < ONSET_LEVEL) {
        ++quiet;
        continue;
      }
      if (quiet >= QUIET_BEFORE_ONSET) onsets.push_back(i);
      quiet = 0;
    }
    return onsets;
  }
  std::string dir;
};

TEST_F(MusicTest, EachFrameHasThePositionOfTheRowItSoundsIn) {
  const TestSong song{3, 8, 3};
  Start(song);
  Render(RowFrames(song) * 24);
  const uint64_t row_frames = RowFrames(song);
  SongPosition previous{};
  for (int order = 0; order < song.orders; ++order) {
    for (int row = 0; row < song.rows; ++row) {
      const uint64_t first = (static_cast<uint64_t>(order) * song.rows + row) * row_frames;
      if (first > 0) {
        EXPECT_EQ(MusicPositionAt(first - 1), previous) << "frame before order " << order << " row " << row;
      }
      const SongPosition here{static_cast<uint8_t>(order), static_cast<uint8_t>(row)};
      EXPECT_EQ(MusicPositionAt(first), here) << "first frame of order " << order << " row " << row;
      EXPECT_EQ(MusicPositionAt(first + row_frames - 1), here) << "last frame of order " << order << " row " << row;
      previous = here;
    }
  }
  EXPECT_EQ(MusicRendered(), row_frames * 24);
}

TEST_F(MusicTest, ARowIsPublishedAsSoonAsItsFirstFrameIsNext) {
  const TestSong song{1, 8, 3};
  Start(song);
  for (uint64_t row = 1; row < 8; ++row) {
    Render(RowFrames(song));  // mixed exactly up to the start of `row`
    EXPECT_EQ(MusicPositionAt(row * RowFrames(song)), (SongPosition{0, static_cast<uint8_t>(row)})) << row;
  }
}

// Real time looks positions up ahead of the sound heard and again behind it
// (a switch at the frame a part saw): the look-up drops nothing.
TEST_F(MusicTest, PositionsAheadAreFoundWithoutDroppingAny) {
  const TestSong song{2, 4, 3};
  Start(song);
  const uint64_t row_frames = RowFrames(song);
  Render(row_frames * 6 + 10);
  const uint64_t frame_frames = row_frames / 3;  // a libxmp frame
  struct Case {
    uint64_t n;
    SongPosition at;
    size_t starts_after;     // libxmp frames begun after n
    SongPosition first_after;
  };
  const std::vector<Case> cases = {
      {row_frames * 5 + 1, {1, 1}, 3, {1, 1}},  // the frames of order 1 row 1 that follow, then row 2
      {0, {0, 0}, 18, {0, 0}},                  // back to the start: still all there
      {row_frames * 2, {0, 2}, 12, {0, 2}},
      {row_frames * 6 - 1, {1, 1}, 1, {1, 2}},  // the frame begun last, not mixed to its end
  };
  std::vector<FrameStart> after;
  for (const Case& c : cases) {
    EXPECT_EQ(MusicPositionsAfter(c.n, after), c.at) << c.n;
    ASSERT_EQ(after.size(), c.starts_after) << c.n;
    EXPECT_EQ(after.front().position, c.first_after) << c.n;
    EXPECT_GT(after.front().frame, c.n) << c.n;
    for (size_t i = 1; i < after.size(); ++i) EXPECT_EQ(after[i].frame - after[i - 1].frame, frame_frames) << c.n;
  }
  // MusicPositionAt drops what it passes: a look-up before it gives its position.
  EXPECT_EQ(MusicPositionAt(row_frames * 4), (SongPosition{1, 0}));
  EXPECT_EQ(MusicPositionsAfter(0, after), (SongPosition{1, 0}));
  EXPECT_EQ(after.size(), 6u);
}

TEST_F(MusicTest, TheSoundOfEachOrderStartsWithItsPosition) {
  const TestSong song{4, 8, 2};
  Start(song);
  const std::vector<int16_t> sound = Render(RowFrames(song) * 32);
  const std::vector<uint64_t> onsets = Onsets(sound);
  ASSERT_EQ(onsets.size(), 4u);
  for (size_t order = 0; order < onsets.size(); ++order) {
    const uint64_t expected = order * 8 * RowFrames(song);
    EXPECT_NEAR(static_cast<double>(onsets[order]), static_cast<double>(expected), TOLERANCE_FRAMES) << order;
    // The position published for the onset's frame is that order's first row.
    EXPECT_EQ(MusicPositionAt(onsets[order]), (SongPosition{static_cast<uint8_t>(order), 0})) << order;
  }
}

TEST_F(MusicTest, AtTheSongsEndItRepeatsOnlyWhenTold) {
  const TestSong song{2, 4, 2};
  struct Case {
    bool repeat;
    size_t onsets;          // in three song lengths of sound
    SongPosition at_last;   // position of the last frame mixed
  };
  for (const Case c : {Case{false, 2, {1, 3}}, Case{true, 6, {1, 3}}}) {
    Start(song);
    MusicSetRepeat(c.repeat);
    const uint64_t song_frames = RowFrames(song) * 8;
    const std::vector<int16_t> sound = Render(song_frames * 3);
    EXPECT_EQ(Onsets(sound).size(), c.onsets) << "repeat " << c.repeat;
    // One song length on: the first row again, or still the last row.
    const SongPosition once_more = MusicPositionAt(song_frames + RowFrames(song) / 2);
    const SongPosition expected = c.repeat ? SongPosition{0, 0} : SongPosition{1, 3};
    EXPECT_EQ(once_more, expected) << "repeat " << c.repeat;
    EXPECT_EQ(MusicPositionAt(song_frames * 3 - 1), c.at_last) << "repeat " << c.repeat;
    if (!c.repeat) {
      for (uint64_t i = song_frames + RowFrames(song); i < sound.size(); ++i) ASSERT_EQ(sound[i], 0) << i;
    }
    MusicStop();
  }
}

TEST_F(MusicTest, ModulesThatCannotBeLoadedAreNamed) {
  const std::string garbage = dir + "/GARBAGE.MOD";
  WriteFile(garbage, std::vector<uint8_t>(3000, 0x5A));
  for (const std::string& path : {dir + "/NOFILE.MOD", garbage}) {
    std::string error;
    EXPECT_FALSE(MusicLoad(path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_FALSE(MusicStart({RATE, 2, 100}, error));
  }
  // Nothing playing: silence, and the position stays at the start.
  std::vector<int16_t> out(64, 7);
  MusicRender(out);
  for (int16_t s : out) EXPECT_EQ(s, 0);
}

TEST(PlayerClock, FramesAndTicksAreSampleExact) {
  struct Case {
    uint64_t us;
    uint32_t rate;
    uint64_t frames;
    uint64_t ticks;
  };
  const std::vector<Case> cases = {
      {0, 44100, 0, 0},
      {1000000, 44100, 44100, 50},
      {999999, 44100, 44099, 49},
      {20000, 44100, 882, 1},
      {19999, 44100, 881, 0},
      {1000000, 22050, 22050, 50},
      {1500000, 8000, 12000, 75},
      {1, 48000, 0, 0},
      {21, 48000, 1, 0},
      {31536000000000ull, 48000, 1513728000000ull, 1576800000ull},  // a year
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FramesAt(c.us, c.rate), c.frames) << c.us << " us at " << c.rate;
    EXPECT_EQ(TicksAt(c.frames, c.rate), c.ticks) << c.frames << " frames at " << c.rate;
  }
  // Contiguous: the frames of [a, b) and [b, c) add up to those of [a, c).
  for (uint32_t rate : {8000u, 11025u, 22050u, 44100u, 48000u}) {
    uint64_t sum = 0;
    uint64_t previous = 0;
    for (uint64_t us = 0; us <= 1000000; us += 14286) {
      sum += FramesAt(us, rate) - FramesAt(previous, rate);
      previous = us;
    }
    EXPECT_EQ(sum, FramesAt(previous, rate)) << rate;
  }
}

}  // namespace
