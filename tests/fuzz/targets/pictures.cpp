// The 640x480 picture files: kav.025 (and kav.026, read the same way) between
// the main part's effects, kav.027 at the end part's close. The "_read"
// targets load and fade in the picture only (its one frame), without the
// fade-out.
#include "platform/pc.h"
#include "platform/ports.h"
#include "show/picture640.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

// Mode 12h in write mode 2, as the main part leaves it for the loader.
void EnterPictureMode() {
  Regs r;
  r.ax = 0x12;
  Intr(0x10, r);
  PortOut16(GC_INDEX, 0x0205);
}

void ShowMainPicture() {
  picture640 = {};
  EnterPictureMode();
  ShowPicture640("kav.025");
  FadeOutPicture640();
}

void ShowEndPicture() {
  picture640 = {};
  EnterPictureMode();
  ShowPicture640End("kav.027");
  FadeOutPicture640();
}

void LoadMainPicture() {
  picture640 = {};
  EnterPictureMode();
  ShowPicture640("kav.025");
}

void LoadEndPicture() {
  picture640 = {};
  EnterPictureMode();
  ShowPicture640End("kav.027");
}

}  // namespace

void FuzzPictureMain(FuzzInput input) {
  WriteInputFile("kav.025", input);
  RunProgram(ShowMainPicture);
}

void FuzzPictureEnd(FuzzInput input) {
  WriteInputFile("kav.027", input);
  RunProgram(ShowEndPicture);
}

void FuzzPictureMainRead(FuzzInput input) {
  WriteInputFile("kav.025", input);
  RunProgram(LoadMainPicture);
}

void FuzzPictureEndRead(FuzzInput input) {
  WriteInputFile("kav.027", input);
  RunProgram(LoadEndPicture);
}
