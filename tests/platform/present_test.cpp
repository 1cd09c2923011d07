// The picture a monitor would show: text through the font, attribute palette
// and DAC from the CRTC start address and preset row scan; mode 12h planes and
// mode 13h bytes through the palettes.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "pc_fixture.h"
#include "platform/ports.h"
#include "platform/png_file.h"
#include "platform/present.h"
#include "platform/video.h"

namespace {

constexpr int TEXT_WIDTH = 720;
constexpr uint16_t SEQ_INDEX = 0x3C4;
constexpr uint16_t GFX_INDEX = 0x3CE;
constexpr uint8_t ATTR_PLANE_ENABLE = 0x12;
constexpr uint8_t ATTR_COLOR_SELECT = 0x14;

struct PresentTest : PcTest {
  std::vector<uint32_t> picture = std::vector<uint32_t>(size_t{MAX_PICTURE_WIDTH} * MAX_PICTURE_HEIGHT);

  static void SetMode(uint8_t mode) {
    Regs r;
    r.ax = mode;
    Intr(0x10, r);
  }
  static void SetDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    PortOut8(DAC_WRITE_INDEX, index);
    for (const uint8_t v : {r, g, b}) PortOut8(DAC_DATA, v);
  }
  static void SetStart(uint16_t start, uint8_t preset) {
    PortOut16(CRTC_INDEX, static_cast<uint16_t>((start >> 8) << 8 | CRTC_START_HIGH));
    PortOut16(CRTC_INDEX, static_cast<uint16_t>((start & 0xFF) << 8 | CRTC_START_LOW));
    PortOut16(CRTC_INDEX, static_cast<uint16_t>(preset << 8 | CRTC_PRESET_ROW_SCAN));
  }
  uint32_t Pixel(int x, int y) {
    RenderPicture(picture);
    return picture[static_cast<size_t>(y * CurrentPictureSize().width + x)];
  }
};

// Every character row of the whole sheet gets its own background, taken from
// the 16 attribute colours: row r shows colour r % 16, so a pixel's colour
// names the row it comes from (with the sheet's 204 full rows of 160 bytes).
struct TextSheetTest : PresentTest {
  void SetUp() override {
    PresentTest::SetUp();
    auto text = TextMemory();
    for (size_t i = 0; i < text.size(); i += 2) {
      const size_t row = i / 160;
      text[i] = ' ';
      text[i + 1] = static_cast<uint8_t>((row % 8) << 4 | (row / 8 % 2 ? 0x0F : 0x00));
    }
  }
  // The row a background pixel belongs to, modulo 8.
  int RowOf(uint32_t rgb) {
    for (int c = 0; c < 8; ++c) {
      PortOut8(DAC_READ_INDEX, static_cast<uint8_t>(c == 6 ? 20 : c));  // attribute palette of mode 03h
      const uint32_t r = PortIn8(DAC_DATA), g = PortIn8(DAC_DATA), b = PortIn8(DAC_DATA);
      const uint32_t want = (r << 2 | r >> 4) << 16 | (g << 2 | g >> 4) << 8 | (b << 2 | b >> 4);
      if (want == rgb) return c;
    }
    return -1;
  }
};

TEST_F(TextSheetTest, StartAddressAndPresetRowScanChooseTheFirstScanLine) {
  struct Case {
    uint16_t start;  // in characters
    uint8_t preset;
    int y;           // scan line of the picture
    int row;         // character row of the sheet shown there (modulo 8)
  };
  const Case cases[] = {
      {0, 0, 0, 0},       {0, 0, 15, 0},      {0, 0, 16, 1},     {80, 0, 0, 1},
      {80, 15, 0, 1},     {80, 15, 1, 2},     {80 * 5, 3, 12, 5}, {80 * 5, 3, 13, 6},
      {80 * 200, 0, 160, 5},  // addresses past the end of the 32 KB sheet wrap to its start
  };
  for (const Case& c : cases) {
    SetStart(c.start, c.preset);
    EXPECT_EQ(RowOf(Pixel(4, c.y)), c.row) << "start " << c.start << " preset " << int{c.preset} << " y " << c.y;
  }
}

TEST_F(TextSheetTest, TopRowRoundsThePresetToTheNearestRow) {
  const struct { uint16_t start; uint8_t preset; int top; } cases[] = {
      {0, 0, 0}, {0, 7, 0}, {0, 8, 1}, {160, 15, 3}, {800, 0, 10}};
  for (const auto& c : cases) {
    SetStart(c.start, c.preset);
    EXPECT_EQ(TextTopRow(), c.top) << c.start << "/" << int{c.preset};
  }
}

TEST_F(PresentTest, TextCellsAreNineDotsWideWithLineGraphicsRepeatingTheEighth) {
  auto text = TextMemory();
  text[0] = 0xC4;  // horizontal line: joins its neighbours
  text[1] = 0x0F;
  text[2] = 'I';
  text[3] = 0x0F;
  const int line_y = 7;  // the line of C4h: scan line 7 of the cell
  const uint32_t white = Pixel(0, line_y);
  EXPECT_EQ(white, 0xFFFFFFu);
  EXPECT_EQ(Pixel(8, line_y), white) << "ninth dot of C4h";
  EXPECT_EQ(Pixel(9 + 8, line_y), 0u) << "ninth dot of a letter is background";
  EXPECT_EQ(CurrentPictureSize().width, TEXT_WIDTH);
  EXPECT_EQ(CurrentPictureSize().height, 400);
}

TEST_F(PresentTest, BlinkBitSelectsBrightBackgroundOnlyWhenBlinkIsOff) {
  auto text = TextMemory();
  text[0] = ' ';
  text[1] = 0x90;  // blink + blue background, or bright blue background
  EXPECT_EQ(Pixel(0, 0), 0x0000AAu) << "blink on after the mode set";
  Regs r;
  r.ax = 0x1003;
  r.bx = 0x0000;
  Intr(0x10, r);
  EXPECT_EQ(Pixel(0, 0), 0x5555FFu);
}

TEST_F(PresentTest, Mode12GoesThroughAttributePaletteAndDac) {
  SetMode(0x12);
  PortOut16(SEQ_INDEX, 0x0102);  // plane 0 only: pixel value 1
  VideoWrite(0, 0x80);
  PortOut16(SEQ_INDEX, 0x0F02);
  EXPECT_EQ(Pixel(0, 0), 0x0000AAu);
  SetDac(1, 63, 0, 0);
  EXPECT_EQ(Pixel(0, 0), 0xFF0000u) << "attribute 1 names DAC colour 1";
  PortIn8(INPUT_STATUS_1);
  PortOut8(ATTR_ADDRESS, 0x01);
  PortOut8(ATTR_ADDRESS, 0x3F);
  EXPECT_EQ(Pixel(0, 0), 0u) << "display off while the palette is addressed";
  PortOut8(ATTR_ADDRESS, 0x20);
  EXPECT_EQ(Pixel(0, 0), 0xFFFFFFu) << "attribute 1 now names DAC colour 63";
  EXPECT_EQ(Pixel(1, 0), 0u);
}

TEST_F(PresentTest, Mode12HonoursTheStartAddress) {
  SetMode(0x12);
  VideoWrite(80 * 10, 0xFF);  // row 10 white
  SetStart(80 * 10, 0);
  EXPECT_EQ(Pixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(Pixel(0, 1), 0u);
}

TEST_F(PresentTest, Mode12WrapsAtTheEndOfThePlanes) {
  SetMode(0x12);
  VideoWrite(0xFFB0, 0xFF);  // the first shown byte
  VideoWrite(0, 0xFF);       // 80 bytes on: row 1 begins at the planes' start
  SetStart(0xFFB0, 0);
  EXPECT_EQ(Pixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(Pixel(8, 0), 0u);
  EXPECT_EQ(Pixel(7, 1), 0xFFFFFFu);
  EXPECT_EQ(Pixel(0, 2), 0u);
}

TEST_F(PresentTest, Mode13GoesThroughTheDac) {
  SetMode(0x13);
  VideoWrite(320 * 199 + 319, 200);
  SetDac(200, 10, 20, 63);
  EXPECT_EQ(CurrentPictureSize().width, 320);
  EXPECT_EQ(Pixel(319, 199), static_cast<uint32_t>(40 << 16 | 81 << 8 | 255));
}

// Memory full of varied bytes (the whole 64 KB of each plane, or mode 13h's
// bytes) and a DAC of varied colours, so that any byte or colour taken from the
// wrong place shows.
void FillVaried(uint8_t mode) {
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  std::vector<uint8_t> bytes(0x8000);
  for (int plane = 0; plane < (mode == 0x12 ? 4 : 1); ++plane) {
    if (mode == 0x12) PortOut16(SEQ_INDEX, static_cast<uint16_t>((1 << plane) << 8 | 0x02));
    for (const uint16_t half : {uint16_t{0}, uint16_t{0x8000}}) {
      for (uint8_t& b : bytes) b = next();
      VideoWriteBlock(half, bytes);
    }
  }
  PortOut16(SEQ_INDEX, 0x0F02);
  PortOut8(DAC_WRITE_INDEX, 0);
  for (int i = 0; i < 3 * 256; ++i) PortOut8(DAC_DATA, next() & 0x3F);
}

// The window hands its presenter the source of a graphics picture; expanded,
// it must be the picture RenderPicture gives, in every state that decides it.
TEST_F(PresentTest, PictureSourceExpandsToTheRenderedPicture) {
  struct Case {
    const char* what;
    uint8_t mode;
    uint16_t start;
    uint8_t plane_enable;
    uint8_t color_select;
  };
  const Case cases[] = {
      {"mode 13h", 0x13, 0, 0x0F, 0},
      {"mode 12h", 0x12, 0, 0x0F, 0},
      {"mode 12h, start address past row 10", 0x12, 80 * 10 + 3, 0x0F, 0},
      {"mode 12h, the shown bytes wrap at the planes' end", 0x12, 0xF000, 0x0F, 0},
      {"mode 12h, two planes enabled, colour select", 0x12, 0xFFFF, 0x05, 0x0C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PcStartForTest();
    SetMode(c.mode);
    FillVaried(c.mode);
    if (c.mode == 0x12) {
      SetStart(c.start, 0);
      PortIn8(INPUT_STATUS_1);
      for (const auto& [index, value] : {std::pair{ATTR_PLANE_ENABLE, c.plane_enable}, {ATTR_COLOR_SELECT, c.color_select}}) {
        PortOut8(ATTR_ADDRESS, static_cast<uint8_t>(0x20 | index));
        PortOut8(ATTR_ADDRESS, value);
      }
    }
    const PictureSize size = CurrentPictureSize();
    const size_t count = static_cast<size_t>(size.width * size.height);
    RenderPicture(picture);
    static PictureSource source;
    TakePictureSource(source);
    ASSERT_EQ(source.mode, c.mode);
    std::vector<uint32_t> expanded(picture.size());
    ExpandSource(source, expanded);
    EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + static_cast<ptrdiff_t>(count), expanded.begin()));
  }
}

// The window compares the screen with the source it handed last, where the
// screen stands: it differs exactly when the picture does.
TEST_F(PresentTest, TheScreenShowsASourceExactlyWhenItGivesItsPicture) {
  static PictureSource taken;
  SetMode(0x13);
  FillVaried(0x13);
  TakePictureSource(taken);
  EXPECT_TRUE(ScreenShowsSource(taken));
  VideoWrite(320 * 200 - 1, static_cast<uint8_t>(VideoRead(320 * 200 - 1) + 1));  // the last pixel
  EXPECT_FALSE(ScreenShowsSource(taken)) << "mode 13h: the last pixel changed";
  TakePictureSource(taken);
  SetDac(255, 1, 2, 3);
  EXPECT_FALSE(ScreenShowsSource(taken)) << "mode 13h: DAC colour 255 changed";
  TakePictureSource(taken);
  VideoWrite(320 * 200, 0x5A);  // past the picture
  EXPECT_TRUE(ScreenShowsSource(taken)) << "mode 13h: only what is not shown changed";

  SetMode(0x12);
  FillVaried(0x12);
  EXPECT_FALSE(ScreenShowsSource(taken)) << "the mode changed";
  TakePictureSource(taken);
  EXPECT_TRUE(ScreenShowsSource(taken));
  PortOut16(SEQ_INDEX, 0x0802);
  PortOut16(GFX_INDEX, 0x0304);  // read plane 3
  VideoWrite(80 * 480 - 1, static_cast<uint8_t>(~VideoRead(80 * 480 - 1)));  // plane 3's last shown byte
  PortOut16(GFX_INDEX, 0x0004);
  PortOut16(SEQ_INDEX, 0x0F02);
  EXPECT_FALSE(ScreenShowsSource(taken)) << "mode 12h: plane 3's last shown byte changed";
  TakePictureSource(taken);
  VideoWrite(80 * 480, 0x5A);  // below the picture: not shown
  SetDac(200, 1, 2, 3);        // no attribute names it
  EXPECT_TRUE(ScreenShowsSource(taken)) << "mode 12h: only what is not shown changed";
  SetDac(1, 9, 9, 9);  // attribute 1 names DAC colour 1
  EXPECT_FALSE(ScreenShowsSource(taken)) << "mode 12h: a shown colour changed";

  SetStart(0xFFB0, 0);  // the shown bytes wrap at the end of the planes
  TakePictureSource(taken);
  EXPECT_TRUE(ScreenShowsSource(taken));
  VideoWrite(80 * 480 - 0x51, static_cast<uint8_t>(~VideoRead(80 * 480 - 0x51)));  // the last byte shown, past the wrap
  EXPECT_FALSE(ScreenShowsSource(taken)) << "mode 12h: a byte shown after the wrap changed";
  TakePictureSource(taken);
  SetStart(0, 0);
  EXPECT_FALSE(ScreenShowsSource(taken)) << "mode 12h: the start address moved";

  TakePictureSource(taken);
  PortIn8(INPUT_STATUS_1);
  PortOut8(ATTR_ADDRESS, 0x01);  // palette being written: a dark screen
  EXPECT_FALSE(ScreenShowsSource(taken)) << "a dark screen has no source";
  static PictureSource dark;
  TakePictureSource(dark);
  EXPECT_EQ(dark.mode, 0);
  EXPECT_FALSE(ScreenShowsSource(dark)) << "mode 0 is never shown as a source";
  PortOut8(ATTR_ADDRESS, 0x3F);
  PortOut8(ATTR_ADDRESS, 0x20);
  SetMode(0x03);
  TakePictureSource(dark);
  EXPECT_EQ(dark.mode, 0) << "text mode has no source";
}

// The window's presenter looks up the colours of the changed columns of the
// rows whose source changed alone, over the picture it showed: exactly those
// are given, and looking them up gives the new picture.
TEST(PictureSourceRows, ChangedColumnsAreGivenAndKept) {
  struct Row {
    int y;  // -1: every row
    Band columns;
  };
  struct Case {
    const char* what;
    uint8_t shown_mode;
    uint8_t mode;
    void (*change)(PictureSource&);
    std::vector<Row> rows;
  };
  const std::vector<Case> cases = {
      {"13h: nothing", 0x13, 0x13, [](PictureSource&) {}, {}},
      {"13h: the last pixel", 0x13, 0x13, [](PictureSource& s) { s.bytes[320 * 200 - 1] ^= 1; }, {{199, {319, 320}}}},
      {"13h: rows 0 and 100", 0x13, 0x13,
       [](PictureSource& s) {
         s.bytes[0] ^= 1;
         s.bytes[320 * 100 + 7] ^= 1;
       },
       {{0, {0, 1}}, {100, {7, 8}}}},
      {"13h: two pixels far apart in a row", 0x13, 0x13,
       [](PictureSource& s) {
         s.bytes[320 * 5 + 3] ^= 1;
         s.bytes[320 * 5 + 300] ^= 1;
       },
       {{5, {3, 301}}}},
      {"13h: two pixels inside one eight-byte word", 0x13, 0x13,
       [](PictureSource& s) {
         s.bytes[320 * 6 + 9] ^= 1;
         s.bytes[320 * 6 + 14] ^= 1;
       },
       {{6, {9, 15}}}},
      {"13h: below the picture", 0x13, 0x13, [](PictureSource& s) { s.bytes[320 * 200] ^= 1; }, {}},
      {"13h: colour 255", 0x13, 0x13, [](PictureSource& s) { s.colours[255] ^= 1; }, {{-1, {0, 320}}}},
      {"12h: plane 3's last byte", 0x12, 0x12, [](PictureSource& s) { s.bytes[4 * PLANAR_PICTURE_BYTES - 1] ^= 1; },
       {{479, {632, 640}}}},
      {"12h: plane 0, row 10", 0x12, 0x12, [](PictureSource& s) { s.bytes[80 * 10 + 79] ^= 0x80; },
       {{10, {632, 640}}}},
      {"12h: planes 1 and 2, row 20", 0x12, 0x12,
       [](PictureSource& s) {
         s.bytes[PLANAR_PICTURE_BYTES + 80 * 20 + 2] ^= 1;
         s.bytes[2 * PLANAR_PICTURE_BYTES + 80 * 20 + 40] ^= 1;
       },
       {{20, {16, 328}}}},
      {"12h: a colour past the 16", 0x12, 0x12, [](PictureSource& s) { s.colours[16] ^= 1; }, {}},
      {"12h: colour 15", 0x12, 0x12, [](PictureSource& s) { s.colours[15] ^= 1; }, {{-1, {0, 640}}}},
      {"13h shown, now 12h", 0x13, 0x12, [](PictureSource&) {}, {{-1, {0, 640}}}},
      {"pixels shown, now 13h", 0, 0x13, [](PictureSource&) {}, {{-1, {0, 320}}}},
  };
  static PictureSource source;
  static PictureSource shown;
  std::vector<uint32_t> want(size_t{MAX_PICTURE_WIDTH} * MAX_PICTURE_HEIGHT);
  std::vector<uint32_t> got(want.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < source.bytes.size(); ++i) source.bytes[i] = static_cast<uint8_t>(i * 7 + i / 320);
    for (size_t i = 0; i < source.colours.size(); ++i) source.colours[i] = static_cast<uint32_t>(i * 0x010203);
    shown = source;
    shown.mode = c.shown_mode;
    source.mode = c.mode;
    c.change(source);
    const PictureSize size = SourceSize(source);
    const auto width = static_cast<size_t>(size.width);
    std::ranges::fill(got, 0x5A5A5A5Au);
    if (shown.mode == source.mode) ExpandSource(shown, got);  // the picture shown before
    const Band untouched{7, 9};
    std::vector<Band> changed(MAX_PICTURE_HEIGHT + 1, untouched);
    KeepChangedSourceRows(source, shown, changed);
    for (int y = 0; y < size.height; ++y) {
      Band expected{};
      for (const Row& r : c.rows) {
        if (r.y == -1 || r.y == y) expected = r.columns;
      }
      EXPECT_EQ(changed[static_cast<size_t>(y)], expected) << "row " << y;
      const Band columns = changed[static_cast<size_t>(y)];
      ExpandSourceRow(source, y, columns, std::span(got).subspan(static_cast<size_t>(y) * width, width));
    }
    EXPECT_EQ(changed[static_cast<size_t>(size.height)], untouched) << "an entry past the picture's rows was written";
    const auto picture = static_cast<ptrdiff_t>(width * static_cast<size_t>(size.height));
    ExpandSource(source, want);
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + picture, got.begin()))
        << "the changed columns looked up over the picture shown give the new one";
    ExpandSource(shown, got);
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + picture, got.begin()))
        << "what is kept gives the source's picture";
    KeepChangedSourceRows(source, shown, changed);
    EXPECT_EQ(std::ranges::count_if(changed.begin(), changed.begin() + size.height,
                                    [](Band b) { return b.first < b.end; }),
              0)
        << "kept: nothing left to give";
  }
}

TEST_F(PresentTest, WritePngRefusesShortBuffersAndBadPaths) {
  std::vector<uint32_t> small(10);
  EXPECT_FALSE(WritePng("/tmp/kav-never.png", small, 4, 4));
  EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", small, 2, 2));
  EXPECT_FALSE(WritePng("/tmp/kav-never.png", small, 0, 2));
}

// Three columns and two rows, every channel of every pixel its own value: a
// swapped channel, row or column reads back wrong.
TEST_F(PresentTest, WritePngReadsBackEveryPixelInItsPlace) {
  const std::vector<uint32_t> rgb = {0x010203, 0x102030, 0xFF0080, 0x00FF7F, 0x7F00FF, 0xFEDCBA};
  const std::string path = ::testing::TempDir() + "kav-png-" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(WritePng(path.c_str(), rgb, 3, 2));
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str()));
  EXPECT_EQ(png.width, 3u);
  EXPECT_EQ(png.height, 2u);
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr));
  std::remove(path.c_str());
  for (size_t i = 0; i < rgb.size(); ++i) {
    EXPECT_EQ(uint32_t{bytes[i * 3]} << 16 | uint32_t{bytes[i * 3 + 1]} << 8 | bytes[i * 3 + 2], rgb[i]) << i;
  }
}

}  // namespace
