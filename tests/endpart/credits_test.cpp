// The credits scroller's pieces in-process: the text and its glyphs, the glyph
// rows and the scroll, on the emulated PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <bit>
#include <string>
#include <vector>

#include "endpart/credits.h"
#include "endpart/credits_text.h"
#include "platform/memory.h"
#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/present.h"
#include "tests/platform/pc_fixture.h"

namespace {

// The buffers belong to the fixture and start zeroed; the global credits only points into them.
// The pointers are set before FillCreditsText, which takes no arguments and so finds its buffer
// through credits.
struct CreditsTest : PcTest {
  std::array<uint8_t, CREDITS_FONT_BYTES> font{};
  std::array<uint8_t, CREDITS_TEXT_BYTES> text{};
  std::array<uint8_t, SCROLL_BUFFER_BYTES> scroll{};
  void SetUp() override {
    PcTest::SetUp();
    credits = {};
    credits.font = font.data();
    credits.text = text.data();
    credits.scroll = scroll.data();
    FillCreditsText();
  }
  // Drops the global's pointers before the arrays they point to are destroyed with the fixture.
  void TearDown() override { credits = {}; }
};

TEST(CreditsGlyph, FollowsTheGlyphRule) {
  struct Case {
    char ch;
    uint8_t glyph;
  };
  // Space is a special case; other characters give (code - 65) in 7 bits. Thus 'h' (104) shares
  // glyph 39 with the space, and '!' wraps from -32 to 96, far past the last glyph.
  for (const Case& c : {Case{' ', 39}, Case{'A', 0}, Case{'Z', 25}, Case{'[', 26}, Case{'d', 35},
                        Case{'f', 37}, Case{'g', 38}, Case{'h', 39}, Case{'!', (33 - 65) & 0x7F}}) {
    EXPECT_EQ(CreditsGlyph(static_cast<uint8_t>(c.ch)), c.glyph) << c.ch;
  }
}

TEST(CreditsText, EveryLineHas39CharactersWithGlyphs) {
  for (std::size_t i = 0; i < CreditsLines.size(); ++i) {
    const std::string_view line = CreditsLines[i];
    ASSERT_EQ(line.size(), CREDITS_LINE_CHARS) << "line " << i;
    // A font row is 80 bytes with two per glyph, so glyph 39 takes bytes 78 and 79; a higher
    // number would read outside its row.
    for (char ch : line) EXPECT_LE(CreditsGlyph(static_cast<uint8_t>(ch)), 39) << "line " << i << ": " << ch;
  }
  for (std::size_t i = 54; i < CreditsLines.size(); ++i) {
    EXPECT_EQ(CreditsLines[i].find_first_not_of(' '), std::string_view::npos) << "line " << i;
  }
}

TEST(CreditsText, MembersAndGreetingsKeepTheirLayout) {
  for (std::size_t i = 15; i <= 19; ++i) {
    const std::string_view line = CreditsLines[i];
    EXPECT_NE(line[8], ' ') << "handle ends in column 9, line " << i;
    EXPECT_EQ(line.substr(9, 3), " d ") << "line " << i;
    const std::string_view roles = line.substr(12);
    // An 'e' stands between two roles, so exactly one means two roles.
    EXPECT_EQ(std::count(roles.begin(), roles.end(), 'e'), 1) << "two roles, line " << i;
  }
  for (std::size_t i = 30; i <= 45; ++i) EXPECT_EQ(CreditsLines[i].substr(0, 3), " d ") << "line " << i;
}

TEST(CreditsText, AddressLineSpellsTheFarewellAddressCentred) {
  std::string spelled;
  for (char ch : CONTACT_ADDRESS) {
    // '.' and '@' would map to glyphs 109 and 127, which the font lacks, so the line holds 'f' and
    // a space instead.
    spelled += ch == '@' ? ' ' : ch == '.' ? 'f' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  const std::string_view line = CreditsLines[26];
  const std::size_t left = line.find_first_not_of(' ');
  const std::size_t right = CREDITS_LINE_CHARS - 1 - line.find_last_not_of(' ');
  EXPECT_EQ(line.substr(left, spelled.size()), spelled);
  // An 18-character address leaves 21 blanks, split 10 and 11. The larger margin comes first
  // because the unsigned difference would otherwise wrap.
  EXPECT_LE(left > right ? left - right : right - left, 1U);
}

TEST(PackPixels, NonZeroBytesSetBitsFromBit7) {
  // The first pixel gives 0x80 and the last 0x01. 200 has bit 0 clear, so the test fails if only
  // the low bit is examined.
  const std::array<uint8_t, 8> pixels{1, 0, 0, 0, 0, 0, 0, 200};
  EXPECT_EQ(PackPixels(pixels), 0x81);
  const std::array<uint8_t, 8> none{};
  EXPECT_EQ(PackPixels(none), 0x00);
}

TEST_F(CreditsTest, GlyphRowLeavesTheLastTwoBytesZero) {
  font.fill(0xFF);
  // 39 characters of two bytes fill bytes 0 to 77 of the 80-byte row.
  RenderGlyphRow(478);
  const uint8_t* row = scroll.data() + 478 * 80;
  EXPECT_EQ(row[0], 0xFF);  // line 0 starts with spaces, and the test font's space is solid
  EXPECT_EQ(row[77], 0xFF);
  EXPECT_EQ(row[78], 0);
  EXPECT_EQ(row[79], 0);
}

TEST_F(CreditsTest, GlyphRowCopiesTheGlyphOfEachCharacter) {
  // Glyph g's bytes in row r: r * 80 + 2g and the next; mark them by glyph.
  for (uint32_t g = 0; g < 40; ++g) {
    font[80 * 5 + 2 * g] = static_cast<uint8_t>(g);
    font[80 * 5 + 2 * g + 1] = static_cast<uint8_t>(0x80 | g);
  }
  credits.line = 1;  // "            f V E L D A N f            "
  credits.glyph_row = 5;
  RenderGlyphRow(100);
  const uint8_t* row = scroll.data() + 100 * 80;
  EXPECT_EQ(row[2 * 12], 37);       // "f"
  EXPECT_EQ(row[2 * 14 + 1], 0x80 | ('V' - 65));
  EXPECT_EQ(row[0], 39);            // space
}

TEST_F(CreditsTest, AdvanceWrapsIntoTheNextLineAfterRow31) {
  credits.glyph_row = 30;
  AdvanceGlyphRow();
  EXPECT_EQ(credits.glyph_row, 31);
  EXPECT_EQ(credits.line, 0);
  AdvanceGlyphRow();
  EXPECT_EQ(credits.glyph_row, 0);
  EXPECT_EQ(credits.line, 1);
}

TEST_F(CreditsTest, ScrollRunsSixteenFramesALineAndEndsEmpty) {
  for (uint32_t k = 0; k < CREDITS_FONT_BYTES; ++k) font[k] = 0xAA;
  // Blank lines must draw nothing, or the buffer could not end empty.
  for (uint32_t g = 0; g < 32; ++g) font[80 * g + 2 * 39] = font[80 * g + 2 * 39 + 1] = 0;  // blank space glyph
  Regs r;
  r.ax = 0x12;
  Intr(0x10, r);
  // Selects VGA write mode 2, where the byte written is a colour and the bit mask picks the
  // pixels.
  PortOut16(0x3CE, 0x0205);

  int frames = 0;
  bool ended = false;
  while (!ended) {
    ended = ScrollFrame();
    ++frames;
    if (frames == 1) {
      // The first frame renders glyph rows 0 and 1 of line 0 into rows 478 and 479.
      EXPECT_EQ(credits.line, 0);
      EXPECT_EQ(credits.glyph_row, 2);
      // Buffer row 478 shows at once on screen row 479 in colour 15.
      std::vector<uint32_t> picture(640 * 480);
      RenderPicture(picture);
      int lit = 0, expected = 0;
      for (int x = 0; x < 640; ++x) lit += picture[479 * 640 + x] != 0;
      for (int b = 0; b < 80; ++b) expected += std::popcount(scroll[478 * 80 + b]);
      EXPECT_EQ(lit, expected);
      // Keeps the comparison above from passing on two empty rows.
      EXPECT_GT(expected, 0);
    }
    // Two glyph rows a frame finish a 32-row line in 16 frames.
    if (frames == 16) {
      EXPECT_EQ(credits.line, 1);
    }
    // Turns a scroll that never ends into a failure; the expected count is 1120.
    ASSERT_LE(frames, 2000);
  }
  EXPECT_EQ(frames, 70 * 16);
  EXPECT_EQ(credits.line, CREDITS_END_LINE);
  EXPECT_TRUE(std::all_of(scroll.begin(), scroll.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
