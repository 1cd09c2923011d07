// The show's step trace, for tests and for checking the show against its
// music: with KAV_TRACE naming a file, every step of the sequence appends one
// line "<microseconds> <order> <row> <step>" (time line of the emulated
// machine, the song position the player reports). Without it, nothing happens.
#pragma once

#include "schedule/schedule.h"

// Called by the sequencer as each step begins, ShowStepId::End after the last;
// the line names the step as SHOW_STEPS does. A step that begins a scene
// names it to the viewer too.
void TraceStep(ShowStepId id);
