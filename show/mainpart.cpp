// mainpart: the show itself, run by the player as its child program. The whole
// show is this one sequence, its steps and their song positions named in
// schedule/schedule.h; each effect returns when its stretch of the song has
// ended. Built twice: KAV.051 with hardware reals, KAV.001 with software reals.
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

  TraceStep(ShowStepId::Title);
  TitleScreen();
  TraceStep(ShowStepId::ShadedObject);
  ShadedObjectEffect();
  TraceStep(ShowStepId::FirstPicture);
  SetPictureMode();
  ShowPicture640("kav.025");
  WaitForSong(StepUntil(ShowStepId::FirstPicture));
  TraceStep(ShowStepId::FirstPictureFadeOut);
  FadeOutPicture640();
  TraceStep(ShowStepId::VibratingMembrane);
  MembraneEffect();
  TraceStep(ShowStepId::SecondPicture);
  SetPictureMode();
  ShowPicture640("kav.026");
  WaitForSong(StepUntil(ShowStepId::SecondPicture));
  TraceStep(ShowStepId::RippleSurface);
  RippleEffect();  // at once: its own mode set replaces the second picture
  TraceStep(ShowStepId::FlyingDots);
  DotsPrepare();
  DotsEffect();
  TraceStep(ShowStepId::GlossyFade);
  GlossyFadeEffect();
  TraceStep(ShowStepId::GlossyObject);
  GlossyObjectEffect();
  TraceStep(ShowStepId::End);
  Halt(0);
}
