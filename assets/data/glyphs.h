// The glyph set of the show's two fonts: 40 glyphs of 16x32 pixels side by
// side in a 640x32 picture. A space draws glyph 39, any other character glyph
// (code - 65): "A".."Z" are glyphs 0..25 and "[".."g" the extra glyphs 26..38.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr int GLYPH_WIDTH = 16;
inline constexpr int GLYPH_HEIGHT = 32;
inline constexpr int GLYPH_COUNT = 40;
inline constexpr int STRIP_WIDTH = GLYPH_WIDTH * GLYPH_COUNT;  // 640
inline constexpr int SPACE_GLYPH = 39;

// What each glyph shows, by glyph number. The texts write the digits 1..9 as
// "[".."c" ("[ST" is 1ST), a dash as "d", a slash (the role separator of the
// credits) as "e", a dot as "f" and a colon as "g".
inline constexpr std::array<char, GLYPH_COUNT> GLYPH_SHOWS = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T',
    'U', 'V', 'W', 'X', 'Y', 'Z', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', '/', '.', ':', ' '};

// Glyph number of a text character, or none when the character has no glyph.
std::optional<int> GlyphOf(char c);

// The character a text writes for a shown character (the inverse of the
// rule above), or none when the fonts cannot show it. Letters are taken
// in upper case; "0" is written as the letter O.
std::optional<char> TextCharFor(char shown);

// A 1-bit 640x32 picture of the 40 glyphs from the show's console font.
struct GlyphStrip {
  std::array<uint8_t, STRIP_WIDTH * GLYPH_HEIGHT> bits{};  // 1 = set pixel
  bool At(int x, int y) const { return bits[static_cast<std::size_t>(y * STRIP_WIDTH + x)] != 0; }
};

// A small 1-bit picture (1 = set pixel).
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bits;
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && bits[static_cast<std::size_t>(y * width + x)] != 0;
  }
};

// Scale2x: each pixel becomes four, a corner taking the colour of the two
// neighbours beside it when they agree, so stair steps become diagonals while
// straight edges and corners stay sharp.
Bitmap Scale2x(const Bitmap& in);

// Glyph g of the strip as a 16x32 bitmap whose diagonals are straight: the console
// font draws an 8x16 design doubled, so its diagonals step by two pixels; the design
// taken back to 8x16 and redrawn by Scale2x keeps every stroke and corner.
Bitmap StraightGlyph(const GlyphStrip& strip, int g);

// Reads a 16x32 PSF2 console font (gzip-compressed, with a Unicode table)
// and draws the 40 glyphs. Returns none when the font cannot be read.
std::optional<GlyphStrip> LoadGlyphStrip(const std::string& psf_gz_path);

// The font the generators use: a 16x32 console font of the console-setup
// package.
inline constexpr const char* CONSOLE_FONT = "/usr/share/consolefonts/Uni2-VGA32x16.psf.gz";
