// The capture backend writes the chosen refreshes as PNG files of the native
// picture size; a bad frame list item is reported and skipped. Odd values of
// the other settings get one line each and the program runs on.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace {

struct PngSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// Width and height from the IHDR chunk; zero when the file is no PNG.
PngSize ReadPngSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 24> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  const std::array<unsigned char, 8> magic = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!in || !std::equal(magic.begin(), magic.end(), head.begin())) return {};
  auto be32 = [&](size_t at) {
    return uint32_t{head[at]} << 24 | uint32_t{head[at + 1]} << 16 | uint32_t{head[at + 2]} << 8 | head[at + 3];
  };
  return {be32(16), be32(20)};
}

TEST(CaptureTest, WritesTheListedRefreshesAtNativeSize) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kav-capture-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const ProcessRun run = RunProcess({.argv = {KAV_DRAWPROG},
                                     .env = {"KAV_DISPLAY=capture", "KAV_CAPTURE_PNG=" + dir.string(),
                                             "KAV_CAPTURE_FRAMES=0,5-7,oops,100-/20,9-3"},
                                     .unset = {"KAV_KEYS", "KAV_MACHINE", "KAV_TIME_START_US"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".png") names.insert(e.path().filename().string());
  }
  const std::set<std::string> want = {"refresh-000000.png", "refresh-000005.png", "refresh-000006.png",
                                      "refresh-000007.png", "refresh-000100.png"};
  EXPECT_EQ(names, want);
  const PngSize text = ReadPngSize(dir / "refresh-000000.png");
  EXPECT_EQ(text.width, 720u);
  EXPECT_EQ(text.height, 400u);
  const PngSize planar = ReadPngSize(dir / "refresh-000100.png");
  EXPECT_EQ(planar.width, 640u);
  EXPECT_EQ(planar.height, 480u);

  EXPECT_NE(run.err.find("\"oops\""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\"9-3\""), std::string::npos) << run.err;
  std::filesystem::remove_all(dir);
}

// A picture that cannot be written (no such folder, a file where the folder
// should be) stops the program with 3 and names the file: a capture never
// looks like it worked when it did not.
TEST(CaptureTest, APictureThatCannotBeWrittenStopsTheProgramWith3) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kav-capture-file-" + std::to_string(getpid()));
  std::ofstream(file) << "not a folder";
  for (const std::string& folder : {std::string("/no/such/folder"), file.string()}) {
    const ProcessRun run = RunProcess({.argv = {KAV_DRAWPROG},
                                       .env = {"KAV_DISPLAY=capture", "KAV_CAPTURE_PNG=" + folder,
                                               "KAV_CAPTURE_FRAMES=5,100"},
                                       .unset = {"KAV_KEYS", "KAV_MACHINE", "KAV_TIME_START_US"}});
    EXPECT_EQ(run.exit_code, 3) << folder << "\n" << run.err;
    EXPECT_NE(run.err.find("KAV_CAPTURE_PNG: cannot write " + folder + "/refresh-000005.png"), std::string::npos)
        << run.err;
  }
  std::filesystem::remove(file);
}

TEST(SettingsTest, OddValuesGetAMessageAndTheProgramRunsOn) {
  struct Case {
    const char* setting;
    const char* message;
  };
  const Case cases[] = {
      {"KAV_DISPLAY=bogus", "kav: KAV_DISPLAY: unknown value \"bogus\"; using auto"},
      {"KAV_TIME_START_US=12x", "kav: KAV_TIME_START_US: \"12x\" is not a number of microseconds; starting at 0"},
      {"KAV_TIME_START_US=-5", "kav: KAV_TIME_START_US: \"-5\" is not a number"},
      {"KAV_TIME_START_US=9223372036854775808", "kav: KAV_TIME_START_US: 9223372036854775808 is past any show"},
      {"KAV_TIME_START_US=99999999999999999999", "kav: KAV_TIME_START_US: 99999999999999999999 is past any show"},
      {"KAV_TIME_START_US=86400000001", "kav: KAV_TIME_START_US: 86400000001 is past any show"},
      {"KAV_MACHINE=386,turbo", "kav: KAV_MACHINE: unknown value \"turbo\" ignored"},
      {"KAV_KEYS=100:Esc,zz", "kav: KAV_KEYS: cannot read \"zz\""},
  };
  for (const Case& c : cases) {
    // The case's setting comes last, so that it replaces KAV_DISPLAY=none.
    const ProcessRun run =
        RunProcess({.argv = {KAV_DRAWPROG},
                    .env = {"KAV_DISPLAY=none", c.setting},
                    .unset = {"KAV_KEYS", "KAV_MACHINE", "KAV_TIME_START_US", "DISPLAY", "WAYLAND_DISPLAY"}});
    EXPECT_EQ(run.exit_code, 0) << c.setting;
    const std::string& messages = run.err;
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.setting << ": " << messages;
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << c.setting << ": " << messages;
  }
}

}  // namespace
