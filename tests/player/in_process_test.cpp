// The in-process transport as a part sees it: the player core in the part's
// own process, called where the part would wake or wait for a player process.
// The part's record follows the song at its own moment, entry calls reach the
// player, the sound never runs past the part's clock, and a player that
// cannot serve, or will not, is no player.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "link/page.h"
#include "platform/multiplex.h"
#include "platform/pc.h"
#include "platform/timebase.h"
#include "player/in_process.h"
#include "show/player_link.h"
#include "tests/player/record_steps.h"
#include "tests/player/test_modules.h"
#include "tests/support/files.h"

namespace {

constexpr uint32_t RATE = 44100;

struct Heard {
  size_t samples = 0;
  std::vector<uint32_t> entry_calls;
};

void Hear(void* context, std::span<const int16_t> samples) { static_cast<Heard*>(context)->samples += samples.size(); }
void Called(void* context, uint32_t calls) { static_cast<Heard*>(context)->entry_calls.push_back(calls); }

constexpr LocalPlayer IN_PROCESS = {InProcessAttach, InProcessServe};

class InProcessPlayer : public testing::Test {
 protected:
  void SetUp() override {
    PcStartForTest();
    DetachPlayer();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    DetachPlayer();
    OfferLocalPlayer(nullptr);
    InProcessEnd();
    RemoveTree(dir);
  }
  // Three orders of eight rows, a row every 60 ms: the song ends at 1440 ms.
  void Load() {
    const std::string path = dir + "/TEST.XM";
    WriteFile(path, MakeTestModule(TestSong{}));
    LockstepSetup setup{.format = {RATE, 2, 100}};
    setup.hooks = {.context = &heard, .sound = Hear, .entry_call = Called};
    std::string error;
    ASSERT_TRUE(InProcessLoad(path, setup, error)) << error;
    OfferLocalPlayer(&IN_PROCESS);
  }
  std::string dir = MakeTempDir("kav_in_process");
  Heard heard;
};

TEST_F(InProcessPlayer, TheRecordFollowsTheSongAtThePartsMomentToItsEnd) {
  Load();
  ASSERT_TRUE(DetectPlayer());
  // 50 ticks a second; without the repeat byte the position stays on the last
  // row after the song's end, and the ticks count on.
  const RecordStep steps[] = {{19, {0, 0, 0}}, {1, {1, 0, 0}}, {40, {3, 0, 1}}, {420, {24, 1, 0}},
                              {960, {72, 2, 7}}, {500, {97, 2, 7}}};
  ExpectRecordSteps(steps, [this] {
    EXPECT_LE(heard.samples / 2, FramesAt(NowMicros(), RATE)) << "the sound ran past the part's clock";
  });
  EXPECT_GT(heard.samples, 0u);
  EXPECT_FALSE(InProcessLeft());
}

TEST_F(InProcessPlayer, AnEntryCallReachesThePlayerAtTheNextAdvance) {
  Load();
  ASSERT_TRUE(DetectPlayer());
  Delay(100);
  CallPlayerEntry();
  EXPECT_TRUE(heard.entry_calls.empty());
  Delay(1);
  EXPECT_EQ(heard.entry_calls, std::vector<uint32_t>{1});
}

// A part in real time gets no player from the in-process transport.
TEST_F(InProcessPlayer, APartInRealTimeFindsNoPlayer) {
  Load();
  TimeSwitchTo(TimeBase::Real);
  EXPECT_FALSE(DetectPlayer());
}

bool FillPage(uint8_t* page, bool) {
  InitPlayerPage(page, PLAYER_SEGMENT, 0);
  return true;
}
void ServeNothing() {}
constexpr LocalPlayer STUCK = {FillPage, ServeNothing};

void RunPartWithAStuckPlayer() {
  PcStartForTest();
  OfferLocalPlayer(&STUCK);
  if (DetectPlayer()) GetPlayerTimer();
  std::exit(0);
}

// A wait the player in this process did not end would never end: the part
// stops with a message instead of hanging.
TEST(InProcessPlayerDeathTest, AWaitThePlayerCannotEndStopsThePart) {
  EXPECT_EXIT(RunPartWithAStuckPlayer(), testing::ExitedWithCode(130), "cannot go on");
}

}  // namespace
