/*
 * Checks the text-mode drawing and scrolling by reading back what they leave in text memory and in
 * the CRTC registers. The fixture blanks the video memory before each of its tests, so an
 * attribute of 0 afterwards marks a cell that nothing drew. The scroll tests share the global
 * textScreen, which holds the toggle, the drop table and its count, so they set the toggle or
 * build the table before using it. The last test draws nothing and checks the stored screen image
 * against the menu row widths.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ports.h"
#include "platform/timebase.h"
#include "platform/video.h"
#include "setup/text_screen.h"
#include "tests/setup/setup_fixture.h"

namespace {

// A row is 160 bytes: 80 cells of two bytes, the character at the even offset and its attribute at
// the odd one.
uint8_t CharAt(uint32_t row, uint32_t col) { return TextMemory()[row * 160 + col * 2]; }
uint8_t AttrAt(uint32_t row, uint32_t col) { return TextMemory()[row * 160 + col * 2 + 1]; }
uint8_t ImageChar(uint32_t row, uint32_t col) { return ScreenImage[row * 160 + col * 2]; }
uint8_t ImageAttr(uint32_t row, uint32_t col) { return ScreenImage[row * 160 + col * 2 + 1]; }

// Selecting a register leaves the CRTC index pointing at it, so a later write to the data port
// must select its own register first.
uint8_t ReadCrtc(uint8_t index) {
  PortOut8(CRTC_INDEX, index);
  return PortIn8(CRTC_DATA);
}

class TextScreen : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    ClearVideo();
  }
};

TEST_F(TextScreen, DrawMenuRowCutsAndFillsToTheRowWidth) {
  struct Case {
    size_t length;
    uint8_t attribute;
    uint32_t index;
    uint32_t shown;       // characters of the text that appear
    uint8_t drawn_attr;   // attribute the row gets
  };
  // The widths follow the notice box: index 0 is row 9, where 47 cells from column 8 end at column
  // 54, just before the box edge in 55. Index 4 gets 42, ending before the edge in column 50, and
  // index 5 gets 58, ending before the menu frame in column 66.
  const Case cases[] = {
      {0, 0x6F, 0, 0, 0x6F},   // empty text: all spaces
      {60, 0x0F, 0, 47, 0x0F}, // cut to 47 in row 1
      {60, 0x68, 5, 58, 0x68}, // cut to 58 in row 6
      {10, 0x00, 2, 10, 0x6F}, // attribute 0 draws in 6Fh
      {42, 0x0F, 4, 42, 0x0F}, // exactly the width
      {255, 0x0F, 12, 58, 0x0F},
  };
  for (const Case& c : cases) {
    // The first two cases share row 9, so without this the second would start on the first one's
    // cells.
    ClearVideo();
    std::string text;
    for (size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('A' + i % 26));
    DrawMenuRow(text, c.attribute, c.index);
    const uint32_t row = c.index + 9;
    const uint32_t width = MenuRowWidths[c.index];
    for (uint32_t col = 8; col < 8 + width; ++col) {
      const uint32_t i = col - 8;
      // The bound is tested first, so the text is not indexed past the characters that should
      // appear.
      EXPECT_EQ(CharAt(row, col), i < c.shown ? static_cast<uint8_t>(text[i]) : ' ') << "index " << c.index << " col " << col;
      EXPECT_EQ(AttrAt(row, col), c.drawn_attr) << "index " << c.index << " col " << col;
    }
    EXPECT_EQ(AttrAt(row, 8 + width), 0) << "nothing past the width";
    EXPECT_EQ(AttrAt(row, 7), 0) << "nothing left of column 8";
  }
}

TEST_F(TextScreen, DrawMenuRowIndex13DrawsNothing) {
  DrawMenuRow("text", 0x0F, 13);
  DrawMenuRow("text", 0x0F, 200);
  // 16000 bytes are 100 rows, so a stray write well below the visible 25 rows is caught too.
  for (uint32_t i = 0; i < 16000; ++i) ASSERT_EQ(TextMemory()[i], 0) << i;
}

TEST_F(TextScreen, StatusLineFillsRow23) {
  DrawStatusLine("Device: No Sound (COM1)");
  EXPECT_EQ(CharAt(23, 0), 'D');
  EXPECT_EQ(CharAt(23, 22), ')');
  for (uint32_t col = 0; col < 80; ++col) EXPECT_EQ(AttrAt(23, col), 0x02) << col;
  for (uint32_t col = 23; col < 80; ++col) EXPECT_EQ(CharAt(23, col), ' ') << col;
  const std::string full(80, 'x');
  DrawStatusLine(full);
  for (uint32_t col = 0; col < 80; ++col) EXPECT_EQ(CharAt(23, col), 'x') << col;
  EXPECT_EQ(AttrAt(24, 0), 0) << "row 24 untouched";
}

TEST_F(TextScreen, ClearMenuAreaCoversExactlyTheMenuRows) {
  ClearMenuArea();
  for (uint32_t index = 0; index < 13; ++index) {
    const uint32_t row = index + 9;
    for (uint32_t col = 0; col < 80; ++col) {
      const bool inside = col >= 8 && col < 8u + MenuRowWidths[index];
      EXPECT_EQ(AttrAt(row, col), inside ? 0x6F : 0) << row << "," << col;
    }
  }
}

TEST_F(TextScreen, SetScrollLineStartAddressAndRowScan) {
  struct Case {
    uint16_t position;
    uint16_t start;
    uint8_t row_scan;
  };
  const Case cases[] = {{400, 25 * 80, 0}, {17, 80, 1}, {0, 0, 0}, {815, 50 * 80, 15}, {3600, 225 * 80, 0}};
  // Bits 5-7 of the preset row scan register are left alone.
  PortOut8(CRTC_INDEX, CRTC_PRESET_ROW_SCAN);
  // BFh sets bits 5 and 7 and all five row scan bits, so the expected A0h shows that the upper
  // bits survive while the old row scan is replaced.
  PortOut8(CRTC_DATA, 0xBF);
  for (const Case& c : cases) {
    SetScrollLine(c.position);
    const uint16_t start = static_cast<uint16_t>(ReadCrtc(CRTC_START_HIGH) << 8 | ReadCrtc(CRTC_START_LOW));
    EXPECT_EQ(start, c.start) << c.position;
    EXPECT_EQ(ReadCrtc(CRTC_PRESET_ROW_SCAN), 0xA0 | c.row_scan) << c.position;
  }
}

TEST_F(TextScreen, ScrollStepAlternatesWithTheMirrorPosition) {
  // With the toggle set, a step shows the position itself; with it clear, 800 minus the position.
  // Each call flips it, so two calls restore it.
  textScreen.ScrollToggle = true;  // as at start-up
  ScrollStep(10);
  EXPECT_EQ(ReadCrtc(CRTC_START_HIGH) << 8 | ReadCrtc(CRTC_START_LOW), 0) << "10 shows row 0";
  EXPECT_EQ(ReadCrtc(CRTC_PRESET_ROW_SCAN) & 0x1F, 10);
  ScrollStep(10);  // 790 = row 49, scan line 6
  EXPECT_EQ(ReadCrtc(CRTC_START_HIGH) << 8 | ReadCrtc(CRTC_START_LOW), 49 * 80);
  EXPECT_EQ(ReadCrtc(CRTC_PRESET_ROW_SCAN) & 0x1F, 6);
  EXPECT_TRUE(textScreen.ScrollToggle);
}

TEST(DropTable, SixtySixEntriesFrom400To10) {
  BuildDropTable();
  ASSERT_EQ(textScreen.DropCount, 66);
  // The step down grows by one after every five entries: five of 0, five of 1, five of 2, up to
  // five of 12. That sums to 390, which takes 400 to 10 in 65 steps, and the entry before the last
  // is 10 + 12 = 22.
  const uint16_t first[] = {400, 400, 400, 400, 400, 400, 399, 398, 397, 396, 395, 393, 391, 389, 387, 385, 382};
  for (size_t i = 0; i < std::size(first); ++i) EXPECT_EQ(textScreen.DropTable[i], first[i]) << i;
  EXPECT_EQ(textScreen.DropTable[64], 22);
  EXPECT_EQ(textScreen.DropTable[65], 10);
  BuildDropTable();
  EXPECT_EQ(textScreen.DropCount, 66) << "building again starts afresh";
}

TEST_F(TextScreen, EveryScrollStepCostsOneFrame) {
  BuildDropTable();
  const uint64_t before = RefreshNumber();
  OpenTransition();
  EXPECT_EQ(RefreshNumber() - before, 67u) << "66 steps and the final position 0";
  const uint64_t middle = RefreshNumber();
  CloseTransition();
  EXPECT_EQ(RefreshNumber() - middle, 67u) << "position 400 and 66 steps";
}

TEST_F(TextScreen, TransitionsLeaveTheImageOnPage0) {
  BuildDropTable();
  OpenTransition();
  for (uint32_t i = 0; i < PAGE_BYTES; ++i) ASSERT_EQ(TextMemory()[i], ScreenImage[i]) << i;
  for (uint32_t i = PAGE_1; i < PAGE_1 + 2 * PAGE_BYTES; ++i) ASSERT_EQ(TextMemory()[i], 0) << i;
  EXPECT_EQ(ReadCrtc(CRTC_START_HIGH) << 8 | ReadCrtc(CRTC_START_LOW), 0);
  // Closing is run after opening because it leaves the image on page 1, which the check above
  // needs to be blank.
  CloseTransition();
  for (uint32_t i = PAGE_1; i < PAGE_1 + PAGE_BYTES; ++i) ASSERT_EQ(TextMemory()[i], ScreenImage[i - PAGE_1]) << i;
}

TEST(ScreenImage, RegionsTheMenusDependOn) {
  for (uint32_t row = 0; row <= 23; ++row) EXPECT_EQ(ImageAttr(row, 0), 0x00) << row;
  // Title box corners, notice box corners and the step, menu frame corners.
  struct Cell {
    uint32_t row, col;
    uint8_t ch, attr;
  };
  // The notice box has a step at row 10, where its left edge moves from column 55 to column 50;
  // this is what narrows the upper menu rows.
  const Cell cells[] = {
      {0, 1, 0xDA, 0x1E},  {0, 72, 0xBF, 0x1E},  {6, 1, 0xC0, 0x1E},  {6, 72, 0xD9, 0x1E},
      {3, 73, 0xC4, 0x3C}, {3, 79, 0xBF, 0x3C},  {12, 79, 0xB3, 0x3C}, {8, 55, 0xB3, 0x3C},
      {10, 50, 0xDA, 0x3C}, {10, 55, 0xD9, 0x3C}, {13, 50, 0xC0, 0x3C}, {13, 79, 0xD9, 0x3C},
      {8, 7, 0xC9, 0x6A},  {8, 54, 0xCD, 0x6A},  {21, 7, 0xBA, 0x6A},  {14, 66, 0xBA, 0x6A},
      {22, 7, 0xC8, 0x6A}, {22, 66, 0xBC, 0x6A}, {23, 1, ' ', 0x0F},   {24, 0, ' ', 0x08},
      {24, 23, ' ', 0x0F}, {24, 27, ' ', 0x0F},  {7, 1, ' ', 0x0F},    {20, 70, ' ', 0x0F},
  };
  for (const Cell& c : cells) {
    EXPECT_EQ(ImageChar(c.row, c.col), c.ch) << c.row << "," << c.col;
    EXPECT_EQ(ImageAttr(c.row, c.col), c.attr) << c.row << "," << c.col;
  }
  for (uint32_t index = 0; index < 13; ++index)
    for (uint32_t col = 8; col < 8u + MenuRowWidths[index]; ++col)
      EXPECT_EQ(ImageAttr(index + 9, col), 0x6F) << index << "," << col;
  // Lettering only from the three block characters, in its two colours.
  int blocks = 0;
  for (uint32_t row = 1; row <= 5; ++row)
    for (uint32_t col = 3; col <= 70; ++col) {
      const uint8_t ch = ImageChar(row, col);
      EXPECT_TRUE(ch == ' ' || ch == 0xDB || ch == 0xDC || ch == 0xDF) << row << "," << col;
      // Counts the cells that are not spaces, since a blank title box would pass the character
      // check above.
      blocks += ch != ' ';
      EXPECT_EQ(ImageAttr(row, col), row <= 3 ? 0x1A : 0x12);
    }
  EXPECT_GT(blocks, 100);
  // Notice text in black on cyan, makers' line text from column 28.
  EXPECT_EQ(ImageAttr(7, 56), 0x30);
  EXPECT_EQ(ImageAttr(12, 51), 0x30);
  EXPECT_EQ(ImageAttr(7, 78), 0x3C);
  EXPECT_NE(ImageChar(24, 28), ' ');
  EXPECT_EQ(ImageChar(24, 27), ' ');
}

}  // namespace
