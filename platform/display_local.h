// The backends the display module chooses from. Each lives in its own
// display_*.cpp; the window and terminal ones are compiled in when their
// sources are present (KAV_HAVE_DISPLAY_WINDOW / KAV_HAVE_DISPLAY_TERMINAL).
#pragma once

#include <string_view>

#include "display.h"

extern const DisplayBackend kDisplayNone;
extern const DisplayBackend kDisplayCapture;
#if KAV_HAVE_DISPLAY_WINDOW
extern const DisplayBackend kDisplayWindow;
#endif
#if KAV_HAVE_DISPLAY_TERMINAL
extern const DisplayBackend kDisplayTerminal;
#endif

// Writes all of `bytes` to `fd`, going on after a signal interrupts it and
// giving up on an error. Only write(), so a signal handler may call it.
void WriteAll(int fd, std::string_view bytes);
