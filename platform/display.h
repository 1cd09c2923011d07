// Display backends: what shows the emulated screen and where key events come from.
// Chosen by KAV_DISPLAY = auto | window | terminal | capture | none | canvas (README).
//   none      headless, nothing shown, virtual time
//   capture   headless, virtual time, writes chosen refreshes as PNG and/or video
//   window    SDL2 window with sound, real time
//   terminal  text mode drawn into the terminal, real time
//   canvas    a web page (web build only), virtual time paced by the page's clock
// Each backend is a table of procedures in its own display_*.cpp file.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc.h"

enum class DisplayKind : uint8_t { None, Capture, Window, Terminal, Canvas };

struct DisplayBackend {
  const char* name;
  // Opens the backend; false when it cannot (no X display, no tty): the platform
  // then falls back as the README says.
  bool (*open)(ProgramKind kind);
  // Called at every refresh boundary with the refresh number; the backend takes
  // the picture through present.h (RGB) or the text sheet (terminal).
  void (*present)(uint64_t refresh);
  // Pumps host events (keys -> PostKeyEvent); a closed window ends the program.
  void (*poll)();
  // Text the program writes to standard output (the backend decides where it goes
  // so that a terminal's alternate screen is not disturbed).
  void (*write_stdout)(std::string_view text);
  // Flushes and closes (last frames encoded, terminal restored). Safe to call twice.
  void (*close)();
};

DisplayKind CurrentDisplayKind();
const DisplayBackend& CurrentDisplay();
// Replaces the open backend until the next PcStart/PcStartForTest; tests use it
// to see every present.
void UseDisplayForTest(const DisplayBackend& backend);
