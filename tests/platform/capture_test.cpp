// The capture backend writes the chosen refreshes as PNG files of the native
// picture size; a bad frame list item is reported and skipped. Odd values of
// the other settings get one line each and the program runs on.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"

namespace {

TEST(CaptureTest, WritesTheListedRefreshesAtNativeSize) {
  const ScratchDir scratch("kav-capture");
  const std::filesystem::path dir = scratch.path;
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
  const Image text = ReadPng(dir / "refresh-000000.png");
  EXPECT_EQ(text.width, 720);
  EXPECT_EQ(text.height, 400);
  const Image planar = ReadPng(dir / "refresh-000100.png");
  EXPECT_EQ(planar.width, 640);
  EXPECT_EQ(planar.height, 480);

  EXPECT_NE(run.err.find("\"oops\""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\"9-3\""), std::string::npos) << run.err;
}

// A picture that cannot be written (no such folder, a file where the folder
// should be) stops the program with 3 and names the file: a capture never
// looks like it worked when it did not.
TEST(CaptureTest, APictureThatCannotBeWrittenStopsTheProgramWith3) {
  const ScratchDir scratch("kav-capture-file");
  const std::string file = scratch.File("not-a-folder");
  WriteFile(file, "not a folder");
  for (const std::string& folder : {std::string("/no/such/folder"), file}) {
    const ProcessRun run = RunProcess({.argv = {KAV_DRAWPROG},
                                       .env = {"KAV_DISPLAY=capture", "KAV_CAPTURE_PNG=" + folder,
                                               "KAV_CAPTURE_FRAMES=5,100"},
                                       .unset = {"KAV_KEYS", "KAV_MACHINE", "KAV_TIME_START_US"}});
    EXPECT_EQ(run.exit_code, 3) << folder << "\n" << run.err;
    EXPECT_NE(run.err.find("KAV_CAPTURE_PNG: cannot write " + folder + "/refresh-000005.png"), std::string::npos)
        << run.err;
  }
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
