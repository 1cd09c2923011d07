// tonvex --render with two short test parts: the checks made before anything
// runs, the size, frame rate and lossless options as ffprobe sees the file,
// the parallel segment encoding (the same bytes on every run and on one core
// as on all), and the sharp scaler on its own through ffmpeg.
#include <gtest/gtest.h>

#include <pty.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "player/render.h"
#include "tests/player/render_fixture.h"
#include "tests/player/test_modules.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using namespace render_fixture;

TEST_F(RenderTest, ABadOutputOrOptionIsRefusedBeforeAnythingRuns) {
  std::filesystem::create_directory(dir + "/folder.mp4");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit_code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--render", "show.avi"}, {}, 3, "must end in .mp4 or .mkv"},
      {{"--render", "show"}, {}, 3, "must end in .mp4 or .mkv"},
      {{"--render", ""}, {}, 3, "the file name is empty"},
      {{"--render", "show.mp4", "--poster", "show.jpg"}, {}, 3, "must end in .png"},
      {{"--render", "show.mp4", "--poster", "missing/p.png"}, {}, 3, "there is no folder \"missing\""},
      {{"--render", "missing/show.mp4"}, {}, 3, "there is no folder \"missing\""},
      {{"--render", "SNX.PRM/show.mp4"}, {}, 3, "there is no folder \"SNX.PRM\""},
      {{"--render", "folder.mp4"}, {}, 3, "\"folder.mp4\" is a folder"},
      {{"--render", "show.mp4"}, {"PATH=/nonexistent"}, 3, "ffmpeg is not installed"},
      {{"--render", "show.mp4", "--size", "961x720"}, {}, 1, "--size must be WxH"},
      {{"--render", "show.mp4", "--size", "3842x720"}, {}, 1, "--size must be WxH"},
      {{"--render", "show.mp4", "--size", "960x"}, {}, 1, "--size must be WxH"},
      {{"--render", "show.mp4", "--fps", "50"}, {}, 1, "--fps must be 70 or 60"},
  };
  for (const Case& c : cases) {
    const ProcessRun run = Render(c.args, PART_MS, c.env);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[1] << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args[1] << "\n" << run.err;
    EXPECT_EQ(run.out.find("found the player"), std::string::npos) << "a part ran: " << c.args[1];
    EXPECT_FALSE(Exists("show.mp4")) << c.args[1];
    EXPECT_FALSE(Exists("show.avi")) << c.args[1];
  }
}

TEST_F(RenderTest, SizeFrameRateAndLosslessAreWhatTheFileHolds) {
  ASSERT_TRUE(OnPath("ffprobe")) << "ffprobe is needed (tools/bootstrap.sh installs it)";
  std::filesystem::create_directory(dir + "/it's");
  struct Case {
    std::vector<std::string> args;
    const char* codec;
    int width;
    int height;
    const char* rate;
    int frames;  // two parts of 0.5 s
    std::vector<std::string> env;
  };
  const std::vector<Case> cases = {
      {{"--render", "a.mp4"}, "h264", 960, 720, "70/1", 70, {}},
      {{"--render", "b.mp4", "--size", "640x480", "--fps", "60"}, "h264", 640, 480, "60/1", 60, {}},
      {{"--render", "c.mkv", "--size", "1440x800", "--lossless"}, "ffv1", 1440, 800, "70/1", 70, {}},
      {{"--render", "d.mp4", "--size", "320x240", "--lossless"}, "h264", 320, 240, "70/1", 70, {}},
      // Temporaries under a folder whose name needs quoting in ffmpeg's list.
      {{"--render", "e.mkv", "--size", "320x240"}, "h264", 320, 240, "70/1", 70, {"TMPDIR=" + dir + "/it's"}},
  };
  for (const Case& c : cases) {
    const ProcessRun run = Render(c.args, PART_MS, c.env);
    ASSERT_EQ(run.exit_code, 0) << c.args[1] << "\n" << run.err;
    EXPECT_NE(run.err.find("tonvex: rendered "), std::string::npos) << "the summary line:\n" << run.err;
    const Probe p = ProbeFile(c.args[1]);
    EXPECT_EQ(p.codec, c.codec) << c.args[1];
    EXPECT_EQ(p.width, c.width) << c.args[1];
    EXPECT_EQ(p.height, c.height) << c.args[1];
    EXPECT_EQ(p.rate, c.rate) << c.args[1];
    // The parts end a refresh or two after their clock's last millisecond.
    EXPECT_GE(p.frames, c.frames) << c.args[1];
    EXPECT_LE(p.frames, c.frames + 3) << c.args[1];
    // Every frame on its refresh, and the sound ends with the pictures (an
    // .mkv starts both a little later, by the sound encoder's delay).
    const double frame_s = 1.0 / std::atoi(c.rate);
    EXPECT_NEAR(p.video_end - p.video_start, p.frames * frame_s, frame_s / 2) << c.args[1];
    EXPECT_NEAR(p.audio_end, p.video_end, 0.05) << c.args[1];
  }
}

TEST_F(RenderTest, ParallelSegmentsJoinIntoTheSameBytesOnEveryRunAndCoreCount) {
  ASSERT_TRUE(OnPath("ffprobe") && OnPath("taskset")) << "ffprobe and taskset are needed (tools/bootstrap.sh installs them)";
  // Two parts of 2.5 s: 350 frames, cut into segments of 140.
  const std::vector<std::string> args = {"--size", "320x240"};
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"first.mp4", {}}, {"second.mp4", {}}, {"one-core.mp4", {"/usr/bin/taskset", "-c", std::to_string(FirstCpu())}}};
  for (const auto& [file, prefix] : runs) {
    std::vector<std::string> a = {"--render", file};
    a.insert(a.end(), args.begin(), args.end());
    const ProcessRun run = Render(a, 2500, {}, prefix);
    ASSERT_EQ(run.exit_code, 0) << file << "\n" << run.err;
  }
  const std::string first = ReadFile(dir + "/first.mp4");
  EXPECT_TRUE(first == ReadFile(dir + "/second.mp4")) << "two renders differ";
  EXPECT_TRUE(first == ReadFile(dir + "/one-core.mp4")) << "a render on one core differs";
  const Probe p = ProbeFile("first.mp4");
  ASSERT_GE(p.frames, 350);
  EXPECT_LE(p.frames, 353);
  // Each segment starts with a key frame (the encoder may add others) and the
  // joins lose no frame.
  for (const int start : {0, 140, 280}) {
    EXPECT_NE(std::find(p.key_frames.begin(), p.key_frames.end(), start), p.key_frames.end()) << start;
  }
  EXPECT_EQ(p.video_start, 0.0);
  EXPECT_NEAR(p.video_end, p.frames / 70.0, 0.5 / 70);
  EXPECT_NEAR(p.audio_end, p.video_end, 0.05);
}

// The render with its standard output and error on a terminal `columns`
// wide: what the terminal got.
std::string RenderOnATerminal(const std::string& dir, unsigned short columns) {
  int terminal = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("KAV_PLAYERTEST_MS", "500", 1);
    unsetenv("KAV_DISPLAY");
    execl(KAV_TONVEX, KAV_TONVEX, "--render", "tty.mp4", "--size", "320x240", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string text;
  if (pid < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the player and its parts have closed the terminal
    text.append(buffer, static_cast<size_t>(n));
  }
  close(terminal);
  waitpid(pid, nullptr, 0);
  return text;
}

TEST_F(RenderTest, OnATerminalOneLineThatFitsShowsTheShareDoneThenTheSummary) {
  const std::vector<unsigned short> widths = {80, 30};  // a bar fits, and not even all the text
  for (const unsigned short columns : widths) {
    SCOPED_TRACE(columns);
    const std::string text = RenderOnATerminal(dir, columns);
    // The summary takes the progress line's place and gives the frames the
    // line counted towards.
    const size_t summary = text.find("\r\033[Ktonvex: rendered ");
    ASSERT_NE(summary, std::string::npos) << text;
    unsigned long long frames = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + summary, "\r\033[Ktonvex: rendered %llu frames", &frames), 1) << text;
    EXPECT_NE(text.find("tonvex: the show is in tty.mp4", summary), std::string::npos) << text;
    // Each update starts at the line's beginning, clears its rest and fits
    // the terminal; its total is the exact one, and it names what is on.
    std::vector<std::string> updates;
    for (size_t at = text.find("\rtonvex: render "); at < summary; at = text.find("\rtonvex: render ", at + 1)) {
      const size_t end = text.find("\033[K", at);
      ASSERT_NE(end, std::string::npos) << text;
      updates.push_back(text.substr(at + 1, end - at - 1));
    }
    ASSERT_FALSE(updates.empty()) << text;
    for (const std::string& u : updates) {
      EXPECT_LT(u.size(), columns) << u;
      EXPECT_NE(u.find("%"), std::string::npos) << u;
    }
    if (columns >= 80) {
      EXPECT_NE(updates.back().find("/" + std::to_string(frames) + " "), std::string::npos) << updates.back();
      EXPECT_NE(updates.back().find("PARTB"), std::string::npos) << updates.back();
    }
    EXPECT_EQ(columns >= 80, updates.back().find("[") != std::string::npos) << "a bar where it fits";
    // The parts' own text stays off the terminal the line is on.
    EXPECT_EQ(text.find("found the player"), std::string::npos) << text;
  }
}

// A 320x200 picture whose rows alternate white and black, scaled by the
// render's filter; one grey value per output line.
std::vector<int> ScaledLines(int width, int height, bool rgb) {
  const std::string dir = MakeTempDir("kav-scale");
  std::vector<uint8_t> picture(320 * 200 * 4, 0);
  for (int y = 0; y < 200; y += 2) std::fill_n(picture.begin() + y * 320 * 4, 320 * 4, uint8_t{0xFF});
  WriteFile(dir + "/in.raw", picture);
  const ProcessRun run = RunProcess({.argv = {"/usr/bin/ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgr0",
                                     "-video_size", "320x200", "-i", "in.raw", "-vf",
                                     RenderScaleFilter(320, 200, {width, height}, rgb), "-f", "rawvideo", "-pix_fmt",
                                     "gray", "out.raw"}, .dir = dir});
  const std::string out = ReadFile(dir + "/out.raw");
  RemoveTree(dir);
  std::vector<int> lines;
  if (run.exit_code != 0 || out.size() != static_cast<size_t>(width) * height) return lines;
  for (int y = 0; y < height; ++y) {
    const int value = static_cast<uint8_t>(out[static_cast<size_t>(y) * width + width / 2]);
    for (int x = 0; x < width; ++x) {
      if (static_cast<uint8_t>(out[static_cast<size_t>(y) * width + x]) != value) return {};  // rows are flat
    }
    lines.push_back(value);
  }
  return lines;
}

TEST(RenderScale, EveryEmulatedRowGetsTheSameHeight) {
  ASSERT_TRUE(OnPath("ffmpeg")) << "ffmpeg is needed (tools/bootstrap.sh installs it)";
  for (const bool rgb : {false, true}) {
    SCOPED_TRACE(rgb ? "through RGB" : "through YUV");
    // An integer multiple (x4 by x4): exact nearest neighbour, four lines a row.
    const std::vector<int> exact = ScaledLines(1280, 800, rgb);
    ASSERT_EQ(exact.size(), 800u);
    for (int y = 0; y < 800; ++y) ASSERT_EQ(exact[y] > 128, (y / 4) % 2 == 0) << y;
    for (const int v : exact) ASSERT_TRUE(v < 20 || v > 235) << "blended at an integer multiple";
    // 200 rows to 720 lines (3.6 lines a row): each line shows the share of
    // white it covers, as a box filter would; nearest neighbour alone would
    // make rows 3 or 4 lines tall instead.
    const std::vector<int> area = ScaledLines(960, 720, rgb);
    ASSERT_EQ(area.size(), 720u);
    const int black = exact[4];
    const int white = exact[0];
    for (int y = 0; y < 720; ++y) {
      double cover = 0;  // white share of source rows [y * 200 / 720, (y + 1) * 200 / 720)
      for (int step = 0; step < 1000; ++step) {
        const double row = (y + (step + 0.5) / 1000) * 200 / 720;
        cover += (static_cast<int>(row) % 2 == 0) ? 0.001 : 0;
      }
      EXPECT_NEAR(area[y], black + cover * (white - black), 12) << "line " << y;
    }
  }
}

}  // namespace
