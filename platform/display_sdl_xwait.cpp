// The presenter's wait on an X display (see display_sdl_xwait.h).
#include "display_sdl_xwait.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace {

struct XWait {
  Display* display = nullptr;
};
XWait xwait;

}  // namespace

bool XWaitOpen(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  xwait.display = info.info.x11.display;
  return xwait.display != nullptr;
}

void XWaitClose() { xwait = {}; }

void XWaitForWork(int wake_fd, int timeout_ms, bool watch_x) {
  Display* display = xwait.display;
  if (!display) return;
  // Events Xlib has already read (a reply's wait reads what comes before it)
  // would not wake the poll: SDL takes them now.
  if (XEventsQueued(display, QueuedAfterFlush) > 0) return;
  std::array<pollfd, 2> fds = {{{wake_fd, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}}};
  if (poll(fds.data(), watch_x ? 2 : 1, timeout_ms) > 0 && (fds[0].revents & POLLIN) != 0) {
    uint64_t count = 0;
    (void)!read(wake_fd, &count, sizeof count);
  }
}
