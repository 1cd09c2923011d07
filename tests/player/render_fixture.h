// The render tests' folder: two short test parts (the player's test part
// under two names) with one small module, and ffprobe's view of a file.
#pragma once

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/player/test_modules.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace render_fixture {

inline constexpr int PART_MS = 500;  // each of the two parts: 35 refreshes
inline const TestSong SONG{3, 8, 3};

struct Probe {
  std::string codec;
  int width = 0;
  int height = 0;
  std::string rate;
  int frames = 0;
  double video_start = 0;  // first and last moment of each stream's packets, in seconds
  double video_end = 0;
  double audio_end = 0;
  std::vector<int> key_frames;
};

// The first processor this test may run on.
inline int FirstCpu() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &cpus)) return cpu;
  }
  return 0;
}

class RenderTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("kav-render");
    ASSERT_FALSE(dir.empty());
    for (const char* part : {"PARTA", "PARTB"}) std::filesystem::copy_file(KAV_PLAYERTEST, dir + "/" + part);
    WriteFile(dir + "/MODA", MakeTestModule(SONG));
    const std::string options = "/d:DMA-SB-Stereo\r\n/f:22050\r\n  MODA /sh:PARTA\r\n/ MODA /sh:PARTB\r\n";
    WriteFile(dir + "/SNX.PRM", options);
  }
  void TearDown() override { RemoveTree(dir); }

  ProcessRun Render(std::vector<std::string> args, int part_ms = PART_MS, std::vector<std::string> env = {},
                    std::vector<std::string> prefix = {}) {
    args.insert(args.begin(), KAV_TONVEX);
    args.insert(args.begin(), prefix.begin(), prefix.end());
    env.push_back("KAV_PLAYERTEST_MS=" + std::to_string(part_ms));
    std::vector<std::string> unset = {"KAV_DISPLAY", "KAV_KEYS", "KAV_PLAYERTEST_MS", "KAV_PLAYERTEST_KILL"};
    for (const std::string& e : env) unset.push_back(e.substr(0, e.find('=')));
    return RunProcess({.argv = args, .dir = dir, .env = env, .unset = unset});
  }

  // Runs ffprobe on the file: `entries` of stream `stream`, one line each, as CSV.
  std::vector<std::string> ProbeLines(const std::string& file, const char* stream, const char* entries) {
    const ProcessRun run = RunProcess({.argv = {"/usr/bin/ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                       entries, "-of", "csv=p=0", dir + "/" + file}, .dir = dir});
    std::vector<std::string> lines;
    for (size_t at = 0; at < run.out.size();) {
      const size_t end = std::min(run.out.find('\n', at), run.out.size());
      if (end > at) lines.push_back(run.out.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }

  // The start of the stream's first packet and the end of its last, in seconds.
  std::pair<double, double> StreamSpan(const std::string& file, const char* stream) {
    double start = 1e9;
    double end = 0;
    for (const std::string& line : ProbeLines(file, stream, "packet=pts_time,duration_time")) {
      double pts = 0;
      double duration = 0;
      if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) != 2) continue;
      start = std::min(start, pts);
      end = std::max(end, pts + duration);
    }
    return {start, end};
  }

  Probe ProbeFile(const std::string& file) {
    Probe p;
    const std::vector<std::string> info = ProbeLines(file, "v:0", "stream=codec_name,width,height,r_frame_rate");
    char codec[32] = {};
    char rate[32] = {};
    if (!info.empty()) std::sscanf(info[0].c_str(), "%31[^,],%d,%d,%31s", codec, &p.width, &p.height, rate);
    p.codec = codec;
    p.rate = rate;
    const std::vector<std::string> packets = ProbeLines(file, "v:0", "packet=flags");
    p.frames = static_cast<int>(packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
      if (packets[i].starts_with("K")) p.key_frames.push_back(static_cast<int>(i));
    }
    std::tie(p.video_start, p.video_end) = StreamSpan(file, "v:0");
    p.audio_end = StreamSpan(file, "a:0").second;
    return p;
  }

  bool Exists(const std::string& file) const {
    struct stat st {};
    return stat((dir + "/" + file).c_str(), &st) == 0;
  }

  std::string dir;
};

}  // namespace render_fixture
