// The show on a machine without a sound device, in real time: a part runs in
// the terminal (under tmux) while SDL finds no audio driver. The player says
// so once, plays silently with the ticks running at the pace of the part's
// clock, and the part and the player end normally; a part killed is seen at
// once. SDL's dummy device, on the other hand, plays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/tmux_pane.h"

namespace {

namespace fs = std::filesystem;

struct PlayerRun {
  int code = -1;
  std::string out;
  std::string err;
};

class NoAudioDevice : public TmuxPaneTest {
 protected:
  // tonvex in real time in the terminal with no audio driver, the test part
  // under each name of `parts` with the main part's song, `env` added.
  PlayerRun Play(const std::vector<std::string>& parts, const std::string& env,
                 const std::string& driver = "no-such-driver") {
    fs::create_symlink(KAV_TONVEX, dir_ / "tonvex");
    fs::create_symlink(fs::path(KAV_SHOW_DIR) / "KAV.003", dir_ / "KAV.003");
    std::string options = "/d:DMA-SB-Stereo\r\n";
    for (const std::string& part : parts) {
      fs::create_symlink(KAV_PLAYERTEST, dir_ / part);
      options += (part == parts.front() ? "  KAV.003 /sh:" : "/ KAV.003 /sh:") + part + "\r\n";
    }
    std::ofstream(dir_ / "SNX.PRM", std::ios::binary) << options;
    std::ofstream(dir_ / "run.sh") << "cd " << dir_.string() << "\n"
                                   << "env -u KAV_KEYS -u KAV_MACHINE SDL_AUDIODRIVER=" << driver << " "
                                      "KAV_DISPLAY=terminal "
                                   << env << " ./tonvex SNX.PRM > out.txt 2> err.txt\n"
                                   << "code=$?; stty -a > stty.txt; echo $code > rc.txt\n";
    OpenPane("show", "sh " + (dir_ / "run.sh").string());
    PlayerRun run;
    if (!WaitUntil([&] { return static_cast<bool>(std::ifstream(dir_ / "rc.txt") >> run.code); }, WAIT_S)) run.code = -1;
    run.out = ReadFile(dir_ / "out.txt");
    run.err = ReadFile(dir_ / "err.txt");
    return run;
  }
};

// The part's lines: its clock, the ticks and positions it read. The ticks
// run at 50 a second of the part's clock, as the sound's: from 0 at its first
// line, within 3 ticks (60 ms) at each, or `late` more behind (a device's
// first buffer is heard only once it has been mixed); the position never
// goes back.
void ExpectTicksInStep(const std::string& out, int late = 0) {
  std::istringstream lines(out);
  long long first_us = -1;
  int checked = 0;
  int last_position = 0;
  for (std::string line; std::getline(lines, line);) {
    long long us = 0;
    int order = 0, row = 0, ticks = 0;
    if (std::sscanf(line.c_str(), "PART us=%lld order=%d row=%d tick=%d", &us, &order, &row, &ticks) != 4 &&
        std::sscanf(line.c_str(), "PART done us=%lld order=%d row=%d tick=%d", &us, &order, &row, &ticks) != 4) {
      continue;
    }
    if (first_us < 0) first_us = us;
    const double due = static_cast<double>(us - first_us) * 50 / 1e6;
    EXPECT_LE(ticks, due + 3.0) << line;
    EXPECT_GE(ticks, due - 3.0 - late) << line;
    EXPECT_GE(order * 256 + row, last_position) << line;
    last_position = order * 256 + row;
    ++checked;
  }
  EXPECT_GE(checked, 3) << out;
}

TEST_F(NoAudioDevice, ThePlayerSaysSoAndPlaysSilently) {
  const PlayerRun run = Play({"PART"}, "KAV_PLAYERTEST_MS=1500");
  const std::string& out = run.out;
  const std::string& err = run.err;
  ASSERT_EQ(run.code, 0) << out << err;
  EXPECT_NE(err.find("tonvex: no audio device"), std::string::npos) << err;
  EXPECT_EQ(err.find("no audio device"), err.rfind("no audio device")) << "said once\n" << err;
  EXPECT_NE(out.find("PART found the player"), std::string::npos) << out;
  const size_t done = out.find("PART done ");
  ASSERT_NE(done, std::string::npos) << out;
  const size_t tick = out.find("tick=", done);
  ASSERT_NE(tick, std::string::npos) << out;
  EXPECT_GT(std::atoi(out.c_str() + tick + 5), 0) << "the ticks ran without sound\n" << out;
  ExpectTicksInStep(out);
}

// SDL's dummy driver is a device that plays into nothing at its own pace: the
// record follows the sound clock of its buffers as with a sound card, the
// first buffer (2048 frames, 2.3 ticks) heard once it has been mixed.
TEST_F(NoAudioDevice, TheDummyDeviceGivesTheTicksAndPositionsOfItsSound) {
  const PlayerRun run = Play({"PART"}, "KAV_PLAYERTEST_MS=2500", "dummy");
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_EQ(run.err.find("no audio device"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("PART us="), std::string::npos) << run.out;
  ExpectTicksInStep(run.out, 3);
}

// In real time the player sleeps until the part asks or ends: a part killed
// (no word to the player first) is seen, reported, and the next line runs.
TEST_F(NoAudioDevice, AKilledPartIsReportedAndTheNextOneRuns) {
  const PlayerRun run = Play({"PARTA", "PARTB"}, "KAV_PLAYERTEST_MS=500 KAV_PLAYERTEST_KILL=PARTA");
  EXPECT_EQ(run.code, 11) << run.out << run.err;
  EXPECT_NE(run.err.find("(PARTA with KAV.003): was killed by signal 9"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("PARTA done "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("PARTB done "), std::string::npos) << run.out;
  // PARTA died with the terminal raw; the player put it back before PARTB
  // saved it, so PARTB's exit and the player's leave it in line mode.
  const std::string modes = ReadFile(dir_ / "stty.txt");
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
}

}  // namespace
