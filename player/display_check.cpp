#include "player/display_check.h"

#include <SDL.h>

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
  // As the parts' window does: straight to X11 on an X display without Wayland.
  if (!x.empty() && wayland.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const bool opened = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (!opened) {
    const std::string name = std::string(!x.empty() ? x : wayland);
    why = "cannot open the display \"" + name + "\" (" + SDL_GetError() + ")";
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return opened;
}
