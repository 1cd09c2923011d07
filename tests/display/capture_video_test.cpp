// Video capture of the test program's mode 13h pattern, run in virtual time:
// raw frames through an inherited descriptor, native frames for the player's
// render, and an encoded file checked with ffprobe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/native_frames.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

constexpr int FRAME_W = 320;
constexpr int FRAME_H = 240;
constexpr size_t FRAME_BYTES = size_t{FRAME_W} * FRAME_H * 3;

struct CaptureTest : ::testing::Test {
  ScratchDir dir{"kav-display"};

  // Runs the pattern for about a second of virtual time with raw frames to a
  // file (`setting` names the descriptor: scaled or native frames).
  int RunRaw(const std::string& frames_file, const std::vector<std::string>& more_env = {},
             const std::string& setting = "KAV_CAPTURE_RAW_FD") {
    const int fd = open(frames_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    Launch l{.argv = {TEXTDEMO, "13"},
             .dir = dir.path,
             .env = {"KAV_DISPLAY=capture", "KAV_KEYS=1000:Esc", setting + "=" + std::to_string(fd),
                     "KAV_CAPTURE_SIZE=" + std::to_string(FRAME_W) + "x" + std::to_string(FRAME_H)},
             .out_path = dir.File("out.txt"),
             .err_path = dir.File("err.txt"),
             .keep_fd = fd};
    l.env.insert(l.env.end(), more_env.begin(), more_env.end());  // a later setting of a name replaces the earlier
    const int code = WaitProcess(StartProcess(l), 60);
    close(fd);
    return code;
  }
  static uint32_t Pixel(const std::string& frames, size_t frame, int x, int y) {
    const size_t at = frame * FRAME_BYTES + (static_cast<size_t>(y) * FRAME_W + static_cast<size_t>(x)) * 3;
    return uint32_t{static_cast<uint8_t>(frames[at])} << 16 | uint32_t{static_cast<uint8_t>(frames[at + 1])} << 8 |
           static_cast<uint8_t>(frames[at + 2]);
  }
};

TEST_F(CaptureTest, RawFramesOnePerRefreshAndTheSameOnEveryRun) {
  ASSERT_EQ(RunRaw(dir.File("a.rgb")), 0) << ReadFile(dir.File("err.txt"));
  ASSERT_EQ(RunRaw(dir.File("b.rgb")), 0);
  const std::string a = ReadFile(dir.File("a.rgb"));
  ASSERT_EQ(a.size() % FRAME_BYTES, 0u);
  const size_t frames = a.size() / FRAME_BYTES;
  // One second of refreshes, and the few until the key is read and the program ends.
  EXPECT_GE(frames, 70u);
  EXPECT_LE(frames, 75u);
  EXPECT_TRUE(a == ReadFile(dir.File("b.rgb")));
}

TEST_F(CaptureTest, RawFramesShowThePatternScaledSharply) {
  ASSERT_EQ(RunRaw(dir.File("a.rgb")), 0);
  const std::string frames = ReadFile(dir.File("a.rgb"));
  ASSERT_GE(frames.size(), 40 * FRAME_BYTES);
  // Quadrants through the default palette: red, green / blue, white; the picture's
  // 200 rows stretched to 240 lines, so the middle line is the boundary.
  const size_t f = 30;
  EXPECT_EQ(Pixel(frames, f, 80, 60), 0xAA0000u);
  EXPECT_EQ(Pixel(frames, f, 240, 60), 0x00AA00u);
  EXPECT_EQ(Pixel(frames, f, 80, 180), 0x0000AAu);
  EXPECT_EQ(Pixel(frames, f, 240, 180), 0xFFFFFFu);
  EXPECT_EQ(Pixel(frames, f, 10, 119), 0xAA0000u);
  EXPECT_EQ(Pixel(frames, f, 10, 120), 0x0000AAu);
  // Every byte is a palette colour: nothing blended at the edges.
  for (size_t i = 0; i < FRAME_BYTES; i += 3) {
    const uint8_t c = static_cast<uint8_t>(frames[f * FRAME_BYTES + i]);
    ASSERT_TRUE(c == 0x00 || c == 0xAA || c == 0xFF) << i;
  }
  // The bar moves: consecutive frames differ.
  EXPECT_NE(frames.substr(f * FRAME_BYTES, FRAME_BYTES), frames.substr((f + 1) * FRAME_BYTES, FRAME_BYTES));
}

TEST_F(CaptureTest, NativeFramesCarryThePictureAtItsOwnSizeForEveryRefresh) {
  ASSERT_EQ(RunRaw(dir.File("n.raw"), {}, "KAV_CAPTURE_NATIVE_FD"), 0) << ReadFile(dir.File("err.txt"));
  ASSERT_EQ(RunRaw(dir.File("s.rgb")), 0);
  const std::string native = ReadFile(dir.File("n.raw"));
  const std::string scaled = ReadFile(dir.File("s.rgb"));
  constexpr size_t PICTURE_BYTES = size_t{320} * 200 * NATIVE_PIXEL_BYTES;
  constexpr size_t RECORD = sizeof(NativeFrameHeader) + PICTURE_BYTES;
  ASSERT_EQ(native.size() % RECORD, 0u);
  // The same refreshes as the scaled stream, each with its header.
  ASSERT_EQ(native.size() / RECORD, scaled.size() / FRAME_BYTES);
  for (size_t at = 0; at < native.size(); at += RECORD) {
    NativeFrameHeader h;
    std::memcpy(&h, native.data() + at, sizeof h);
    ASSERT_EQ(h.magic, NATIVE_FRAME_MAGIC) << at;
    ASSERT_EQ(h.width, 320) << at;
    ASSERT_EQ(h.height, 200) << at;
  }
  // Pixels as B, G, R, 0: the top left quadrant is the palette's red, and each
  // native pixel is the one the scaled frame shows.
  const size_t f = 30;
  const auto pixel = [&](int x, int y) {
    const size_t at = f * RECORD + sizeof(NativeFrameHeader) + (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 4;
    EXPECT_EQ(native[at + 3], 0);
    return uint32_t{static_cast<uint8_t>(native[at + 2])} << 16 | uint32_t{static_cast<uint8_t>(native[at + 1])} << 8 |
           static_cast<uint8_t>(native[at]);
  };
  EXPECT_EQ(pixel(40, 50), 0xAA0000u);
  for (int y = 0; y < FRAME_H; y += 7) {
    for (int x = 0; x < FRAME_W; x += 5) {
      ASSERT_EQ(pixel(x, y * 200 / FRAME_H), Pixel(scaled, f, x, y)) << x << "," << y;
    }
  }
}

TEST_F(CaptureTest, BadSettingsAreReportedAndIgnored) {
  struct Case {
    std::string setting;
    std::string message;
  };
  const Case cases[] = {
      {"KAV_CAPTURE_SIZE=961x720", "KAV_CAPTURE_SIZE"},
      {"KAV_CAPTURE_NATIVE_FD=x", "KAV_CAPTURE_NATIVE_FD: \"x\" is not an open file descriptor"},
      {"KAV_CAPTURE_VIDEO=" + dir.File("x.avi"), "not a .mp4 or .mkv"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RunRaw(dir.File("a.rgb"), {c.setting}), 0) << c.setting;
    EXPECT_NE(ReadFile(dir.File("err.txt")).find(c.message), std::string::npos) << c.setting;
  }
  // A descriptor that is not open gives no frames and no crash.
  const int code = WaitProcess(StartProcess({.argv = {TEXTDEMO, "13"},
                                             .dir = dir.path,
                                             .env = {"KAV_DISPLAY=capture", "KAV_KEYS=100:Esc", "KAV_CAPTURE_RAW_FD=77"},
                                             .out_path = dir.File("out.txt"),
                                             .err_path = dir.File("err.txt")}),
                               60);
  EXPECT_EQ(code, 0);
  EXPECT_NE(ReadFile(dir.File("err.txt")).find("KAV_CAPTURE_RAW_FD"), std::string::npos);
  struct stat st {};
  EXPECT_NE(stat(dir.File("x.avi").c_str(), &st), 0);
}

// Frames never go to standard output or to a terminal: the descriptor is
// refused with a message and the program runs on without frames.
TEST_F(CaptureTest, FramesAreRefusedForStandardOutputAndATerminal) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const int pane = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(pane, 0);
  struct Case {
    std::string setting;
    int fd;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"KAV_CAPTURE_NATIVE_FD=1", -1, "KAV_CAPTURE_NATIVE_FD: descriptor 1 is standard output; no frames there"},
      {"KAV_CAPTURE_RAW_FD=1", -1, "KAV_CAPTURE_RAW_FD: descriptor 1 is standard output; no frames there"},
      {"KAV_CAPTURE_NATIVE_FD=" + std::to_string(pane), pane, "is a terminal; no frames there"},
  };
  for (const Case& c : cases) {
    const int code = WaitProcess(StartProcess({.argv = {TEXTDEMO, "13"},
                                               .dir = dir.path,
                                               .env = {"KAV_DISPLAY=capture", "KAV_KEYS=100:Esc", c.setting},
                                               .out_path = dir.File("out.txt"),
                                               .err_path = dir.File("err.txt"),
                                               .keep_fd = c.fd}),
                                 60);
    EXPECT_EQ(code, 0) << c.setting;
    EXPECT_NE(ReadFile(dir.File("err.txt")).find(c.message), std::string::npos) << ReadFile(dir.File("err.txt"));
    EXPECT_LT(ReadFile(dir.File("out.txt")).size(), 4096u) << c.setting << ": frames went to standard output";
  }
  close(pane);
  close(terminal);
}

TEST_F(CaptureTest, VideoFileIsValidAt70FramesASecond) {
  ASSERT_TRUE(OnPath("ffmpeg") && OnPath("ffprobe")) << "ffmpeg and ffprobe are needed (tools/bootstrap.sh installs them)";
  struct Case {
    const char* file;
    const char* size;  // nullptr: the default
    const char* width;
    const char* height;
  };
  const Case cases[] = {{"pattern.mp4", nullptr, "960", "720"}, {"pattern.mkv", "640x480", "640", "480"}};
  for (const Case& c : cases) {
    Launch l{.argv = {TEXTDEMO, "13"},
             .dir = dir.path,
             .env = {"KAV_DISPLAY=capture", "KAV_KEYS=3000:Esc", std::string("KAV_CAPTURE_VIDEO=") + c.file},
             .out_path = dir.File("out.txt"),
             .err_path = dir.File("err.txt")};
    if (c.size) l.env.push_back(std::string("KAV_CAPTURE_SIZE=") + c.size);
    ASSERT_EQ(WaitProcess(StartProcess(l), 120), 0) << ReadFile(dir.File("err.txt"));
    const std::string probe =
        RunProcess({.argv = {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                             "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of",
                             "default=noprint_wrappers=1", dir.File(c.file)},
                    .limit_s = 60})
            .out;
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find(std::string("width=") + c.width + "\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find(std::string("height=") + c.height + "\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("r_frame_rate=70/1"), std::string::npos) << probe;
    const size_t at = probe.find("nb_read_frames=");
    ASSERT_NE(at, std::string::npos) << probe;
    const int frames = std::stoi(probe.substr(at + 15));
    EXPECT_GE(frames, 210) << probe;  // three seconds
    EXPECT_LE(frames, 215) << probe;
  }
}

}  // namespace
