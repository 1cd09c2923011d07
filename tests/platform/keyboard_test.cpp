// Keys: the BIOS buffer and INT 16h, a program's own INT 9 handler with its
// acknowledge and end of interrupt, the interrupt flag, typematic repeat and
// the KAV_KEYS script.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pc_fixture.h"
#include "platform/keyboard.h"
#include "platform/platform_local.h"
#include "platform/ports.h"
#include "platform/timebase.h"

namespace {

using KeyboardTest = PcTest;
using KeyboardDeathTest = PcTest;

// Returns AX from INT 16h: the scan code in the high byte, the character in the low one, so 'a'
// gives 0x1E61. With no key waiting it lets virtual time run until one comes.
uint16_t ReadKey() {
  Regs r;
  Intr(0x16, r);
  return r.ax;
}

// Checks before each read, so unlike a bare ReadKey it returns at once, with an empty list, when
// no key is there.
std::vector<uint16_t> DrainBios() {
  std::vector<uint16_t> keys;
  while (BiosKeyAvailable()) keys.push_back(ReadKey());
  return keys;
}

TEST_F(KeyboardTest, BiosBufferHoldsMakeCodesWithTheirCharacters) {
  PostKeyEvent({0x1E, 'a', false});
  PostKeyEvent({0x9E, 'a', false});
  PostKeyEvent({SCAN_UP, 0, true});
  PostKeyEvent({SCAN_UP | 0x80, 0, true});
  PostKeyEvent({SCAN_ESC, 0x1B, false});
  // A release posted together with its press is held back for one refresh, and later keys wait
  // behind it, so the five events need some time to arrive.
  Delay(200);
  EXPECT_EQ(DrainBios(), (std::vector<uint16_t>{0x1E61, 0x4800, 0x011B}));
}

TEST_F(KeyboardTest, ShiftAndLockKeysPutNothingIntoTheBiosBuffer) {
  constexpr std::array<uint8_t, 7> shift_and_locks = {0x2A, 0x36, 0x1D, 0x38, 0x3A, 0x45, 0x46};
  for (const uint8_t scan : shift_and_locks) {
    PostKeyEvent({scan, 0, false});
    // The cast is needed because the OR gives an int, which braces would refuse to narrow to a
    // byte.
    PostKeyEvent({static_cast<uint8_t>(scan | 0x80), 0, false});
  }
  // An ordinary key at the end shows that the buffer still takes keys, so the single word expected
  // is not just a sign that delivery stopped.
  PostKeyEvent({0x1E, 'A', false});
  PostKeyEvent({0x9E, 'A', false});
  Delay(200);
  EXPECT_EQ(DrainBios(), (std::vector<uint16_t>{0x1E41}));
}

TEST_F(KeyboardTest, BiosBufferKeepsSixteenKeys) {
  // Twenty presses are four more than fit. All are the same key, so the test checks the count and
  // not which keys were dropped.
  for (int i = 0; i < 20; ++i) PostKeyEvent({0x39, ' ', false});
  EXPECT_EQ(DrainBios().size(), 16u);
}

// Interrupt handlers are plain functions without arguments, so they report through globals. These
// outlive a test: each one that uses KeyHandler must clear the list and set the flag first.
std::vector<uint8_t> handler_scans;
bool handler_sends_eoi = true;

// Does what a program's own INT 9 handler must do: read the scan code, pulse the top bit of the
// control port, then end the interrupt. The control value is read first so that the second write
// puts its other bits back.
void KeyHandler() {
  handler_scans.push_back(PortIn8(KEYBOARD_DATA));
  const uint8_t control = PortIn8(SYSTEM_CONTROL);
  PortOut8(SYSTEM_CONTROL, control | 0x80);  // acknowledge
  PortOut8(SYSTEM_CONTROL, control);
  // Without this end of interrupt the interrupt controller holds back the next key;
  // NextKeyWaitsForTheEndOfInterrupt leaves it out on purpose.
  if (handler_sends_eoi) PortOut8(PIC_COMMAND, 0x20);
}

TEST_F(KeyboardTest, ProgramHandlerSeesEveryScanCodeAtPort60) {
  handler_scans.clear();
  handler_sends_eoi = true;
  SetIntVec(0x09, KeyHandler);
  PostKeyEvent({SCAN_DOWN, 0, true});
  PostKeyEvent({SCAN_DOWN | 0x80, 0, true});
  PostKeyEvent({SCAN_ESC, 0x1B, false});
  // Long enough for the release, 0x50 | 0x80 = 0xD0, to come one refresh after its press, and for
  // Esc to follow it.
  Delay(100);
  EXPECT_EQ(handler_scans, (std::vector<uint8_t>{0x50, 0xD0, 0x01}));
  EXPECT_FALSE(BiosKeyAvailable()) << "the BIOS handler did not run";
  RestoreIntVec(0x09);
  PostKeyEvent({SCAN_ESC, 0x1B, false});
  // One word, not two: the Esc that went to KeyHandler never reached the BIOS buffer.
  EXPECT_EQ(DrainBios(), (std::vector<uint16_t>{0x011B}));
}

TEST_F(KeyboardTest, NextKeyWaitsForTheEndOfInterrupt) {
  handler_scans.clear();
  handler_sends_eoi = false;
  SetIntVec(0x09, KeyHandler);
  PostKeyEvent({0x10, 'q', false});
  PostKeyEvent({0x90, 'q', false});
  // The release would be due well within this time, so only the missing end of interrupt can be
  // holding it back.
  Delay(100);
  EXPECT_EQ(handler_scans.size(), 1u);
  // Set before the port write, so that the handler's run for the waiting release ends its own
  // interrupt.
  handler_sends_eoi = true;
  PortOut8(PIC_COMMAND, 0x20);
  DeliverKeyEvents();
  EXPECT_EQ(handler_scans, (std::vector<uint8_t>{0x10, 0x90}));
}

// What a handler that keeps only the key now down (0 after a release) sees.
uint8_t last_scan = 0;
void LastScanHandler() {
  const uint8_t scan = PortIn8(KEYBOARD_DATA);
  // The top bit marks a release: 0xD0 stores 0, 0x50 stores itself.
  last_scan = (scan & 0x80) ? 0 : scan;
  PortOut8(PIC_COMMAND, 0x20);
}

TEST_F(KeyboardTest, ReleasePostedWithThePressComesOneRefreshLater) {
  SetIntVec(0x09, LastScanHandler);
  last_scan = 0;
  // Puts the press between two refreshes. A release tied to the next refresh edge, at 14.3 ms,
  // would come about 7 ms after the press and fail the check at 14 ms.
  Delay(7);
  PostKeyEvent({SCAN_DOWN, 0, true});
  PostKeyEvent({SCAN_DOWN | 0x80, 0, true});  // a terminal knows no releases
  PostKeyEvent({SCAN_UP, 0, true});
  DeliverKeyEvents();
  EXPECT_EQ(last_scan, SCAN_DOWN);
  Delay(14);
  EXPECT_EQ(last_scan, SCAN_DOWN) << "still down after 14 ms";
  Delay(1);
  EXPECT_EQ(last_scan, SCAN_UP) << "released after one refresh (14.3 ms); the next press follows at once";
}

TEST_F(KeyboardTest, KeysWaitWhileInterruptsAreDisabled) {
  Cli();
  PostKeyEvent({0x1C, 0x0D, false});
  DeliverKeyEvents();
  // Time alone must not deliver the key; the zero read from port 60h below shows that it is still
  // queued.
  Delay(100);
  EXPECT_EQ(PortIn8(KEYBOARD_DATA), 0) << "not yet delivered";
  Sti();
  // No Delay or DeliverKeyEvents is needed after Sti: the waiting key is there at the next port
  // read.
  EXPECT_EQ(PortIn8(KEYBOARD_DATA), 0x1C);
  EXPECT_EQ(DrainBios(), (std::vector<uint16_t>{0x1C0D}));
}

TEST_F(KeyboardTest, ScriptedKeysArriveAtTheirTimes) {
  // Entries are milliseconds and key. Two may share a time, as at 250, and then arrive in the
  // order written.
  SetKeyScript("100:Esc,250:a,250:Enter,400:F1");
  Delay(99);
  EXPECT_FALSE(BiosKeyAvailable());
  Delay(1);
  EXPECT_EQ(DrainBios(), (std::vector<uint16_t>{0x011B}));
  // The clock stands at 100 ms here, so this call has to carry it on to 250 ms by itself.
  EXPECT_EQ(ReadKey(), 0x1E61) << "INT 16h waits for the next key";
  EXPECT_GE(NowMicros(), 250000u);
  EXPECT_EQ(ReadKey(), 0x1C0D);
  EXPECT_EQ(ReadKey(), 0x3B00);
}

TEST_F(KeyboardTest, ScriptNamesAndCharacters) {
  struct Case {
    const char* key;
    uint16_t word;
  };
  // Names work in either case. A comma separates entries and so needs its name, while a colon can
  // stand for itself, as in "10::". The word is scan code and character: '?' is 0x35 and 0x3F.
  const Case cases[] = {{"esc", 0x011B},   {"ENTER", 0x1C0D}, {"Space", 0x3920}, {"PgDn", 0x5100}, {"Home", 0x4700},
                        {"F10", 0x4400},   {"A", 0x1E41},     {"?", 0x353F},     {":", 0x273A},    {"Comma", 0x332C},
                        {"1", 0x0231},     {"Tab", 0x0F09}};
  for (const Case& c : cases) {
    PcStartForTest();
    SetKeyScript(std::string("10:") + c.key);
    EXPECT_EQ(ReadKey(), c.word) << c.key;
  }
}

TEST_F(KeyboardTest, BadScriptEntriesGetAMessageAndAreSkipped) {
  testing::internal::CaptureStderr();
  // In turn: a time that is no number, an unknown key, an entry without a key, and a hold without
  // its duration. The valid Enter at the end shows that reading goes on after them.
  SetKeyScript("x:Esc,10:NoSuchKey,20,30:hold:Up,40:Enter");
  const std::string err = testing::internal::GetCapturedStderr();
  for (const char* entry : {"\"x:Esc\"", "\"10:NoSuchKey\"", "\"20\"", "\"30:hold:Up\""}) {
    EXPECT_NE(err.find(entry), std::string::npos) << entry << " in " << err;
  }
  EXPECT_EQ(ReadKey(), 0x1C0D);
}

TEST_F(KeyboardTest, HeldKeyRepeatsAtTheTypematicRate) {
  struct Case {
    // 0xFF here means that INT 16h is not called and the power-on rate stays.
    uint8_t delay_code;
    uint8_t rate_code;
    size_t keys;  // in 1000 ms of holding
  };
  // Default 500 ms then 91.7 ms: repeats at 500, 592, ..., 958 -> 1 + 6.
  // 250 ms then 33.3 ms: 250 + 23 * 33.3 = 1017 -> repeats 250..983 -> 1 + 23.
  const Case cases[] = {{0xFF, 0xFF, 7}, {0, 0, 24}, {3, 31, 1}};
  for (const Case& c : cases) {
    PcStartForTest();
    if (c.delay_code != 0xFF) {
      Regs r;
      r.ax = 0x0305;
      r.bx = Regs::Pack(c.delay_code, c.rate_code);
      Intr(0x16, r);
    }
    SetKeyScript("0:hold:Down:1000");
    std::vector<uint16_t> keys;
    // Draining every millisecond keeps the 16-key buffer from filling, which would spoil the count
    // of 24. The 100 ms after the release would show repeats that fail to stop.
    for (int ms = 0; ms < 1100; ++ms) {
      Delay(1);
      const auto got = DrainBios();
      keys.insert(keys.end(), got.begin(), got.end());
    }
    EXPECT_EQ(keys.size(), c.keys) << "delay " << int{c.delay_code} << " rate " << int{c.rate_code};
    for (const uint16_t k : keys) EXPECT_EQ(k, 0x5000);
  }
}

// A busy wait on the keyboard sleeps (in real time) until its next key is due.
TEST_F(KeyboardTest, QuietUntilTheNextKeyIsDue) {
  struct Case {
    const char* what;
    void (*set_up)();
    // Counted from where set_up leaves the clock, not from power-on.
    uint64_t quiet_us;
  };
  const Case cases[] = {
      {"no key to come", [] {}, UINT64_MAX},
      {"a scripted key", [] { SetKeyScript("100:Esc,300:a"); }, 100000},
      {"a tapped key's scripted release, 50 ms after its press", [] {
         // Pressed at 10 ms and released at 60 ms, seen from 20 ms: 40 ms remain.
         SetKeyScript("10:Esc,300:a");
         Delay(20);
       }, 40000},
      {"the script's next key after a tap", [] {
         SetKeyScript("10:Esc,300:a");
         Delay(70);
       }, 230000},
      {"a press due now, held back with interrupts off", [] {
         Cli();
         PostKeyEvent({SCAN_ESC, 0x1B, false});
       }, 0},
      {"a release one refresh after its press", [] {
         PostKeyEvent({SCAN_DOWN, 0, true});
         PostKeyEvent({SCAN_DOWN | 0x80, 0, true});
         DeliverKeyEvents();
       }, 14286},
      {"a held key's first repeat, before its scripted release", [] {
         // The first repeat is due at 500 ms, 400 ms from here and well before the release at 1000
         // ms.
         SetKeyScript("0:hold:Down:1000");
         Delay(100);
       }, 400000},
  };
  for (const Case& c : cases) {
    PcStartForTest();
    c.set_up();
    EXPECT_EQ(KeyboardQuietMicros(), c.quiet_us) << c.what;
    Sti();
  }
}

TEST_F(KeyboardDeathTest, WaitingForAKeyAfterTheScriptEndsStopsTheProgram) {
  SetKeyScript("10:Esc");
  // Must succeed in this process first, so that the child made by EXPECT_EXIT starts with the
  // script used up.
  EXPECT_EQ(ReadKey(), 0x011B);
  EXPECT_EXIT(ReadKey(), testing::ExitedWithCode(124), "no more keys");
}

// In virtual time a program that keeps looking at the keyboard after the last
// scripted key is stopped once 10 minutes of show time have passed with no key:
// each way of waiting polls to 20 s short of the limit, says so, and goes on;
// exit 124 before the limit's next second shows it ended in between. A key
// that arrives meanwhile starts the 10 minutes afresh.
void DoNothingHandler() {
  PortIn8(KEYBOARD_DATA);
  PortOut8(0x20, 0x20);
}

struct KeyWaitCase {
  const char* what;
  // One step of waiting. It must move virtual time forward, or PollPastTheLimit would never end.
  void (*poll)();
  bool own_handler;
  uint64_t key_at_us;  // 0: no key from outside
};

constexpr uint64_t KEY_WAIT_LIMIT_US = 600'000'000;

// Polls after a scripted key at 1 s; says "still waiting" 20 s before the
// limit and ends with 0 one second after it.
void PollPastTheLimit(const KeyWaitCase& c) {
  SetKeyScript("1000:Esc");
  if (c.own_handler) SetIntVec(9, DoNothingHandler);
  // The scripted Esc goes down at 1 s and up 50 ms later. For a key from outside the same 50 ms is
  // an upper bound, as its release follows after one refresh.
  const uint64_t idle_from = c.key_at_us != 0 ? c.key_at_us + 50'000 : 1'050'000;  // the last release
  bool said = false, posted = false;
  for (;;) {
    c.poll();
    const uint64_t now = NowMicros();
    if (c.key_at_us != 0 && !posted && now >= c.key_at_us) {
      PostKeyEvent({0x39, ' ', false});
      PostKeyEvent({0xB9, ' ', false});
      posted = true;
    }
    if (!said && now >= idle_from + KEY_WAIT_LIMIT_US - 20'000'000) {
      std::fputs("still waiting\n", stderr);
      said = true;
    }
    // Reached only if the program was not stopped; status 0 then fails the test, which expects
    // 124.
    if (now >= idle_from + KEY_WAIT_LIMIT_US + 1'000'000) std::exit(0);
  }
}

TEST_F(KeyboardDeathTest, PollingWithNoKeyLeftStopsAfterTenMinutesOfShowTime) {
  // In the last case a count that did not start afresh would end at about 601 s, long before
  // "still waiting" is printed at about 1121 s.
  const KeyWaitCase cases[] = {
      {"port 60h reads", [] { PortIn8(KEYBOARD_DATA); }, false, 0},
      {"BIOS buffer checks", [] { if (BiosKeyAvailable()) ReadKey(); Delay(1); }, false, 0},
      {"own keyboard handler, waiting for refreshes", [] { WaitRefresh(); }, true, 0},
      {"port 60h reads, a key after 9 minutes", [] { PortIn8(KEYBOARD_DATA); }, false, 541'000'000},
  };
  for (const KeyWaitCase& c : cases) {
    EXPECT_EXIT(PollPastTheLimit(c), testing::ExitedWithCode(124), "still waiting.*no more keys") << c.what;
  }
}

}  // namespace
