// mainpart: the show itself, run by the player as its child program. The whole
// show is this one sequence; each effect returns when its stretch of the song
// has ended. Built twice: KAV.051 with hardware reals, KAV.001 with software reals.
#include "effects/dots.h"
#include "effects/glossy_fade.h"
#include "effects/glossy_object.h"
#include "effects/membrane.h"
#include "effects/ripple.h"
#include "effects/shaded_object.h"
#include "effects/title.h"
#include "platform/pc.h"
#include "show/picture640.h"
#include "show/sequencer.h"
#include "show/trace.h"

namespace {
constexpr int NO_PLAYER_EXIT = 1;
}  // namespace

int main(int argc, char** argv) {
  PcStart(argc, argv, ProgramKind::Graphics);
#if !KAV_SOFT_REAL
  RequireCoprocessor();
#endif
  MembraneReset();  // the membrane starts at rest
  if (!StartShow()) Halt(NO_PLAYER_EXIT);  // no player: refused, still in text mode

  TraceStep("TitleScreen");
  TitleScreen();  // until order 5
  TraceStep("ShadedObjectEffect");
  ShadedObjectEffect();
  TraceStep("ShowPicture640 kav.025");
  SetPictureMode();
  ShowPicture640("kav.025");
  WaitForSongPast(10, 30);
  TraceStep("FadeOutPicture640");
  FadeOutPicture640();
  TraceStep("MembraneEffect");
  MembraneEffect();
  TraceStep("ShowPicture640 kav.026");
  SetPictureMode();
  ShowPicture640("kav.026");
  WaitForSongPast(16, LAST_ROW);  // order 17 or later
  TraceStep("RippleEffect");
  RippleEffect();  // at once: its own mode set replaces the second picture
  TraceStep("DotsEffect");
  DotsPrepare();
  DotsEffect();
  TraceStep("GlossyFadeEffect");
  GlossyFadeEffect();
  TraceStep("GlossyObjectEffect");
  GlossyObjectEffect();
  TraceStep("end");
  Halt(0);
}
