// The terminal backend driven through tmux: the test program's screen, its
// colours, keys and scrolling, and the terminal as it was after every way out.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace {

// Runs the test program inside a private tmux server and checks what a user would see in the pane.
// Start opens a session whose shell runs the program and then prints its exit code and the line
// settings. Tests send keys or signals and poll the captured screen, because the program and tmux
// run in processes of their own and nothing else tells when a change has arrived. The session name
// and socket stay the same throughout a test, so EndServer has to finish before Start is called
// again.
constexpr int WAIT_S = 20;

struct TerminalTest : ::testing::Test {
  ScratchDir dir{"kav-display"};
  // The process id keeps this server apart from the user's own tmux and from other test processes
  // running at the same time.
  std::string socket = "kav-display-" + std::to_string(getpid());

  void SetUp() override { ASSERT_TRUE(OnPath("tmux")) << "tmux is needed (tools/bootstrap.sh installs it)"; }
  // Runs after a failed ASSERT as well, so a test that stops early does not leave its server and
  // the sleeping shell behind.
  void TearDown() override { EndServer(); }
  // Each call is a separate tmux client that finds the server by its socket name. The empty
  // configuration file keeps the user's settings, such as key bindings or a status line, from
  // changing the results.
  std::string Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket, "-f", "/dev/null"});
    return RunProcess({.argv = args, .limit_s = WAIT_S}).out;
  }
  // Starts the test program in a 100x30 pane; the shell around it reports its
  // exit code and the terminal's line settings afterwards.
  void Start(const std::string& arguments = "", const std::string& redirect = "", const std::string& size = "100x30") {
    // The semicolon after the program lets the exit code be printed whatever it is. The long sleep
    // keeps the pane alive; without it the session would end with the shell and there would be no
    // screen left to read.
    const std::string command = "cd '" + dir.path + "' && KAV_DISPLAY=terminal '" + std::string(TEXTDEMO) + "' " +
                                arguments + " " + redirect + "; echo EXIT=$?; stty -a; sleep 600";
    const std::string width = size.substr(0, size.find('x'));
    const std::string height = size.substr(size.find('x') + 1);
    Tmux({"new-session", "-d", "-s", "t", "-x", width, "-y", height, command});
  }
  // With escapes the capture also carries the colour sequences that ParseCells reads; without them
  // it is plain text for searching.
  std::string Screen(bool escapes = false) {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "t"};
    if (escapes) args.push_back("-e");
    return Tmux(args);
  }
  // Rows count from 0. Each call captures the screen anew, so two calls can see different states
  // while the program is drawing.
  std::string Line(int row) {
    std::stringstream s(Screen());
    std::string line;
    for (int i = 0; i <= row && std::getline(s, line); ++i) {
    }
    return line;
  }
  // Asks tmux for the value of a format variable and strips the line end, so that it can be
  // compared with a plain "0" or "1".
  std::string Format(const std::string& format) {
    std::string v = Tmux({"display-message", "-p", "-t", "t", format});
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  }
  // Ends the tmux server and waits until its process is gone: a session
  // started meanwhile would go to the server that is ending, and never show.
  void EndServer() {
    // The process id has to be asked for before the server is killed, as nothing could answer
    // afterwards. It is empty when no server runs, and then there is nothing to wait for.
    const std::string server = Format("#{pid}");
    Tmux({"kill-server"});
    // Signal 0 delivers nothing and just tests whether the process exists; a result other than 0
    // means it is gone.
    if (!server.empty()) WaitUntil([&] { return kill(std::stoi(server), 0) != 0; }, WAIT_S);
  }
  bool ScreenShows(const std::string& text) {
    return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, WAIT_S);
  }
  void Keys(const std::string& key) { Tmux({"send-keys", "-t", "t", key}); }
  // The pane's own process is the shell, so the program is looked up as the first child the kernel
  // lists for it. Call this while the program is on screen: later the child would be the stty or
  // sleep that follows. Gives -1 when the shell has no child.
  pid_t ProgramPid() {
    const std::string shell = Format("#{pane_pid}");
    const std::string children = ReadFile("/proc/" + shell + "/task/" + shell + "/children");
    return children.empty() ? -1 : static_cast<pid_t>(std::stoi(children));
  }
  // After the program: the normal screen, the cursor shown, line mode and echo back.
  void ExpectRestored() {
    EXPECT_EQ(Format("#{alternate_on}"), "0");
    EXPECT_EQ(Format("#{cursor_flag}"), "1");
    const std::string screen = Screen();
    // stty writes a dash before a setting that is off, so the leading space tells icanon from
    // -icanon. The trailing space after echo keeps echoe and echok from matching.
    EXPECT_NE(screen.find(" icanon"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" echo "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" icrnl"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("KAV text display test"), std::string::npos) << screen;
  }
};

// Foreground and background of each cell of a screen captured with escapes,
// line by line. tmux writes a colour only where it changes, also across lines.
struct Cell {
  char32_t c = 0;
  int fg = -1;  // ANSI colour 0..15, -1 the default
  int bg = -1;
};
// Goes through the bytes once, carrying the current colours along and stamping them on each
// character. The result starts with one empty line, so index 0 exists even for empty input. One
// character makes one cell, so an index into a line is a screen column as long as the characters
// are one column wide.
std::vector<std::vector<Cell>> ParseCells(const std::string& screen) {
  std::vector<std::vector<Cell>> lines(1);
  int fg = -1;
  int bg = -1;
  for (size_t i = 0; i < screen.size();) {
    if (screen[i] == '\n') {
      lines.emplace_back();
      ++i;
      continue;
    }
    if (screen[i] == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
      // A sequence runs up to its final letter. Those ending in m set colours, the others are
      // skipped, and one cut off at the end of the text stops the parsing.
      const size_t end = screen.find_first_of("ABCDHJKmfl", i + 2);
      if (end == std::string::npos) break;
      if (screen[end] == 'm') {
        std::stringstream params(screen.substr(i + 2, end - i - 2));
        std::string p;
        while (std::getline(params, p, ';')) {
          const int n = p.empty() ? 0 : std::stoi(p);
          // Bright colours continue the numbering at 8: 44 gives background 4, and 97 gives
          // foreground 97 - 90 + 8 = 15. Other parameters, such as bold, leave the colours alone.
          if (n == 0) fg = bg = -1;
          else if (n >= 30 && n <= 37) fg = n - 30;
          else if (n >= 90 && n <= 97) fg = n - 90 + 8;
          else if (n == 39) fg = -1;
          else if (n >= 40 && n <= 47) bg = n - 40;
          else if (n >= 100 && n <= 107) bg = n - 100 + 8;
          else if (n == 49) bg = -1;
        }
      }
      i = end + 1;
      continue;
    }
    const auto b = static_cast<uint8_t>(screen[i]);
    // The first byte of a UTF-8 character tells its length, and the shifted mask keeps its data
    // bits. For ╔, bytes E2 95 94, the length is 3 and the mask 0x0F: 2, then 0x95, then 0x2554.
    const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
    for (size_t k = 1; k < length && i + k < screen.size(); ++k) {
      c = c << 6 | (static_cast<uint8_t>(screen[i + k]) & 0x3F);
    }
    lines.back().push_back(Cell{c, fg, bg});
    i += length;
  }
  return lines;
}

// VGA and ANSI number the colours with the red and blue bits swapped, while the brightness bit 8
// is the same in both. VGA 12 has low bits 4, which become 1, and with the 8 added back gives 9,
// bright red.
int AnsiColour(int vga) {
  constexpr std::array<int, 8> ANSI = {0, 4, 2, 6, 1, 5, 3, 7};
  return ANSI[static_cast<size_t>(vga & 7)] + (vga & 8);
}

TEST_F(TerminalTest, TextScreenWithBoxDrawingOnTheAlternateScreen) {
  Start();
  ASSERT_TRUE(ScreenShows("KAV text display test")) << Screen();
  EXPECT_EQ(Format("#{alternate_on}"), "1");
  EXPECT_EQ(Format("#{cursor_flag}"), "0");
  EXPECT_EQ(Line(0).rfind("╔══════", 0), 0u) << Line(0);
  EXPECT_NE(Line(0).find("═╗"), std::string::npos);
  EXPECT_EQ(Line(24).rfind("╚═", 0), 0u);
  EXPECT_NE(Line(12).find("┌─┬─┐ ╔═╦═╗ ░▒▓█ ▀▄▌▐ · ■"), std::string::npos) << Line(12);
  EXPECT_NE(Line(14).find("│ Hi │"), std::string::npos);
  // Nothing past the 80 columns and 25 rows of the text screen.
  EXPECT_EQ(Line(25), "");
  // Counted in cells, because a box-drawing character takes three bytes and the length of the
  // string would be far more than 80.
  EXPECT_EQ(ParseCells(Line(0))[0].size(), 80u);
}

TEST_F(TerminalTest, SmallTerminalShowsTheTopLeftUntilItGrows) {
  Start("", "", "60x20");
  ASSERT_TRUE(ScreenShows("KAV text display test"));
  EXPECT_EQ(ParseCells(Line(0))[0].size(), 60u);
  EXPECT_EQ(Line(0).find("╗"), std::string::npos);
  EXPECT_NE(Line(12).find("┌─┬─┐"), std::string::npos);
  // Nothing is sent to the program itself: it has to notice the new size and draw the rest of the
  // picture on its own.
  Tmux({"resize-window", "-t", "t", "-x", "100", "-y", "30"});
  EXPECT_TRUE(WaitUntil([&] { return Line(0).find("═╗") != std::string::npos; }, WAIT_S)) << Screen();
  EXPECT_TRUE(ScreenShows("╚═"));
}

TEST_F(TerminalTest, AttributeColoursOfEveryCell) {
  Start();
  ASSERT_TRUE(ScreenShows("bg 7"));
  const auto lines = ParseCells(Screen(true));
  // Rows 3 to 10 are read below, one for each background colour.
  ASSERT_GT(lines.size(), 11u);
  for (int bg = 0; bg < 8; ++bg) {
    const std::vector<Cell>& cells = lines[static_cast<size_t>(3 + bg)];
    ASSERT_GE(cells.size(), 80u);
    for (int fg = 0; fg < 16; ++fg) {
      // Samples stand four columns apart from column 10, with the letter in the second one:
      // foreground 0 is at column 11 and foreground 15 at column 71.
      const Cell& a = cells[static_cast<size_t>(10 + fg * 4 + 1)];
      EXPECT_EQ(a.c, U'A');
      EXPECT_EQ(a.fg, AnsiColour(fg)) << "fg " << fg << " bg " << bg;
      EXPECT_EQ(a.bg, AnsiColour(bg)) << "fg " << fg << " bg " << bg;
    }
    // The frame: white on blue.
    EXPECT_EQ(cells[0].fg, 15);
    EXPECT_EQ(cells[0].bg, 4);
  }
}

TEST_F(TerminalTest, KeysArriveWithScanCodeAndCharacter) {
  Start();
  ASSERT_TRUE(ScreenShows("Key: scan --h"));
  struct Case {
    const char* key;  // tmux key name
    const char* echo;
  };
  const Case cases[] = {
      {"x", "scan 2Dh  char 78h"},     {"X", "scan 2Dh  char 58h"},     {"Enter", "scan 1Ch  char 0Dh"},
      {"1", "scan 02h  char 31h"},     {"Space", "scan 39h  char 20h"}, {"BSpace", "scan 0Eh  char 08h"},
      {"Tab", "scan 0Fh  char 09h"},   {"C-a", "scan 1Eh  char 01h"},   {"F1", "scan 3Bh  char 00h"},
      {"F5", "scan 3Fh  char 00h"},    {"F10", "scan 44h  char 00h"},   {"Left", "scan 4Bh  char 00h"},
      {"Right", "scan 4Dh  char 00h"}, {"Up", "scan 48h  char 00h"},    {"IC", "scan 52h  char 00h"},
      {"DC", "scan 53h  char 00h"},    {"C-z", "scan 2Ch  char 1Ah"},   {"C-\\", "scan 2Bh  char 1Ch"},
  };
  for (const Case& c : cases) {
    Keys(c.key);
    EXPECT_TRUE(ScreenShows(std::string("Key: ") + c.echo)) << c.key << "\n" << Line(17);
  }
  Keys("Escape");
  ASSERT_TRUE(ScreenShows("EXIT=0"));
  // The 18 scan codes in the order sent, then 01 for Escape.
  EXPECT_TRUE(ScreenShows("keys: 2D 2D 1C 02 39 0E 0F 1E 3B 3F 44 4B 4D 48 52 53 2C 2B 01")) << Screen();
}

TEST_F(TerminalTest, ScrollingFollowsTheCrtcStartAddress) {
  Start();
  ASSERT_TRUE(ScreenShows("Top row: 000"));
  struct Case {
    const char* key;
    const char* first_line;  // what the top line of the view begins with
  };
  // Each step starts from the view the last one left. Down moves to row 1 and a page adds 25,
  // giving row 26. End stops at 175, where the 25 visible rows end with row 199. The last Up
  // checks that the view stays at the top.
  const Case cases[] = {
      {"Down", "║                            KAV text display test"},
      {"NPage", "  Sheet row 026"},
      {"Down", "  Sheet row 027"},
      {"Up", "  Sheet row 026"},
      {"End", "  Sheet row 175"},
      {"PPage", "  Sheet row 150"},
      {"Home", "╔═══"},
      {"Up", "╔═══"},
  };
  for (const Case& c : cases) {
    Keys(c.key);
    EXPECT_TRUE(WaitUntil([&] { return Line(0).rfind(c.first_line, 0) == 0; }, WAIT_S)) << c.key << ": " << Line(0);
  }
}

TEST_F(TerminalTest, ExitRestoresTheTerminalAndShowsTheProgramsOutput) {
  Start();
  ASSERT_TRUE(ScreenShows("KAV text display test"));
  Keys("Down");
  Keys("Escape");
  ASSERT_TRUE(ScreenShows("EXIT=0")) << Screen();
  ExpectRestored();
  // Standard output on the normal screen, in order: before and after the text-mode phase.
  const std::string screen = Screen();
  const size_t start = screen.find("textdemo: start");
  // 50 is the scan code of Down and 01 that of Escape, so this line also shows that both keys
  // reached the program.
  const size_t keys = screen.find("keys: 50 01");
  ASSERT_NE(start, std::string::npos) << screen;
  ASSERT_NE(keys, std::string::npos) << screen;
  EXPECT_LT(start, keys);
  EXPECT_LT(keys, screen.find("EXIT=0"));
}

TEST_F(TerminalTest, RunTimeErrorRestoresTheTerminalAndShowsTheMessage) {
  Start();
  ASSERT_TRUE(ScreenShows("KAV text display test"));
  Keys("e");
  ASSERT_TRUE(ScreenShows("EXIT=201")) << Screen();
  ExpectRestored();
  const std::string screen = Screen();
  EXPECT_NE(screen.find("Runtime error 201 at "), std::string::npos) << screen;
  EXPECT_LT(screen.find("textdemo: start"), screen.find("Runtime error 201"));
}

TEST_F(TerminalTest, SignalsRestoreTheTerminal) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    Start();
    ASSERT_TRUE(ScreenShows("KAV text display test")) << "signal " << signal << "\n" << Screen();
    const pid_t pid = ProgramPid();
    ASSERT_GT(pid, 0);
    kill(pid, signal);
    // The same code is expected for all three signals. A program simply killed by SIGTERM would
    // show 143 in the shell, so 130 there means it caught the signal and ended by itself.
    ASSERT_TRUE(ScreenShows("EXIT=130")) << "signal " << signal << "\n" << Screen();
    ExpectRestored();
    EndServer();
  }
}

// Ctrl+C and then, a moment later, the player's SIGTERM: the second signal
// comes while the first is being handled or the program is on its way out,
// and the terminal is still put back each time.
TEST_F(TerminalTest, ASecondSignalRightAfterTheFirstStillRestoresTheTerminal) {
  // Where the second signal lands depends on timing, so several rounds give it the chance to hit
  // different moments.
  for (int round = 0; round < 8; ++round) {
    Start();
    ASSERT_TRUE(ScreenShows("KAV text display test"));
    const pid_t pid = ProgramPid();
    ASSERT_GT(pid, 0);
    kill(pid, SIGINT);
    kill(pid, SIGTERM);
    ASSERT_TRUE(ScreenShows("EXIT=130")) << "round " << round << "\n" << Screen();
    ExpectRestored();
    EndServer();
  }
}

TEST_F(TerminalTest, RedirectedOutputGoesToItsFile) {
  Start("", "> out.txt");
  ASSERT_TRUE(ScreenShows("KAV text display test"));
  Keys("q");
  Keys("Escape");
  ASSERT_TRUE(ScreenShows("EXIT=0"));
  // An exact match, so a drawing sequence or other stray byte in the redirected output would fail
  // it.
  EXPECT_EQ(ReadFile(dir.File("out.txt")), "textdemo: start\nkeys: 10 01\n");
  EXPECT_EQ(Screen().find("textdemo"), std::string::npos);
  ExpectRestored();
}

TEST_F(TerminalTest, GraphicsModeSaysSoAndKeysStillWork) {
  Start("13", "> out.txt 2> err.txt");
  // There is no picture to wait for in this mode, so the message in the error file serves as the
  // sign that the program is running.
  ASSERT_TRUE(WaitUntil([&] { return !ReadFile(dir.File("err.txt")).empty(); }, WAIT_S));
  EXPECT_NE(ReadFile(dir.File("err.txt")).find("graphics modes are not displayed"), std::string::npos);
  Keys("Escape");
  ASSERT_TRUE(ScreenShows("EXIT=0")) << Screen();
  EXPECT_NE(ReadFile(dir.File("out.txt")).find("key scan 01h  char 1Bh"), std::string::npos);
  ExpectRestored();
}

}  // namespace
