// The two glyph fonts: the title's chrome lettering with a drop shadow
// (8 colours, value 6 transparent) and the credits' plain 1-bit font.
#include <algorithm>
#include <array>
#include <cctype>

#include "assets/data/generators.h"
#include "assets/data/image.h"
#include "assets/data/picture_file.h"

namespace {

// Pixel values of the title font. The title shows value v as colour 208 + v;
// 214 (value 6) is its transparent colour and colour 211 (value 3) is set to
// a blue-grey by the title itself, so 3 serves as the shadow.
constexpr uint8_t TITLE_SKY = 0, TITLE_MID = 1, TITLE_HORIZON = 2, TITLE_SHADOW = 3, TITLE_GROUND = 4,
                  TITLE_DEEP = 5, TITLE_CLEAR = 6, TITLE_SHINE = 7;

constexpr std::array<Colour, 8> TITLE_PALETTE = {{
    {190, 215, 255},  // 0 pale sky
    {110, 145, 225},  // 1 blue
    {30, 50, 130},    // 2 dark horizon line
    {92, 124, 164},   // 3 shadow (the title sets it to 23, 31, 41)
    {250, 205, 130},  // 4 warm ground reflection
    {170, 95, 45},    // 5 deep copper
    {0, 0, 0},        // 6 transparent
    {255, 255, 255},  // 7 shine
}};

bool Set(const GlyphStrip& s, int x, int y) {
  return x >= 0 && y >= 0 && x < STRIP_WIDTH && y < GLYPH_HEIGHT && s.At(x, y);
}

// Rows of the letters' bodies over the whole set, for the chrome gradient.
std::pair<int, int> InkRows(const GlyphStrip& s) {
  int top = GLYPH_HEIGHT, bottom = -1;
  for (int y = 0; y < GLYPH_HEIGHT; ++y)
    for (int x = 0; x < GLYPH_WIDTH * 26; ++x)  // the letters
      if (s.At(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return {top, std::max(bottom, top + 1)};
}

uint8_t ChromeValue(double t) {
  if (t < 0.12) return TITLE_SHINE;
  if (t < 0.34) return TITLE_SKY;
  if (t < 0.50) return TITLE_MID;
  if (t < 0.58) return TITLE_HORIZON;
  if (t < 0.80) return TITLE_GROUND;
  return TITLE_DEEP;
}

}  // namespace

std::vector<uint8_t> MakeTitleFont(const GlyphStrip& glyphs) {
  const auto [top, bottom] = InkRows(glyphs);
  std::vector<uint8_t> pixels(static_cast<std::size_t>(STRIP_WIDTH * GLYPH_HEIGHT), TITLE_CLEAR);
  for (int y = 0; y < GLYPH_HEIGHT; ++y)
    for (int x = 0; x < STRIP_WIDTH; ++x) {
      // Each glyph keeps to its own 16 columns: neighbours are looked up
      // only inside the glyph's cell.
      const int cell = x / GLYPH_WIDTH * GLYPH_WIDTH;
      auto ink = [&](int dx, int dy) {
        const int nx = x + dx;
        return nx >= cell && nx < cell + GLYPH_WIDTH && Set(glyphs, nx, y + dy);
      };
      uint8_t v = TITLE_CLEAR;
      if (ink(0, 0)) {
        const double t = static_cast<double>(y - top) / static_cast<double>(bottom - top);
        v = ChromeValue(t);
        if (!ink(0, -1) || !ink(-1, 0)) v = t < 0.5 ? TITLE_SHINE : TITLE_GROUND;  // lit upper-left rim
      } else if (ink(-1, -1) || ink(-2, -2) || ink(-1, -2)) {
        v = TITLE_SHADOW;
      }
      pixels[static_cast<std::size_t>(y * STRIP_WIDTH + x)] = v;
    }
  // The title programs header bytes 24..31 as colours 216..218, which no
  // pixel shows; the header text stays short so that they are zero.
  return PictureFileBytes("KAV title font", TITLE_PALETTE, TITLE_PALETTE.size(), pixels);
}

// The credits' face: the console font's letters with straight diagonals, made heavy
// (every stroke a pixel wider to the right and a pixel deeper), letters and digits
// split by a one-pixel cut just under their middle, as chrome lettering was drawn in
// one colour. Each glyph keeps to its cell and leaves its last column clear, so
// letters never run together.
std::vector<uint8_t> MakeCreditsFont(const GlyphStrip& glyphs) {
  constexpr std::array<Colour, 2> palette = {{{0, 0, 0}, {255, 255, 255}}};
  std::vector<uint8_t> pixels(static_cast<std::size_t>(STRIP_WIDTH * GLYPH_HEIGHT), 0);
  const auto [top, bottom] = InkRows(glyphs);
  const int cut = top + (bottom - top) * 11 / 20;
  for (int g = 0; g < GLYPH_COUNT; ++g) {
    const Bitmap b = StraightGlyph(glyphs, g);
    const bool split = std::isalnum(static_cast<unsigned char>(GLYPH_SHOWS[static_cast<std::size_t>(g)])) != 0;
    for (int y = 0; y < GLYPH_HEIGHT; ++y)
      for (int x = 0; x < GLYPH_WIDTH - 1; ++x) {
        const bool ink = b.At(x, y) || b.At(x - 1, y) || b.At(x, y - 1) || b.At(x - 1, y - 1);
        if (ink && (y != cut || !split)) pixels[static_cast<std::size_t>(y * STRIP_WIDTH + g * GLYPH_WIDTH + x)] = 1;
      }
  }
  return PictureFileBytes("KAV credits glyphs 640x32x2", palette, palette.size(), pixels);
}
