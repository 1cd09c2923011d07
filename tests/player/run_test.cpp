// tonvex running real launch lists: two test parts in order with their own
// modules, the tick counter and song position they read, failing parts, a
// malformed options file, the player stopped by a signal, and the virtual-time
// lockstep (reproducible traces and sound, positions aligned with the sound).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "player/music.h"
#include "player/part.h"
#include "tests/player/test_modules.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

// Options() writes this rate into the launch list, and the tests use it to turn WAV frames into
// time. A 20 ms tick is exactly 441 frames, so rows of both songs begin on whole frames; a
// millisecond is 22.05 frames and does not.
constexpr uint32_t RATE = 22050;
const TestSong SONG_A{3, 8, 3};   // rows of 60 ms, orders of 480 ms
const TestSong SONG_B{2, 16, 2};  // rows of 40 ms, orders of 640 ms

// One position report printed by a test part: the show time in microseconds, the song position and
// the tick count it read there. `done` marks the report a part prints at its end.
struct TraceLine {
  std::string name;
  bool done = false;
  uint64_t us = 0;
  int order = 0;
  int row = 0;
  int tick = 0;
};

// Keeps the lines that yield all five fields and skips other output, such as "PARTA found the
// player". A line "PARTA us=480000 order=1 row=0 tick=24" becomes {PARTA, false, 480000, 1, 0,
// 24}.
std::vector<TraceLine> ParseTrace(const std::string& out) {
  std::vector<TraceLine> lines;
  std::istringstream in(out);
  std::string text;
  while (std::getline(in, text)) {
    TraceLine t;
    char name[64] = {};
    unsigned long long us = 0;
    // The form is settled before scanning, because the plain format stops at the word "done" and
    // would lose the last line of a part.
    t.done = text.find(" done ") != std::string::npos;
    const char* format = t.done ? "%63s done us=%llu order=%d row=%d tick=%d" : "%63s us=%llu order=%d row=%d tick=%d";
    // The width 63 leaves room for the terminator in `name`.
    if (std::sscanf(text.c_str(), format, name, &us, &t.order, &t.row, &t.tick) != 5) continue;
    t.name = name;
    t.us = us;
    lines.push_back(t);
  }
  return lines;
}

std::vector<TraceLine> LinesOf(const std::vector<TraceLine>& trace, const std::string& name) {
  std::vector<TraceLine> lines;
  for (const TraceLine& t : trace) {
    if (t.name == name) lines.push_back(t);
  }
  return lines;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string Options(const std::vector<std::string>& launch_lines, const std::string& device = "/d:DMA-SB-Stereo") {
  std::string text = "; player test\r\n\r\n" + device + "\r\n/port:544\r\n/irq:5\r\n/dma:1\r\n/f:" +
                     std::to_string(RATE) + "\r\n\r\n/nobf\r\n/v:80\r\n";
  for (const std::string& l : launch_lines) text += l + "\r\n";
  return text;
}

// In the failure cases the exit code is 10 plus the number of the first launch line that failed,
// so PARTA gives 11 and PARTB 12.
const std::vector<std::string> TWO_PARTS = {"  MODA /sh:PARTA", "/ MODB /sh:PARTB"};

class PlayerRunTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("kav-player-run");
    ASSERT_FALSE(dir.empty());
    for (const char* part : {"PARTA", "PARTB"}) {
      std::filesystem::copy_file(KAV_PLAYERTEST, dir + "/" + part);
    }
    WriteFile(dir + "/MODA", MakeTestModule(SONG_A));
    WriteFile(dir + "/MODB", MakeTestModule(SONG_B));
    WriteOptions(Options(TWO_PARTS));
  }
  void TearDown() override { RemoveTree(dir); }
  void WriteOptions(const std::string& text) {
    WriteFile(dir + "/SNX.PRM", text);
  }
  ProcessRun Player(std::vector<std::string> args, std::vector<std::string> env) {
    args.insert(args.begin(), KAV_TONVEX);
    env.emplace_back("KAV_DISPLAY=none");
    return RunProcess({.argv = args, .dir = dir, .env = env, .unset = {"KAV_DISPLAY", "KAV_KEYS", "KAV_PLAYERTEST_MS", "KAV_PLAYERTEST_KILL"}});
  }
  // Leftover pages of a player, by its process id.
  static std::string PagePrefix(pid_t player) { return "kav-" + std::to_string(player) + "-"; }
  std::string dir;
};

TEST_F(PlayerRunTest, TwoPartsRunInOrderEachWithItsModule) {
  // One second reaches order 1 in both songs, which begins after 480 ms in module A and 640 ms in
  // module B.
  const ProcessRun run = Player({}, {"KAV_PLAYERTEST_MS=1000"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<TraceLine> trace = ParseTrace(run.out);
  const std::vector<TraceLine> a = LinesOf(trace, "PARTA");
  const std::vector<TraceLine> b = LinesOf(trace, "PARTB");
  ASSERT_GE(a.size(), 2u);
  ASSERT_GE(b.size(), 2u);
  EXPECT_TRUE(a.back().done);
  EXPECT_TRUE(b.back().done);
  // Equal sizes mean that no trace line carries a third name.
  EXPECT_EQ(trace.size(), a.size() + b.size());
  EXPECT_EQ(trace[a.size() - 1].name, "PARTA") << "every PARTA line comes before PARTB's";
  // One time line: PARTB's clock starts where PARTA's ended.
  EXPECT_EQ(b.front().us, a.back().us);
  // Module A has 8-row patterns, module B 16-row ones.
  const auto first_of = [](const std::vector<TraceLine>& lines, int order, int row) -> const TraceLine* {
    for (const TraceLine& t : lines) {
      if (t.order == order && t.row == row) return &t;
    }
    // The pointer refers into the vector passed in, so `a` and `b` must stay unchanged while it is
    // used.
    return nullptr;
  };
  const TraceLine* a_next = first_of(a, 1, 0);
  ASSERT_NE(a_next, nullptr) << run.out;
  EXPECT_NE(first_of(a, 0, 7), nullptr) << run.out;
  // Module B goes up to row 15, so a row of 8 or more here would come from the wrong module.
  for (const TraceLine& t : a) EXPECT_LT(t.row, 8) << "PARTA heard module B";
  EXPECT_NE(first_of(b, 0, 15), nullptr) << run.out;
  const TraceLine* b_next = first_of(b, 1, 0);
  ASSERT_NE(b_next, nullptr) << run.out;
  // Polled every millisecond: the new order is read at the first poll of its sound.
  EXPECT_EQ(a_next->us - a.front().us, 8 * RowMicros(SONG_A));
  EXPECT_EQ(b_next->us - b.front().us, 16 * RowMicros(SONG_B));
}

TEST_F(PlayerRunTest, TicksCountFiftyPerSecondFromTheValueWritten) {
  const ProcessRun run = Player({}, {"KAV_PLAYERTEST_MS=1500"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const char* part : {"PARTA", "PARTB"}) {
    const std::vector<TraceLine> lines = LinesOf(ParseTrace(run.out), part);
    ASSERT_GE(lines.size(), 3u) << part;
    // The part wrote 0 at its start: a small count that grows with the sound.
    EXPECT_EQ(lines.front().tick, 0) << part;
    // Ticks are measured from the part's own start, since PARTB begins at 1.5 s of show time but
    // has also written 0.
    const uint64_t start = lines.front().us;
    int previous = 0;
    for (const TraceLine& t : lines) {
      // For example, 480000 us after the start gives 480000 * 50 / 1e6 = 24 ticks. The count is a
      // whole number while this value is not, hence the tolerance of one tick.
      const double expected = static_cast<double>(t.us - start) * TICKS_PER_SECOND / 1e6;
      EXPECT_NEAR(t.tick, expected, 1.0) << part << " at " << t.us;
      EXPECT_GE(t.tick, previous) << part << " at " << t.us;
      previous = t.tick;
    }
    EXPECT_EQ(lines.back().tick, 75) << part;  // 1.5 s
  }
}

TEST_F(PlayerRunTest, APartWithoutPlayerReadsNothing) {
  const ProcessRun run = RunProcess({.argv = {dir + "/PARTA"}, .dir = dir, .env = {"KAV_DISPLAY=none"}, .unset = {"KAV_PLAYER_FD", "KAV_DISPLAY"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("PARTA: no player"), std::string::npos) << run.out;
}

TEST_F(PlayerRunTest, FailingPartsAreReportedAndTheListGoesOn) {
  std::filesystem::copy_file(KAV_PLAYERTEST, dir + "/QUIET");
  WriteFile(dir + "/GARBAGE", std::vector<uint8_t>(2000, 0x41));
  // Modules that are not files, and one larger than a module can be: refused at once.
  ASSERT_EQ(mkfifo((dir + "/PIPE").c_str(), 0644), 0);
  std::filesystem::create_directory(dir + "/FOLDER");
  WriteFile(dir + "/HUGE", "");
  std::filesystem::resize_file(dir + "/HUGE", uint64_t{4} << 30);
  struct Case {
    std::vector<std::string> launch;
    std::vector<std::string> env;
    int exit_code;
    std::string message;   // in the report line of each failed part
    size_t failed;         // parts reported
    std::string ran;       // part expected to run to its end ("" for none)
  };
  const std::vector<Case> cases = {
      {TWO_PARTS, {"KAV_PLAYERTEST_KILL=PARTA"}, 11, "(PARTA with MODA): was killed by signal 9", 1, "PARTB"},
      {TWO_PARTS, {"KAV_PLAYERTEST_KILL=PARTB"}, 12, "(PARTB with MODB): was killed by signal 9", 1, "PARTA"},
      {TWO_PARTS, {"KAV_PLAYERTEST_EXIT=3"}, 11, "exited with code 3", 2, ""},
      {{"  NOMOD /sh:PARTA", "/ MODB /sh:PARTB"}, {}, 11, "module NOMOD: No such file or directory; the part is not started", 1, "PARTB"},
      {{"  MODA /sh:PARTA", "/ GARBAGE /sh:PARTB"}, {}, 12, "GARBAGE: not a module", 1, "PARTA"},
      {{"  PIPE /sh:PARTA", "/ MODB /sh:PARTB"}, {}, 11, "module PIPE: not a regular file; the part is not started", 1, "PARTB"},
      {{"  FOLDER /sh:PARTA", "/ MODB /sh:PARTB"}, {}, 11, "module FOLDER: not a regular file", 1, "PARTB"},
      {{"  MODA /sh:PARTA", "/ HUGE /sh:PARTB"}, {}, 12, "module HUGE: 4294967296 bytes, more than a module can use", 1, "PARTA"},
      {{"  MODA /sh:../PARTA", "/ MODB /sh:PARTB"}, {}, 11, "\"../PARTA\" is not a plain file name", 1, "PARTB"},
      {{"  MODA /sh:NOPROG", "/ MODB /sh:PARTB"}, {}, 11, "no program file \"NOPROG\"", 1, "PARTB"},
      {{"  MODA /sh:QUIET", "/ MODB /sh:PARTB"}, {}, 11, "QUIET with MODA): never asked for the player", 1, "PARTB"},
  };
  for (const Case& c : cases) {
    WriteOptions(Options(c.launch));
    std::vector<std::string> env = c.env;
    env.emplace_back("KAV_PLAYERTEST_MS=300");
    env.emplace_back("KAV_PLAYERTEST_QUIET=QUIET");
    const ProcessRun run = Player({}, env);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.message << "\n" << run.err;
    EXPECT_EQ(Count(run.err, c.message), c.failed) << c.message << "\n" << run.err;
    EXPECT_EQ(Count(run.err, "tonvex: launch line"), c.failed) << "one line per failed part\n" << run.err;
    if (!c.ran.empty()) {
      const std::vector<TraceLine> lines = LinesOf(ParseTrace(run.out), c.ran);
      ASSERT_FALSE(lines.empty()) << c.message;
      EXPECT_TRUE(lines.back().done) << c.message;
    }
    if (c.message.starts_with("module NOMOD")) {
      EXPECT_EQ(run.out.find("PARTA"), std::string::npos) << "a part without its music ran";
    }
  }
}

// A launch line runs only a part of the show, a program whose file carries
// the parts' mark: not the player (which would start a chain of players), not
// the setup, not a script, not a link to another program; a link to a part is
// a part. Each refusal is one line, at once, and the list goes on.
TEST_F(PlayerRunTest, OnlyThePartsOfTheShowAreRun) {
  std::filesystem::copy_file(KAV_TONVEX, dir + "/PLAYER");
  std::filesystem::copy_file(std::filesystem::path(KAV_SHOW_DIR) / "setup", dir + "/SETUP");
  WriteFile(dir + "/SCRIPT", "#!/bin/sh\n");
  std::filesystem::permissions(dir + "/SCRIPT", std::filesystem::perms::owner_all);
  std::filesystem::create_symlink("/bin/true", dir + "/TRUE");
  std::filesystem::create_symlink(dir + "/PLAYER", dir + "/TONVEX");
  std::filesystem::create_symlink(KAV_PLAYERTEST, dir + "/LINKED");
  for (const char* refused : {"PLAYER", "SETUP", "SCRIPT", "TRUE", "TONVEX"}) {
    WriteOptions(Options({std::string("  MODA /sh:") + refused, "/ MODB /sh:PARTB"}));
    const ProcessRun run = Player({}, {"KAV_PLAYERTEST_MS=300"});
    EXPECT_EQ(run.exit_code, 11) << refused << "\n" << run.err;
    EXPECT_EQ(Count(run.err, "refused: \"" + std::string(refused) + "\" is not a part of the show"), 1u)
        << refused << "\n" << run.err;
    EXPECT_EQ(Count(run.err, "tonvex: "), 1u) << "nothing else ran and said something\n" << run.err;
    const std::vector<TraceLine> b = LinesOf(ParseTrace(run.out), "PARTB");
    ASSERT_FALSE(b.empty()) << refused << "\n" << run.out;
    EXPECT_TRUE(b.back().done) << refused;
  }
  WriteOptions(Options({"  MODA /sh:LINKED"}));
  const ProcessRun linked = Player({}, {"KAV_PLAYERTEST_MS=300"});
  EXPECT_EQ(linked.exit_code, 0) << linked.err;
  EXPECT_FALSE(LinesOf(ParseTrace(linked.out), "LINKED").empty()) << linked.out;
}

// A player started as a part (or by anything that hands on a part's
// environment) refuses to run at all.
TEST_F(PlayerRunTest, APlayerUnderAPlayerRefuses) {
  const ProcessRun run = Player({}, {"KAV_PLAYER_FD=3"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("a player does not run under a player"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

// A part that ends with 130 was ended by its viewer (window closed, Ctrl+C,
// the quit key): the whole show ends there with 130, and no failure is told.
TEST_F(PlayerRunTest, APartEndedByItsViewerEndsTheWholeShow) {
  const ProcessRun run = Player({}, {"KAV_PLAYERTEST_MS=300", "KAV_PLAYERTEST_EXIT=130"});
  EXPECT_EQ(run.exit_code, 130) << run.err;
  EXPECT_FALSE(LinesOf(ParseTrace(run.out), "PARTA").empty()) << run.out;
  EXPECT_TRUE(LinesOf(ParseTrace(run.out), "PARTB").empty()) << "the next part ran\n" << run.out;
  EXPECT_EQ(Count(run.err, "tonvex: launch line"), 0u) << run.err;
}

// A part that ends during the viewer's jump to the next scene leaves the rest
// of it to the next launch line: each press is one scene on, as far as the
// show has scenes, and the player starts the next part's output there.
TEST_F(PlayerRunTest, AJumpToTheNextSceneGoesOnIntoTheNextPart) {
  struct Case {
    int presses;        // in the main part's last scene
    const char* start;  // where the next part's output begins; empty: at once
  };
  for (const Case c : {Case{0, ""}, Case{1, "credits"}, Case{2, "final"}, Case{3, "final"}}) {
    const ProcessRun run =
        Player({}, {"KAV_PLAYERTEST_MS=200", "KAV_PLAYERTEST_JUMPS=PARTA:" + std::to_string(c.presses)});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::string starts;  // the lines of the parts handed a start
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(" starts at ") != std::string::npos) starts += line + "\n";
    }
    EXPECT_EQ(starts, *c.start == '\0' ? "" : std::string("PARTB starts at ") + c.start + "\n")
        << c.presses << " presses\n" << run.out;
  }
}

TEST_F(PlayerRunTest, MalformedOrMissingOptionsStopBeforeAnyPart) {
  struct Case {
    std::string options;  // empty: no options file
    std::string message;
  };
  std::string bad = Options(TWO_PARTS);
  // Turns "/f:22050" into "/f:x22050", leaving the other lines and their numbers as they were.
  bad.replace(bad.find("/f:"), 3, "/f:x");
  const std::vector<Case> cases = {
      {bad, "SNX.PRM line 7: the mixing rate"},
      {"/d:GUS\r\n", "no launch line"},
      {"", "cannot read SNX.PRM"},
  };
  for (const Case& c : cases) {
    // The file from SetUp or the previous case has to go first, otherwise the case with empty
    // options would still find one.
    std::filesystem::remove(dir + "/SNX.PRM");
    if (!c.options.empty()) WriteOptions(c.options);
    const ProcessRun run = Player({}, {});
    EXPECT_EQ(run.exit_code, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
  // The last case left no options file, which alone would give 2. Exit code 1 therefore shows that
  // the command line is refused before the options are read.
  EXPECT_EQ(Player({"--render"}, {}).exit_code, 1);
  EXPECT_EQ(Player({"--bogus"}, {}).exit_code, 1);
}

TEST_F(PlayerRunTest, ControlByte255RepeatsTheSongOtherValuesLetItEnd) {
  WriteOptions(Options({"  MODA /sh:PARTA"}));
  for (const int control : {255, 0, 128}) {
    // The song lasts 3 * 480 = 1440 ms, so a run of 2500 ms goes well past its end.
    const ProcessRun run = Player({}, {"KAV_PLAYERTEST_MS=2500", "KAV_PLAYERTEST_CONTROL=" + std::to_string(control)});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<TraceLine> lines = LinesOf(ParseTrace(run.out), "PARTA");
    ASSERT_GE(lines.size(), 3u);
    bool reached_end = false;
    bool started_over = false;
    for (const TraceLine& t : lines) {
      if (t.order == 2 && t.row == 7) reached_end = true;
      // Order 0 counts as a restart only after the last row was seen, because the trace also
      // begins in order 0.
      if (reached_end && t.order == 0) started_over = true;
    }
    EXPECT_TRUE(reached_end) << control;
    EXPECT_EQ(started_over, control == 255) << control << "\n" << run.out;
    if (control != 255) {
      EXPECT_EQ(lines.back().order, 2) << control;
      EXPECT_EQ(lines.back().row, 7) << control;
      // 2.5 s at 50 ticks a second is 125, although the position stopped moving at 1440 ms.
      EXPECT_EQ(lines.back().tick, 125) << "ticks go on after the song's end";
    }
  }
}

TEST_F(PlayerRunTest, EntryCallsAreNotedWithTheirPosition) {
  const ProcessRun run = Player({"--verbose"}, {"KAV_PLAYERTEST_MS=200"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Count(run.err, "PARTA called the entry with 0 at order 0 row 0"), 1u) << run.err;
  EXPECT_EQ(Count(run.err, "PARTB called the entry with 0 at order 0 row 0"), 1u) << run.err;
}

TEST_F(PlayerRunTest, EachPartGetsTheEnvironmentOfItsRun) {
  // Stand-in parts that only report what they were given.
  for (const char* part : {"ENVA", "ENVB"}) std::filesystem::copy_file(KAV_PLAYERTEST, dir + "/" + part);
  WriteOptions(Options({"  MODA /sh:ENVA", "/ MODB /sh:ENVB"}));
  struct Case {
    std::vector<std::string> args;
    std::string display;  // the player's own KAV_DISPLAY
    std::string expected;
  };
  // The player's own capture settings reach the parts, except in a render,
  // which hands them its frame pipe instead.
  const std::vector<Case> cases = {
      {{}, "none",
       "ENVA display=none keys=9:Esc start=0 size=64x48 frames= page=/memfd:kav-player-page\n"
       "ENVB display=none keys=9:Esc start=0 size=64x48 frames= page=/memfd:kav-player-page\n"},
      {{"--wav", "x.wav"}, "window",
       "ENVA display=none keys= start=0 size=64x48 frames= page=/memfd:kav-player-page\n"
       "ENVB display=none keys=24000:Esc start=0 size=64x48 frames= page=/memfd:kav-player-page\n"},
      {{"--wav", "x.wav"}, "capture",
       "ENVA display=capture keys= start=0 size=64x48 frames= page=/memfd:kav-player-page\n"
       "ENVB display=capture keys=24000:Esc start=0 size=64x48 frames= page=/memfd:kav-player-page\n"},
      {{"--render", "x.mp4"}, "window",
       "ENVA display=capture keys= start=0 size= frames=set page=/memfd:kav-player-page\n"
       "ENVB display=capture keys=24000:Esc start=0 size= frames=set page=/memfd:kav-player-page\n"},
      {{"--render", "x.mp4", "--render-keys", "5:Enter"}, "none",
       "ENVA display=capture keys= start=0 size= frames=set page=/memfd:kav-player-page\n"
       "ENVB display=capture keys=5:Enter start=0 size= frames=set page=/memfd:kav-player-page\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), KAV_TONVEX);
    const ProcessRun run = RunProcess({.argv = args, .dir = dir, .env = {"KAV_DISPLAY=" + c.display, "KAV_KEYS=9:Esc", "KAV_CAPTURE_SIZE=64x48", "KAV_PLAYERTEST_REPORT=1"}, .unset = {"KAV_DISPLAY", "KAV_KEYS", "KAV_CAPTURE_SIZE"}});
    EXPECT_EQ(run.out, c.expected) << c.display << " " << (c.args.empty() ? "" : c.args[0]);
  }
}

// A real-time run whose parts cannot be shown stops before any part runs and
// says what to do instead; --check-display says why alone. A virtual run
// needs no display.
TEST_F(PlayerRunTest, NoDisplayToShowThePartsOnStopsTheShowFirst) {
  struct Case {
    std::vector<std::string> env;
    std::string why;
  };
  const std::vector<Case> cases = {
      {{}, "no graphical display (DISPLAY and WAYLAND_DISPLAY are not set)"},
      {{"DISPLAY=:7391"}, "cannot open the display \":7391\""},
      {{"DISPLAY=:7391", "KAV_DISPLAY=window"}, "cannot open the display \":7391\""},
      {{"KAV_DISPLAY=auto"}, "no graphical display"},
  };
  const std::vector<std::string> unset = {"DISPLAY", "WAYLAND_DISPLAY", "KAV_DISPLAY", "KAV_KEYS", "SDL_VIDEODRIVER"};
  for (const Case& c : cases) {
    const ProcessRun run = RunProcess({.argv = {KAV_TONVEX}, .dir = dir, .env = c.env, .unset = unset});
    EXPECT_EQ(run.exit_code, 4) << c.why << "\n" << run.err;
    EXPECT_NE(run.err.find("tonvex: the parts cannot be shown: " + c.why), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("./tonvex --render show.mp4"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "a part ran";
    const ProcessRun check = RunProcess({.argv = {KAV_TONVEX, "--check-display"}, .dir = dir, .env = c.env, .unset = unset});
    EXPECT_EQ(check.exit_code, 4);
    EXPECT_TRUE(check.out.starts_with(c.why)) << check.out;
  }
  for (const char* display : {"none", "capture", "terminal"}) {
    const std::vector<std::string> env = {std::string("KAV_DISPLAY=") + display};
    EXPECT_EQ(RunProcess({.argv = {KAV_TONVEX, "--check-display"}, .dir = dir, .env = env, .unset = unset}).exit_code, 0) << display;
  }
  const ProcessRun wav = RunProcess({.argv = {KAV_TONVEX, "--wav", "x.wav"}, .dir = dir, .env = {"KAV_PLAYERTEST_MS=100"}, .unset = unset});
  EXPECT_EQ(wav.exit_code, 0) << wav.err;
}

// KAV_CAPTURE_HASHES under the player: one file with every part's refreshes in
// show order, each line as a part alone writes it; what the file held before
// the show is gone. A file that cannot be written stops the show first.
TEST_F(PlayerRunTest, RefreshHashesOfEveryPartGoIntoOneFileInShowOrder) {
  const std::string hashes = dir + "/show.hashes";
  WriteFile(hashes, "old\n");
  const std::vector<std::string> unset = {"KAV_DISPLAY", "KAV_KEYS", "KAV_CAPTURE_HASHES", "KAV_PLAYERTEST_MS"};
  const ProcessRun run = RunProcess({.argv = {KAV_TONVEX, "--wav", "/dev/null"}, .dir = dir, .env = {"KAV_DISPLAY=capture", "KAV_CAPTURE_HASHES=" + hashes, "KAV_PLAYERTEST_MS=200"}, .unset = unset});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::istringstream in(ReadFile(hashes));
  std::string line;
  std::vector<unsigned long long> refreshes;
  while (std::getline(in, line)) {
    unsigned long long refresh = 0;
    char hash[17] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%6llu 720x400 %16[0-9a-f]", &refresh, hash), 2) << line;
    refreshes.push_back(refresh);
  }
  // 200 ms of each part is 14 refreshes; the second part's go on from the first's.
  ASSERT_GE(refreshes.size(), 27u);
  EXPECT_EQ(refreshes.front(), 0u);
  EXPECT_GE(refreshes.back(), 26u);
  EXPECT_TRUE(std::is_sorted(refreshes.begin(), refreshes.end()));

  const ProcessRun refused = RunProcess({.argv = {KAV_TONVEX, "--wav", "/dev/null"}, .dir = dir, .env = {"KAV_DISPLAY=capture", "KAV_CAPTURE_HASHES=" + dir + "/no/such/dir/h"}, .unset = unset});
  EXPECT_EQ(refused.exit_code, 3);
  EXPECT_NE(refused.err.find("KAV_CAPTURE_HASHES: cannot write"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "") << "a part ran";
}

// Runs the player, waits for `line` in its output, sends `signal`.
struct StoppedRun {
  int exit_code = -1;
  pid_t player = 0;
  std::string out;
};

StoppedRun StopPlayerAt(const std::string& dir, const std::string& line, int signal_number) {
  StoppedRun result;
  const ProcessRun run =
      RunProcess({.argv = {KAV_TONVEX}, .dir = dir, .env = {"KAV_DISPLAY=none", "KAV_PLAYERTEST_MS=3600000"}},
                 [&](pid_t pid, const ProcessRun& so_far) {
                   if (result.player == 0 && so_far.out.find(line) != std::string::npos) {
                     kill(pid, signal_number);
                     result.player = pid;
                   }
                 });
  result.exit_code = run.exit_code;
  result.out = run.out;
  return result;
}

// Entries of /dev/shm whose names start with `prefix`.
std::vector<std::string> SharedMemoryNames(const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

TEST_F(PlayerRunTest, AStoppedPlayerEndsItsPartAndLeavesNoSharedMemory) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    // This line shows that PARTA is running and attached to the player, so the signal comes in the
    // middle of a part. That the call returns at all means the part has closed the pipe as well.
    const StoppedRun run = StopPlayerAt(dir, "PARTA found the player", signal_number);
    EXPECT_EQ(run.exit_code, 128 + signal_number) << signal_number;
    EXPECT_EQ(run.out.find("PARTB"), std::string::npos) << "the list stops with the player";
    EXPECT_TRUE(SharedMemoryNames(PagePrefix(run.player)).empty()) << signal_number;
  }
}

TEST_F(PlayerRunTest, VirtualTimeRunsAreReproducibleBitForBit) {
  const ProcessRun first = Player({"--wav", "first.wav"}, {"KAV_PLAYERTEST_MS=1200"});
  const ProcessRun second = Player({"--wav", "second.wav"}, {"KAV_PLAYERTEST_MS=1200"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(first.out, second.out);
  EXPECT_GT(ParseTrace(first.out).size(), 20u);
  const std::string a = ReadFile(dir + "/first.wav");
  const std::string b = ReadFile(dir + "/second.wav");
  // Two parts of 1.2 s each, stereo 16-bit, sample-exact.
  EXPECT_EQ(a.size(), 44 + FramesAt(2400000, RATE) * 4);
  EXPECT_TRUE(a == b) << "the two renders' sound differs";
}

TEST_F(PlayerRunTest, PositionsFollowTheRenderedSoundWithin10Ms) {
  const ProcessRun run = Player({"--wav", "show.wav"}, {"KAV_PLAYERTEST_MS=1300"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string wav = ReadFile(dir + "/show.wav");
  ASSERT_GT(wav.size(), 44u);
  // Onsets of the bursts on the left channel, in microseconds of the show.
  std::vector<double> onsets;
  size_t quiet = 1000;
  for (size_t at = 44; at + 1 < wav.size(); at += 4) {
    const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8);
    if (std::abs(s) < 1000) {
      ++quiet;
      continue;
    }
    if (quiet >= 1000) onsets.push_back(static_cast<double>((at - 44) / 4) * 1e6 / RATE);
    quiet = 0;
  }
  // Every order's first row as the parts read it, on the same time line.
  std::vector<double> starts;
  for (const TraceLine& t : ParseTrace(run.out)) {
    if (!t.done && t.row == 0) starts.push_back(static_cast<double>(t.us));
  }
  // PARTA hears orders 0, 1, 2 (1.3 s of 480 ms orders), PARTB orders 0, 1
  // and the start of the repeat.
  ASSERT_EQ(starts.size(), 6u) << run.out;
  ASSERT_EQ(onsets.size(), starts.size());
  for (size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(starts[i], onsets[i], 10000.0) << "order start " << i;
}

// The lockstep, in which the player mixes ahead and the part brings the record
// to its own moment, against a straight render of the module: the sound is
// the same sample for sample and the part reads, at every millisecond, the
// position and the ticks of the sample frame it is at; with the control byte
// 0 the song ends and stays on its last row, with 255 it starts over.
TEST_F(PlayerRunTest, LockstepReadsWhatAStraightRenderGivesAtEveryMoment) {
  WriteOptions(Options({"  MODA /sh:PARTA"}));
  for (const int control : {255, 0}) {
    const ProcessRun run =
        Player({"--wav", "show.wav"}, {"KAV_PLAYERTEST_MS=2500", "KAV_PLAYERTEST_CONTROL=" + std::to_string(control)});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<TraceLine> lines = LinesOf(ParseTrace(run.out), "PARTA");
    ASSERT_GE(lines.size(), 3u);
    const uint64_t first_us = lines.front().us;
    const uint64_t end_us = lines.back().us;
    const std::string wav = ReadFile(dir + "/show.wav");
    ASSERT_EQ(wav.size(), 44 + FramesAt(end_us, RATE) * 4) << control;

    std::string error;
    ASSERT_TRUE(MusicLoad(dir + "/MODA", error)) << error;
    ASSERT_TRUE(MusicStart(MusicFormat{RATE, 2, 80}, error)) << error;
    MusicSetRepeat(control == 255);
    std::vector<int16_t> sound;
    std::vector<TraceLine> expected;
    SongPosition seen{};
    for (uint64_t us = first_us; us <= end_us; us += 1000) {
      const uint64_t frame = FramesAt(us, RATE);
      std::vector<int16_t> block((frame - sound.size() / 2) * 2);
      MusicRender(block);
      sound.insert(sound.end(), block.begin(), block.end());
      const SongPosition at = MusicPositionAt(frame);
      const int tick = static_cast<int>(TicksAt(frame, RATE) - TicksAt(FramesAt(first_us, RATE), RATE));
      if (us == first_us || !(at == seen)) expected.push_back({"PARTA", false, us, at.order, at.row, tick});
      seen = at;
    }
    MusicStop();
    ASSERT_EQ(sound.size() * 2, wav.size() - 44);
    EXPECT_EQ(std::memcmp(wav.data() + 44, sound.data(), wav.size() - 44), 0) << "the sound differs, control " << control;
    ASSERT_EQ(lines.size() - 1, expected.size()) << control << "\n" << run.out;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(lines[i].us, expected[i].us) << i << " control " << control;
      EXPECT_EQ(lines[i].order, expected[i].order) << i << " control " << control;
      EXPECT_EQ(lines[i].row, expected[i].row) << i << " control " << control;
      EXPECT_EQ(lines[i].tick, expected[i].tick) << i << " control " << control;
    }
  }
}

TEST_F(PlayerRunTest, RenderMakesOneVideoWithSoundTheSameEachTime) {
  std::vector<std::string> traces;
  for (const char* file : {"first.mp4", "second.mp4"}) {
    const ProcessRun run = Player({"--render", file}, {"KAV_PLAYERTEST_MS=500"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find(std::string("the show is in ") + file), std::string::npos) << run.err;
    traces.push_back(run.out);
    const ProcessRun probe = RunProcess({.argv = {"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                         "stream=codec_type,duration", "-of", "csv=p=0", file}, .dir = dir});
    double video_s = 0;
    double audio_s = 0;
    ASSERT_EQ(std::sscanf(probe.out.c_str(), "video,%lf\naudio,%lf", &video_s, &audio_s), 2) << probe.out << probe.err;
    // Two parts of 0.5 s: the pictures of 70 refreshes a second and the sound agree.
    EXPECT_NEAR(video_s, 1.0, 2.0 / 70) << probe.out;
    EXPECT_NEAR(audio_s, 1.0, 0.03) << probe.out;
  }
  EXPECT_GT(ParseTrace(traces[0]).size(), 10u);
  EXPECT_EQ(traces[0], traces[1]);
}

}  // namespace
