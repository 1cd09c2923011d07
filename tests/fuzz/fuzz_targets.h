// The readers of outside input, one procedure each (tests/fuzz/targets/).
#pragma once

#include "tests/fuzz/fuzz_support.h"

// Picture files of the main part and of the end part.
void FuzzPictureMain(FuzzInput input);
void FuzzPictureEnd(FuzzInput input);
// The main part's effects with one of their data files.
void FuzzTitleBackdrop(FuzzInput input);
void FuzzTitleFont(FuzzInput input);
void FuzzShadedObject(FuzzInput input);
void FuzzShadedTexture(FuzzInput input);
void FuzzLogoStrip(FuzzInput input);
void FuzzGlossyObject(FuzzInput input);
void FuzzGlossyPicture(FuzzInput input);
void FuzzFadeObject(FuzzInput input);
void FuzzRipplePalette(FuzzInput input);
void FuzzRippleMask(FuzzInput input);
void FuzzRippleDistances(FuzzInput input);
void FuzzDotsPoints(FuzzInput input);
// The end part's font.
void FuzzCreditsFont(FuzzInput input);
// The setup.
void FuzzNotes(FuzzInput input);
void FuzzSettingsFile(FuzzInput input);
void FuzzUltrasnd(FuzzInput input);
void FuzzBlaster(FuzzInput input);
// The player's options file and the shared page.
void FuzzPlayerOptions(FuzzInput input);
void FuzzPlayerPage(FuzzInput input);
