// The terminal backend's parts: code page 437 characters, attribute colours,
// drawing only what changed, and reading keys from terminal input.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/display_term_local.h"

namespace {

// Checks the pieces of the terminal backend in memory, with no terminal and no child process:
// converting characters, turning attributes into escape strings, drawing and parsing keys. The
// drawing tests share a fixture that pairs a text sheet with a record of what the terminal already
// shows; the record must be reset before the first draw, and later draws output the differences
// between the two. The parser tests pass in raw bytes and check the consumed count, which tells a
// reader how far to advance, with 0 meaning that more input is needed.
TEST(Cp437, CharactersAsTheVgaDrawsThem) {
  struct Case {
    uint8_t code;
    char32_t unicode;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x1F, U'\u25BC'}, {0x20, U' '},
      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xB0, U'\u2591'},
      {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'},
      {0xDC, U'\u2584'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode) << std::hex << int(c.code);
}

TEST(Cp437, EveryCodeIsOnePrintableCharacter) {
  for (int code = 0; code < 256; ++code) {
    const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_GE(u, U' ') << code;  // never a control character that would move the cursor
    EXPECT_NE(u, U'\x7F') << code;
  }
}

TEST(Utf8, EncodesEachLength) {
  struct Case {
    char32_t c;
    std::string bytes;
  };
  // One case for each length from one to four bytes. U+00B7 takes two: its top bits give 0xC0 | 2
  // = 0xC2 and its low six bits give 0x80 | 0x37 = 0xB7.
  const Case cases[] = {
      {U'A', "A"}, {U'\u00B7', "\xC2\xB7"}, {U'\u2554', "\xE2\x95\x94"}, {U'\U0001F600', "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendUtf8(out, c.c);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(AttributeSgr, VgaColoursBecomeAnsiColours) {
  struct Case {
    uint8_t attribute;
    const char* sgr;
  };
  // VGA and ANSI swap the red and blue bits, and bit 3 of the foreground selects the 90s range.
  // For 0x4E, background 4 becomes ANSI 1 (41) and foreground 14 becomes bright ANSI 3 (93). Bit 7
  // is dropped, so 0x87 has background 0.
  const Case cases[] = {
      {0x07, "\x1b[37;40m"},  // light grey on black
      {0x01, "\x1b[34;40m"},  // VGA blue is ANSI 4
      {0x04, "\x1b[31;40m"},  // VGA red is ANSI 1
      {0x06, "\x1b[33;40m"},  // brown
      {0x0E, "\x1b[93;40m"},  // yellow: bright brown
      {0x1F, "\x1b[97;44m"},  // white on blue
      {0x4E, "\x1b[93;41m"},
      {0x70, "\x1b[30;47m"},
      {0x87, "\x1b[37;40m"},  // blink is not shown
      {0xF0, "\x1b[30;47m"},
  };
  for (const Case& c : cases) EXPECT_EQ(AttributeSgr(c.attribute), c.sgr) << std::hex << int(c.attribute);
}

// A sheet of grey-on-black spaces, each row starting with its number's letter.
struct DrawTest : ::testing::Test {
  // Two bytes a cell and 160 a row, so 32768 bytes hold 204 whole rows and 128 bytes of another;
  // the wrap test depends on that remainder.
  std::array<uint8_t, 32768> sheet{};
  TermScreen screen;
  std::string out;

  void SetUp() override {
    for (size_t i = 0; i < sheet.size(); i += 2) {
      sheet[i] = ' ';
      sheet[i + 1] = 0x07;
    }
    // Clears the record of what is shown, so the next draw has to write all cells that fit.
    ForgetTermScreen(screen, TERM_COLUMNS, TERM_ROWS);
  }
  void Poke(int row, int column, char c, uint8_t attribute) {
    sheet[static_cast<size_t>(row * 160 + column * 2)] = static_cast<uint8_t>(c);
    sheet[static_cast<size_t>(row * 160 + column * 2 + 1)] = attribute;
  }
  // The character is in the low byte and the attribute in the next one, so a grey 'T' is 0x0754.
  uint32_t Shown(int row, int column) const { return screen.cells[static_cast<size_t>(row * TERM_COLUMNS + column)]; }
  void Draw(int top_row) {
    // The output starts empty on each call while the screen record stays, so a test sees just what
    // the latest draw added.
    out.clear();
    DrawTextSheet(sheet, top_row, screen, out);
  }
};

TEST_F(DrawTest, FirstDrawWritesEveryCellThenNothingWhileUnchanged) {
  Draw(0);
  EXPECT_EQ(out.rfind("\x1b[1;1H\x1b[37;40m", 0), 0u);
  // The escape sequences contain no spaces, so this count is the number of cells written.
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), TERM_COLUMNS * TERM_ROWS);
  Draw(0);
  EXPECT_EQ(out, "");
}

TEST_F(DrawTest, OneChangedCellIsOneMoveOneColourOneCharacter) {
  Draw(0);
  Poke(3, 5, 'X', 0x1E);
  Draw(0);
  // Terminal positions count from 1, so row 3, column 5 becomes 4;6.
  EXPECT_EQ(out, "\x1b[4;6H\x1b[93;44mX");
}

TEST_F(DrawTest, NeighboursShareTheMoveAndTheColour) {
  Draw(0);
  Poke(10, 20, '\xC9', 0x1F);
  Poke(10, 21, '\xCD', 0x1F);
  Poke(10, 23, 'a', 0x1F);
  Draw(0);
  // The cursor moves on by itself after the first character, so the second needs no move. Column
  // 22 is unchanged and skipped, which costs a new move to 24 but no new colour.
  EXPECT_EQ(out, "\x1b[11;21H\x1b[97;44m\xE2\x95\x94\xE2\x95\x90\x1b[11;24Ha");
}

TEST_F(DrawTest, TopRowPicksTheSheetRowShownFirst) {
  Poke(30, 0, 'T', 0x07);
  Draw(30);
  EXPECT_EQ(Shown(0, 0), uint32_t{'T'} | 0x0700u);
  // Moving the view rewrites the cells whose contents differ.
  Draw(29);
  // With sheet row 29 on top, the 'T' of row 30 moves to view row 1 and view row 0 turns blank, so
  // both lines need a write.
  EXPECT_EQ(Shown(1, 0), uint32_t{'T'} | 0x0700u);
  EXPECT_EQ(Shown(0, 0), uint32_t{' '} | 0x0700u);
  EXPECT_NE(out.find("\x1b[1;1H"), std::string::npos);
  EXPECT_NE(out.find("\x1b[2;1H"), std::string::npos);
}

TEST_F(DrawTest, ViewPastTheEndWrapsToTheStartOfVideoMemory) {
  // Row 204 of the view starts 32640 bytes in; the next row wraps to byte 32.
  Poke(0, 16, 'W', 0x07);  // byte 32
  Draw(200);
  // View row 5 is sheet row 205: 205 * 160 = 32800, less 32768 gives byte 32, which is column 16
  // of row 0.
  EXPECT_EQ(Shown(5, 0), uint32_t{'W'} | 0x0700u);
}

TEST_F(DrawTest, SmallTerminalGetsOnlyTheCellsThatFit) {
  ForgetTermScreen(screen, 40, 10);
  // One mark lies below the 10 rows and the other right of the 40 columns, so neither may reach
  // the output.
  Poke(12, 0, 'Z', 0x07);
  Poke(0, 50, 'Z', 0x07);
  Draw(0);
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 40 * 10);
  EXPECT_EQ(out.find('Z'), std::string::npos);
  EXPECT_EQ(out.find("\x1b[11;"), std::string::npos);
}

TEST_F(DrawTest, SizesBeyondTheTextScreenAreClamped) {
  ForgetTermScreen(screen, 200, 60);
  EXPECT_EQ(screen.columns, TERM_COLUMNS);
  EXPECT_EQ(screen.rows, TERM_ROWS);
  ForgetTermScreen(screen, -3, 0);
  EXPECT_EQ(screen.columns, 0);
  Draw(0);
  EXPECT_EQ(out, "");
}

// The span points into the string without copying it, so the string must outlive every use of the
// span.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(ParseTermKey, KeysAndTheirSequences) {
  struct Case {
    std::string input;
    uint8_t scan;
    uint8_t ascii;
    bool extended;
  };
  // Letters give the same scan code in either case, a line feed is reported as Enter's '\r', and
  // 0x7F as Backspace. Modifier parameters are ignored: "\x1b[1;5A" is still plain Up.
  const Case cases[] = {
      {"a", 0x1E, 'a', false},         {"A", 0x1E, 'A', false},          {"1", 0x02, '1', false},
      {"!", 0x02, '!', false},         {" ", 0x39, ' ', false},          {"/", 0x35, '/', false},
      {"\r", 0x1C, '\r', false},       {"\n", 0x1C, '\r', false},        {"\t", 0x0F, '\t', false},
      {"\x7F", 0x0E, '\b', false},     {"\x01", 0x1E, 0x01, false},      {"\x1A", 0x2C, 0x1A, false},
      {"\x1C", 0x2B, 0x1C, false},     {"\x1F", 0x0C, 0x1F, false},
      {"\x1b[A", 0x48, 0, true},       {"\x1b[B", 0x50, 0, true},        {"\x1b[C", 0x4D, 0, true},
      {"\x1b[D", 0x4B, 0, true},       {"\x1bOA", 0x48, 0, true},        {"\x1bOD", 0x4B, 0, true},
      {"\x1b[H", 0x47, 0, true},       {"\x1b[F", 0x4F, 0, true},        {"\x1bOH", 0x47, 0, true},
      {"\x1b[1~", 0x47, 0, true},      {"\x1b[7~", 0x47, 0, true},       {"\x1b[4~", 0x4F, 0, true},
      {"\x1b[8~", 0x4F, 0, true},      {"\x1b[5~", 0x49, 0, true},       {"\x1b[6~", 0x51, 0, true},
      {"\x1b[2~", 0x52, 0, true},      {"\x1b[3~", 0x53, 0, true},       {"\x1bOP", 0x3B, 0, false},
      {"\x1bOS", 0x3E, 0, false},      {"\x1b[11~", 0x3B, 0, false},     {"\x1b[15~", 0x3F, 0, false},
      {"\x1b[17~", 0x40, 0, false},    {"\x1b[21~", 0x44, 0, false},     {"\x1b[23~", 0x57, 0, false},
      {"\x1b[24~", 0x58, 0, false},    {"\x1b[[A", 0x3B, 0, false},      {"\x1b[[E", 0x3F, 0, false},
      {"\x1b[1;5A", 0x48, 0, true},    {"\x1b[5;2~", 0x49, 0, true},     {"\x1bOM", 0x1C, '\r', true},
  };
  for (const Case& c : cases) {
    const TermKey k = ParseTermKey(Bytes(c.input), false);
    // Dropping the first byte keeps the escape character out of the message; substr(1) throws on
    // an empty string, so each case needs at least one byte.
    EXPECT_EQ(k.consumed, c.input.size()) << c.input.substr(1);
    EXPECT_TRUE(k.has_key) << c.input.substr(1);
    EXPECT_EQ(k.key.scan, c.scan) << c.input.substr(1);
    EXPECT_EQ(k.key.ascii, c.ascii) << c.input.substr(1);
    EXPECT_EQ(k.key.extended, c.extended) << c.input.substr(1);
  }
}

TEST(ParseTermKey, EscapeWaitsForTheRestOfASequence) {
  struct Case {
    std::string input;
    // True when no more bytes are coming, so an unfinished sequence must be settled now.
    bool final;
    size_t consumed;
    bool escape;  // the Escape key came out
  };
  // A sequence cut short gives up its first byte as Escape and leaves the rest for the next call.
  // A byte that can't continue a sequence, such as 'x' or a second escape, settles it without
  // waiting for the end.
  const Case cases[] = {
      {"\x1b", false, 0, false},   {"\x1b", true, 1, true},     {"\x1b[", false, 0, false},
      {"\x1b[", true, 1, true},    {"\x1b[1", false, 0, false}, {"\x1b[15", true, 1, true},
      {"\x1bO", false, 0, false},  {"\x1bx", false, 1, true},   {"\x1b\x1b[A", false, 1, true},
  };
  for (const Case& c : cases) {
    const TermKey k = ParseTermKey(Bytes(c.input), c.final);
    EXPECT_EQ(k.consumed, c.consumed) << c.input.substr(1) << " final " << c.final;
    EXPECT_EQ(k.has_key && k.key.scan == 0x01 && k.key.ascii == 0x1B, c.escape) << c.input.substr(1);
  }
}

TEST(ParseTermKey, InputThatGivesNoKeyIsConsumed) {
  struct Case {
    std::string input;
    bool final;
    size_t consumed;
  };
  // Unknown input must still be consumed whole, or its tail would come out as typed keys. The
  // runaway case takes the two introducer bytes and all 20 digits, 22 in total.
  const Case cases[] = {
      {"\x1b[99~", false, 5},              // a key the PC has not
      {"\x1b[200~", false, 6},             // bracketed paste start
      {"\x1b[?1;2c", false, 7},            // a terminal's answer
      {"\x1bOz", false, 3},
      {"\xC3\xA9", false, 2},              // UTF-8 é
      {"\xE2\x82\xAC", false, 3},          // UTF-8 €
      {"\xC3", false, 0},                  // half a UTF-8 character waits
      {"\xC3", true, 1},
      {"\x1b[" + std::string(20, '1'), false, 22},  // runaway parameters are dropped
      {"\x1b[[z", false, 4},
      {"\x80", false, 1},
  };
  for (const Case& c : cases) {
    const TermKey k = ParseTermKey(Bytes(c.input), c.final);
    EXPECT_EQ(k.consumed, c.consumed) << c.input.substr(1);
    EXPECT_FALSE(k.has_key) << c.input.substr(1);
  }
}

TEST(ParseTermKey, SeveralKeysAreReadOneByOne) {
  const std::string input = "\x1b[Bq\x1b[6~\r";
  std::vector<uint8_t> scans;
  size_t at = 0;
  while (at < input.size()) {
    const TermKey k = ParseTermKey(Bytes(input).subspan(at), true);
    // A count of 0 here would repeat the loop forever on the same bytes.
    ASSERT_GT(k.consumed, 0u);
    if (k.has_key) scans.push_back(k.key.scan);
    at += k.consumed;
  }
  EXPECT_EQ(scans, (std::vector<uint8_t>{0x50, 0x10, 0x51, 0x1C}));
}

TEST(ParseTermKey, EmptyInputWaits) { EXPECT_EQ(ParseTermKey({}, true).consumed, 0u); }

}  // namespace
