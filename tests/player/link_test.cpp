// The player link as a part sees it: the multiplex handshake, the record's
// fields through the player's far pointer, the entry call, the no-player
// behaviour, and the lockstep requests of virtual time. The test plays the
// player's side itself: it creates and fills the shared page.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory.h"
#include "platform/multiplex.h"
#include "platform/pc.h"
#include "platform/timebase.h"
#include "player/futex.h"
#include "player/player_page.h"
#include "show/player_link.h"

namespace {

class PlayerLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    PcStartForTest();
    DetachPlayer();
    name = "/kav-linktest-" + std::to_string(getpid());
    const int fd = shm_open(name.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, PLAYER_PAGE_SIZE), 0);
    void* base = mmap(nullptr, PLAYER_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(base, MAP_FAILED);
    page = static_cast<uint8_t*>(base);
    // No process is the part's parent here: a lockstep wait gives up at once
    // unless a test serves the requests itself.
    InitPlayerPage(page, PLAYER_SEGMENT, 0);
    setenv("KAV_PLAYER_SHM", name.c_str(), 1);
  }
  void TearDown() override {
    StopServing();
    DetachPlayer();
    unsetenv("KAV_PLAYER_SHM");
    munmap(page, PLAYER_PAGE_SIZE);
    shm_unlink(name.c_str());
  }
  uint8_t* Record() { return RecordOf(page); }
  PlayerSync& Sync() { return SyncOf(page); }

  // Answers lockstep requests as the player does, noting each requested time.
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

  std::string name;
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
      {"no handle in the environment", [](uint8_t*) { unsetenv("KAV_PLAYER_SHM"); }, false},
      {"a handle that names nothing", [](uint8_t*) { setenv("KAV_PLAYER_SHM", "/kav-nothing-here", 1); }, false},
      {"a handle that is not a name", [](uint8_t*) { setenv("KAV_PLAYER_SHM", "../../etc/passwd", 1); }, false},
      {"an empty handle", [](uint8_t*) { setenv("KAV_PLAYER_SHM", "", 1); }, false},
  };
  for (const Case& c : cases) {
    DetachPlayer();
    InitPlayerPage(page, PLAYER_SEGMENT, 0);
    setenv("KAV_PLAYER_SHM", name.c_str(), 1);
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

TEST_F(PlayerLinkTest, VirtualTimeAsksThePlayerForEveryAdvance) {
  Serve();
  ASSERT_TRUE(DetectPlayer());
  EXPECT_EQ(Shared(Sync().time_base).load(), static_cast<uint32_t>(PartTimeBase::VirtualTime));
  EXPECT_EQ(Shared(Sync().attach_seq).load(), 1u);
  const uint64_t start = NowMicros();
  Delay(3);
  WaitRefresh();
  const uint64_t end = NowMicros();
  StopServing();
  ASSERT_FALSE(requests.empty());
  EXPECT_GT(requests.front(), start);
  EXPECT_EQ(requests.back(), end);
  for (size_t i = 1; i < requests.size(); ++i) EXPECT_GT(requests[i], requests[i - 1]) << i;
  EXPECT_EQ(Shared(Sync().answer_seq).load(), Shared(Sync().request_seq).load());
}

TEST_F(PlayerLinkTest, APartWhosePlayerIsGoneRunsOn) {
  ASSERT_TRUE(DetectPlayer());
  // player_pid 0 is no process's parent: the first wait gives up and the
  // part keeps the record's last values.
  RecordByte(page, RECORD_SONG_ORDER).store(4);
  Delay(10);
  Delay(10);
  uint8_t order = 0;
  uint8_t row = 0;
  GetSongPosition(order, row);
  EXPECT_EQ(order, 4);
  EXPECT_EQ(Shared(Sync().request_seq).load(), 1u);
}

}  // namespace
