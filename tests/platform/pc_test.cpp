// Start-up and exit: run-time errors, exit procedures, signals, the heap, the
// machine profile and the BIOS answers that depend on it, interrupt vectors.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "link/page.h"
#include "pc_fixture.h"
#include "platform/machine.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/platform_local.h"
#include "platform/ports.h"
#include "platform/timebase.h"
#include "platform/vga_local.h"
#include "platform/video.h"

namespace {

using PcDeathTest = PcTest;
using ::testing::ExitedWithCode;

// Standard output joins standard error so that the death test sees the message.
void JoinStdoutToStderr() {
  // Text still in the stdio buffer must go out before descriptor 1 is switched; afterwards it
  // would land in standard error and spoil the patterns anchored with "^".
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

// The first pattern is anchored at both ends, so the message must be the whole output; the address
// is checked for its shape only.
TEST_F(PcDeathTest, RunErrorPrintsNumberAndAddressAndExitsWithTheNumber) {
  EXPECT_EXIT(
      {
        JoinStdoutToStderr();
        RunError(203);
      },
      ExitedWithCode(203), "^Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
  EXPECT_EXIT(
      {
        JoinStdoutToStderr();
        RunError(2);
      },
      ExitedWithCode(2), "^Runtime error 2 at ");
}

// Both deaths of the next test go through this one RunError call, since the address is only
// expected to match for the same fault. It does not return, so the forked child cannot run on into
// the parent's half of the test.
[[noreturn]] void FailHere() { RunError(100); }

TEST_F(PcDeathTest, RunErrorNamesTheSameAddressForTheSameFault) {
  // Both deaths must print the same address; the regex is the first one's text.
  char first[64] = {};
  {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      dup2(fds[1], STDOUT_FILENO);
      PcStartForTest();
      FailHere();
    }
    // With the parent's write end closed, the read below meets end of file if the child dies
    // without a word, instead of blocking for good.
    close(fds[1]);
    // One byte is left unread, so the zero-filled array stays terminated.
    const ssize_t n = read(fds[0], first, sizeof first - 1);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_GT(n, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 100);
  }
  std::string expected(first);
  ASSERT_EQ(expected.rfind("Runtime error 100 at ", 0), 0u) << expected;
  // The cut drops the closing "." and newline: a dot would match any character. What remains, such
  // as "Runtime error 100 at " and the hex address, has no character special to a regex.
  EXPECT_EXIT(
      {
        JoinStdoutToStderr();
        FailHere();
      },
      ExitedWithCode(100), "^" + expected.substr(0, expected.size() - 2));
}

TEST_F(PcDeathTest, GetMemStopsWithError203) {
  // 65537 is one byte over the largest block, while the default heap of 600 KiB has plenty of
  // room, so the size alone is refused.
  EXPECT_EXIT(
      {
        JoinStdoutToStderr();
        GetMem(65537);
      },
      ExitedWithCode(203), "Runtime error 203");
  MachineProfile small;
  small.heap_bytes = 1000;
  PcStartForTest(small);
  uint8_t* a = GetMem(600);
  EXPECT_EQ(HeapAvailable(), 400u);
  // 600 of 1000 bytes are taken, so 401 is one more than is left. The failing call runs in a child
  // process, which leaves this process's heap count alone for the checks that follow.
  EXPECT_EXIT(
      {
        JoinStdoutToStderr();
        GetMem(401);
      },
      ExitedWithCode(203), "Runtime error 203");
  FreeMem(a, 600);
  EXPECT_EQ(HeapAvailable(), 1000u);
  uint8_t* whole = GetMem(1000);
  EXPECT_EQ(whole[999], 0) << "new blocks are zero by default";
  FreeMem(whole, 1000);
}

TEST_F(PcTest, GetMemAllowsOneFullSegment) {
  uint8_t* block = GetMem(65536);
  block[65535] = 1;
  // The full 65536 bytes are charged, with nothing added for bookkeeping: 614400 - 65536 = 548864.
  EXPECT_EQ(HeapAvailable(), 600u * 1024 - 65536);
  FreeMem(block, 65536);
}

TEST_F(PcTest, HeapFillComesFromTheProfile) {
  MachineProfile m;
  m.heap_fill = 0xCC;
  PcStartForTest(m);
  uint8_t* block = GetMem(16);
  EXPECT_EQ(block[7], 0xCC);
  FreeMem(block, 16);
}

void ExitProcA() { std::fputs("A", stderr); }
void ExitProcB() { std::fputs("B", stderr); }

// Runs in the death test's child. The signal is acted on in WaitRefresh, which must not return; if
// it does, abort ends the child by a signal and the expected exit code is missed.
void StartAndTerminate() {
  setenv("KAV_DISPLAY", "none", 1);
  char name[] = "test";
  char* argv[] = {name, nullptr};
  PcStart(1, argv, ProgramKind::Graphics);
  AddExitProc(ExitProcA);
  AddExitProc(ExitProcB);
  std::raise(SIGTERM);
  std::fputs("-", stderr);  // the handler only notes the signal: the program goes on to its next step of time
  WaitRefresh();
  std::abort();
}

TEST_F(PcDeathTest, ExitProceduresRunLastFirstOnHaltAndOnSignals) {
  EXPECT_EXIT(
      {
        AddExitProc(ExitProcA);
        AddExitProc(ExitProcB);
        Halt(7);
      },
      ExitedWithCode(7), "^BA$");
  // The dash ahead of "BA" shows that the exit procedures ran after raise had returned, not inside
  // the signal handler.
  EXPECT_EXIT(StartAndTerminate(), ExitedWithCode(130), "-BA$");
}

TEST(MachineProfileTest, ParsesEachWordInOrder) {
  struct Case {
    const char* text;
    bool cpu386, x87, v86, mouse;
    uint8_t display;
    uint32_t heap;
  };
  // Words apply from left to right and a later one wins: "mouse,nomouse" ends without a mouse.
  // Empty words are skipped without a message, display is read as hexadecimal (1a gives 0x1A) and
  // heap as decimal. "286" leaves the coprocessor in place.
  const Case cases[] = {
      {"", true, true, false, false, 0x08, 600 * 1024},
      {"nofpu,v86,mouse,display=04,heap=65536", true, false, true, true, 0x04, 65536},
      {"286,display=0", false, true, false, false, 0x00, 600 * 1024},
      {"mouse,nomouse,v86,real,nofpu,fpu", true, true, false, false, 0x08, 600 * 1024},
      {",,display=1a,,", true, true, false, false, 0x1A, 600 * 1024},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const MachineProfile m = ParseMachineProfile(c.text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.text;
    EXPECT_EQ(m.cpu386, c.cpu386) << c.text;
    EXPECT_EQ(m.x87, c.x87) << c.text;
    EXPECT_EQ(m.v86, c.v86) << c.text;
    EXPECT_EQ(m.mouse, c.mouse) << c.text;
    EXPECT_EQ(m.display_code, c.display) << c.text;
    EXPECT_EQ(m.heap_bytes, c.heap) << c.text;
  }
}

TEST(MachineProfileTest, UnknownValueGetsOneLineNamingItAndTheDefault) {
  const char* bad[] = {"turbo", "display=xyz", "heap=-5", "heap=", "v86x"};
  for (const char* word : bad) {
    testing::internal::CaptureStderr();
    // The bad word stands between two good ones, so the test also shows that parsing goes on after
    // it.
    const MachineProfile m = ParseMachineProfile(std::string("v86,") + word + ",nofpu");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("\"") + word + "\""), std::string::npos) << err;
    EXPECT_NE(err.find(DEFAULT_MACHINE), std::string::npos) << err;
    // The first newline must be the last character. On empty text both sides would be equal too
    // (npos), which the two searches above rule out.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_TRUE(m.v86 && !m.x87) << "the other words still apply";
  }
}

TEST_F(PcTest, ProcessorAnswersFollowTheProfile) {
  // These three checks see the default profile from the fixture's start; the second half repeats
  // them with each answer turned round.
  EXPECT_NE(FlagsAfterTest() & 0x7000, 0);
  EXPECT_EQ(MachineStatusWord() & 1, 0);
  EXPECT_TRUE(CoprocessorPresent());
  MachineProfile m;
  m.cpu386 = false;
  m.v86 = true;
  m.x87 = false;
  PcStartForTest(m);
  EXPECT_EQ(FlagsAfterTest() & 0x7000, 0);
  EXPECT_EQ(MachineStatusWord() & 1, 1);
  EXPECT_FALSE(CoprocessorPresent());
}

TEST_F(PcTest, DisplayCombinationCodeComesFromTheProfile) {
  // With code 0 the call counts as unsupported: AL comes back 0 instead of 0x1A, and BX keeps the
  // 0x1234 put there beforehand.
  const struct { uint8_t code; uint16_t ax; uint16_t bx; } cases[] = {{0x08, 0x1A1A, 0x0008}, {0x04, 0x1A1A, 0x0004},
                                                                      {0x00, 0x1A00, 0x1234}};
  for (const auto& c : cases) {
    MachineProfile m;
    m.display_code = c.code;
    PcStartForTest(m);
    Regs r;
    r.ax = 0x1A00;
    r.bx = 0x1234;
    Intr(0x10, r);
    EXPECT_EQ(r.ax, c.ax) << int{c.code};
    EXPECT_EQ(r.bx, c.bx) << int{c.code};
  }
}

TEST_F(PcTest, MouseVectorAndResetFollowTheProfile) {
  EXPECT_EQ(GetIntVec(0x33), 0u);
  // Vector 0x33 lies at 0x33 * 4 = 0xCC in the table at address 0. A program may read those four
  // bytes itself, so they must agree with GetIntVec.
  const uint8_t* ivt = Linear({0x33 * 4, 0}, 4);
  EXPECT_EQ(ivt[0] | ivt[1] | ivt[2] | ivt[3], 0);
  MachineProfile m;
  m.mouse = true;
  PcStartForTest(m);
  EXPECT_NE(GetIntVec(0x33), 0u);
  Regs r;
  Intr(0x33, r);
  EXPECT_EQ(r.ax, 0xFFFF);
}

int handler_calls = 0;
void CountingHandler() { ++handler_calls; }

TEST_F(PcTest, ProgramHandlersOwnTheirVectorUntilRestored) {
  const uint32_t bios = GetIntVec(0x10);
  // The counter is global and outlives a test, so it starts from 0 here.
  handler_calls = 0;
  SetIntVec(0x10, CountingHandler);
  EXPECT_NE(GetIntVec(0x10), bios);
  Regs r;
  r.ax = 0x0013;
  Intr(0x10, r);
  EXPECT_EQ(handler_calls, 1);
  EXPECT_EQ(CurrentVideoMode(), 0x03) << "the BIOS did not run";
  RestoreIntVec(0x10);
  EXPECT_EQ(GetIntVec(0x10), bios);
  Intr(0x10, r);
  EXPECT_EQ(handler_calls, 1);
}

TEST_F(PcTest, LinearRefusesSpansLeavingConventionalMemory) {
  // The pair is offset, then segment, and the address is segment * 16 + offset. F000:FFFF is
  // 0xFFFFF, the last byte below 1 MB, so a span of 1 fits and 2 does not; FFFF:0010 is already
  // 0x100000.
  EXPECT_NE(Linear({0xFFFF, 0xF000}, 1), nullptr);
  EXPECT_EQ(Linear({0xFFFF, 0xF000}, 2), nullptr);
  EXPECT_EQ(Linear({0x0010, 0xFFFF}, 1), nullptr) << "no wrap past 1 MB";
  EXPECT_EQ(Linear({0, 0}, CONVENTIONAL_SIZE + 1), nullptr);
  EXPECT_EQ(Linear({0, PLAYER_SEGMENT}), ConventionalBase() + PLAYER_SEGMENT * 16);
}

// What a program can change, as bytes and values, for comparing two power-ons.
struct MachineState {
  std::vector<uint8_t> memory;
  VgaPlanes planes;
  VgaGfx gfx;
  std::array<uint8_t, 768> dac{};
  std::array<uint32_t, 256> dac32{};
  std::array<uint8_t, 5> dac_indices{};
  std::array<uint8_t, ATTR_REGISTER_COUNT> attr{};
  std::array<uint8_t, CRTC_REGISTER_COUNT> crtc{};
  std::array<uint32_t, 256> vectors{};
  uint32_t heap = 0;
  int io = 0;
  uint64_t now = 0;
  bool interrupts = false;
  bool key = false;
  // Compares all members, but a new field also has to be filled in ReadMachineState; left at its
  // default it would be equal in both states and prove nothing.
  bool operator==(const MachineState&) const = default;
};

// Takes copies, so a state read earlier stays as it was while the machine is dirtied and restarted
// again.
std::unique_ptr<MachineState> ReadMachineState() {
  auto s = std::make_unique<MachineState>();
  s->memory.assign(ConventionalBase(), ConventionalBase() + CONVENTIONAL_SIZE);
  s->planes = vga_planes;
  s->gfx = vga_gfx;
  s->dac = vga_dac.rgb;
  s->dac32 = vga_dac.rgb32;
  s->dac_indices = {vga_dac.write_index, vga_dac.write_component, vga_dac.read_index, vga_dac.read_component,
                    static_cast<uint8_t>(vga_dac.read_mode)};
  s->attr = vga_attr.regs;
  s->crtc = vga_crtc.regs;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int n = 0; n < 256; ++n) s->vectors[static_cast<size_t>(n)] = GetIntVec(static_cast<uint8_t>(n));
  s->heap = HeapAvailable();
  s->io = IoPending();
  s->now = NowMicros();
  s->interrupts = InterruptsEnabled();
  s->key = BiosKeyAvailable();
  return s;
}

void HandlerForTest() {}

// A run that leaves its mark on every part of the machine; returns the heap
// block it holds to the end (the heap's count must come back all the same).
uint8_t* DirtyTheMachine() {
  Regs r;
  r.ax = 0x13;
  Intr(0x10, r);
  VideoWrite(100, 7);
  PortOut8(DAC_WRITE_INDEX, 3);
  // One byte of a three-byte colour leaves the DAC in the middle of an entry, so the component
  // counter has to be reset as well as the colours.
  PortOut8(DAC_DATA, 40);
  SetIntVec(9, HandlerForTest);
  // Starts at 0x500 to spare the interrupt vectors and the BIOS data area, which lie below it on a
  // PC.
  std::memset(ConventionalBase() + 0x500, 0xAB, CONVENTIONAL_SIZE - 0x500);
  uint8_t* held = GetMem(1000);
  SetIoError(IO_SHORT_READ);
  Delay(25);
  SetKeyScript("0:a");
  DeliverKeyEvents();
  Cli();
  return held;
}

// Dirties the machine before each of the two ways to start it, so neither state can match merely
// because nothing had changed.
TEST_F(PcTest, RestartGivesTheSameMachineAsPowerOn) {
  uint8_t* first = DirtyTheMachine();
  PcStartForTest();
  const auto fresh = ReadMachineState();
  uint8_t* second = DirtyTheMachine();
  PcRestartForTest();
  const auto restarted = ReadMachineState();
  EXPECT_TRUE(*restarted == *fresh);
  // The whole comparison above only says yes or no; these single ones show which part differs.
  EXPECT_EQ(restarted->memory, fresh->memory);
  EXPECT_TRUE(restarted->planes == fresh->planes);
  EXPECT_EQ(restarted->vectors, fresh->vectors);
  EXPECT_EQ(restarted->heap, fresh->heap);
  EXPECT_EQ(restarted->io, 0);
  EXPECT_EQ(restarted->now, 0u);
  EXPECT_FALSE(restarted->key);
  // Both blocks are held across the restarts on purpose and given back only after the heap counts
  // were compared.
  FreeMem(first, 1000);
  FreeMem(second, 1000);
}

}  // namespace
