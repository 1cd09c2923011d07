// The readers of outside input, one procedure each (tests/fuzz/targets/).
// A data file has two targets: one that runs the whole effect (or part) that
// reads it, for the replay of the kept inputs, and a "_read" one that runs
// the reader alone or with one frame of what it feeds, fast enough for deep
// fuzzing. Both take the kept inputs of the first (KeptInputsOf).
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
// The music generator's SoundFont reader.
void FuzzSoundFont(FuzzInput input);
// The player's options file and the shared page.
void FuzzPlayerOptions(FuzzInput input);
void FuzzPlayerPage(FuzzInput input);
// The fast targets of the data files.
void FuzzPictureMainRead(FuzzInput input);
void FuzzPictureEndRead(FuzzInput input);
void FuzzTitleBackdropRead(FuzzInput input);
void FuzzTitleFontRead(FuzzInput input);
void FuzzShadedObjectRead(FuzzInput input);
void FuzzShadedTextureRead(FuzzInput input);
void FuzzLogoStripRead(FuzzInput input);
void FuzzGlossyObjectRead(FuzzInput input);
void FuzzGlossyPictureRead(FuzzInput input);
void FuzzFadeObjectRead(FuzzInput input);
void FuzzRipplePaletteRead(FuzzInput input);
void FuzzRippleMaskRead(FuzzInput input);
void FuzzRippleDistancesRead(FuzzInput input);
void FuzzDotsPointsRead(FuzzInput input);
void FuzzCreditsFontRead(FuzzInput input);
