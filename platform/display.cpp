// Chooses the display backend from KAV_DISPLAY and keeps the open one.
#include <unistd.h>

#include <array>
#include <string>

#include "display_local.h"
#include "dos.h"
#include "platform_local.h"

namespace {

// The backends of this build; nullptr where the source is not compiled in.
struct BackendEntry {
  DisplayKind kind;
  const char* setting;
  const DisplayBackend* backend;
};
constexpr std::array<BackendEntry, 4> BACKENDS = {{
    {DisplayKind::None, "none", &kDisplayNone},
    {DisplayKind::Capture, "capture", &kDisplayCapture},
#if KAV_HAVE_DISPLAY_WINDOW
    {DisplayKind::Window, "window", &kDisplayWindow},
#else
    {DisplayKind::Window, "window", nullptr},
#endif
#if KAV_HAVE_DISPLAY_TERMINAL
    {DisplayKind::Terminal, "terminal", &kDisplayTerminal},
#else
    {DisplayKind::Terminal, "terminal", nullptr},
#endif
}};

struct DisplayState {
  DisplayKind kind = DisplayKind::None;
  const DisplayBackend* backend = &kDisplayNone;
  bool open = false;
};
DisplayState display = {};

const BackendEntry& Entry(DisplayKind kind) {
  for (const BackendEntry& e : BACKENDS) {
    if (e.kind == kind) return e;
  }
  return BACKENDS[0];
}

bool GraphicalDisplayPresent() {
  const auto x = GetEnv("DISPLAY");
  const auto wayland = GetEnv("WAYLAND_DISPLAY");
  return (x && !x->empty()) || (wayland && !wayland->empty());
}

bool TryOpen(DisplayKind kind, ProgramKind program) {
  const BackendEntry& e = Entry(kind);
  if (!e.backend || !e.backend->open(program)) return false;
  display.kind = kind;
  display.backend = e.backend;
  display.open = true;
  return true;
}

}  // namespace

DisplayKind DisplayKindFromEnvironment(ProgramKind program) {
  const std::string setting = GetEnv("KAV_DISPLAY").value_or("auto");
  for (const BackendEntry& e : BACKENDS) {
    if (setting == e.setting) {
      if (e.backend) return e.kind;
      PlatformMessage("KAV_DISPLAY=" + setting + " is not available in this build; using none");
      return DisplayKind::None;
    }
  }
  if (setting != "auto") PlatformMessage("KAV_DISPLAY: unknown value \"" + setting + "\"; using auto");
  // auto: a window on a graphical display, else the terminal for a text-mode
  // program on a tty, else capture.
  if (GraphicalDisplayPresent() && Entry(DisplayKind::Window).backend) return DisplayKind::Window;
  if (program == ProgramKind::TextMode && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) &&
      Entry(DisplayKind::Terminal).backend) {
    return DisplayKind::Terminal;
  }
  return DisplayKind::Capture;
}

void DisplayStart(DisplayKind kind, ProgramKind program) {
  display = {};
  if (TryOpen(kind, program)) return;
  PlatformMessage(std::string("cannot open the ") + Entry(kind).setting + " display; using none");
  TryOpen(DisplayKind::None, program);
}

void DisplayClose() {
  if (display.open) display.backend->close();
  display.open = false;
}

DisplayKind CurrentDisplayKind() { return display.kind; }

const DisplayBackend& CurrentDisplay() { return *display.backend; }
