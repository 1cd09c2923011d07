// The show's step trace, for tests and for checking the show against its
// music: with KAV_TRACE naming a file, every step of the sequence appends one
// line "<microseconds> <order> <row> <step>" (time line of the emulated
// machine, the song position the player reports). Without it, nothing happens.
#pragma once

#include <string_view>

// Called by the sequencer as each step begins; "end" after the last. A step
// that begins a scene (show/scenes.h) names it to the viewer too.
void TraceStep(std::string_view step);
