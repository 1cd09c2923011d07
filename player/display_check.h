// Whether the parts of a real-time run can be shown: the display KAV_DISPLAY
// asks for (a window by default) must open before the show begins, so that a
// show no one can see is not played unseen.
#pragma once

#include <string>

// Called by tonvex before a real-time run and for --check-display. True when
// the parts can be shown or KAV_DISPLAY names a display that needs no window
// (terminal, capture, none); else false with `why`, in the user's terms.
bool CanShowParts(std::string& why);

// True when KAV_DISPLAY names a display that runs the parts unseen in virtual
// time (none, capture).
bool UnseenDisplay();
