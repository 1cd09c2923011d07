// The window tests' side of the X server: a server of the test's own, and what
// a window manager does.
#pragma once

#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "process.h"

namespace display_test {

// A test with a virtual X server of its own (skipped without Xvfb, xdotool
// and ImageMagick's import) and the program it runs there.
struct XServerTest : ::testing::Test {
  static constexpr int SERVER_WAIT_S = 20;
  std::vector<std::string> server_options;  // more options for Xvfb
  TempDir dir;
  pid_t server = -1;
  std::string display;
  pid_t program = -1;

  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (!ToolPresent(tool)) GTEST_SKIP() << tool << " not installed";
    }
    server = StartXvfb(display, server_options, SERVER_WAIT_S);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    // Once in a while a fresh Xvfb refuses its first client: the test's own
    // client comes first, so that the program's display check is not refused.
    ASSERT_TRUE(WaitFor([&] {
      ::Display* x = XOpenDisplay(display.c_str());
      if (x != nullptr) XCloseDisplay(x);
      return x != nullptr;
    }, SERVER_WAIT_S)) << "Xvfb takes no client";
  }
  void TearDown() override {
    if (program > 0) WaitExit(program, 0);
    if (server > 0) {
      kill(server, SIGTERM);
      WaitExit(server, SERVER_WAIT_S);
    }
  }
  std::vector<std::string> XEnv() const { return {"DISPLAY=" + display}; }
};

// Sends window `window` (a decimal X id) of `display` what a window manager
// sends when the user closes it (WM_DELETE_WINDOW); false when the display
// cannot be opened.
inline bool RequestClose(const std::string& display, const std::string& window) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<::Window>(std::stoul(window));
  e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, e.xclient.window, False, NoEventMask, &e);
  XFlush(x);
  XCloseDisplay(x);
  return true;
}

}  // namespace display_test
