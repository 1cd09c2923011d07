// Chooses the display backend from KAV_DISPLAY and keeps the open one.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "display_local.h"
#include "dos.h"
#include "platform_local.h"

#include "link/environment.h"

namespace {

// Picks one display backend at start and keeps it for the later calls. DisplayStart matches the
// setting against DISPLAY_BACKENDS, or for auto probes the environment and the tty, and TryOpen
// records the backend that opens. CurrentDisplay and DisplayClose then work on that shared record,
// which has no lock.
struct DisplayState {
  DisplayKind kind = DisplayKind::None;
  const DisplayBackend* backend = &kDisplayNone;
  bool open = false;
};
DisplayState display = {};

// The backend of that kind in this build; nullptr when it has none.
const BackendEntry* Entry(DisplayKind kind) {
  for (const BackendEntry& e : DISPLAY_BACKENDS) {
    if (e.kind == kind) return &e;
  }
  return nullptr;
}

bool GraphicalDisplayPresent() {
  const auto x = GetEnv("DISPLAY");
  const auto wayland = GetEnv("WAYLAND_DISPLAY");
  return (x && !x->empty()) || (wayland && !wayland->empty());
}

// The state changes only after open succeeds, so after a failed try the caller can go on to
// another kind.
bool TryOpen(DisplayKind kind, ProgramKind program) {
  const BackendEntry* e = Entry(kind);
  if (e == nullptr || !e->backend->open(program)) return false;
  display.kind = kind;
  display.backend = e->backend;
  display.open = true;
  return true;
}

}  // namespace

DisplayKind DisplayStart(std::string_view setting, ProgramKind program) {
  display = {};
  for (const BackendEntry& e : DISPLAY_BACKENDS) {
    if (setting != e.setting) continue;
    if (!TryOpen(e.kind, program)) {
      PlatformMessage("cannot open the " + std::string(setting) + " display; using none");
    }
    if (!display.open) TryOpen(DisplayKind::None, program);
    return display.kind;
  }
  // A backend outside this build's table counts as unknown too: "canvas" with the Linux table gets
  // this message and goes on as auto.
  if (setting != "auto") PlatformMessage(std::string(ENV_DISPLAY) + ": unknown value \"" + std::string(setting) + "\"; using auto");
  // auto: a window on a graphical display, else the terminal for a text-mode
  // program on a tty, else capture.
  if (GraphicalDisplayPresent() && TryOpen(DisplayKind::Window, program)) return display.kind;
  if (program == ProgramKind::TextMode && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) &&
      TryOpen(DisplayKind::Terminal, program)) {
    return display.kind;
  }
  TryOpen(DisplayKind::Capture, program);
  return display.kind;
}

// Kind and backend stay set, so CurrentDisplay still refers to a backend; a second call does
// nothing.
void DisplayClose() {
  if (display.open) display.backend->close();
  display.open = false;
}

DisplayKind CurrentDisplayKind() { return display.kind; }

const DisplayBackend& CurrentDisplay() { return *display.backend; }

// The backend's open is not called, yet a later DisplayClose calls its close. Only the address is
// kept, so the backend must outlive its use.
void UseDisplayForTest(const DisplayBackend& backend) {
  DisplayClose();
  display.backend = &backend;
  display.open = true;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // An error or a zero count drops the rest without a report.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}
