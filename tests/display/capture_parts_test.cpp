// The video capture's parts: the frame size setting, the ffmpeg command line,
// the nearest-neighbour scaling and which refreshes become frames.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/capture_video_local.h"
#include "tests/platform/pc_fixture.h"

namespace {

// Feeds the parts of video capture known inputs and compares the results, without launching the
// test program. The size, command line and scaling functions are driven by tables of cases.
// SourceIndex has a test of its own because the scaling test also uses it to work out which
// picture pixel a frame pixel must equal. The last group writes real frames to a temporary file:
// the fixture passes its descriptor and a tiny frame size through environment variables, set
// before CaptureVideoOpen, and the test judges the result by the size of the file.
TEST(ParseCaptureSize, AcceptsEvenSidesUpToTheLimit) {
  struct Case {
    const char* text;
    int width, height;  // 0: refused
  };
  // The refused texts each break one rule: a side over 4096, an odd side, a missing number, a
  // wrong separator, or extra characters before or after. 99999999999 does not fit a 32-bit int,
  // so it must be refused and not wrap to some smaller number.
  const Case cases[] = {
      {"960x720", 960, 720}, {"320x240", 320, 240}, {"2x2", 2, 2},   {"4096x4096", 4096, 4096},
      {"4098x720", 0, 0},    {"961x720", 0, 0},     {"960x721", 0, 0}, {"0x0", 0, 0},
      {"x720", 0, 0},        {"960x", 0, 0},        {"960*720", 0, 0}, {"960x720x3", 0, 0},
      {"-960x720", 0, 0},    {"", 0, 0},            {" 960x720", 0, 0}, {"960x720 ", 0, 0},
      {"99999999999x2", 0, 0},
  };
  for (const Case& c : cases) {
    const auto size = ParseCaptureSize(c.text);
    if (c.width == 0) {
      EXPECT_FALSE(size.has_value()) << c.text;
    } else {
      ASSERT_TRUE(size.has_value()) << c.text;
      EXPECT_EQ(size->width, c.width);
      EXPECT_EQ(size->height, c.height);
    }
  }
}

// Looks at the first occurrence of the option, and the value must be the very next argument. An
// option that comes last has no value and gives false.
bool Has(const std::vector<std::string>& args, const std::string& option, const std::string& value) {
  const auto at = std::find(args.begin(), args.end(), option);
  return at != args.end() && at + 1 != args.end() && at[1] == value;
}

TEST(FfmpegArguments, RawRgbFramesInH264At70FramesASecond) {
  const auto args = FfmpegArguments("show.mp4", FrameSize{960, 720});
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args.front(), "-loglevel");
  EXPECT_EQ(args.back(), "show.mp4");
  EXPECT_TRUE(Has(args, "-f", "rawvideo"));
  EXPECT_TRUE(Has(args, "-pix_fmt", "rgb24"));
  EXPECT_TRUE(Has(args, "-video_size", "960x720"));
  EXPECT_TRUE(Has(args, "-framerate", "70"));
  EXPECT_TRUE(Has(args, "-i", "pipe:0"));
  EXPECT_TRUE(Has(args, "-c:v", "libx264"));
  // The option -pix_fmt comes twice, and Has sees just the first, which the check above needs to
  // be rgb24. The output format is therefore found by counting yuv420p.
  EXPECT_TRUE(Has(args, "-pix_fmt", "yuv420p") || std::count(args.begin(), args.end(), "yuv420p") == 1);
  EXPECT_TRUE(Has(args, "-movflags", "+faststart"));
}

TEST(FfmpegArguments, FileNames) {
  struct Case {
    const char* file;
    const char* last;  // nullptr: refused
  };
  // The ending is matched without regard to case, but the name is passed on as written. A name
  // that starts with a dash gets the prefix file: so that ffmpeg does not take it for an option.
  const Case cases[] = {
      {"out.MKV", "out.MKV"}, {"dir/a.b.mkv", "dir/a.b.mkv"}, {"-x.mp4", "file:-x.mp4"},
      {"out.avi", nullptr},   {"out", nullptr},               {"mp4", nullptr},
      {"", nullptr},          {"out.mp4.txt", nullptr},
  };
  for (const Case& c : cases) {
    const auto args = FfmpegArguments(c.file, FrameSize{640, 480});
    if (!c.last) {
      EXPECT_TRUE(args.empty()) << c.file;
    } else {
      ASSERT_FALSE(args.empty()) << c.file;
      EXPECT_EQ(args.back(), c.last);
    }
  }
  EXPECT_FALSE(Has(FfmpegArguments("a.mkv", FrameSize{640, 480}), "-movflags", "+faststart"));
}

// A picture whose every pixel is different, so a scaled pixel names its source.
std::vector<uint32_t> NumberedPicture(int width, int height) {
  std::vector<uint32_t> p(static_cast<size_t>(width * height));
  // Multiplying by an odd number maps the low 24 bits one to one, so no two pixels match as long
  // as the picture has at most 16777216 of them. The largest here has 720 * 400 = 288000.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
  return p;
}

// Rows follow each other without padding, three bytes to a pixel in the order R, G, B. The result
// is packed as 0xRRGGBB, the form NumberedPicture uses, so the two compare directly.
uint32_t FramePixel(const std::vector<uint8_t>& rgb, int width, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return uint32_t{rgb[at]} << 16 | uint32_t{rgb[at + 1]} << 8 | rgb[at + 2];
}

TEST(ScaleToRgb24, EveryFramePixelIsExactlyOnePicturePixel) {
  struct Case {
    int width, height;
    FrameSize frame;
  };
  const Case cases[] = {
      {320, 200, {960, 720}}, {720, 400, {960, 720}}, {640, 480, {960, 720}},
      {320, 200, {320, 240}}, {640, 480, {320, 240}}, {720, 400, {1440, 1080}},
  };
  for (const Case& c : cases) {
    const auto picture = NumberedPicture(c.width, c.height);
    std::vector<uint8_t> rgb(static_cast<size_t>(c.frame.width * c.frame.height * 3));
    ScaleToRgb24(picture, c.width, c.height, c.frame, rgb);
    for (int y = 0; y < c.frame.height; y += 7) {
      for (int x = 0; x < c.frame.width; x += 5) {
        const int sx = SourceIndex(x, c.frame.width, c.width);
        const int sy = SourceIndex(y, c.frame.height, c.height);
        ASSERT_EQ(FramePixel(rgb, c.frame.width, x, y), picture[static_cast<size_t>(sy * c.width + sx)])
            << c.width << "x" << c.height << " at " << x << "," << y;
      }
    }
  }
}

TEST(SourceIndex, EachSourceLineShownEvenlyInOrder) {
  struct Case {
    int frame, source, fewest, most;
  };
  // 200 rows in 720 lines: 3 or 4 lines each; 720 columns in 960: 1 or 2.
  const Case cases[] = {{720, 200, 3, 4}, {960, 720, 1, 2}, {960, 320, 3, 3}, {240, 200, 1, 2}, {240, 480, 0, 1}};
  // The last case shrinks: 240 lines from 480 rows leave half the rows out, so the fewest is 0. In
  // the others a fewest of 1 or more proves that no source line is lost.
  for (const Case& c : cases) {
    std::vector<int> count(static_cast<size_t>(c.source));
    int previous = 0;
    for (int i = 0; i < c.frame; ++i) {
      const int s = SourceIndex(i, c.frame, c.source);
      // Starting from 0 and never going down, this also rules out negative indexes before the
      // count below is touched.
      ASSERT_GE(s, previous);
      ASSERT_LT(s, c.source);
      ++count[static_cast<size_t>(s)];
      previous = s;
    }
    EXPECT_EQ(*std::min_element(count.begin(), count.end()), c.fewest) << c.frame << " " << c.source;
    EXPECT_EQ(*std::max_element(count.begin(), count.end()), c.most) << c.frame << " " << c.source;
  }
}

TEST(ScaleToRgb24, TooSmallBuffersAreLeftAlone) {
  const auto picture = NumberedPicture(320, 200);
  std::vector<uint8_t> rgb(100, 0xEE);
  ScaleToRgb24(picture, 320, 200, FrameSize{960, 720}, rgb);
  EXPECT_TRUE(std::all_of(rgb.begin(), rgb.end(), [](uint8_t b) { return b == 0xEE; }));
  std::vector<uint8_t> frame(960 * 720 * 3, 0xEE);
  // The frame buffer is large enough here, but the picture has 1000 pixels where 320x200 needs
  // 64000.
  ScaleToRgb24(std::span(picture).first(1000), 320, 200, FrameSize{960, 720}, frame);
  EXPECT_EQ(frame[0], 0xEE);
}

}  // namespace

namespace {

// Raw frames written in-process: which refreshes give frames.
struct RawFramesTest : PcTest {
  std::string path = "/tmp/kav-display-raw-" + std::to_string(getpid());
  int fd = -1;
  void SetUp() override {
    PcTest::SetUp();
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    setenv("KAV_CAPTURE_RAW_FD", std::to_string(fd).c_str(), 1);
    // At 4x2 a frame is 4 * 2 * 3 = 24 bytes, the divisor in Frames; the two must change together.
    setenv("KAV_CAPTURE_SIZE", "4x2", 1);
    CaptureVideoOpen();
  }
  void TearDown() override {
    // Capture is shut down while its descriptor is still open; closing the descriptor first would
    // leave capture holding a dead number.
    CaptureVideoClose();
    unsetenv("KAV_CAPTURE_RAW_FD");
    unsetenv("KAV_CAPTURE_SIZE");
    if (fd >= 0) close(fd);
    unlink(path.c_str());
  }
  // Counts whole frames from the file size; a partial one is rounded away. If stat fails, the
  // zeroed structure gives 0 frames.
  size_t Frames() {
    struct stat st {};
    stat(path.c_str(), &st);
    return static_cast<size_t>(st.st_size) / (4 * 2 * 3);
  }
};

TEST_F(RawFramesTest, OneFramePerRefreshNumberGapsRepeatedNothingTwice) {
  struct Step {
    uint64_t refresh;
    size_t frames_after;
  };
  // Counts are running totals, so the order of the steps matters. The final 16 also checks that
  // going back to 13 did not move the last refresh number: counted from 13 it would add three
  // frames and give 9, not 7.
  const Step steps[] = {
      {10, 1},  // the first refresh presented starts the stream
      {11, 2},
      {15, 6},  // 12..14 missing: the frame before them is repeated
      {15, 6},  // presented twice: one frame
      {13, 6},  // going back: nothing
      {16, 7},
  };
  for (const Step& s : steps) {
    CaptureVideoFrame(s.refresh);
    EXPECT_EQ(Frames(), s.frames_after) << "refresh " << s.refresh;
  }
}

}  // namespace
