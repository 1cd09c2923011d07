#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string_view>

#include "assets/data/glyphs.h"
#include "effects/title.h"
#include "endpart/credits_text.h"
#include "tests/data/data_fixture.h"

namespace {

void ExpectEveryCharacterHasAGlyph(std::string_view line) {
  for (char c : line) {
    const auto g = GlyphOf(c);
    ASSERT_TRUE(g.has_value()) << "'" << c << "' in \"" << line << "\"";
    EXPECT_LT(*g, GLYPH_COUNT);
  }
}

// The title screen's own lines: each character has a glyph in the font
// file, at the place the title screen draws it from.
TEST(Glyphs, TitleTextHasAGlyphForEveryCharacterWhereTheTitleLooks) {
  StoreTitleLines();
  for (const std::string_view line : title.TitleLines) {
    ExpectEveryCharacterHasAGlyph(line);
    for (const char c : line) EXPECT_EQ(GlyphOf(c), TitleGlyph(c)) << "'" << c << "' in \"" << line << "\"";
  }
}

TEST(Glyphs, CreditsTextHasAGlyphForEveryCharacter) {
  for (auto line : CreditsLines) ExpectEveryCharacterHasAGlyph(line);
}

// The extra glyphs read as the texts use them: "[ST" is 1ST, "d" a dash,
// "e" the slash between two roles, "f" a dot, "g" a colon.
TEST(Glyphs, ExtraGlyphsShowWhatTheTextsMean) {
  const struct {
    char text;
    char shows;
  } cases[] = {{'[', '1'}, {'\\', '2'}, {'_', '5'}, {'b', '8'}, {'c', '9'},
               {'d', '-'}, {'e', '/'}, {'f', '.'}, {'g', ':'}, {' ', ' '}, {'A', 'A'}, {'Z', 'Z'}};
  for (const auto& c : cases) {
    const auto g = GlyphOf(c.text);
    ASSERT_TRUE(g.has_value()) << c.text;
    EXPECT_EQ(GLYPH_SHOWS[static_cast<std::size_t>(*g)], c.shows) << c.text;
    EXPECT_EQ(TextCharFor(c.shows), c.text) << c.shows;
  }
  for (char c : {'h', '@', '0', '!', 'z'}) EXPECT_FALSE(GlyphOf(c).has_value()) << c;
  EXPECT_EQ(TextCharFor('0'), 'O');
  EXPECT_FALSE(TextCharFor('#').has_value());
}

// Both fonts hold 40 distinct glyphs of 16x32; glyph 39, the space, is blank
// (transparent in the title's font).
TEST(Glyphs, FontsHoldFortyDistinctGlyphsWithABlankSpace) {
  const struct {
    const char* name;
    std::size_t colours;
    uint8_t blank;
  } fonts[] = {{"kav.021", 8, 6}, {"kav.028", 2, 0}};
  for (const auto& font : fonts) {
    SCOPED_TRACE(font.name);
    const auto px = PixelsOf(ShowFile(font.name), font.colours);
    ASSERT_EQ(px.size(), 20480u);
    std::set<std::vector<uint8_t>> glyphs;
    for (int g = 0; g < GLYPH_COUNT; ++g) {
      std::vector<uint8_t> cell;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) cell.push_back(px[static_cast<std::size_t>(y * 640 + g * 16 + x)]);
      const auto ink = std::count_if(cell.begin(), cell.end(), [&](uint8_t v) { return v != font.blank; });
      if (g == SPACE_GLYPH)
        EXPECT_EQ(ink, 0);
      else
        EXPECT_GE(ink, 12) << "glyph " << g;
      glyphs.insert(cell);
    }
    EXPECT_EQ(glyphs.size(), 40u);
  }
}

// The title's font: the letters' bodies in the chrome colours, a shadow in
// value 3 (the title's blue-grey), nothing outside 0..7.
TEST(Glyphs, TitleFontHasChromeAndShadow) {
  const auto f = ShowFile("kav.021");
  ASSERT_EQ(f.size(), 20536u);
  // The title loads header bytes 24..31 into colours 216..218: keep them black.
  for (std::size_t i = 24; i < 32; ++i) EXPECT_EQ(f[i], 0) << i;
  const auto px = PixelsOf(f, 8);
  ASSERT_EQ(px.size(), 20480u);
  std::array<int, 8> count{};
  for (uint8_t v : px) ++count[v & 7];
  for (int v = 0; v < 8; ++v) EXPECT_GT(count[static_cast<std::size_t>(v)], 50) << "value " << v;
}

// Scale2x turns a two-pixel stair step into a one-pixel diagonal and leaves the
// inside of straight strokes as they were, only doubled.
TEST(Glyphs, Scale2xStraightensStepsAndKeepsStraightStrokes) {
  const Bitmap step{2, 2, {1, 0, 1, 1}};
  const std::vector<uint8_t> diagonal = {1, 1, 0, 0,  //
                                         1, 1, 1, 0,  //
                                         1, 1, 1, 1,  //
                                         0, 1, 1, 1};
  EXPECT_EQ(Scale2x(step).bits, diagonal);
  const Bitmap line{6, 3, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}};
  const Bitmap doubled = Scale2x(line);
  ASSERT_EQ(doubled.width, 12);
  ASSERT_EQ(doubled.height, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 1; x < 11; ++x) EXPECT_EQ(doubled.At(x, y), y == 2 || y == 3) << x << "," << y;
  EXPECT_TRUE(Scale2x(Bitmap{}).bits.empty());
}

// The credits' face is heavier than the console font it comes from, and every glyph
// leaves its last column clear so that letters never run together on a line.
TEST(Glyphs, CreditsFontIsHeavierAndLettersStayApart) {
  const auto strip = LoadGlyphStrip(CONSOLE_FONT);
  ASSERT_TRUE(strip.has_value());
  const auto px = PixelsOf(ShowFile("kav.028"), 2);
  ASSERT_EQ(px.size(), 20480u);
  for (int g = 0; g < SPACE_GLYPH; ++g) {
    int ink = 0, console = 0, last_column = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool set = px[static_cast<std::size_t>(y * 640 + g * 16 + x)] != 0;
        ink += set ? 1 : 0;
        last_column += set && x == 15 ? 1 : 0;
        console += strip->At(g * 16 + x, y) ? 1 : 0;
      }
    EXPECT_GE(ink * 100, console * 115) << "glyph " << g;
    EXPECT_EQ(last_column, 0) << "glyph " << g;
  }
}

TEST(Glyphs, ConsoleFontThatIsMissingOrNotAFontGivesNothing) {
  EXPECT_FALSE(LoadGlyphStrip("/nonexistent/font.psf.gz").has_value());
  EXPECT_FALSE(LoadGlyphStrip(std::string(KAV_SOURCE_DIR) + "/assets/data/notes.txt").has_value());
  const auto strip = LoadGlyphStrip(CONSOLE_FONT);
  ASSERT_TRUE(strip.has_value());
  // "I" is narrower than "W".
  auto ink = [&](int g) {
    int n = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 16; ++x) n += strip->At(g * 16 + x, y) ? 1 : 0;
    return n;
  };
  EXPECT_LT(ink(8), ink(22));
  EXPECT_EQ(ink(SPACE_GLYPH), 0);
}

}  // namespace
