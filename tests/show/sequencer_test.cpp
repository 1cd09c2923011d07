// The sequencer's steps between effects: the busy waits for song positions
// (unsigned 8-bit comparisons, at least one reading) and the picture mode.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "fake_player.h"
#include "platform/timebase.h"
#include "show/sequencer.h"
#include "show_fixture.h"

namespace {

struct WaitCase {
  const char* name;
  uint8_t order;  // wait until past (order, row) ...
  uint8_t row;
  std::vector<SongStep> song;
  uint8_t end_order;  // the position the wait ended on
  uint8_t end_row;
  std::optional<SongCue> cue = {};  // ... or, when given, until the song has reached this
};

// Every script ends on a position past any threshold, so a wait that misses
// its position fails the test instead of hanging it.
constexpr SongStep FAR_PAST{2000000, 255, 255};

const std::vector<WaitCase>& WaitCases() {
  static const std::vector<WaitCase> cases = {
      {"row_31_ends_the_first_wait", 10, 30, {{0, 10, 29}, {5000, 10, 30}, {10000, 10, 31}}, 10, 31},
      {"missed_rows_order_11_row_0", 10, 30, {{0, 10, 20}, {5000, 11, 0}}, 11, 0},
      {"any_later_order", 10, 30, {{0, 9, 63}, {5000, 12, 5}}, 12, 5},
      {"row_30_is_not_past", 10, 30, {{0, 10, 30}, {50000, 10, 32}}, 10, 32},
      {"rows_are_unsigned", 10, 30, {{0, 10, 200}}, 10, 200},
      {"orders_are_unsigned", 10, 30, {{0, 200, 0}}, 200, 0},
      {"already_past_reads_once", 10, 30, {{0, 11, 7}}, 11, 7},
      {"second_wait_needs_order_17", 16, LAST_ROW, {{0, 16, 63}, {5000, 16, 255}, {10000, 17, 0}}, 17, 0},
      {"second_wait_later_order", 16, LAST_ROW, {{0, 15, 2}, {5000, 19, 1}}, 19, 1},
      {"cue_row_of_the_cue", 0, 0, {{0, 10, 29}, {5000, 10, 30}, {10000, 10, 31}}, 10, 31, SongCue{10, 31}},
      {"cue_later_order_for_a_row", 0, 0, {{0, 10, 30}, {5000, 11, 0}}, 11, 0, SongCue{10, 31}},
      {"cue_row_0_needs_its_order", 0, 0, {{0, 16, 63}, {5000, 16, 255}, {10000, 17, 0}}, 17, 0, SongCue{17, 0}},
      {"cue_start_of_the_song_reads_once", 0, 0, {{0, 3, 4}}, 3, 4, SongCue{0, 0}},
  };
  return cases;
}

class SongWaitTest : public ShowTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(SongWaitTest, EndsOnTheFirstPositionPastTheThreshold) {
  const WaitCase& c = GetParam();
  FakePlayerScript script;
  script.steps = c.song;
  script.steps.push_back(FAR_PAST);
  ASSERT_TRUE(StartFakePlayer(script));
  sequencer = {};
  if (c.cue) {
    WaitForSong(*c.cue);
  } else {
    WaitForSongPast(c.order, c.row);
  }
  EXPECT_EQ(sequencer.CurOrder, c.end_order);
  EXPECT_EQ(sequencer.CurRow, c.end_row);
  StopFakePlayer();
}

INSTANTIATE_TEST_SUITE_P(Positions, SongWaitTest, ::testing::ValuesIn(WaitCases()),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(ShowTest, WaitAlreadySatisfiedEndsAtOnce) {
  FakePlayerScript script;
  script.steps = {{0, 17, 0}, FAR_PAST};
  ASSERT_TRUE(StartFakePlayer(script));
  const uint64_t start = NowMicros();
  WaitForSongPast(16, LAST_ROW);
  EXPECT_LT(NowMicros() - start, 2000u);  // no delay of its own beyond the busy-poll pacing
  EXPECT_EQ(sequencer.CurOrder, 17);
  StopFakePlayer();
}

// Characters of one row of the text screen, trailing blanks dropped.
std::string TextRow(int row) {
  std::string text;
  for (int col = 0; col < 80; ++col) text += static_cast<char>(TextMemory()[static_cast<size_t>((row * 80 + col) * 2)]);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST_F(ShowTest, WithoutThePlayerTheShowIsRefusedInTextMode) {
  PortOut8(SYSTEM_CONTROL, 0x03);
  EXPECT_FALSE(StartShow());
  EXPECT_EQ(CurrentVideoMode(), 0x03);
  EXPECT_EQ(PortIn8(SYSTEM_CONTROL) & 0x03, 0);  // speaker off first
  EXPECT_EQ(TextRow(0), "");
  EXPECT_EQ(TextRow(1), "Initializing demonstration...");
  EXPECT_EQ(TextRow(2), "Type (KAV.BAT to start demo!");
  EXPECT_EQ(TextRow(3), "");
}

TEST_F(ShowTest, WithThePlayerTheShowStartsInMode13h) {
  ASSERT_TRUE(StartFakePlayer({}));
  EXPECT_TRUE(StartShow());
  EXPECT_EQ(CurrentVideoMode(), 0x13);
  EXPECT_EQ(FakeEntryCalls(), 1u);
  EXPECT_EQ(RecordByte(FakePlayerPage(), RECORD_CONTROL).load(), 255);
  StopFakePlayer();
}

TEST_F(ShowTest, PictureModeIsMode12hWithWriteMode2) {
  SetPictureMode();
  EXPECT_EQ(CurrentVideoMode(), 0x12);
  PortOut8(GC_INDEX, GC_MODE);
  EXPECT_EQ(PortIn8(GC_DATA), 0x02);  // write mode 2, read mode 0, nothing else
}

}  // namespace
