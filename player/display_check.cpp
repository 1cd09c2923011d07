#include "player/display_check.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string_view>

#include "link/environment.h"

namespace {

std::string_view Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view(value);
}

// The settings of KAV_DISPLAY that open no window; any other (auto, window,
// an unknown one the parts read as auto) wants a window.
bool NeedsNoWindow(std::string_view setting) {
  return setting == "terminal" || setting == "capture" || setting == "none";
}

}  // namespace

bool UnseenDisplay() {
  const std::string_view setting = Env(ENV_DISPLAY);
  return setting == "capture" || setting == "none";
}

bool CanShowParts(std::string& why) {
  if (NeedsNoWindow(Env(ENV_DISPLAY))) return true;
  const std::string_view x = Env("DISPLAY");
  const std::string_view wayland = Env("WAYLAND_DISPLAY");
  if (x.empty() && wayland.empty()) {
    why = "no graphical display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return false;
  }
  const std::string name = std::string(!x.empty() ? x : wayland);
  if (!x.empty() && wayland.empty()) {
    // As the parts' window does: straight to X11 on an X display without
    // Wayland. Xlib alone answers whether the server takes a client; SDL's
    // video start-up would also bring up D-Bus, which keeps its allocations.
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
      why = "cannot open the display \"" + name + "\" (x11 not available)";
      return false;
    }
    XCloseDisplay(display);
    return true;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const bool opened = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (!opened) why = "cannot open the display \"" + name + "\" (" + SDL_GetError() + ")";
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return opened;
}
