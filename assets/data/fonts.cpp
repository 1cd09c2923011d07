// The two glyph fonts: the title's chrome lettering with a drop shadow
// (8 colours, value 6 transparent) and the credits' 1-bit face of its own.
#include <algorithm>
#include <array>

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

// The credits' face, drawn for the show: each glyph a 5x7 design of blocks four
// pixels deep (five in the first and last rows), the outer columns four pixels wide
// and the inner ones two and three
// (stems heavier than the console font's), its outer corners cut at 45 degrees and
// its inner corners and diagonal joins filled the same way, so that strokes read as
// solid chamfered bars; a block on its own (a dot) keeps its corners. The design sits in
// columns 0..14 and rows 1..30 of its cell: the last column stays clear and
// letters never run together.
namespace {

constexpr int DESIGN_COLUMNS = 5, DESIGN_ROWS = 7;
constexpr std::array<int, DESIGN_COLUMNS + 1> COLUMN_LEFT = {0, 3, 5, 8, 10, 13};  // 3, 2, 3, 2, 3 wide
constexpr std::array<int, DESIGN_ROWS + 1> ROW_TOP = {0, 5, 9, 13, 17, 21, 25, 30};  // 5, 4 x 5, 5 deep
constexpr int DESIGN_TOP = 1;
using Design = std::array<const char*, DESIGN_ROWS>;

// By glyph number: A..Z, 1..9, dash, slash, dot, colon, space.
constexpr std::array<Design, GLYPH_COUNT> CREDITS_DESIGNS = {{
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."},  // B
    {".####", "#....", "#....", "#....", "#....", "#....", ".####"},  // C
    {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."},  // D
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},  // E
    {"#####", "#....", "#....", "####.", "#....", "#....", "#...."},  // F
    {".####", "#....", "#....", "#..##", "#...#", "#...#", ".####"},  // G
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // H
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"},  // I
    {"..###", "....#", "....#", "....#", "....#", "#...#", ".###."},  // J
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},  // K
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},  // L
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"},  // M
    {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"},  // N
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // O
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},  // P
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"},  // Q
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},  // R
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."},  // S
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // T
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // U
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // V
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"},  // W
    {"#...#", "##.##", ".#.#.", "..#..", ".#.#.", "##.##", "#...#"},  // X
    {"#...#", "#...#", "##.##", ".###.", "..#..", "..#..", "..#.."},  // Y
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"},  // Z
    {".##..", "###..", ".##..", ".##..", ".##..", ".##..", "#####"},  // 1
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},  // 2
    {"####.", "....#", "....#", ".###.", "....#", "....#", "####."},  // 3
    {"...##", "..#.#", ".#..#", "#...#", "#####", "....#", "....#"},  // 4
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},  // 5
    {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."},  // 6
    {"#####", "....#", "...#.", "..#..", "..#..", "..#..", "..#.."},  // 7
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},  // 8
    {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."},  // 9
    {".....", ".....", ".....", "#####", ".....", ".....", "....."},  // -
    {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."},  // /
    {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."},  // .
    {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."},  // :
    {".....", ".....", ".....", ".....", ".....", ".....", "....."},  // space
}};

bool DesignInk(const Design& d, int c, int r) {
  return c >= 0 && r >= 0 && c < DESIGN_COLUMNS && r < DESIGN_ROWS && d[static_cast<std::size_t>(r)][c] == '#';
}

// Whether pixel (x, y) of the design's block area is set: a block's corner is cut
// where the block is alone at that corner, an empty block's corner filled where
// the two blocks beside that corner are set.
bool DesignPixel(const Design& d, int x, int y) {
  int c = 0;
  while (x >= COLUMN_LEFT[static_cast<std::size_t>(c) + 1]) ++c;
  int r = 0;
  while (y >= ROW_TOP[static_cast<std::size_t>(r) + 1]) ++r;
  const int block_width = COLUMN_LEFT[static_cast<std::size_t>(c) + 1] - COLUMN_LEFT[static_cast<std::size_t>(c)];
  const int block_height = ROW_TOP[static_cast<std::size_t>(r) + 1] - ROW_TOP[static_cast<std::size_t>(r)];
  const int bx = x - COLUMN_LEFT[static_cast<std::size_t>(c)], by = y - ROW_TOP[static_cast<std::size_t>(r)];
  auto in_corner = [&](int cx, int cy) {
    // The pixel lies in the three-pixel triangle at corner (cx, cy) of its block.
    const int ex = cx < 0 ? bx : block_width - 1 - bx, ey = cy < 0 ? by : block_height - 1 - by;
    return ex + ey <= 1;
  };
  const bool ink = DesignInk(d, c, r);
  const bool alone = !DesignInk(d, c - 1, r) && !DesignInk(d, c + 1, r) && !DesignInk(d, c, r - 1) && !DesignInk(d, c, r + 1);
  if (ink && alone) return true;
  for (int cy : {-1, 1})
    for (int cx : {-1, 1}) {
      if (!in_corner(cx, cy)) continue;
      const bool side = DesignInk(d, c + cx, r), above = DesignInk(d, c, r + cy), diagonal = DesignInk(d, c + cx, r + cy);
      if (ink && !side && !above && !diagonal) return false;
      if (!ink && side && above) return true;
    }
  return ink;
}

}  // namespace

std::vector<uint8_t> MakeCreditsFont() {
  constexpr std::array<Colour, 2> palette = {{{0, 0, 0}, {255, 255, 255}}};
  std::vector<uint8_t> pixels(static_cast<std::size_t>(STRIP_WIDTH * GLYPH_HEIGHT), 0);
  for (int g = 0; g < GLYPH_COUNT; ++g) {
    const Design& d = CREDITS_DESIGNS[static_cast<std::size_t>(g)];
    for (int y = 0; y < ROW_TOP.back(); ++y)
      for (int x = 0; x < COLUMN_LEFT.back(); ++x)
        if (DesignPixel(d, x, y)) {
          // Every stroke a pixel heavier to the right, as the period's bold faces were drawn.
          for (int dx : {0, 1}) pixels[static_cast<std::size_t>((DESIGN_TOP + y) * STRIP_WIDTH + g * GLYPH_WIDTH + x + dx)] = 1;
        }
  }
  return PictureFileBytes("KAV credits glyphs 640x32x2", palette, palette.size(), pixels);
}
