// Time and pacing: refresh boundaries, WaitRefresh, Delay, busy polls, loops on
// the retrace bit, the time hook; and whole runs of a drawing program in
// virtual time giving the same frames twice.

#include <string>
#include <vector>

#include "pc_fixture.h"
#include "platform/display.h"
#include "platform/ports.h"
#include "platform/timebase.h"
#include "platform/video.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

// A backend that records the refresh number and the first text cell of every present.
struct Presented {
  uint64_t refresh;
  uint8_t cell;
};
std::vector<Presented> presented;

const DisplayBackend kRecorder = {
    "recorder", [](ProgramKind) { return true; },
    [](uint64_t refresh) { presented.push_back({refresh, TextMemory()[0]}); }, [] {}, [](std::string_view) {}, [] {}};

struct TimeTest : PcTest {
  void SetUp() override {
    PcTest::SetUp();
    presented.clear();
    UseDisplayForTest(kRecorder);
  }
};

uint64_t BoundaryMicros(uint64_t n) { return (n * 1000000 + 69) / 70; }

TEST_F(TimeTest, UnpacedLoopWithWaitRefreshDrawsOneFramePerRefresh) {
  for (uint8_t frame = 0; frame < 100; ++frame) {
    TextMemory()[0] = frame;  // the frame's drawing
    WaitRefresh();
  }
  // Refresh 0 begins at time 0 with frame 0 drawn in no time; from then on
  // refresh n shows frame n - 1, drawn in the refresh before it.
  ASSERT_EQ(presented.size(), 101u);
  for (size_t i = 0; i < presented.size(); ++i) {
    EXPECT_EQ(presented[i].refresh, i);
    EXPECT_EQ(presented[i].cell, i == 0 ? 0 : i - 1) << "refresh " << i;
  }
  EXPECT_EQ(NowMicros(), BoundaryMicros(100));
}

TEST_F(TimeTest, FirstStepOfTimePresentsRefreshZero) {
  Delay(1);
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_EQ(presented[0].refresh, 0u);
  EXPECT_EQ(NowMicros(), 1000u);
}

TEST_F(TimeTest, DelayMovesExactTimeAndPresentsEveryBoundaryOnTheWay) {
  Delay(2000);
  EXPECT_EQ(NowMicros(), 2000000u);
  EXPECT_EQ(presented.size(), 141u) << "refreshes 0..140";
  EXPECT_EQ(RefreshNumber(), 140u);
  for (size_t i = 0; i < presented.size(); ++i) EXPECT_EQ(presented[i].refresh, i);
}

TEST_F(TimeTest, RetraceLoopsSeeEachRetraceOnce) {
  // The classic wait: while in retrace, wait; then wait for the next one.
  struct Case {
    const char* where;
    uint32_t delay_ms;  // UINT32_MAX: wait for a refresh first (start inside a retrace)
  };
  const Case cases[] = {{"at the start", 0}, {"in a retrace", UINT32_MAX}, {"mid refresh", 5}, {"just before a boundary", 14}};
  for (const Case& c : cases) {
    PcStartForTest();
    UseDisplayForTest(kRecorder);
    if (c.delay_ms == UINT32_MAX) {
      WaitRefresh();
    } else {
      Delay(c.delay_ms);
    }
    const uint64_t before = RefreshNumber();
    for (int frame = 0; frame < 10; ++frame) {
      while (PortIn8(INPUT_STATUS_1) & STATUS_VRETRACE) {}
      while (!(PortIn8(INPUT_STATUS_1) & STATUS_VRETRACE)) {}
    }
    EXPECT_EQ(RefreshNumber() - before, 10u) << c.where;
    EXPECT_EQ(NowMicros() - BoundaryMicros(RefreshNumber()), 64u) << c.where << ": ends as the retrace ends";
  }
}

TEST_F(TimeTest, RetraceBitIsSetOnlyAtTheStartOfARefresh) {
  EXPECT_EQ(PortIn8(INPUT_STATUS_1) & STATUS_VRETRACE, STATUS_VRETRACE) << "time 0 is a boundary";
  EXPECT_EQ(NowMicros(), 64u) << "the read moved time to the end of the retrace";
  EXPECT_EQ(PortIn8(INPUT_STATUS_1) & STATUS_VRETRACE, 0);
  EXPECT_EQ(NowMicros(), BoundaryMicros(1));
}

TEST_F(TimeTest, BusyPollIsFreeAFewTimesThenMovesOneMillisecond) {
  for (int i = 0; i < 3; ++i) BusyPoll();
  EXPECT_EQ(NowMicros(), 0u);
  BusyPoll();
  EXPECT_EQ(NowMicros(), 1000u);
  BusyPoll();
  EXPECT_EQ(NowMicros(), 2000u);
  WaitRefresh();  // other pacing starts the count again
  const uint64_t t = NowMicros();
  BusyPoll();
  EXPECT_EQ(NowMicros(), t);
}

TEST_F(TimeTest, BusyLoopOnTimeAlwaysEnds) {
  int polls = 0;
  while (NowMicros() < 500000) {
    BusyPoll();
    ++polls;
  }
  EXPECT_EQ(polls, 503);
  EXPECT_EQ(presented.size(), 36u) << "refreshes 0..35 shown meanwhile";
}

std::vector<uint64_t> hook_times;

TEST_F(TimeTest, TimeHookSeesEveryAdvanceInOrder) {
  hook_times.clear();
  SetTimeHook([](uint64_t now) { hook_times.push_back(now); });
  Delay(30);
  SetTimeHook(nullptr);
  Delay(10);
  const std::vector<uint64_t> want = {0, BoundaryMicros(1), BoundaryMicros(2), 30000};
  EXPECT_EQ(hook_times, want);
}

// Runs the drawing program under capture and returns its hash lines.
std::vector<std::string> RunDrawProgram(std::vector<std::string> settings) {
  const ScratchDir scratch("kav-draw");
  const std::string log = scratch.File("hashes.txt");
  settings.insert(settings.begin(), {"KAV_DISPLAY=capture", "KAV_CAPTURE_HASHES=" + log});
  const ProcessRun run =
      RunProcess({.argv = {KAV_DRAWPROG}, .env = settings, .unset = {"KAV_KEYS", "KAV_MACHINE"}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return Lines(ReadFile(log));
}

// The switch between the time bases at a refresh boundary (a start inside the
// show goes from virtual to real time at its first refresh; the window's jump
// to the next scene goes back to virtual time and then to real time again):
// the clock goes on from where it was, no refresh is handled twice, none is
// left out in virtual time, and virtual time is exact again after the switch
// back.
uint64_t switch_at = UINT64_MAX;
uint64_t switched_at = UINT64_MAX;
TimeBase switch_to = TimeBase::Real;
const DisplayBackend kSwitcher = {
    "switcher", [](ProgramKind) { return true; },
    [](uint64_t refresh) {
      presented.push_back({refresh, 0});
      // At the first refresh presented from switch_at on (real time may lose
      // the very one when the host is late).
      if (refresh >= switch_at && CurrentTimeBase() != switch_to) {
        switched_at = refresh;
        TimeSwitchTo(switch_to);
      }
    },
    [] {}, [](std::string_view) {}, [] {}};

TEST_F(TimeTest, SwitchAtARefreshGoesOnFromThereInTheOtherTimeBase) {
  UseDisplayForTest(kSwitcher);
  switch_at = 10;
  switch_to = TimeBase::Real;
  while (presented.empty() || presented.back().refresh < 9) WaitRefresh();
  ASSERT_EQ(CurrentTimeBase(), TimeBase::Virtual);
  WaitRefresh();  // refresh 10 is presented, then real time goes on from its start
  EXPECT_EQ(CurrentTimeBase(), TimeBase::Real);
  EXPECT_GE(NowMicros(), BoundaryMicros(10));
  for (int i = 0; i < 3; ++i) WaitRefresh();
  EXPECT_GE(NowMicros(), BoundaryMicros(13));
  // Back to virtual time at the next boundary: exact again from there.
  switch_at = presented.back().refresh + 1;
  switch_to = TimeBase::Virtual;
  WaitRefresh();
  ASSERT_EQ(CurrentTimeBase(), TimeBase::Virtual);
  const uint64_t back = NowMicros();
  Delay(1000);
  EXPECT_EQ(NowMicros(), back + 1000000);
  // Virtual time presents every refresh; real time may lose refreshes when
  // the host is late, but never presents one twice or out of order.
  const uint64_t back_at = switched_at;
  for (size_t i = 1; i < presented.size(); ++i) {
    const uint64_t refresh = presented[i].refresh, before = presented[i - 1].refresh;
    if (refresh <= 10 || before >= back_at) {
      ASSERT_EQ(refresh, before + 1) << "each refresh once, in order, in virtual time";
    } else {
      ASSERT_GT(refresh, before) << "no refresh twice or out of order in real time";
    }
  }
  EXPECT_EQ(presented.front().refresh, 0u);
  EXPECT_EQ(presented.back().refresh, RefreshNumber());
  switch_at = UINT64_MAX;
}

TEST_F(TimeTest, SwitchToTheTimeBaseInUseChangesNothing) {
  Delay(100);
  TimeSwitchTo(TimeBase::Virtual);
  EXPECT_EQ(NowMicros(), 100000u);
  Delay(100);
  EXPECT_EQ(NowMicros(), 200000u);
  EXPECT_EQ(presented.size(), 15u) << "refreshes 0..14";
}

TEST(WholeRunTest, TwoRunsInVirtualTimeGiveTheSameFrames) {
  const std::vector<std::string> first = RunDrawProgram({});
  const std::vector<std::string> second = RunDrawProgram({});
  ASSERT_GT(first.size(), 100u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.front().substr(0, 6), "000000");
  // The program draws a new frame every refresh in mode 13h: no two neighbours alike.
  int distinct = 0;
  for (size_t i = 1; i < first.size(); ++i) distinct += first[i].substr(7) != first[i - 1].substr(7);
  EXPECT_GE(distinct, 60);
}

TEST(WholeRunTest, StartOffsetContinuesTheTimeLine) {
  const std::vector<std::string> lines = RunDrawProgram({"KAV_TIME_START_US=1000000"});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().substr(0, 6), "000071") << "refresh 70 belongs to the part before";
}

}  // namespace
