// The fixed screen picture of the setup: title box with the sound system's
// name in block letters, the notice box, the menu frame, the status line and
// the makers' line. Built at compile time from the region table below.
#include <string_view>

#include "setup/text_screen.h"

namespace {

using Image = std::array<uint8_t, PAGE_BYTES>;

// In a text-mode attribute the low four bits are the foreground colour and the next bits the
// background: 0x1E is yellow on blue, 0x6A bright green on brown.
constexpr uint8_t ATTR_BLACK = 0x00;
constexpr uint8_t ATTR_BACKGROUND = 0x0F;
constexpr uint8_t ATTR_TITLE_FRAME = 0x1E;
constexpr uint8_t ATTR_LETTERS_TOP = 0x1A;
constexpr uint8_t ATTR_LETTERS_BOTTOM = 0x12;
constexpr uint8_t ATTR_NOTICE_FRAME = 0x3C;
constexpr uint8_t ATTR_NOTICE_TEXT = 0x30;
constexpr uint8_t ATTR_MENU_FRAME = 0x6A;
constexpr uint8_t ATTR_MAKERS = 0x08;

// Code page 437 frame and block characters.
constexpr uint8_t SINGLE_TOP_LEFT = 0xDA, SINGLE_TOP_RIGHT = 0xBF;
constexpr uint8_t SINGLE_BOTTOM_LEFT = 0xC0, SINGLE_BOTTOM_RIGHT = 0xD9;
constexpr uint8_t SINGLE_HORIZONTAL = 0xC4, SINGLE_VERTICAL = 0xB3;
constexpr uint8_t DOUBLE_TOP_LEFT = 0xC9, DOUBLE_BOTTOM_LEFT = 0xC8, DOUBLE_BOTTOM_RIGHT = 0xBC;
constexpr uint8_t DOUBLE_HORIZONTAL = 0xCD, DOUBLE_VERTICAL = 0xBA;
constexpr uint8_t FULL_BLOCK = 0xDB, LOWER_HALF = 0xDC, UPPER_HALF = 0xDF;

// The lettering, 5 rows: '#' full block, ',' lower half, '\'' upper half.
constexpr std::array<std::string_view, 5> LETTERING{
    "#########  ,#######,  ###,  ###  ###   ###  #########  ###   ###",
    "   ###     ###   ###  ####, ###  ###   ###  ###        '##, ,##'",
    "   ###     ###   ###  ###'#,###  '##, ,##'  #######      '###'  ",
    "   ###     ###   ###  ### '####   '##,##'   ###        ,##' '##,",
    "   ###     '#######'  ###  '###     '###'   #########  ###   ###",
};
constexpr uint32_t LETTERING_COLUMN = 5;

// Notice text: rows 7-12, each starting at its area's first column.
struct NoticeLine {
  // Both columns are inclusive. Text past last is cut; row 9's 23 characters fill columns 56 to 78
  // exactly, so that line has no room to grow.
  uint32_t row, first, last;
  std::string_view text;
};
constexpr std::array<NoticeLine, 6> NOTICE{{
    {7, 56, 77, "The makers have now"},
    {8, 56, 77, "released the Tonvex"},
    {9, 56, 78, "music system. It may be"},
    {10, 56, 78, "used freely in non-"},
    {11, 51, 78, "commercial projects and"},
    {12, 51, 78, "demonstrations. Enjoy!"},
}};

constexpr std::string_view MAKERS_LINE = "Tonvex (C) 1994-1995 Orin Halvard & Mika Sterne";
constexpr uint32_t MAKERS_COLUMN = 28;

// Rows and columns count from 0, and each cell is a character byte followed by its attribute byte.
// A column past 79 is not caught here but lands in the next row.
constexpr void Put(Image& img, uint32_t row, uint32_t col, uint8_t ch, uint8_t attr) {
  const uint32_t at = row * TEXT_ROW_BYTES + col * 2;
  img[at] = ch;
  img[at + 1] = attr;
}

constexpr void Fill(Image& img, uint32_t row, uint32_t first, uint32_t last, uint8_t ch, uint8_t attr) {
  for (uint32_t c = first; c <= last; ++c) Put(img, row, c, ch, attr);
}

constexpr void TitleBox(Image& img) {
  Put(img, 0, 1, SINGLE_TOP_LEFT, ATTR_TITLE_FRAME);
  Fill(img, 0, 2, 71, SINGLE_HORIZONTAL, ATTR_TITLE_FRAME);
  Put(img, 0, 72, SINGLE_TOP_RIGHT, ATTR_TITLE_FRAME);
  for (uint32_t r = 1; r <= 5; ++r) {
    Put(img, r, 1, SINGLE_VERTICAL, ATTR_TITLE_FRAME);
    Fill(img, r, 2, 71, ' ', ATTR_TITLE_FRAME);
    Put(img, r, 72, SINGLE_VERTICAL, ATTR_TITLE_FRAME);
    const uint8_t attr = r <= 3 ? ATTR_LETTERS_TOP : ATTR_LETTERS_BOTTOM;
    // Repaints all but the outermost column on each side of the interior, so columns 2 and 71 keep
    // the frame's attribute. The letters go on top and must come after this.
    Fill(img, r, 3, 70, ' ', attr);
    const std::string_view line = LETTERING[r - 1];
    for (uint32_t i = 0; i < line.size(); ++i) {
      const uint8_t ch = line[i] == '#' ? FULL_BLOCK : line[i] == ',' ? LOWER_HALF
                         : line[i] == '\'' ? UPPER_HALF : ' ';
      Put(img, r, LETTERING_COLUMN + i, ch, attr);
    }
  }
  Put(img, 6, 1, SINGLE_BOTTOM_LEFT, ATTR_TITLE_FRAME);
  Fill(img, 6, 2, 71, SINGLE_HORIZONTAL, ATTR_TITLE_FRAME);
  Put(img, 6, 72, SINGLE_BOTTOM_RIGHT, ATTR_TITLE_FRAME);
}

constexpr void NoticeBox(Image& img) {
  // Top edge joins the title box's right edge in row 3.
  Fill(img, 3, 73, 78, SINGLE_HORIZONTAL, ATTR_NOTICE_FRAME);
  Put(img, 3, 79, SINGLE_TOP_RIGHT, ATTR_NOTICE_FRAME);
  // The right edge runs straight down column 79, while the left side follows other shapes: the
  // title box down to row 6, column 55 in rows 7 to 9, column 50 from row 11.
  for (uint32_t r = 4; r <= 12; ++r) Put(img, r, 79, SINGLE_VERTICAL, ATTR_NOTICE_FRAME);
  for (uint32_t r = 4; r <= 6; ++r) Fill(img, r, 73, 78, ' ', ATTR_NOTICE_FRAME);
  for (uint32_t r = 7; r <= 9; ++r) {
    Put(img, r, 55, SINGLE_VERTICAL, ATTR_NOTICE_FRAME);
    Fill(img, r, 56, 78, ' ', ATTR_NOTICE_FRAME);
  }
  // The step: the left edge moves from column 55 to column 50 in row 10.
  Put(img, 10, 50, SINGLE_TOP_LEFT, ATTR_NOTICE_FRAME);
  Fill(img, 10, 51, 54, SINGLE_HORIZONTAL, ATTR_NOTICE_FRAME);
  Put(img, 10, 55, SINGLE_BOTTOM_RIGHT, ATTR_NOTICE_FRAME);
  Fill(img, 10, 56, 78, ' ', ATTR_NOTICE_FRAME);
  for (uint32_t r = 11; r <= 12; ++r) {
    Put(img, r, 50, SINGLE_VERTICAL, ATTR_NOTICE_FRAME);
    Fill(img, r, 51, 78, ' ', ATTR_NOTICE_FRAME);
  }
  Put(img, 13, 50, SINGLE_BOTTOM_LEFT, ATTR_NOTICE_FRAME);
  Fill(img, 13, 51, 78, SINGLE_HORIZONTAL, ATTR_NOTICE_FRAME);
  Put(img, 13, 79, SINGLE_BOTTOM_RIGHT, ATTR_NOTICE_FRAME);
  // Comes last because the fills above would erase the text.
  for (const NoticeLine& n : NOTICE) {
    Fill(img, n.row, n.first, n.last, ' ', ATTR_NOTICE_TEXT);
    for (uint32_t i = 0; i < n.text.size() && n.first + i <= n.last; ++i)
      Put(img, n.row, n.first + i, static_cast<uint8_t>(n.text[i]), ATTR_NOTICE_TEXT);
  }
}

constexpr void MenuFrame(Image& img) {
  Put(img, 8, 7, DOUBLE_TOP_LEFT, ATTR_MENU_FRAME);
  // Stops at column 54, since column 55 is the notice box's left edge in this row; the frame
  // therefore has no top right corner of its own.
  Fill(img, 8, 8, 54, DOUBLE_HORIZONTAL, ATTR_MENU_FRAME);
  for (uint32_t r = 9; r <= 21; ++r) {
    Put(img, r, 7, DOUBLE_VERTICAL, ATTR_MENU_FRAME);
    // The notice box is already drawn, so too large a width would overwrite its left edge: column
    // 55 in row 9, column 50 in rows 10 to 13.
    const uint32_t width = MenuRowWidths[r - MENU_FIRST_SCREEN_ROW];
    Fill(img, r, MENU_FIRST_COLUMN, MENU_FIRST_COLUMN + width - 1, ' ', ATTR_MENU);
    // Down to row 13 the notice box closes the menu on the right; the frame's own right edge
    // starts below it.
    if (r >= 14) Put(img, r, 66, DOUBLE_VERTICAL, ATTR_MENU_FRAME);
  }
  Put(img, 22, 7, DOUBLE_BOTTOM_LEFT, ATTR_MENU_FRAME);
  Fill(img, 22, 8, 65, DOUBLE_HORIZONTAL, ATTR_MENU_FRAME);
  Put(img, 22, 66, DOUBLE_BOTTOM_RIGHT, ATTR_MENU_FRAME);
}

// The order matters, as later steps overwrite earlier ones: first the plain background of rows 0
// to 23, then the boxes, and last the makers' line in row 24.
constexpr Image BuildScreenImage() {
  Image img{};
  for (uint32_t r = 0; r <= 23; ++r) {
    Put(img, r, 0, ' ', ATTR_BLACK);
    Fill(img, r, 1, 79, ' ', ATTR_BACKGROUND);  // row 23 is the status line
  }
  TitleBox(img);
  NoticeBox(img);
  MenuFrame(img);
  Fill(img, 24, 0, 79, ' ', ATTR_MAKERS);
  Fill(img, 24, 23, 27, ' ', ATTR_BACKGROUND);
  for (uint32_t i = 0; i < MAKERS_LINE.size(); ++i)
    Put(img, 24, MAKERS_COLUMN + i, static_cast<uint8_t>(MAKERS_LINE[i]), ATTR_MAKERS);
  return img;
}

// The letters take 64 characters from column 5, so they end at column 68. Only the first string is
// measured; a longer one among the other four would pass this check and run towards the frame.
static_assert(LETTERING_COLUMN + LETTERING[0].size() - 1 <= 70, "lettering stays in columns 3-70");
// 28 + 47 is 75, so the text ends in column 74 and leaves five columns free.
static_assert(MAKERS_COLUMN + MAKERS_LINE.size() <= TEXT_COLUMNS, "makers' line fits row 24");

}  // namespace

// A const at namespace scope is local to its file unless an earlier declaration makes it extern,
// so other files depend on such a declaration being seen before this line.
const std::array<uint8_t, PAGE_BYTES> ScreenImage = BuildScreenImage();
