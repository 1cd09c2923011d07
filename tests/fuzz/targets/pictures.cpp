// The 640x480 picture files: kav.025 (and kav.026, read the same way) between
// the main part's effects, kav.027 at the end part's close. A picture file
// holds only colours and pixels, which steer no index or loop of the loader's
// drawing or fades, so the "_read" targets run the reading alone: the file
// opened, its header and colours read, the 384 chunks read as the pixel loop
// reads them, the file closed.
#include "platform/dos.h"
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

void ReadPixelChunks() {
  for (uint32_t k = 0; k < PICTURE640_CHUNKS; ++k) ReadPixelChunk();
  FileClose(picture640.File);
}

void ReadMainPicture() {
  picture640 = {};
  OpenPicture640("kav.025");
  ReadPixelChunks();
}

void ReadEndPicture() {
  picture640 = {};
  OpenPicture640End("kav.027");
  ReadPixelChunks();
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
  RunReader(ReadMainPicture);
}

void FuzzPictureEndRead(FuzzInput input) {
  WriteInputFile("kav.027", input);
  RunReader(ReadEndPicture);
}
