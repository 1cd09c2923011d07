// The end part's font kav.028: the whole end part for a few frames of the
// scroll, left with Esc held (the final picture is kav.027's own target). The
// "_read" target holds Esc from the start: the font is read and packed and
// the scroll draws its first frame.
#include "endpart/credits.h"
#include "platform/keyboard.h"
#include "show/picture640.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

void RunEndPart() {
  credits = {};
  picture640 = {};
  StartFastPlayer();
  SetKeyScript("150:hold:Esc:3000");
  (void)CreditsScroller();
}

void RunEndPartOneFrame() {
  credits = {};
  picture640 = {};
  StartFastPlayer();
  SetKeyScript("0:hold:Esc:3000");
  (void)CreditsScroller();
}

}  // namespace

void FuzzCreditsFont(FuzzInput input) {
  WriteInputFile("kav.028", input);
  CopyShowFile("kav.027");
  RunProgram(RunEndPart);
}

void FuzzCreditsFontRead(FuzzInput input) {
  WriteInputFile("kav.028", input);
  RemoveFile("kav.027");
  RunProgram(RunEndPartOneFrame);
}
