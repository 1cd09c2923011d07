// The viewer's keys in a window under a virtual X server: the pause shown in
// the title, keys that act while paused, one refresh on at a time, and a
// closed window that ends the whole show under the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "process.h"
#include "x_window.h"

namespace {

using namespace display_test;

constexpr int WAIT_S = 20;
constexpr uint32_t OVERLAY_INK = 0xFFFF60;
constexpr const char* PAUSED_TITLE = "KAV - paused (F2 goes on, F4 one refresh)";

struct WindowKeysTest : XServerTest {
  // The first window named `title` (of process `pid` when given).
  std::string FindWindow(const std::string& title, pid_t pid = 0) {
    std::string id;
    WaitFor([&] {
      std::vector<std::string> argv = {"xdotool", "search"};
      if (pid > 0) argv.insert(argv.end(), {"--pid", std::to_string(pid)});
      argv.insert(argv.end(), {"--name", "^" + title + "$"});
      id = Output(argv, XEnv());
      id = id.substr(0, id.find('\n'));
      return !id.empty();
    }, WAIT_S);
    return id;
  }
  std::string Title(const std::string& window) {
    std::string name = Output({"xdotool", "getwindowname", window}, XEnv());
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }
  // SDL takes a new focus a little after the X server reports it.
  void Focus(const std::string& window) {
    Output({"xdotool", "windowfocus", "--sync", window}, XEnv());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  void Key(const std::string& key) { Output({"xdotool", "key", key}, XEnv()); }
  // Pixels of the overlay's ink on the whole screen.
  size_t OverlayInk() {
    const std::string file = dir.File("screen.rgb");
    Output({"import", "-window", "root", "-depth", "8", "rgb:" + file}, XEnv());
    const std::string rgb = ReadFile(file);
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
      const uint32_t pixel = uint32_t{static_cast<uint8_t>(rgb[i])} << 16 |
                             uint32_t{static_cast<uint8_t>(rgb[i + 1])} << 8 | static_cast<uint8_t>(rgb[i + 2]);
      n += pixel == OVERLAY_INK;
    }
    return n;
  }
  size_t Rows(const std::string& csv) {
    const std::string text = ReadFile(csv);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  // The row count once it no longer grows: the program is held.
  size_t HeldRows(const std::string& csv) {
    size_t held = 0;
    WaitFor([&] {
      held = Rows(csv);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return Rows(csv) == held;
    }, WAIT_S);
    return held;
  }
};

// F2 says the pause in the title; while paused F1 draws the overlay over the
// picture that stands, F4 lets exactly one refresh on each press, and F2 goes on.
TEST_F(WindowKeysTest, PausedTheTitleSaysSoTheKeysActAndF4LetsOneRefreshOn) {
  const std::string csv = dir.File("timeline.csv");
  program = Spawn(Launch{{TEXTDEMO, "13"},
                         {"DISPLAY=" + display, "KAV_DISPLAY=window", "KAV_TIMELINE=" + csv,
                          "ASAN_OPTIONS=detect_leaks=0"},
                         dir.path, dir.File("out.txt"), dir.File("err.txt")});
  const std::string window = FindWindow("KAV", program);
  ASSERT_FALSE(window.empty()) << ReadFile(dir.File("err.txt"));
  Focus(window);
  Key("F2");
  ASSERT_TRUE(WaitFor([&] { return Title(window) == PAUSED_TITLE; }, WAIT_S)) << Title(window);
  const size_t held = HeldRows(csv);
  ASSERT_GT(held, 0u);
  EXPECT_EQ(OverlayInk(), 0u);
  Key("F1");
  EXPECT_TRUE(WaitFor([&] { return OverlayInk() > 0; }, WAIT_S)) << "the overlay waits for the pause's end";
  for (size_t step = 1; step <= 2; ++step) {
    Key("F4");
    ASSERT_TRUE(WaitFor([&] { return Rows(csv) == held + step; }, WAIT_S)) << "step " << step << ": " << Rows(csv);
    EXPECT_EQ(HeldRows(csv), held + step) << "more than one refresh on";
  }
  EXPECT_EQ(Title(window), PAUSED_TITLE);
  Key("F2");
  EXPECT_TRUE(WaitFor([&] { return Title(window) == "KAV"; }, WAIT_S));
  EXPECT_TRUE(WaitFor([&] { return Rows(csv) > held + 20; }, WAIT_S)) << "it goes on";
  Key("Escape");
  EXPECT_EQ(WaitExit(program, WAIT_S), 0) << ReadFile(dir.File("err.txt"));
  program = -1;
}

// Closing the main part's window ends the show: the player ends with 130 at
// once, says nothing failed and starts no end part.
TEST_F(WindowKeysTest, ClosingThePartsWindowEndsTheWholeShowWith130) {
  LinkShowFiles(dir.path);
  std::ofstream(dir.File("SNX.PRM"), std::ios::binary)
      << "/d:Silence\r\n/f:44100\r\n  KAV.003 /sh:KAV.051\r\n/ KAV.004 /sh:KAV.052\r\n";
  program = Spawn(Launch{{dir.File("tonvex"), "SNX.PRM"},
                         {"DISPLAY=" + display, "KAV_DISPLAY=window", "ASAN_OPTIONS=detect_leaks=0"}, dir.path,
                         dir.File("out.txt"), dir.File("err.txt")});
  const std::string window = FindWindow("KAV");
  ASSERT_FALSE(window.empty()) << ReadFile(dir.File("err.txt"));
  ASSERT_TRUE(RequestClose(display, window));
  EXPECT_EQ(WaitExit(program, WAIT_S), 130) << ReadFile(dir.File("err.txt"));
  program = -1;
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
  program = Spawn(Launch{{KAV_TONVEX_PROGRAM, "SNX.PRM"},
                         {"DISPLAY=" + display, "KAV_DISPLAY=window", "ASAN_OPTIONS=detect_leaks=0"}, dir.path,
                         dir.File("out.txt"), dir.File("err.txt")});
  const std::string first = FindWindow("KAV");
  ASSERT_FALSE(first.empty()) << ReadFile(dir.File("err.txt"));
  Output({"xdotool", "windowsize", "--sync", first, "1000", "700"}, XEnv());
  Output({"xdotool", "windowmove", "--sync", first, "50", "60"}, XEnv());
  Focus(first);
  Key("F1");
  ASSERT_TRUE(WaitFor([&] { return OverlayInk() > 0; }, WAIT_S));
  const std::string first_geometry = Output({"xdotool", "getwindowgeometry", first}, XEnv());
  const std::string first_pid = Output({"xdotool", "getwindowpid", first}, XEnv());
  Key("Escape");
  // The server may give the new window the old one's number: it is known by its program.
  std::string second;
  ASSERT_TRUE(WaitFor([&] {
    second = Output({"xdotool", "search", "--name", "^KAV$"}, XEnv());
    second = second.substr(0, second.find('\n'));
    const std::string pid = second.empty() ? "" : Output({"xdotool", "getwindowpid", second}, XEnv());
    return !pid.empty() && pid != first_pid;
  }, WAIT_S)) << ReadFile(dir.File("err.txt"));
  const auto place = [](const std::string& geometry) {
    const size_t at = geometry.find("Position");
    return at == std::string::npos ? geometry : geometry.substr(at);
  };
  EXPECT_EQ(place(Output({"xdotool", "getwindowgeometry", second}, XEnv())), place(first_geometry))
      << "the second part's window stands where the first one's stood, at its size";
  EXPECT_NE(first_geometry.find("Geometry: 1000x700"), std::string::npos) << first_geometry;
  EXPECT_TRUE(WaitFor([&] { return OverlayInk() > 0; }, WAIT_S)) << "the overlay is gone";
}

}  // namespace
