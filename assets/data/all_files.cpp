/*
 * Loads the glyph strip once, lends it to the makers that need it, and pairs each maker's bytes
 * with a file name.
 */
#include "assets/data/generators.h"

std::vector<DataFile> MakeAllDataFiles() {
  const auto glyphs = LoadGlyphStrip(CONSOLE_FONT);
  // Three makers dereference the strip, so a failed load yields no files at all, not even the
  // font-independent ones.
  if (!glyphs) return {};
  return {
      {"kav.006", MakeRipplePalette()},   {"kav.007", MakeRippleMask(*glyphs)},
      {"kav.008", MakeDistanceTable()},   {"kav.009", MakePointTable()},
      {"kav.010", MakeLogoStrip()},       {"kav.011", MakeMoonlitLake()},
      {"kav.020", MakeMarbleTexture()},   {"kav.021", MakeTitleFont(*glyphs)},
      {"kav.025", MakeChromeSpheres()},   {"kav.026", MakeSunsetValley()},
      {"kav.027", MakeFinalPicture(*glyphs)}, {"kav.028", MakeCreditsFont()},
      {"kav.030", MakeStarColumn()},     {"kav.031", MakeTrefoilKnot()},
      {"kav.032", MakeTwistedRing()},
  };
}
