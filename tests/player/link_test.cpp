// The player link as a part sees it: the multiplex handshake, the record's
// fields through the player's far pointer, the entry call, the no-player
// behaviour, and the lockstep requests of virtual time. The test plays the
// player's side itself: it creates and fills the shared page.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/futex.h"
#include "link/page.h"
#include "link/page_file.h"
#include "platform/memory.h"
#include "platform/multiplex.h"
#include "platform/pc.h"
#include "platform/timebase.h"
#include "show/player_link.h"
#include "tests/player/record_steps.h"

namespace {

class PlayerLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    PcStartForTest();
    DetachPlayer();
    page_fd = CreatePageFile();
    ASSERT_GE(page_fd, 0);
    void* base = mmap(nullptr, PLAYER_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, page_fd, 0);
    ASSERT_NE(base, MAP_FAILED);
    page = static_cast<uint8_t*>(base);
    // No process is the part's parent here: nothing waits for the player
    // unless a test plays the player's part itself.
    InitPlayerPage(page, PLAYER_SEGMENT, 0);
    Offer();
  }
  void TearDown() override {
    StopServing();
    DetachPlayer();
    unsetenv("KAV_PLAYER_FD");
    munmap(page, PLAYER_PAGE_SIZE);
    close(page_fd);
  }
  // Hands the page down as the player does: a descriptor of its own, which
  // the part closes once it has mapped the page.
  void Offer() { setenv("KAV_PLAYER_FD", std::to_string(dup(page_fd)).c_str(), 1); }
  uint8_t* Record() { return RecordOf(page); }
  PlayerSync& Sync() { return SyncOf(page); }

  // Answers the part's requests as the player does, noting each requested time.
  void Serve() {
    Shared(Sync().player_pid).store(static_cast<uint32_t>(getppid()));
    serving = true;
    server = std::thread([this] {
      uint32_t answered = 0;
      while (serving.load()) {
        const uint32_t seq = Shared(Sync().request_seq).load();
        if (seq == answered) {
          FutexWait(Sync().request_seq, seq, 5);
          continue;
        }
        requests.push_back(Shared(Sync().request_us).load());
        Shared(Sync().decide_us).store(NEVER_US);
        answered = seq;
        Shared(Sync().answer_seq).store(seq);
        FutexWake(Sync().answer_seq);
      }
    });
  }
  void StopServing() {
    serving = false;
    if (server.joinable()) server.join();
  }

  int page_fd = -1;
  uint8_t* page = nullptr;
  std::atomic<bool> serving{false};
  std::thread server;
  std::vector<uint64_t> requests;
};

TEST_F(PlayerLinkTest, MultiplexAnswersTheSignatureFromThePage) {
  Regs r;
  r.ax = Regs::Pack('K', 'W');
  r.bx = Regs::Pack('Z', 'm');
  r.cx = Regs::Pack('e', 'l');
  Intr(0x2F, r);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.bx, PLAYER_ANSWER_BX);
  EXPECT_EQ(r.cx, PLAYER_ANSWER_CX);
  EXPECT_EQ(r.es, PLAYER_SEGMENT);
  EXPECT_EQ(r.di, 4);
  // ES:DI-4 holds the far pointer to the record, in conventional memory.
  const uint8_t* pointer = Linear({static_cast<uint16_t>(r.di - 4), r.es}, 4);
  EXPECT_EQ(GetWord(pointer), PAGE_RECORD);
  EXPECT_EQ(GetWord(pointer + 2), PLAYER_SEGMENT);

  // Another request is not the player's: registers stay as they were.
  Regs other;
  other.ax = Regs::Pack('K', 'W');
  other.bx = Regs::Pack('Z', 'm');
  other.cx = Regs::Pack('e', 'L');
  Intr(0x2F, other);
  EXPECT_EQ(other.ax, Regs::Pack('K', 'W'));
  EXPECT_EQ(other.bx, Regs::Pack('Z', 'm'));
  EXPECT_EQ(other.es, 0);
}

TEST_F(PlayerLinkTest, OnlyTheRightAnswerWordsMeanAPlayer) {
  struct Case {
    const char* what;
    std::function<void(uint8_t* page)> prepare;
    bool present;
  };
  const std::vector<Case> cases = {
      {"the player's page", [](uint8_t*) {}, true},
      {"wrong BX", [](uint8_t* p) { PutWord(p + PAGE_ANSWER_WORDS, PLAYER_ANSWER_BX ^ 1); }, false},
      {"wrong CX", [](uint8_t* p) { PutWord(p + PAGE_ANSWER_WORDS + 2, 0); }, false},
      {"BX and CX swapped",
       [](uint8_t* p) {
         PutWord(p + PAGE_ANSWER_WORDS, PLAYER_ANSWER_CX);
         PutWord(p + PAGE_ANSWER_WORDS + 2, PLAYER_ANSWER_BX);
       },
       false},
      {"a page the player has not finished", [](uint8_t* p) { Shared(SyncOf(p).magic).store(0); }, false},
      {"no descriptor in the environment", [](uint8_t*) { unsetenv("KAV_PLAYER_FD"); }, false},
      {"a descriptor that is not open", [](uint8_t*) { setenv("KAV_PLAYER_FD", "999", 1); }, false},
      {"a descriptor that is not a number", [](uint8_t*) { setenv("KAV_PLAYER_FD", "../../etc/passwd", 1); }, false},
      {"an empty descriptor", [](uint8_t*) { setenv("KAV_PLAYER_FD", "", 1); }, false},
      {"a standard stream", [](uint8_t*) { setenv("KAV_PLAYER_FD", "1", 1); }, false},
      {"a plain file of a page",
       [](uint8_t*) {
         FILE* file = tmpfile();
         const int fd = dup(fileno(file));
         fclose(file);
         if (ftruncate(fd, PLAYER_PAGE_SIZE) == 0) setenv("KAV_PLAYER_FD", std::to_string(fd).c_str(), 1);
       },
       false},
      {"a memory file that could shrink",
       [](uint8_t*) {
         const int fd = memfd_create("unsealed", MFD_CLOEXEC);
         if (ftruncate(fd, PLAYER_PAGE_SIZE) == 0) setenv("KAV_PLAYER_FD", std::to_string(fd).c_str(), 1);
       },
       false},
      {"a sealed memory file shorter than a page",
       [](uint8_t*) {
         const int fd = memfd_create("short", MFD_CLOEXEC | MFD_ALLOW_SEALING);
         if (ftruncate(fd, 100) == 0 && fcntl(fd, F_ADD_SEALS, PAGE_SEALS) == 0) {
           setenv("KAV_PLAYER_FD", std::to_string(fd).c_str(), 1);
         }
       },
       false},
  };
  for (const Case& c : cases) {
    DetachPlayer();
    InitPlayerPage(page, PLAYER_SEGMENT, 0);
    Offer();
    c.prepare(page);
    // The player's values, which no absent player may hand out.
    TickCountOf(page).store(1234);
    RecordByte(page, RECORD_SONG_ORDER).store(9);
    RecordByte(page, RECORD_SONG_ROW).store(33);
    EXPECT_EQ(DetectPlayer(), c.present) << c.what;
    uint8_t order = 99;
    uint8_t row = 99;
    GetSongPosition(order, row);
    SetPlayerTimer(77);
    SetPlayerControl(-1);
    CallPlayerEntry();
    if (c.present) {
      EXPECT_EQ(order, 9) << c.what;
      EXPECT_EQ(row, 33) << c.what;
      EXPECT_EQ(GetPlayerTimer(), 77) << c.what;
      EXPECT_EQ(RecordByte(page, RECORD_CONTROL).load(), 255) << c.what;
      EXPECT_EQ(Shared(Sync().entry_calls).load(), 1u) << c.what;
    } else {
      EXPECT_EQ(order, 0) << c.what;
      EXPECT_EQ(row, 0) << c.what;
      EXPECT_EQ(GetPlayerTimer(), 0) << c.what;
      EXPECT_EQ(TickCountOf(page).load(), 1234) << c.what;
      EXPECT_EQ(RecordByte(page, RECORD_CONTROL).load(), 0) << c.what;
      EXPECT_EQ(Shared(Sync().entry_calls).load(), 0u) << c.what;
    }
  }
}

TEST_F(PlayerLinkTest, FieldsAreReadAndWrittenAtTheirOffsetsLittleEndian) {
  struct Case {
    uint16_t record_offset;  // where the player put its record in the page
  };
  for (const Case c : {Case{PAGE_RECORD}, Case{0x0101}, Case{0x0200}}) {
    DetachPlayer();
    InitPlayerPage(page, PLAYER_SEGMENT, 0);
    Offer();
    PutWord(page + PAGE_RECORD_POINTER, c.record_offset);
    uint8_t* record = page + c.record_offset;
    PutWord(record + RECORD_ENTRY_POINT, 0x0900);
    PutWord(record + RECORD_ENTRY_POINT + 2, PLAYER_SEGMENT);
    const uint8_t ticks[4] = {0x78, 0x56, 0x34, 0x12};
    std::memcpy(record + RECORD_TICK_COUNT, ticks, 4);
    record[RECORD_SONG_ROW] = 42;
    record[RECORD_SONG_ORDER] = 17;
    ASSERT_TRUE(DetectPlayer()) << c.record_offset;

    EXPECT_EQ(GetPlayerTimer(), 0x12345678) << c.record_offset;
    uint8_t order = 0;
    uint8_t row = 0;
    GetSongPosition(order, row);
    EXPECT_EQ(order, 17) << c.record_offset;
    EXPECT_EQ(row, 42) << c.record_offset;

    SetPlayerTimer(-2);
    const uint8_t minus_two[4] = {0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(record + RECORD_TICK_COUNT, minus_two, 4), 0) << c.record_offset;
    EXPECT_EQ(GetWord(record + RECORD_ENTRY_POINT + 2), PLAYER_SEGMENT) << "EntryPoint beside it, record at " << c.record_offset;
    EXPECT_EQ(record[RECORD_TICK_COUNT + 4], 0) << "byte after TickCount, record at " << c.record_offset;
    SetPlayerControl(-1);
    EXPECT_EQ(record[RECORD_CONTROL], 255) << c.record_offset;
    EXPECT_EQ(record[RECORD_CONTROL - 1], 0) << c.record_offset;
    SetPlayerControl(5);
    EXPECT_EQ(record[RECORD_CONTROL], 5) << c.record_offset;

    CallPlayerEntry();
    CallPlayerEntry();
    EXPECT_EQ(Shared(Sync().entry_calls).load(), 2u) << c.record_offset;
    EXPECT_EQ(Shared(Sync().entry_other).load(), 0u) << c.record_offset;
  }
}

TEST_F(PlayerLinkTest, OnlyCallsIntoThePlayersPageReachThePlayer) {
  ASSERT_TRUE(DetectPlayer());
  FarCall(FarPtr{PAGE_ENTRY, PLAYER_SEGMENT}.Packed(), 3);
  EXPECT_EQ(Shared(Sync().entry_other).load(), 1u);
  FarCall(FarPtr{0x0000, 0x1234}.Packed(), 0);
  FarCall(FarPtr{0x1000, PLAYER_SEGMENT}.Packed(), 0);  // just past the page
  EXPECT_EQ(Shared(Sync().entry_calls).load(), 0u);
  // A record whose EntryPoint leads elsewhere: the call goes nowhere.
  PutWord(RecordOf(page) + RECORD_ENTRY_POINT + 2, 0x1234);
  ASSERT_TRUE(DetectPlayer());
  CallPlayerEntry();
  EXPECT_EQ(Shared(Sync().entry_calls).load(), 0u);
}

TEST_F(PlayerLinkTest, ARecordPointerAtTheEndOfMemoryReadsZeroAndWritesNothing) {
  PutWord(page + PAGE_RECORD_POINTER, 0xFFF0);
  PutWord(page + PAGE_RECORD_POINTER + 2, 0xFFFF);
  ASSERT_TRUE(DetectPlayer());
  SetPlayerTimer(5);
  SetPlayerControl(-1);
  EXPECT_EQ(GetPlayerTimer(), 0);
  uint8_t order = 1;
  uint8_t row = 1;
  GetSongPosition(order, row);
  EXPECT_EQ(order, 0);
  EXPECT_EQ(row, 0);
}

// The player's side of the lockstep as a table: it mixes at 1000 frames a
// second (one frame a millisecond, a tick every 20), has mixed everything and
// left these marks.
void ServeMarks(uint8_t* page, const std::vector<PositionMark>& marks, uint64_t covered) {
  PlayerSync& sync = SyncOf(page);
  Shared(sync.player_pid).store(static_cast<uint32_t>(getppid()));
  sync.rate_hz = 1000;
  sync.first_frame = 0;
  for (size_t i = 0; i < marks.size(); ++i) sync.marks[i] = marks[i];
  Shared(sync.mark_tail).store(static_cast<uint32_t>(marks.size()));
  Shared(sync.covered).store(covered);
  Shared(sync.mode).store(static_cast<uint32_t>(PlayerMode::Lockstep));
}

TEST_F(PlayerLinkTest, InLockstepTheRecordIsThatOfThePartsMoment) {
  ServeMarks(page, {{0, 0, 0}, {50, 1, 2}, {120, 2, 0}, {121, 2, 1}}, UINT64_MAX);
  ASSERT_TRUE(DetectPlayer());
  SetPlayerTimer(0);
  // Ticks count on from the value written; the position is the last mark at
  // or before the moment, however far apart the reads are.
  const RecordStep steps[] = {
      {19, {0, 0, 0}}, {1, {1, 0, 0}}, {29, {2, 0, 0}}, {1, {2, 1, 2}}, {70, {6, 2, 0}}, {1, {6, 2, 1}}, {500, {31, 2, 1}},
  };
  ExpectRecordSteps(steps);
  // A write, then counting on from it; no question was asked of the player.
  SetPlayerTimer(-5);
  Delay(40);
  EXPECT_EQ(GetPlayerTimer(), -3);
  EXPECT_EQ(Shared(Sync().request_seq).load(), 0u);
  EXPECT_EQ(Shared(Sync().clock_us).load(), NowMicros()) << "the player hears of the clock at every advance";
  EXPECT_EQ(Shared(Sync().mark_head).load(), 4u) << "the marks passed are handed back";
}

TEST_F(PlayerLinkTest, APartWaitsForAPlayerThatHasNotMixedItsMomentYet) {
  ServeMarks(page, {{0, 0, 0}}, 30);
  ASSERT_TRUE(DetectPlayer());
  // The player catches up only once the part waits for it.
  std::thread player([this] {
    while (Shared(Sync().part_waiting).load() == 0) FutexWait(Sync().progress_seq, Shared(Sync().progress_seq).load(), 5);
    Sync().marks[1] = {40, 3, 4};
    Shared(Sync().mark_tail).store(2);
    Shared(Sync().covered).store(100);
    Shared(Sync().progress_seq).fetch_add(1);
    FutexWake(Sync().progress_seq);
  });
  Delay(45);
  uint8_t order = 0;
  uint8_t row = 0;
  GetSongPosition(order, row);
  player.join();
  EXPECT_EQ(order, 3);
  EXPECT_EQ(row, 4);
}

TEST_F(PlayerLinkTest, ThePartAsksOnlyForAnEntryCallOrTheSongsEnd) {
  ServeMarks(page, {}, UINT64_MAX);
  Shared(Sync().decide_us).store(NEVER_US);
  Serve();
  ASSERT_TRUE(DetectPlayer());
  Delay(30);
  WaitRefresh();
  EXPECT_TRUE(requests.empty()) << "advances alone ask nothing";
  CallPlayerEntry();
  Delay(2);
  const uint64_t entry_at = NowMicros();
  // The song ends at 100.5 ms: the first advance at or past it asks (the
  // player's answer puts the moment off again).
  Shared(Sync().decide_us).store(100500);
  while (NowMicros() < 120000) Delay(1);
  StopServing();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], entry_at) << "at the first advance after the call";
  EXPECT_GE(requests[1], 100500u);
  EXPECT_LT(requests[1], 101500u) << "at an advance of 1 ms from before the moment";
}

// The player's side in real time: a sound clock at 1000 frames a second (a
// tick every 20) with the changes of position after its `from`.
void ServeSound(uint8_t* page, const SoundClock& clock, const std::vector<PositionMark>& changes) {
  PlayerSync& sync = SyncOf(page);
  Shared(sync.player_pid).store(static_cast<uint32_t>(getppid()));
  sync.rate_hz = 1000;
  WriteSoundClock(sync, clock, changes);
  Shared(sync.mode).store(static_cast<uint32_t>(PlayerMode::RealTime));
}

SoundClock StandingAt(uint64_t frame) {
  return {.stands = 1, .frame = static_cast<int64_t>(frame), .mixed = 1000, .from = 100, .floor = 0, .floor_us = 2000000,
          .order = 1, .row = 0};
}

TEST_F(PlayerLinkTest, InRealTimeTheRecordIsThatOfTheSoundNow) {
  const std::vector<PositionMark> changes = {{120, 1, 1}, {140, 2, 0}};
  ServeSound(page, StandingAt(130), changes);
  ASSERT_TRUE(DetectPlayer());
  SetPlayerTimer(0);
  struct Step {
    const char* what;
    SoundClock clock;
    PlayerRecord record;
    uint64_t heard_us;
  };
  SoundClock long_ago = StandingAt(0);  // a clock the sound moved on from long ago
  long_ago.stands = 0;
  long_ago.at_us = MonotonicMicros() - 3600000000LL;
  long_ago.mixed = 400;
  // Ticks count on from the value written at frame 130 (tick 6).
  const std::vector<Step> steps = {
      {"the written value, the position of the frame", StandingAt(130), {0, 1, 1}, 2130000},
      {"a tick and a change later", StandingAt(141), {1, 2, 0}, 2141000},
      {"a clock behind the record: the record stays", StandingAt(100), {1, 2, 0}, 2141000},
      {"the sound moved on long ago: up to the sound mixed", long_ago, {14, 2, 0}, 2400000},
  };
  for (const Step& step : steps) {
    WriteSoundClock(Sync(), step.clock, changes);
    EXPECT_EQ(ReadRecord(), step.record) << step.what;
    EXPECT_EQ(Shared(Sync().heard_us).load(), step.heard_us) << step.what;
  }
  // A write, then counting on from it.
  SetPlayerTimer(-5);
  WriteSoundClock(Sync(), StandingAt(440), changes);
  EXPECT_EQ(GetPlayerTimer(), -3);
  EXPECT_EQ(Shared(Sync().request_seq).load(), 0u) << "nothing is asked of the player";
}

TEST_F(PlayerLinkTest, InRealTimeARecordReadBetweenTwoClocksMovesOnWithTheSound) {
  // One clock set now; the part reads it again and again as the sound plays.
  const SoundClock clock{.at_us = MonotonicMicros(), .frame = 0, .mixed = 100000, .from = 0};
  ServeSound(page, clock, {{50, 0, 1}});
  ASSERT_TRUE(DetectPlayer());
  const int32_t first = GetPlayerTimer();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // at least 60 frames of sound
  uint8_t order = 9;
  uint8_t row = 9;
  GetSongPosition(order, row);
  EXPECT_GE(GetPlayerTimer(), first + 3);
  EXPECT_EQ(order, 0);
  EXPECT_EQ(row, 1);
  // The player holds the sound at a frame it has reached: the record stands there.
  WriteSoundClock(Sync(), {.stands = 1, .frame = 100000, .mixed = 100000, .from = 0}, std::vector<PositionMark>{{50, 0, 1}});
  const int32_t held = GetPlayerTimer();
  EXPECT_EQ(held, 5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(GetPlayerTimer(), held);
}

// Out of real time (the window's jump): the part hands the player the frame
// its record had come to, and lockstep goes on from exactly there.
TEST_F(PlayerLinkTest, LeavingRealTimeTheRecordGoesOnFromTheFrameItShowed) {
  const std::vector<PositionMark> changes = {{120, 1, 1}, {140, 2, 0}};
  ServeSound(page, StandingAt(130), changes);
  ASSERT_TRUE(DetectPlayer());
  SetPlayerTimer(100);
  Delay(500);  // the part's clock past the frames of its sound, as in a show
  // The player's side of the switch, as the player does it.
  std::thread player([this] {
    PlayerSync& sync = Sync();
    while (Shared(sync.time_switches).load() == 0) FutexWait(sync.wake_seq, Shared(sync.wake_seq).load(), 5);
    const uint64_t frame = Shared(sync.switch_frame).load();
    sync.first_frame = FramesAt(Shared(sync.switch_us).load(), 1000) - frame;
    Shared(sync.ticks_base).store(TicksAt(frame, 1000));
    sync.marks[0] = {frame, 1, 1};
    sync.marks[1] = {140, 2, 0};
    Shared(sync.mark_head).store(0);
    Shared(sync.mark_tail).store(2);
    Shared(sync.covered).store(UINT64_MAX);
    Shared(sync.mode).store(static_cast<uint32_t>(PlayerMode::Lockstep));
    Shared(sync.switches_answered).store(Shared(sync.time_switches).load());
    Shared(sync.progress_seq).fetch_add(1);
    FutexWake(sync.progress_seq);
  });
  PlayerFollowTimeBase();  // the part's clock is virtual: into lockstep
  player.join();
  EXPECT_EQ(Shared(Sync().switch_frame).load(), 130u);
  EXPECT_EQ(ReadRecord(), (PlayerRecord{100, 1, 1})) << "no tick added or lost at the switch";
  Delay(10);  // frame 140: a tick and the next row
  EXPECT_EQ(ReadRecord(), (PlayerRecord{101, 2, 0}));
}

TEST_F(PlayerLinkTest, APageFromAnyoneButTheParentIsReadAsItIs) {
  ASSERT_TRUE(DetectPlayer());
  // player_pid 0 is no process's parent: nothing waits, the record is as it is.
  RecordByte(page, RECORD_SONG_ORDER).store(4);
  Shared(Sync().covered).store(0);
  Delay(10);
  Delay(10);
  uint8_t order = 0;
  uint8_t row = 0;
  GetSongPosition(order, row);
  EXPECT_EQ(order, 4);
  CallPlayerEntry();
  Delay(10);
  EXPECT_EQ(Shared(Sync().request_seq).load(), 0u);
  EXPECT_EQ(Shared(Sync().clock_us).load(), 0u);
}

}  // namespace
