/*
 * Tests the notes viewer from the file to the moving picture. LoadNotes turns SNX.NFO into the
 * entries of the shared `notes` state, DrawNotesLine writes one line with its colours into text
 * memory, the scroll paths list the positions of the way in and out, and BrowseStep moves NotesPos
 * by the keys. The `notes` state outlives a test, so each test loads or sets the fields it relies
 * on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/timebase.h"
#include "platform/video.h"
#include "setup/notes.h"
#include "tests/setup/setup_fixture.h"

namespace {

class Notes : public SetupTest {};

TEST_F(Notes, EmptyFileIsOneEmptyLine) {
  WriteFile("SNX.NFO", "");
  LoadNotes();
  // The header and a line of one blank come before the file's own lines, so even an empty file
  // gives three entries.
  ASSERT_EQ(notes.NotesLineCount, 3);
  EXPECT_EQ(notes.NotesLines[0], NOTES_HEADER);
  EXPECT_EQ(notes.NotesLines[1], " ");
  EXPECT_EQ(notes.NotesLines[2], "");
  // Positions count scan lines, 16 to a text row: 800 is 50 rows down.
  EXPECT_EQ(notes.NotesPos, 800);
}

TEST_F(Notes, LinesAreCutAt80AndEndAtCrLfOrCtrlZ) {
  struct Case {
    std::string file;
    std::vector<std::string> lines;
  };
  const std::string long_line(100, 'x');
  const std::string eighty(80, 'e');
  // What goes past column 80 is dropped, not wrapped: of 100 characters 20 are lost, and the y
  // after eighty others vanishes. A line end closes a line without opening another, a lone LF is
  // enough, and a last line without an end still counts. Ctrl-Z hides the rest of the file, yet
  // alone it leaves one empty line, as an empty file does.
  const Case cases[] = {
      {long_line + "\r\nnext\r\n", {std::string(80, 'x'), "next"}},
      {eighty + "\r\n" + eighty + "y\r\nz", {eighty, eighty, "z"}},
      {"one\r\n\r\nthree", {"one", "", "three"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\r\n\x1A" "hidden\r\n", {"one"}},
      {"before\x1A", {"before"}},
      {"\x1A", {""}},
      {"unix\nline\n", {"unix", "line"}},
  };
  for (const Case& c : cases) {
    WriteFile("SNX.NFO", c.file);
    LoadNotes();
    ASSERT_EQ(notes.NotesLineCount, static_cast<int16_t>(2 + c.lines.size())) << c.file;
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(notes.NotesLines[2 + i], c.lines[i]) << c.file;
  }
}

TEST_F(Notes, MoreLinesThanTheSheetHoldsAreCutWithANote) {
  // Entry i is drawn in sheet row i + 49; the 32 KB sheet ends after row 203.
  std::string file;
  for (int i = 0; i < 300; ++i) file += "line " + std::to_string(i) + "\r\n";
  WriteFile("SNX.NFO", file);
  LoadNotes();
  ASSERT_EQ(notes.NotesLineCount, 154);
  EXPECT_EQ(notes.NotesLines[152], "line 150");
  EXPECT_EQ(notes.NotesLines[153], NOTES_CUT_LINE);
  // 204 rows of 160 bytes make 32640; one more row would end at 32800, past the sheet.
  EXPECT_LE((notes.NotesLineCount + 50) * 160, 32768) << "the last entry fits in the sheet";

  std::string fits;
  for (int i = 0; i < 152; ++i) fits += "line " + std::to_string(i) + "\r\n";
  WriteFile("SNX.NFO", fits);
  LoadNotes();
  ASSERT_EQ(notes.NotesLineCount, 154);
  EXPECT_EQ(notes.NotesLines[153], "line 151") << "152 lines fit without a note";
}

// A file of any length is read only as far as a notes text can go: one line
// without an end (a sparse terabyte and some) shows cut, and at once.
TEST_F(Notes, AnEndlessFileIsReadAsFarAsTheViewerCanUseAndShownCut) {
  WriteFile("SNX.NFO", "first line\r\n");
  // The added bytes read as zeros, which are no line end, so they form a single line that is cut
  // at 80 characters.
  std::filesystem::resize_file("SNX.NFO", (uint64_t{1} << 40) + (uint64_t{1} << 20) + 5);
  LoadNotes();
  ASSERT_EQ(notes.NotesLineCount, 5);
  EXPECT_EQ(notes.NotesLines[2], "first line");
  EXPECT_EQ(notes.NotesLines[3], std::string(80, '\0'));
  EXPECT_EQ(notes.NotesLines[4], NOTES_CUT_LINE);
}

TEST_F(Notes, ArbitraryBytesStayWithinTheTables) {
  // Bytes rich in line ends, Ctrl-Z and long runs, from a fixed seed.
  uint32_t seed = 12345;
  // Steps the generator, then returns its upper 16 bits, since the low bits of such a generator
  // repeat after a short period. The unsigned product wraps by rule, so each run gets the same
  // files.
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  const char alphabet[] = {'\r', '\n', '\x1A', 'a', ' ', '-', ':', '\0', '\xFA'};
  for (int file = 0; file < 40; ++file) {
    std::string bytes(next() % 20000, 'x');
    // About three bytes in four are drawn from the alphabet; the rest stay x and make ordinary
    // text.
    for (char& c : bytes)
      if (next() % 4 != 0) c = alphabet[next() % std::size(alphabet)];
    WriteFile("SNX.NFO", bytes);
    LoadNotes();
    ASSERT_GE(notes.NotesLineCount, 3);
    ASSERT_LE(notes.NotesLineCount, static_cast<int16_t>(NOTES_MAX_ENTRIES));
    for (int16_t i = 0; i < notes.NotesLineCount; ++i) ASSERT_LE(notes.NotesLines[i].size(), 80u);
  }
}

TEST_F(Notes, MissingFileEndsTheProgram) {
  EXPECT_EXIT(LoadNotes(), testing::ExitedWithCode(1), "");
}

TEST_F(Notes, ColourRuleByFirstNonBlankColumn) {
  struct Case {
    std::string text;
    std::vector<uint8_t> colours;  // colour of each of the first columns
  };
  // A dash as the first character gives 10 at whatever column. Otherwise the start column decides:
  // 0 and 4 give 3, 1 gives 8, 16 gives 15, and 9 gives 14 up to and including the first colon or
  // dash, then 3. In "Ram: 4 MB" the colon stands in column 12, so column 13 is the first with 3.
  // Leading blanks have 0.
  const Case cases[] = {
      {"   -- word", {0, 0, 0, 10, 10, 10, 10, 10, 10, 10}},
      {"         Ram: 4 MB", {0, 0, 0, 0, 0, 0, 0, 0, 0, 14, 14, 14, 14, 3, 3, 3}},
      {"         Name - x", {0, 0, 0, 0, 0, 0, 0, 0, 0, 14, 14, 14, 14, 14, 14, 3}},
      {" grey", {0, 8, 8, 8, 8, 8}},
      {"-dash", {10, 10}},
      {"cyan", {3, 3, 3, 3}},
      {"                white", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 15}},
      {"    four: yes", {0, 0, 0, 0, 3, 3, 3, 3, 3}},
      {"", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    DrawNotesLine(60, c.text);
    // Rows count from 1, so row 60 starts at byte 59 * 160. A cell is two bytes, the character and
    // then its colour.
    const auto row = TextMemory().subspan(59 * 160, 160);
    for (size_t i = 0; i < c.colours.size(); ++i) EXPECT_EQ(row[i * 2 + 1], c.colours[i]) << c.text << " col " << i;
    for (size_t i = 0; i < 80; ++i)
      EXPECT_EQ(row[i * 2], i < c.text.size() ? static_cast<uint8_t>(c.text[i]) : ' ') << c.text << " col " << i;
    // The fill after the text keeps the line's last colour.
    const uint8_t last = c.colours.back();
    if (c.text.size() < 80) {
      EXPECT_EQ(row[79 * 2 + 1], c.text.empty() ? 0 : last) << c.text;
    }
  }
  DrawNotesLine(1, NOTES_HEADER);
  EXPECT_EQ(TextMemory()[3], 8) << "the header is grey";
  // Row 205 would fill bytes 32640 to 32799, across the end of the 32 KB sheet.
  DrawNotesLine(205, "past the sheet");  // drawn nowhere, and no write past the sheet
}

TEST(ScrollPaths, ScrollInTo800Takes140StepsThenTheGoal) {
  const ScrollPath in = ScrollInPath(800);
  ASSERT_EQ(in.Count, 141);
  EXPECT_EQ(in.Positions[0], 0);
  EXPECT_EQ(in.Positions[140], 800);
  // Equal neighbours are allowed, so the path may rest for a step but must not turn back.
  for (uint16_t i = 1; i < in.Count; ++i) EXPECT_GE(in.Positions[i], in.Positions[i - 1]) << i;
  const ScrollPath out = ScrollOutPath(800);
  ASSERT_EQ(out.Count, 141);
  EXPECT_EQ(out.Positions[0], 800);
  EXPECT_EQ(out.Positions[140], 0);
  for (uint16_t i = 1; i < out.Count; ++i) EXPECT_LE(out.Positions[i], out.Positions[i - 1]) << i;
}

TEST(ScrollPaths, FarthestPositionFitsThePath) {
  const ScrollPath in = ScrollInPath(3600);
  EXPECT_LT(in.Count, SCROLL_PATH_CAPACITY);
  EXPECT_EQ(in.Positions[in.Count - 1], 3600);
  const ScrollPath out = ScrollOutPath(3600);
  EXPECT_LT(out.Count, SCROLL_PATH_CAPACITY);
  EXPECT_EQ(out.Positions[out.Count - 1], 0);
}

class Browse : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    // Set by hand in place of a load: 154 entries are a full sheet, and 800 is the top position.
    notes.NotesLineCount = 154;
    notes.NotesPos = 800;
  }
};

TEST_F(Browse, HoldingCursorDownReaches48ThenBrakesBy5) {
  BrowseMotion m;
  // A held key: the typematic repeat delivers a make code every few frames.
  for (int frame = 0; frame < 60; ++frame) BrowseStep(m, frame % 2 == 0 ? 0x50 : 0);
  // Sixty frames at 6 scan lines are at most 360, far from the lower end, so the limit does not
  // disturb the speeds here.
  EXPECT_EQ(m.Speed, 48);
  const uint16_t before = notes.NotesPos;
  BrowseStep(m, 0x50);
  EXPECT_EQ(notes.NotesPos - before, 6) << "6 scan lines a frame";
  // Released: the last press still acts on two more passes, then the brake.
  BrowseStep(m, 0);
  BrowseStep(m, 0);
  EXPECT_EQ(m.Speed, 48);
  // The brake takes 5 a pass towards zero and does not stop on it: 3 becomes -2, and -2 becomes 3
  // again.
  const int expected[] = {43, 38, 33, 28, 23, 18, 13, 8, 3, -2, 3};
  for (int e : expected) {
    BrowseStep(m, 0);
    EXPECT_EQ(m.Speed, e);
  }
}

TEST_F(Browse, KeysActOnThreePasses) {
  BrowseMotion m;
  BrowseStep(m, 0x51);  // PgDn
  BrowseStep(m, 0);
  BrowseStep(m, 0);
  // The press and the two empty passes after it all speed up; the fourth pass is the first to
  // brake, from 9 to 4.
  EXPECT_EQ(m.Speed, 9);
  BrowseStep(m, 0);
  EXPECT_EQ(m.Speed, 4);
  BrowseStep(m, 0x1E);  // another key: no speed change, but it still counts as activity
  // The key held off the brake, which would have brought the speed to -1.
  EXPECT_EQ(m.Speed, 4);
  EXPECT_EQ(m.Key, 0x1E);
}

TEST_F(Browse, PositionStaysBetweenTheHeaderAndTheLastLine) {
  BrowseMotion m;
  for (int frame = 0; frame < 20; ++frame) BrowseStep(m, 0x48);
  EXPECT_EQ(notes.NotesPos, 800) << "cursor up at the top keeps 800";
  for (int frame = 0; frame < 2000; ++frame) BrowseStep(m, 0x51);
  // That is 179 rows or 2864 scan lines. The limit follows NotesLineCount, so a shorter text stops
  // sooner.
  EXPECT_EQ(notes.NotesPos, (154 + 25) * 16) << "the last line in the bottom row";
}

TEST_F(Browse, KeyHandlerTakesMakeCodesAndClearsOnRelease) {
  notes.LastScan = 0;
  SetIntVec(9, NotesKeyHandler);
  PostKeyEvent({0x50, 0, false});
  DeliverKeyEvents();
  EXPECT_EQ(notes.LastScan, 0x50);
  // D0h is 50h with the release bit 80h set; the handler answers it by storing 0, not the code.
  PostKeyEvent({0xD0, 0, false});
  Delay(100);  // the keyboard sends a release no sooner than a real key goes up
  EXPECT_EQ(notes.LastScan, 0);
  // Takes the handler off again, so that later key events go the BIOS way.
  RestoreIntVec(9);
  EXPECT_FALSE(BiosKeyAvailable()) << "keys do not reach the BIOS buffer while the handler runs";
}

}  // namespace
