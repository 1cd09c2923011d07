// The backends the display module chooses from, each in its own display_*.cpp.
#pragma once

#include <string_view>

#include "display.h"

extern const DisplayBackend kDisplayNone;
extern const DisplayBackend kDisplayCapture;
extern const DisplayBackend kDisplayWindow;
extern const DisplayBackend kDisplayTerminal;

// Writes all of `bytes` to `fd`, going on after a signal interrupts it and
// giving up on an error. Only write(), so a signal handler may call it.
void WriteAll(int fd, std::string_view bytes);
