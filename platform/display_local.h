// The backends the display module chooses from. Each lives in its own
// display_*.cpp; the window and terminal ones are compiled in when their
// sources are present (KAV_HAVE_DISPLAY_WINDOW / KAV_HAVE_DISPLAY_TERMINAL).
#pragma once

#include "display.h"

extern const DisplayBackend kDisplayNone;
extern const DisplayBackend kDisplayCapture;
#if KAV_HAVE_DISPLAY_WINDOW
extern const DisplayBackend kDisplayWindow;
#endif
#if KAV_HAVE_DISPLAY_TERMINAL
extern const DisplayBackend kDisplayTerminal;
#endif
