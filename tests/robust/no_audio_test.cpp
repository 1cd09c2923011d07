// The show on a machine without a sound device, in real time: a part runs in
// the terminal (under tmux) while SDL finds no audio driver. The player says
// so once, plays silently with the ticks running at the pace of the part's
// clock, and the part and the player end normally.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "tests/tmux_pane.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using NoAudioDevice = TmuxPaneTest;

TEST_F(NoAudioDevice, ThePlayerSaysSoAndPlaysSilently) {
  fs::create_symlink(KAV_TONVEX, dir_ / "tonvex");
  fs::create_symlink(KAV_PLAYERTEST, dir_ / "PART");
  fs::create_symlink(fs::path(KAV_SHOW_DIR) / "KAV.003", dir_ / "KAV.003");
  std::ofstream(dir_ / "SNX.PRM", std::ios::binary) << "/d:DMA-SB-Stereo\r\n  KAV.003 /sh:PART\r\n";
  std::ofstream(dir_ / "run.sh") << "cd " << dir_.string() << "\n"
                                 << "env -u KAV_KEYS -u KAV_MACHINE SDL_AUDIODRIVER=no-such-driver "
                                    "KAV_DISPLAY=terminal KAV_PLAYERTEST_MS=1500 ./tonvex SNX.PRM > out.txt 2> err.txt\n"
                                 << "echo $? > rc.txt\n";
  OpenPane("show", "sh " + (dir_ / "run.sh").string());

  int code = -1;
  for (int i = 0; i < 300 && !(std::ifstream(dir_ / "rc.txt") >> code); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a deadline, not a measurement
  const std::string out = ReadAll(dir_ / "out.txt"), err = ReadAll(dir_ / "err.txt");
  ASSERT_EQ(code, 0) << out << err;
  EXPECT_NE(err.find("tonvex: no audio device"), std::string::npos) << err;
  EXPECT_EQ(err.find("no audio device"), err.rfind("no audio device")) << "said once\n" << err;
  EXPECT_NE(out.find("PART found the player"), std::string::npos) << out;
  const size_t done = out.find("PART done ");
  ASSERT_NE(done, std::string::npos) << out;
  const size_t tick = out.find("tick=", done);
  ASSERT_NE(tick, std::string::npos) << out;
  EXPECT_GT(std::atoi(out.c_str() + tick + 5), 0) << "the ticks ran without sound\n" << out;
  // The silent clock gives the ticks at 50 a second of the part's clock, as
  // the sound would: from 0 at its first line, within 3 ticks (60 ms) at each.
  std::istringstream lines(out);
  long long first_us = -1;
  int checked = 0;
  for (std::string line; std::getline(lines, line);) {
    long long us = 0;
    int order = 0, row = 0, ticks = 0;
    if (std::sscanf(line.c_str(), "PART us=%lld order=%d row=%d tick=%d", &us, &order, &row, &ticks) != 4 &&
        std::sscanf(line.c_str(), "PART done us=%lld order=%d row=%d tick=%d", &us, &order, &row, &ticks) != 4) {
      continue;
    }
    if (first_us < 0) first_us = us;
    EXPECT_NEAR(ticks, static_cast<double>(us - first_us) * 50 / 1e6, 3.0) << line;
    ++checked;
  }
  EXPECT_GE(checked, 3) << out;
}

}  // namespace
