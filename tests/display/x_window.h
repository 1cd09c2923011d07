// The window tests' side of the X server: a server of the test's own, the
// one way its programs start there, the one way their windows are found, and
// what a window manager does.
#pragma once

#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"
#include "tests/support/x_server.h"

namespace display_test {

// Whether process `pid` is `ancestor` or one of its descendants (a part the
// player runs shows the window, not the player).
inline bool DescendsFrom(pid_t pid, pid_t ancestor) {
  for (int depth = 0; pid > 1 && depth < 8; ++depth) {
    if (pid == ancestor) return true;
    // /proc/PID/stat: "pid (name) state ppid ..."; the name may hold spaces.
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return false;
    std::istringstream rest(stat.substr(name_end + 1));
    char state = 0;
    rest >> state >> pid;
  }
  return pid == ancestor;
}

// Windows that are gone between the listing of the server's windows and the
// look at one of them are passed over, not an error that ends the test.
inline int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// A test with a virtual X server of its own and the program it runs there.
struct XServerTest : ::testing::Test {
  static constexpr int SERVER_WAIT_S = 20;
  std::vector<std::string> server_options;  // more options for Xvfb
  ScratchDir dir{"kav-display"};
  XServer server;
  const std::string& display = server.display;
  Display*& client = server.client;  // the test's own connection to its server
  pid_t program = -1;

  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      ASSERT_TRUE(OnPath(tool)) << tool << " is needed (tools/bootstrap.sh installs it)";
    }
    XSetErrorHandler(IgnoreXErrors);
    std::vector<std::string> options = {"-screen", "0", "1280x1024x24"};
    options.insert(options.end(), server_options.begin(), server_options.end());
    server = StartXServer(options, dir.File("xvfb.txt"), SERVER_WAIT_S);
    ASSERT_NE(client, nullptr) << "no Xvfb of this test takes a client; the last said: "
                               << ReadFile(dir.File("xvfb.txt"));
  }
  void TearDown() override {
    if (program > 0) {
      kill(program, SIGKILL);
      WaitProcess(program, SERVER_WAIT_S);
    }
    StopXServer(server, SERVER_WAIT_S);
  }

  std::vector<std::string> XEnv() const { return {"DISPLAY=" + display}; }
  // Runs an X client (xdotool, import) to its end; its standard output.
  std::string X(const std::vector<std::string>& argv) const {
    return RunProcess({.argv = argv, .env = XEnv(), .limit_s = SERVER_WAIT_S}).out;
  }

  // Every program of the window tests starts here, in the window backend on
  // the test's server, with `settings` added, its output in out.txt and
  // err.txt of the test's folder.
  void Launch(const std::vector<std::string>& argv, const std::vector<std::string>& settings = {}) {
    // SDL and the X libraries keep memory to the end; the sanitizer build's leak
    // report would change the exit code.
    std::vector<std::string> env = {"DISPLAY=" + display, "KAV_DISPLAY=window", "ASAN_OPTIONS=detect_leaks=0"};
    env.insert(env.end(), settings.begin(), settings.end());
    program = StartProcess(
        {.argv = argv, .dir = dir.path, .env = env, .out_path = dir.File("out.txt"), .err_path = dir.File("err.txt")});
  }
  // The show folder's programs, music and data files in the test's folder,
  // with an options file of the given lines.
  void ShowFolder(const std::string& options) const {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(KAV_SHOW_DIR)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("kav.") || name.starts_with("KAV.") || name == "tonvex") {
        fs::create_symlink(entry.path(), fs::path(dir.path) / name);
      }
    }
    std::ofstream(dir.File("SNX.PRM"), std::ios::binary) << options;
  }

  // A window's title; empty when it has none (or is gone).
  std::string Title(Window window) const {
    char* name = nullptr;
    std::string title;
    if (XFetchName(client, window, &name) && name != nullptr) title = name;
    if (name != nullptr) XFree(name);
    return title;
  }
  std::string Title(const std::string& window) const { return Title(static_cast<Window>(std::stoul(window))); }
  // The window of process `pid` (or of a part it runs) that the server
  // shows: a top-level window whose title begins with KAV, mapped; 0 while
  // there is none.
  Window ShownWindow(pid_t pid) const {
    const Atom pid_atom = XInternAtom(client, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(client, DefaultRootWindow(client), &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, left = 0;
      unsigned char* value = nullptr;
      const bool ours = XGetWindowProperty(client, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                                           &items, &left, &value) == Success &&
                        value != nullptr && format == 32 && items == 1 &&
                        DescendsFrom(static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)), pid);
      if (value != nullptr) XFree(value);
      XWindowAttributes attributes{};
      if (ours && Title(children[i]).starts_with("KAV") && XGetWindowAttributes(client, children[i], &attributes) &&
          attributes.map_state == IsViewable) {
        found = children[i];
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }
  // Waits for the program's window to be shown; its id for xdotool, or empty
  // (a failure that says what the program said) when none came.
  std::string WindowId() {
    Window window = 0;
    int status = 0;
    bool ended = false;
    WaitUntil([&] {
      window = ShownWindow(program);
      ended = window == 0 && waitpid(program, &status, WNOHANG) == program;
      return window != 0 || ended;
    }, SERVER_WAIT_S);
    if (window != 0) return std::to_string(window);
    ADD_FAILURE() << "no window; the program " << (ended ? "ended" : "runs") << ", status " << status
                  << ", said: " << ReadFile(dir.File("err.txt"));
    if (ended) program = -1;
    return {};
  }
  // Gives the window the keyboard. SDL takes a new focus a while after the
  // server reports it and drops the keys that come before, so F12 (the
  // window's own screenshot key, which the program never sees) is pressed,
  // once a second, until a screenshot says the keys arrive.
  void Focus(const std::string& window) const {
    X({"xdotool", "windowfocus", "--sync", window});
    const size_t before = Screenshots().size();
    WaitUntil([&] {
      Key("F12");
      return WaitUntil([&] { return Screenshots().size() > before; }, 1);
    }, SERVER_WAIT_S);
  }
  void Key(const std::string& key) const { X({"xdotool", "key", key}); }
  // The screenshots the window saved (F12), by the names it said, in order.
  std::vector<std::string> Screenshots() const {
    std::vector<std::string> names;
    const std::string said = ReadFile(dir.File("err.txt"));
    for (size_t at = said.find("screenshot kav"); at != std::string::npos; at = said.find("screenshot kav", at + 1)) {
      names.push_back(said.substr(at + 11, said.find('\n', at) - at - 11));
    }
    return names;
  }
  // F12: the file of the screenshot it saves; empty when none came.
  std::string SaveScreen() const {
    const size_t before = Screenshots().size();
    Key("F12");
    std::vector<std::string> names;
    WaitUntil([&] { return (names = Screenshots()).size() > before; }, SERVER_WAIT_S);
    return names.size() > before ? dir.File(names.back()) : std::string();
  }
  // What a window manager sends when the user closes the window.
  void RequestClose(const std::string& window) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(std::stoul(window));
    e.xclient.message_type = XInternAtom(client, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(client, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(client, e.xclient.window, False, NoEventMask, &e);
    XFlush(client);
  }
  // Waits for the program's end: its exit code (-1 when it ran on past the
  // wait and was killed).
  int Exit() {
    const int code = WaitProcess(program, SERVER_WAIT_S);
    program = -1;
    return code;
  }
  // Sends SIGTERM and waits for the end.
  void Stop() {
    kill(program, SIGTERM);
    Exit();
  }
};

}  // namespace display_test
