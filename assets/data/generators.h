// The makers of the show's data files. Each returns the bytes of one file;
// MakeAllDataFiles gives every file with its name, in a fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/data/glyphs.h"

struct DataFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Fonts (fonts.cpp).
std::vector<uint8_t> MakeTitleFont(const GlyphStrip& glyphs);    // kav.021
std::vector<uint8_t> MakeCreditsFont();                          // kav.028

// 320x200 pictures and the logo strip (texture.cpp, logo.cpp, scenes.cpp).
std::vector<uint8_t> MakeMarbleTexture();     // kav.020
std::vector<uint8_t> MakeLogoStrip();         // kav.010
std::vector<uint8_t> MakeMoonlitLake();        // kav.011

// 640x480 pictures (scenes.cpp).
std::vector<uint8_t> MakeChromeSpheres();     // kav.025
std::vector<uint8_t> MakeSunsetValley();      // kav.026
std::vector<uint8_t> MakeFinalPicture(const GlyphStrip& glyphs);  // kav.027

// Ripple surface tables (ripple.cpp).
std::vector<uint8_t> MakeRipplePalette();     // kav.006
std::vector<uint8_t> MakeRippleMask(const GlyphStrip& glyphs);  // kav.007
std::vector<uint8_t> MakeDistanceTable();     // kav.008

// Flying dots (dots.cpp).
std::vector<uint8_t> MakePointTable();        // kav.009

// Objects (objects.cpp).
std::vector<uint8_t> MakeStarColumn();       // kav.030
std::vector<uint8_t> MakeTrefoilKnot();       // kav.031
std::vector<uint8_t> MakeTwistedRing();       // kav.032

// Every data file of the demo programs (SNX.NFO is made by kav_notes), the
// lettering drawn from the console font. Empty when the font cannot be read.
std::vector<DataFile> MakeAllDataFiles();
