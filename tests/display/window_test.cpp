// The window backend under a virtual X server: the window shows the picture at
// 4:3, keys reach the program, F12 saves the screen, and closing the window or
// a signal ends the program with exit code 130.
#include <gtest/gtest.h>

// The rules the window follows: where the picture goes and which picture pixel
// each window pixel shows (before Xlib, whose macros would clash).
#include "platform/capture_video_local.h"
#include "platform/display_sdl_local.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/support/png.h"
#include "x_window.h"

namespace {

using namespace display_test;

constexpr int WAIT_S = 20;
constexpr int kOverlayBandRows = 52;  // three 16-row lines and a margin of 2 above and below
constexpr uint32_t kOverlayInk = 0xFFFF60;

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};
// The smallest rectangle holding every pixel that is not black.
Box LitBox(const Image& image) {
  int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.At(x, y) == 0) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return {};
  return Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

struct WindowTest : XServerTest {
  std::vector<std::string> extra_env;  // more settings for the program

  void Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {TEXTDEMO};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Launch(argv, extra_env);
  }
  Image Screenshot() {
    const std::string file = dir.File("root.png");
    X({"import", "-window", "root", file});
    return ReadPng(file);
  }
  // Waits for a screen whose lit part has the given size.
  Image ScreenWith(int w, int h) {
    Image shot;
    WaitUntil([&] {
      shot = Screenshot();
      const Box b = LitBox(shot);
      return b.w == w && b.h == h;
    }, WAIT_S);
    return shot;
  }
  bool OutputShows(const std::string& text) {
    return WaitUntil([&] { return ReadFile(dir.File("out.txt")).find(text) != std::string::npos; }, WAIT_S);
  }
};

TEST_F(WindowTest, Mode13hPictureAtFourToThree) {
  Start({"13"});
  ASSERT_FALSE(WindowId().empty());
  // 320x200 in the 960x720 window: three times as wide, 3.6 times as high.
  const Image shot = ScreenWith(960, 720);
  const Box b = LitBox(shot);
  ASSERT_EQ(b.w, 960) << b.w << "x" << b.h;
  ASSERT_EQ(b.h, 720);
  EXPECT_EQ(shot.At(b.x + b.w / 4, b.y + b.h / 4), 0xAA0000u);
  EXPECT_EQ(shot.At(b.x + 3 * b.w / 4, b.y + b.h / 4), 0x00AA00u);
  EXPECT_EQ(shot.At(b.x + b.w / 4, b.y + 3 * b.h / 4), 0x0000AAu);
  EXPECT_EQ(shot.At(b.x + 3 * b.w / 4, b.y + 3 * b.h / 4), 0xFFFFFFu);
  // Sharp: the quadrant boundary is one step from red to blue.
  EXPECT_EQ(shot.At(b.x + 10, b.y + b.h / 2 - 1), 0xAA0000u);
  EXPECT_EQ(shot.At(b.x + 10, b.y + b.h / 2), 0x0000AAu);
}

// The moving bar changes a few columns of its rows at each refresh: the window
// shows it in one place, with no trail of the columns it has left.
TEST_F(WindowTest, TheMovingBarLeavesNoTrail) {
  Start({"13"});
  const std::string window = WindowId();
  ASSERT_FALSE(window.empty());
  const Box b = LitBox(ScreenWith(960, 720));
  ASSERT_EQ(b.w, 960);
  const int y = b.y + 44 * 720 / 200;  // picture row 44, inside the bar's rows 40..47
  // The bar's white columns on that row, at three places it moves to.
  const auto bar = [&](const Image& image) {
    std::vector<int> columns;
    for (int column = b.x; column < b.x + b.w; ++column) {
      if (image.At(column, y) == 0xFFFFFFu) columns.push_back(column);
    }
    return columns;
  };
  std::vector<int> last;
  for (int shot = 0; shot < 3; ++shot) {
    std::vector<int> white;
    EXPECT_TRUE(WaitUntil([&] { white = bar(Screenshot()); return white != last; }, WAIT_S))
        << "shot " << shot << ": the bar stands";
    EXPECT_FALSE(white.empty()) << "shot " << shot << ": no bar";
    EXPECT_LE(white.size(), 4u * 3) << "shot " << shot << ": the bar is 4 picture pixels, 12 window pixels wide";
    last = white;
  }
  Focus(window);
  Key("Escape");
  EXPECT_EQ(Exit(), 0);
}

TEST_F(WindowTest, TextModeAtFourToThree) {
  Start({});
  ASSERT_FALSE(WindowId().empty());
  // 720x400 in the 720x540 window of a text-mode program.
  const Image shot = ScreenWith(720, 540);
  const Box b = LitBox(shot);
  EXPECT_EQ(b.w, 720);
  EXPECT_EQ(b.h, 540);
  EXPECT_EQ(shot.At(b.x + 700, b.y + 54), 0x0000AAu);  // blue background, row 2 near the right edge
}

TEST_F(WindowTest, ResizedWindowKeepsFourToThree) {
  Start({"13"});
  const std::string window = WindowId();
  ASSERT_FALSE(window.empty());
  ScreenWith(960, 720);
  // 640 (2x) would leave too wide a border in 800x600: stretched to fill.
  // (The resize is repeated until it holds: SDL may still be applying the
  // window's first geometry when the test's resize arrives.)
  Box b;
  WaitUntil([&] {
    X({"xdotool", "windowsize", "--sync", window, "1000", "600"});
    b = LitBox(Screenshot());
    return b.w == 800 && b.h == 600;
  }, WAIT_S);
  EXPECT_EQ(b.w, 800);
  EXPECT_EQ(b.h, 600);
}

TEST_F(WindowTest, KeysReachTheProgram) {
  Start({"13"});
  const std::string window = WindowId();
  ASSERT_FALSE(window.empty());
  struct Case {
    const char* key;
    const char* echo;
  };
  const Case cases[] = {
      {"x", "key scan 2Dh  char 78h"},      {"shift+x", "key scan 2Dh  char 58h"},
      {"Up", "key scan 48h  char 00h"},     {"Next", "key scan 51h  char 00h"},
      {"Home", "key scan 47h  char 00h"},   {"2", "key scan 03h  char 32h"},
      {"Return", "key scan 1Ch  char 0Dh"}, {"Escape", "key scan 01h  char 1Bh"},
  };
  Focus(window);
  for (const Case& c : cases) {
    Key(c.key);
    EXPECT_TRUE(OutputShows(c.echo)) << c.key << "\n" << ReadFile(dir.File("out.txt"));
  }
  EXPECT_EQ(Exit(), 0);
  EXPECT_NE(ReadFile(dir.File("out.txt")).find("keys: 2D 2D 48 51 47 03 1C 01"), std::string::npos);
}

TEST_F(WindowTest, F12SavesTheScreenAtItsOwnSizeAndWindowKeysStayInTheWindow) {
  Start({"13"});
  const std::string window = WindowId();
  ASSERT_FALSE(window.empty());
  ScreenWith(960, 720);
  Focus(window);
  const std::string file = SaveScreen();
  ASSERT_FALSE(file.empty());
  // Each screenshot under the next free name: Focus's own came first.
  const std::vector<std::string> names = Screenshots();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "kav0000.png");
  EXPECT_EQ(names[1], "kav0001.png");
  const Image saved = ReadPng(file);
  EXPECT_EQ(saved.width, 320);
  EXPECT_EQ(saved.height, 200);
  if (saved.width == 320) {
    EXPECT_EQ(saved.At(300, 190), 0xFFFFFFu);
  }
  // F12, F11 and Alt+Enter are the window's own keys: the program never sees them.
  for (const char* key : {"F11", "F11", "alt+Return", "alt+Return"}) Key(key);
  Key("Escape");
  EXPECT_EQ(Exit(), 0);
  EXPECT_NE(ReadFile(dir.File("out.txt")).find("keys: 01\n"), std::string::npos);
}

// The window pixels left of, above, inside and below the picture's place: black
// borders, and inside each window pixel the picture pixel that the capture's
// nearest-neighbour rule names (the X server does the scaling, so this is what
// the window really shows). Gives the count of pixels that differ and the first.
struct WindowMatch {
  int wrong = 0;
  std::string first;
};
// Window rows that show picture rows above `still_from` are not compared (a
// picture that moves there).
WindowMatch MatchWindow(const Image& shot, const Image& picture, int still_from) {
  WindowMatch m;
  const ShowRect r = PictureRect(shot.width, shot.height, picture.width);
  for (int y = 0; y < shot.height; ++y) {
    if (y >= r.y && y < r.y + r.h && SourceIndex(y - r.y, r.h, picture.height) < still_from) continue;
    for (int x = 0; x < shot.width; ++x) {
      const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
      const uint32_t want =
          inside ? picture.At(SourceIndex(x - r.x, r.w, picture.width), SourceIndex(y - r.y, r.h, picture.height)) : 0;
      if (shot.At(x, y) == want) continue;
      if (m.wrong++ == 0) {
        std::ostringstream text;
        text << "window " << shot.width << "x" << shot.height << " at " << x << "," << y << ": " << std::hex
             << shot.At(x, y) << " instead of " << want;
        m.first = text.str();
      }
    }
  }
  return m;
}

// A still picture (the text screen, 720x400: the same columns, 400 rows over
// 540 and more; a picture that goes to the presenter as pixels) at the
// window's first size and at sizes that stretch it and that leave borders on
// either side; then mode 13h (its source goes to the presenter), whose bottom
// half stands still while a bar moves in the top half.
struct StillPicture {
  std::vector<std::string> arguments;
  int width, height, first_w, first_h;
  int still_from;  // the first picture row that does not move
};
void CheckEveryWindowPixel(WindowTest& t, const StillPicture& still) {
  t.Start(still.arguments);
  const std::string window = t.WindowId();
  ASSERT_FALSE(window.empty());
  t.ScreenWith(still.first_w, still.first_h);
  t.Focus(window);
  const std::string saved = t.SaveScreen();
  ASSERT_FALSE(saved.empty());
  const Image picture = ReadPng(saved);
  ASSERT_EQ(picture.width, still.width);
  ASSERT_EQ(picture.height, still.height);
  const std::string file = t.dir.File("window.png");
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{
           {still.first_w, still.first_h}, {1000, 700}, {1000, 900}, {1200, 660}}) {
    WindowMatch m;
    Image shot;
    WaitUntil([&] {
      // All of it on the screen: the server keeps no pixels of a window's part off the screen.
      t.X({"xdotool", "windowmove", "--sync", window, "0", "0"});
      t.X({"xdotool", "windowsize", "--sync", window, std::to_string(w), std::to_string(h)});
      t.X({"import", "-window", window, file});
      shot = ReadPng(file);
      m = MatchWindow(shot, picture, still.still_from);
      return shot.width == w && shot.height == h && m.wrong == 0;
    }, WAIT_S);
    EXPECT_EQ(shot.width, w);
    EXPECT_EQ(shot.height, h);
    EXPECT_EQ(m.wrong, 0) << m.first;
  }
  t.Key("Escape");
  EXPECT_EQ(t.Exit(), 0) << ReadFile(t.dir.File("err.txt"));
}
void CheckEveryWindowPixel(WindowTest& t) {
  CheckEveryWindowPixel(t, {{}, 720, 400, 720, 540, 0});
  CheckEveryWindowPixel(t, {{"13"}, 320, 200, 960, 720, 100});
}

// The X server scales (RENDER).
TEST_F(WindowTest, EveryWindowPixelShowsThePicturePixelOfTheCaptureRule) { CheckEveryWindowPixel(*this); }

// A server without RENDER: the presenter scales into the window's surface itself.
struct WindowWithoutRenderTest : WindowTest {
  void SetUp() override {
    server_options = {"-extension", "RENDER"};
    WindowTest::SetUp();
  }
};
TEST_F(WindowWithoutRenderTest, EveryWindowPixelShowsThePicturePixelOfTheCaptureRule) { CheckEveryWindowPixel(*this); }

size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// F1 shows the sync overlay over the top band of the picture and nothing
// else, a second press the key list under it, a third neither; F2 pauses (no refresh passes, so the timeline gets no row) and goes
// on; neither key reaches the program.
TEST_F(WindowTest, OverlayKeyChangesOnlyItsBandAndPauseKeyHoldsTheRefreshes) {
  extra_env = {"KAV_TIMELINE=" + dir.File("timeline.csv")};
  Start({"13"});
  const std::string window = WindowId();
  ASSERT_FALSE(window.empty());
  const Image plain = ScreenWith(960, 720);
  const Box b = LitBox(plain);
  // The band's rows of the 320x200 picture, in window rows (3.6 a picture row).
  const int band_rows = (kOverlayBandRows * 720 + 199) / 200;
  const auto ink = [&](const Image& image) {
    int n = 0;
    for (int y = b.y; y < b.y + band_rows; ++y) {
      for (int x = b.x; x < b.x + b.w; ++x) n += image.At(x, y) == kOverlayInk;
    }
    return n;
  };
  ASSERT_EQ(ink(plain), 0);
  Focus(window);
  Key("F1");
  // The pattern's moving bar lies inside the band too, so the overlay is
  // known by its text, not by a change of the band.
  Image shown;
  ASSERT_TRUE(WaitUntil([&] { shown = Screenshot(); return ink(shown) > 0; }, WAIT_S)) << "no overlay text";
  for (int y = b.y + band_rows; y < b.y + b.h; ++y) {
    for (int x = b.x; x < b.x + b.w; ++x) ASSERT_EQ(shown.At(x, y), plain.At(x, y)) << x << "," << y;
  }
  Key("F1");
  const auto key_list_ink = [&](const Image& image) {
    int n = 0;
    for (int y = b.y + band_rows; y < b.y + 2 * band_rows; ++y) {
      for (int x = b.x; x < b.x + b.w; ++x) n += image.At(x, y) == kOverlayInk;
    }
    return n;
  };
  EXPECT_TRUE(WaitUntil([&] { return key_list_ink(Screenshot()) > 0; }, WAIT_S)) << "no key list";
  Key("F1");
  EXPECT_TRUE(WaitUntil([&] { return ink(Screenshot()) == 0; }, WAIT_S)) << "the overlay stays";

  Key("F2");
  // Paused, as the title says: the moving bar stands and the timeline gets no
  // row. The pause has taken hold once a screenshot shows what the one before
  // showed, with no row written in between (running, the bar moves at every
  // refresh); it holds over five screenshots more.
  ASSERT_TRUE(WaitUntil([&] { return Title(window).starts_with("KAV - paused"); }, WAIT_S)) << Title(window);
  const auto rows = [&] { return LineCount(ReadFile(dir.File("timeline.csv"))); };
  size_t held = 0;
  Image still;
  ASSERT_TRUE(WaitUntil([&] {
    held = rows();
    const Image before = Screenshot();
    still = Screenshot();
    return rows() == held && still.rgb == before.rgb;
  }, WAIT_S)) << "the picture moves on";
  for (int shot = 0; shot < 5; ++shot) EXPECT_TRUE(Screenshot().rgb == still.rgb) << "shot " << shot << ": it moves";
  EXPECT_EQ(rows(), held);
  Key("Pause");
  EXPECT_TRUE(WaitUntil([&] { return rows() > held + 10; }, WAIT_S)) << "it goes on";
  Key("F3");  // no scenes in this program: the jump holds the output until it ends
  Key("Escape");
  EXPECT_EQ(Exit(), 0);
  EXPECT_NE(ReadFile(dir.File("out.txt")).find("keys: 01\n"), std::string::npos) << ReadFile(dir.File("out.txt"));
}

struct Row {
  uint64_t refresh = 0;
  std::string scene;
  int order = 0, row = 0;
  long tick = 0;
};
std::vector<Row> TimelineRows(const std::string& text) {
  std::vector<Row> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
    if (f.size() != 7) continue;
    rows.push_back({std::stoull(f[0]), f[3], std::stoi(f[4]), std::stoi(f[5]), std::stol(f[6])});
  }
  return rows;
}

// tonvex --start 17 in a window: the main part runs unseen in virtual time up
// to the refresh a whole run reaches order 17 at, then goes on in real time,
// and the player from lockstep to the sound device (the silent one here): the
// ticks and the song go on from that refresh at 50 ticks a second of show.
TEST_F(WindowTest, AStartInsideTheShowGoesOnInRealTimeFromItsRefreshWithTheSoundInStep) {
  ShowFolder("/d:Silence\r\n/f:44100\r\n  KAV.003 /sh:KAV.051\r\n");
  const ProcessRun unseen = RunProcess({.argv = {dir.File("tonvex"), "--start", "17", "--timeline",
                                                 dir.File("virtual.csv"), "--wav", dir.File("virtual.wav"), "SNX.PRM"},
                                        .dir = dir.path,
                                        .env = {"KAV_DISPLAY=none"},
                                        .limit_s = 120});
  ASSERT_EQ(unseen.exit_code, 0) << unseen.err;
  const std::vector<Row> virtual_rows = TimelineRows(ReadFile(dir.File("virtual.csv")));
  ASSERT_FALSE(virtual_rows.empty());
  const Row& start = virtual_rows.front();

  Launch({dir.File("tonvex"), "--start", "17", "--timeline", dir.File("window.csv"), "SNX.PRM"});
  ASSERT_TRUE(WaitUntil([&] { return TimelineRows(ReadFile(dir.File("window.csv"))).size() > 140; }, 60))
      << ReadFile(dir.File("err.txt"));
  Stop();
  const std::vector<Row> rows = TimelineRows(ReadFile(dir.File("window.csv")));
  ASSERT_GT(rows.size(), 140u);
  EXPECT_EQ(rows.front().refresh, start.refresh);
  EXPECT_EQ(rows.front().scene, start.scene);
  EXPECT_EQ(rows.front().order, 17);
  EXPECT_EQ(rows.front().row, 0);
  EXPECT_EQ(rows.front().tick, start.tick);
  for (size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].refresh, rows[i - 1].refresh + 1) << "a row for every refresh";
    ASSERT_GE(rows[i].order * 256 + rows[i].row, rows[i - 1].order * 256 + rows[i - 1].row) << rows[i].refresh;
    // 50 ticks a second of sound, 70 refreshes a second of picture: within 4 ticks (80 ms).
    const double due = static_cast<double>(start.tick) + static_cast<double>(rows[i].refresh - start.refresh) * 50.0 / 70.0;
    ASSERT_NEAR(static_cast<double>(rows[i].tick), due, 4.0) << "refresh " << rows[i].refresh;
  }
}

// F3 jumps to the next scene in virtual time and comes back in real time
// there; at the show's last scene (nothing follows it) it does nothing. Quick
// presses in the main part's last scene go on into the end part's scenes.
TEST_F(WindowTest, TheNextSceneKeyJumpsToTheNextSceneAndDoesNothingAtTheLast) {
  ShowFolder("/d:Silence\r\n/f:44100\r\n  KAV.003 /sh:KAV.051\r\n/ KAV.004 /sh:KAV.052\r\n");
  struct Case {
    const char* start;
    int presses;
    const char* next;         // the scene the jump lands in; nullptr: no jump
    uint64_t at_least;        // refreshes jumped over, at least
  };
  // From glossy to final: the rest of glossy and all of the credits (16 s).
  for (const Case c : {Case{"picture2", 1, "ripple", 1}, Case{"final", 1, nullptr, 0}, Case{"glossy", 3, "final", 1100}}) {
    SCOPED_TRACE(std::string(c.start) + " x" + std::to_string(c.presses));
    const std::string csv = dir.File(std::string(c.start) + ".csv");
    Launch({dir.File("tonvex"), "--start", c.start, "--timeline", csv, "SNX.PRM"});
    ASSERT_TRUE(WaitUntil([&] { return TimelineRows(ReadFile(csv)).size() > 35; }, 60)) << ReadFile(dir.File("err.txt"));
    const std::string window = WindowId();
    ASSERT_FALSE(window.empty());
    Focus(window);
    const uint64_t before = TimelineRows(ReadFile(csv)).back().refresh;
    std::vector<std::string> keys = {"xdotool", "key", "--delay", "20"};
    keys.insert(keys.end(), static_cast<size_t>(c.presses), "F3");
    X(keys);
    std::vector<Row> rows;
    if (c.next == nullptr) {
      // A second of rows after the key: every refresh has its row, none was jumped over.
      const size_t pressed_at = TimelineRows(ReadFile(csv)).size();
      EXPECT_TRUE(WaitUntil([&] { return TimelineRows(ReadFile(csv)).size() > pressed_at + 70; }, 60));
      Stop();
      rows = TimelineRows(ReadFile(csv));
      for (size_t i = 1; i < rows.size(); ++i) ASSERT_EQ(rows[i].refresh, rows[i - 1].refresh + 1);
      continue;
    }
    const auto jumped = [&] {
      rows = TimelineRows(ReadFile(csv));
      for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].refresh > rows[i - 1].refresh + 1) return rows.size() > i + 10;
      }
      return false;
    };
    EXPECT_TRUE(WaitUntil(jumped, 60)) << ReadFile(dir.File("err.txt"));
    Stop();
    size_t landed = 1;
    while (landed < rows.size() && rows[landed].refresh == rows[landed - 1].refresh + 1) ++landed;
    ASSERT_LT(landed, rows.size());
    EXPECT_GE(rows[landed].refresh, before);
    EXPECT_GE(rows[landed].refresh - rows[landed - 1].refresh, c.at_least);
    EXPECT_EQ(rows[landed].scene, c.next);
    EXPECT_EQ(rows[landed - 1].scene, c.start) << "the jump leaves the scene it began in";
    for (size_t i = landed + 1; i < rows.size(); ++i) ASSERT_EQ(rows[i].refresh, rows[i - 1].refresh + 1);
  }
}

// The program maps one window and keeps it: none comes up first to be
// replaced by another (a window finder or a window manager would take that
// one), in text mode and in mode 13h.
TEST_F(WindowTest, TheProgramMapsOneWindowAndKeepsIt) {
  XSelectInput(client, DefaultRootWindow(client), SubstructureNotifyMask);
  struct Case {
    std::vector<std::string> arguments;
    int w, h;  // the picture's place in the first window
  };
  for (const Case& c : {Case{{}, 720, 540}, Case{{"13"}, 960, 720}}) {
    SCOPED_TRACE(c.arguments.empty() ? "text mode" : "mode 13h");
    Start(c.arguments);
    const std::string window = WindowId();
    ASSERT_FALSE(window.empty());
    ScreenWith(c.w, c.h);  // the picture is drawn: the window is the one the program keeps
    XSync(client, False);
    std::vector<Window> mapped;
    while (XPending(client) > 0) {
      XEvent e{};
      XNextEvent(client, &e);
      if (e.type == MapNotify) mapped.push_back(e.xmap.window);
    }
    EXPECT_EQ(mapped, std::vector<Window>{static_cast<Window>(std::stoul(window))});
    Stop();
  }
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramWith130) {
  Start({"13"});
  const std::string window = WindowId();
  ASSERT_FALSE(window.empty());
  RequestClose(window);
  EXPECT_EQ(Exit(), 130);
}

TEST_F(WindowTest, SignalsEndTheProgramWith130) {
  for (const int signal : {SIGINT, SIGTERM}) {
    Start({"13"});
    const pid_t pid = program;
    ASSERT_FALSE(WindowId().empty()) << ReadFile(dir.File("err.txt"));
    ScreenWith(960, 720);  // running: past its start-up
    kill(program, signal);
    EXPECT_EQ(Exit(), 130) << "signal " << signal;
    // The window is gone with the program.
    EXPECT_TRUE(WaitUntil([&] { return ShownWindow(pid) == 0; }, WAIT_S));
  }
}

}  // namespace
