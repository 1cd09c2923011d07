// The end part's font kav.028: the whole end part for a few frames of the
// scroll, left with Esc held (the final picture is kav.027's own target). The
// font holds only pixels: the scroll copies its bytes, and the glyphs it picks
// come from the credits' text. So the "_read" target runs the font's reading
// alone, read and packed into a font of its own.
#include <array>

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

std::array<uint8_t, CREDITS_FONT_BYTES> font = {};

void ReadFont() {
  credits = {};
  credits.font = font.data();
  DosFile file;
  OpenCreditsFont(file);
  PackCreditsFont(file);
}

}  // namespace

void FuzzCreditsFont(FuzzInput input) {
  WriteInputFile("kav.028", input);
  CopyShowFile("kav.027");
  RunProgram(RunEndPart);
}

void FuzzCreditsFontRead(FuzzInput input) {
  WriteInputFile("kav.028", input);
  RunReader(ReadFont);
}
