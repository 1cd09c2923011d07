// The viewer's keys in a window under a virtual X server: the pause shown in
// the title, keys that act while paused, one refresh on at a time, and a
// closed window that ends the whole show under the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "x_window.h"

namespace {

using namespace display_test;

constexpr int WAIT_S = 20;
constexpr uint32_t OVERLAY_INK = 0xFFFF60;
constexpr const char* PAUSED_TITLE = "KAV - paused (F2 goes on, F4 one refresh)";

struct WindowKeysTest : XServerTest {
  // Pixels of the overlay's ink on the whole screen.
  size_t OverlayInk() const {
    const std::string file = dir.File("screen.rgb");
    X({"import", "-window", "root", "-depth", "8", "rgb:" + file});
    const std::string rgb = ReadFile(file);
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
      const uint32_t pixel = uint32_t{static_cast<uint8_t>(rgb[i])} << 16 |
                             uint32_t{static_cast<uint8_t>(rgb[i + 1])} << 8 | static_cast<uint8_t>(rgb[i + 2]);
      n += pixel == OVERLAY_INK;
    }
    return n;
  }
  size_t Rows(const std::string& csv) const {
    const std::string text = ReadFile(csv);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  // The row count once it no longer grows: the program is held. It stands
  // still over a round of the whole screen through the server (a running
  // program writes a row at every refresh, 14 ms).
  size_t HeldRows(const std::string& csv) const {
    size_t held = 0;
    WaitUntil([&] {
      held = Rows(csv);
      OverlayInk();
      return Rows(csv) == held;
    }, WAIT_S);
    return held;
  }
};

// F2 says the pause in the title; while paused F1 draws the overlay over the
// picture that stands, F4 lets exactly one refresh on each press, and F2 goes on.
TEST_F(WindowKeysTest, PausedTheTitleSaysSoTheKeysActAndF4LetsOneRefreshOn) {
  const std::string csv = dir.File("timeline.csv");
  Launch({TEXTDEMO, "13"}, {"KAV_TIMELINE=" + csv});
  const std::string window = WindowId();
  ASSERT_FALSE(window.empty()) << ReadFile(dir.File("err.txt"));
  Focus(window);
  Key("F2");
  ASSERT_TRUE(WaitUntil([&] { return Title(window) == PAUSED_TITLE; }, WAIT_S)) << Title(window);
  const size_t held = HeldRows(csv);
  ASSERT_GT(held, 0u);
  EXPECT_EQ(OverlayInk(), 0u);
  Key("F1");
  EXPECT_TRUE(WaitUntil([&] { return OverlayInk() > 0; }, WAIT_S)) << "the overlay waits for the pause's end";
  // Each press lets the program on to its next picture and holds it again. A
  // program late for its boundary (a loaded machine) passes one more unseen,
  // which still gets its row; never does it run on.
  size_t rows = held;
  for (int step = 1; step <= 2; ++step) {
    Key("F4");
    ASSERT_TRUE(WaitUntil([&] { return Rows(csv) > rows; }, WAIT_S)) << "step " << step << ": no refresh on";
    const size_t now = HeldRows(csv);
    EXPECT_LE(now - rows, 3u) << "step " << step << ": it ran on";
    rows = now;
  }
  EXPECT_EQ(Title(window), PAUSED_TITLE);
  Key("F2");
  EXPECT_TRUE(WaitUntil([&] { return Title(window) == "KAV"; }, WAIT_S));
  EXPECT_TRUE(WaitUntil([&] { return Rows(csv) > held + 20; }, WAIT_S)) << "it goes on";
  Key("Escape");
  EXPECT_EQ(Exit(), 0) << ReadFile(dir.File("err.txt"));
}

// Closing the main part's window ends the show: the player ends with 130 at
// once, says nothing failed and starts no end part.
TEST_F(WindowKeysTest, ClosingThePartsWindowEndsTheWholeShowWith130) {
  ShowFolder("/d:Silence\r\n/f:44100\r\n  KAV.003 /sh:KAV.051\r\n/ KAV.004 /sh:KAV.052\r\n");
  Launch({dir.File("tonvex"), "SNX.PRM"});
  const std::string window = WindowId();
  ASSERT_FALSE(window.empty()) << ReadFile(dir.File("err.txt"));
  RequestClose(window);
  EXPECT_EQ(Exit(), 130) << ReadFile(dir.File("err.txt"));
  EXPECT_EQ(ReadFile(dir.File("err.txt")).find("launch line"), std::string::npos) << ReadFile(dir.File("err.txt"));
}

// The window goes on from part to part under the player as the user left it:
// where it stands, its size and the overlay (the test program stands in for
// both parts; it never asks for the player, which plays on all the same).
TEST_F(WindowKeysTest, TheNextPartOpensTheWindowAsTheUserLeftIt) {
  namespace fs = std::filesystem;
  for (const char* part : {"PARTA", "PARTB"}) fs::copy_file(TEXTDEMO, dir.File(part));
  for (const char* module : {"KAV.003", "KAV.004"}) fs::create_symlink(fs::path(KAV_SHOW_DIR) / module, dir.File(module));
  std::ofstream(dir.File("SNX.PRM"), std::ios::binary) << "/d:Silence\r\n  KAV.003 /sh:PARTA\r\n/ KAV.004 /sh:PARTB\r\n";
  Launch({KAV_TONVEX_PROGRAM, "SNX.PRM"});
  const std::string first = WindowId();
  ASSERT_FALSE(first.empty()) << ReadFile(dir.File("err.txt"));
  X({"xdotool", "windowsize", "--sync", first, "1000", "700"});
  X({"xdotool", "windowmove", "--sync", first, "50", "60"});
  Focus(first);
  Key("F1");
  ASSERT_TRUE(WaitUntil([&] { return OverlayInk() > 0; }, WAIT_S));
  const std::string first_geometry = X({"xdotool", "getwindowgeometry", first});
  const std::string first_pid = X({"xdotool", "getwindowpid", first});
  Key("Escape");
  // The server may give the new window the old one's number: it is known by its program.
  std::string second;
  ASSERT_TRUE(WaitUntil([&] {
    second = WindowId();
    const std::string pid = second.empty() ? "" : X({"xdotool", "getwindowpid", second});
    return !pid.empty() && pid != first_pid;
  }, WAIT_S)) << ReadFile(dir.File("err.txt"));
  const auto place = [](const std::string& geometry) {
    const size_t at = geometry.find("Position");
    return at == std::string::npos ? geometry : geometry.substr(at);
  };
  EXPECT_EQ(place(X({"xdotool", "getwindowgeometry", second})), place(first_geometry))
      << "the second part's window stands where the first one's stood, at its size";
  EXPECT_NE(first_geometry.find("Geometry: 1000x700"), std::string::npos) << first_geometry;
  EXPECT_TRUE(WaitUntil([&] { return OverlayInk() > 0; }, WAIT_S)) << "the overlay is gone";
}

// F5 runs the scene again from its start, Shift+F3 the scene before (here in
// the part before): the player runs the launch line again from that scene, on
// the time line it had, and the show goes on in the window from there.
TEST_F(WindowKeysTest, TheSceneAgainAndTheSceneBeforeRunTheLineAgainFromThere) {
  ShowFolder("/d:Silence\r\n/f:44100\r\n  KAV.003 /sh:KAV.051\r\n/ KAV.004 /sh:KAV.052\r\n");
  struct Case {
    const char* start;
    const char* key;
    const char* again;  // the scene whose first refresh comes again
  };
  for (const Case c : {Case{"picture2", "F5", "picture2"}, Case{"credits", "shift+F3", "glossy"}}) {
    SCOPED_TRACE(std::string(c.start) + " " + c.key);
    const std::string csv = dir.File(std::string(c.start) + ".csv");
    Launch({dir.File("tonvex"), "--start", c.start, "--timeline", csv, "SNX.PRM"});
    ASSERT_TRUE(WaitUntil([&] { return Rows(csv) > 30; }, 60)) << ReadFile(dir.File("err.txt"));
    const std::string window = WindowId();
    ASSERT_FALSE(window.empty());
    Focus(window);
    Key(c.key);
    // Where the show goes back in time: the row after it is the scene's first.
    const auto went_back = [&](std::string& row) {
      std::istringstream in(ReadFile(csv));
      std::string line;
      std::getline(in, line);  // the header
      uint64_t last = 0;
      while (std::getline(in, line)) {
        const uint64_t refresh = std::stoull(line.substr(0, line.find(',')));
        if (refresh < last) {
          row = line;
          return true;
        }
        last = refresh;
      }
      return false;
    };
    std::string row;
    EXPECT_TRUE(WaitUntil([&] { return went_back(row); }, 60)) << ReadFile(dir.File("err.txt"));
    Stop();
    // refresh,time_us,part,scene,...: the scene asked for, at the time --scenes gives for its start.
    std::vector<std::string> f;
    std::istringstream fields(row);
    for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
    ASSERT_GE(f.size(), 4u) << row;
    EXPECT_EQ(f[3], c.again) << row;
    const ProcessRun scenes = RunProcess({.argv = {dir.File("tonvex"), "--scenes", "--csv", "SNX.PRM"},
                                          .dir = dir.path,
                                          .limit_s = 60});
    ASSERT_EQ(scenes.exit_code, 0) << scenes.err;
    const std::string& table = scenes.out;
    EXPECT_NE(table.find(std::string(c.again) + "," + f[2] + ","), std::string::npos) << table;
    const size_t at = table.find(std::string(c.again) + ",");
    std::vector<std::string> scene;
    std::istringstream scene_fields(table.substr(at, table.find('\n', at) - at));
    for (std::string x; std::getline(scene_fields, x, ',');) scene.push_back(x);
    ASSERT_GE(scene.size(), 5u) << table;
    EXPECT_EQ(f[1], scene[4]) << "the scene's first refresh, as the show gives it";
    EXPECT_EQ(ReadFile(dir.File("err.txt")).find("exited with code"), std::string::npos) << ReadFile(dir.File("err.txt"));
  }
}

}  // namespace
