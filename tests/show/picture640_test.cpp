// The 640x480 picture loader: what lands in the planes and the DAC, the fades,
// and every failure case through the pending I/O error code.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/present.h"
#include "platform/timebase.h"
#include "show/picture640.h"
#include "show/sequencer.h"
#include "show_fixture.h"

namespace {

constexpr uint32_t PIXELS = 640 * 480;
constexpr uint32_t CHUNK = 800;
constexpr uint8_t GC_READ_MAP_SELECT = 0x04;
constexpr uint64_t REFRESH_US = 1000000 / 70;  // the one 3DAh read may wait for the next retrace edge

// Virtual time a fade took: its steps' delays, plus at most one refresh.
void ExpectFadeTime(uint64_t elapsed_us, uint64_t step_ms) {
  EXPECT_GE(elapsed_us, 101 * step_ms * 1000);
  EXPECT_LT(elapsed_us, 101 * step_ms * 1000 + REFRESH_US);
}

// Pixel bytes run through all 256 values, so the high nibble must be ignored.
uint8_t PatternPixel(uint32_t i) { return static_cast<uint8_t>(i * 7 + i / 640 * 3); }

// Colour n of the file: red 16n + 15 (255 for colour 15), then green and blue.
std::array<uint8_t, 3> FileColour(uint32_t n) {
  return {static_cast<uint8_t>(16 * n + 15), static_cast<uint8_t>(255 - 16 * n), static_cast<uint8_t>(4 * n + 128)};
}

// A picture file: header, `colours` palette entries, then `pixel_bytes` pixels.
std::vector<uint8_t> PictureFile(uint32_t colours, uint32_t pixel_bytes) {
  std::vector<uint8_t> file(32, 0xEE);
  for (uint32_t n = 0; n < colours; ++n) {
    const auto rgb = n < 16 ? FileColour(n) : std::array<uint8_t, 3>{0x55, 0x66, 0x77};
    file.insert(file.end(), rgb.begin(), rgb.end());
  }
  for (uint32_t i = 0; i < pixel_bytes; ++i) file.push_back(PatternPixel(i));
  return file;
}

// The colour of one pixel read back from the four planes (read mode 0, map select).
uint8_t PlanePixel(uint32_t i) {
  const auto offset = static_cast<uint16_t>(i / 8);
  const int bit = 7 - static_cast<int>(i % 8);
  uint8_t colour = 0;
  for (uint8_t plane = 0; plane < 4; ++plane) {
    PortOut8(GC_INDEX, GC_READ_MAP_SELECT);
    PortOut8(GC_DATA, plane);
    colour = static_cast<uint8_t>(colour | ((VideoRead(offset) >> bit) & 1) << plane);
  }
  return colour;
}

class Picture640Test : public ShowTest {
 protected:
  void SetUp() override {
    ShowTest::SetUp();
    picture640 = {};
    SetPictureMode();
  }
};

TEST_F(Picture640Test, FullFileDrawsEveryPixelByItsLowNibbleAndFadesToTheFileColours) {
  WriteFile("kav.025", PictureFile(256, PIXELS));  // exactly 308,000 bytes
  ShowPicture640("kav.025");
  EXPECT_EQ(IoPending(), 0);
  for (uint32_t i = 0; i < PIXELS; i += 97) ASSERT_EQ(PlanePixel(i), PatternPixel(i) & 15) << "pixel " << i;
  EXPECT_EQ(PlanePixel(PIXELS - 1), PatternPixel(PIXELS - 1) & 15);
  for (uint8_t n = 0; n < 16; ++n) {
    const auto rgb = FileColour(n);
    const Rgb dac = {static_cast<uint8_t>(rgb[0] >> 2), static_cast<uint8_t>(rgb[1] >> 2),
                     static_cast<uint8_t>(rgb[2] >> 2)};
    EXPECT_EQ(ReadDac(n), dac) << "colour " << int{n};
  }
  EXPECT_EQ(picture640.FadeLevel, 100);
}

TEST_F(Picture640Test, AttributePaletteMapsPixelValueNToDacColourN) {
  WriteFile("kav.025", PictureFile(256, PIXELS));
  ShowPicture640("kav.025");
  // Mode 12h leaves attribute register 6 at 14h; the loader set it to 6, so
  // the picture's pixel 6 shows DAC colour 6.
  std::vector<uint32_t> rgb(PIXELS);
  RenderPicture(rgb);
  const auto dac = ReadDac(6);
  auto expand = [](uint8_t v) { return static_cast<uint32_t>(v << 2 | v >> 4); };
  const uint32_t colour6 = expand(dac.r) << 16 | expand(dac.g) << 8 | expand(dac.b);
  for (uint32_t i = 0; i < 64; ++i) {
    if ((PatternPixel(i) & 15) == 6) {
      EXPECT_EQ(rgb[i], colour6) << "pixel " << i;
    }
  }
}

TEST_F(Picture640Test, FadeValuesAreTruncatedPercentages) {
  picture640.PicturePalette.fill(63);  // a palette byte of 255 after the shift
  struct Case {
    uint16_t level;
    uint8_t dac;
  };
  const std::array<Case, 5> cases = {{{100, 63}, {50, 31}, {1, 0}, {0, 0}, {99, 62}}};
  for (const auto& c : cases) {
    WritePictureColours(c.level);
    EXPECT_EQ(ReadDac(0).r, c.dac) << "level " << c.level;
    EXPECT_EQ(ReadDac(15).b, c.dac) << "level " << c.level;
  }
}

TEST_F(Picture640Test, FadeOutStartsAtFullColourEndsBlackAndKeepsThePixels) {
  WriteFile("kav.025", PictureFile(256, PIXELS));
  ShowPicture640("kav.025");
  std::vector<uint8_t> before;
  for (uint32_t i = 0; i < PIXELS; i += 131) before.push_back(PlanePixel(i));
  const uint64_t start = NowMicros();
  FadeOutPicture640();
  EXPECT_EQ(NowMicros() - start, 101u * 10000u);  // 101 steps of 10 ms, no port wait
  for (uint8_t n = 0; n < 16; ++n) EXPECT_EQ(ReadDac(n), (Rgb{0, 0, 0})) << int{n};
  std::vector<uint8_t> after;
  for (uint32_t i = 0; i < PIXELS; i += 131) after.push_back(PlanePixel(i));
  EXPECT_EQ(after, before);
  EXPECT_EQ(picture640.FadeLevel, 0);
}

// The run-time error that ends a load, by what the file holds. Pixel reads
// alternate between skipped (code taken) and made after a short read, so
// whether the last chunk's read was made decides between 100 and a normal end.
struct FailureCase {
  const char* name;
  int64_t file_bytes;  // -1: no file at all
  int exit_code;       // 0: the load ends normally
};

constexpr int64_t PIXELS_AT = 800;  // 32-byte header + 256 colours

class Picture640FailureTest : public Picture640Test, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Picture640FailureTest, EndsWithTheCodePendingAfterTheClose) {
  const FailureCase& c = GetParam();
  if (c.file_bytes >= 0) {
    auto file = PictureFile(256, PIXELS + 5000);
    file.resize(static_cast<size_t>(c.file_bytes));
    WriteFile("kav.025", file);
  }
  if (c.exit_code == 0) {
    ShowPicture640("kav.025");
    EXPECT_EQ(IoPending(), 0);
  } else {
    EXPECT_EXIT(ShowPicture640("kav.025"), ::testing::ExitedWithCode(c.exit_code), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Picture640FailureTest,
    ::testing::Values(FailureCase{"missing", -1, 103},                                  // reads and close on no file
                      FailureCase{"cut_in_palette", 500, 100},                          // chunk 0 skipped ... 383 read
                      FailureCase{"no_pixels", PIXELS_AT, 0},                            // chunk 0 read ... 383 skipped
                      FailureCase{"last_chunk_short", PIXELS_AT + PIXELS - 400, 100},   // read 383 comes up short
                      FailureCase{"chunk_382_short", PIXELS_AT + PIXELS - 1200, 0},      // 383 skipped
                      FailureCase{"chunk_381_short", PIXELS_AT + PIXELS - 2000, 100},    // 383 read, empty
                      FailureCase{"exact_size", PIXELS_AT + PIXELS, 0},                  // 308,000 bytes
                      FailureCase{"longer_than_needed", PIXELS_AT + PIXELS + 5000, 0}),  // the rest is not read
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(Picture640Test, MissingFileIsNamedOnStandardError) {
  EXPECT_EXIT(ShowPicture640("kav.025"), ::testing::ExitedWithCode(103), "kav\\.025");
}

TEST_F(Picture640Test, ShortReadRedrawsTheBufferIntoEveryLaterChunk) {
  WriteFile("kav.025", PictureFile(256, PIXELS - 1200));  // chunk 382 gets 400 bytes
  ShowPicture640("kav.025");
  // Chunk 382: the 400 bytes that arrived, then the rest of chunk 381's bytes.
  for (uint32_t j = 0; j < CHUNK; ++j) {
    const uint32_t source = j < 400 ? 382 * CHUNK + j : 381 * CHUNK + j;
    ASSERT_EQ(PlanePixel(382 * CHUNK + j), PatternPixel(source) & 15) << j;
    ASSERT_EQ(PlanePixel(383 * CHUNK + j), PatternPixel(source) & 15) << j;  // drawn again
  }
}

TEST_F(Picture640Test, CodeLeftPendingEarlierSkipsTheFirstReadAndDrawsOneChunkLower) {
  WriteFile("kav.025", PictureFile(256, PIXELS));
  DosFile f;
  FileOpen(f, "kav.999");  // an effect's unchecked open leaves 2 pending
  ASSERT_EQ(IoPending(), IO_FILE_NOT_FOUND);
  picture640.PixelBuffer.fill(0x03);
  ShowPicture640("kav.025");
  EXPECT_EQ(IoPending(), 0);
  // Chunk 0 shows the buffer as the header read left it: 32 header bytes, then old contents.
  EXPECT_EQ(PlanePixel(0), 0xEE & 15);
  EXPECT_EQ(PlanePixel(31), 0xEE & 15);
  EXPECT_EQ(PlanePixel(32), 3);
  EXPECT_EQ(PlanePixel(CHUNK - 1), 3);
  for (uint32_t i = CHUNK; i < PIXELS; i += 89) ASSERT_EQ(PlanePixel(i), PatternPixel(i - CHUNK) & 15) << i;
}

// The end part's variant on a 16-colour file (pixels from offset 80).
TEST_F(Picture640Test, EndVariantReadsPixelsFromOffset80FadesIn5MsStepsAndSilencesTheSpeaker) {
  WriteFile("kav.027", PictureFile(16, PIXELS));
  PortOut8(SYSTEM_CONTROL, 0x03);
  const uint64_t start = NowMicros();
  ShowPicture640End("kav.027");
  ExpectFadeTime(NowMicros() - start, 5);
  EXPECT_EQ(PortIn8(SYSTEM_CONTROL) & 0x03, 0);
  EXPECT_EQ(IoPending(), 0);
  for (uint32_t i = 0; i < PIXELS; i += 101) ASSERT_EQ(PlanePixel(i), PatternPixel(i) & 15) << i;
  EXPECT_EQ(ReadDac(15), (Rgb{63, 3, 47}));  // 255, 15, 188 in the file
}

TEST_F(Picture640Test, MainLoaderFadesInWith10MsSteps) {
  WriteFile("kav.025", PictureFile(256, PIXELS));
  const uint64_t start = NowMicros();
  ShowPicture640("kav.025");
  ExpectFadeTime(NowMicros() - start, 10);
}

struct EndFailureCase {
  const char* name;
  int64_t file_bytes;  // -1: no file
  int pending_before;  // a code left by an earlier operation of the part
  int exit_code;
};

class EndVariantFailureTest : public Picture640Test, public ::testing::WithParamInterface<EndFailureCase> {};

TEST_P(EndVariantFailureTest, StopsBeforeDrawingWithTheCode) {
  const EndFailureCase& c = GetParam();
  if (c.file_bytes >= 0) {
    auto file = PictureFile(16, PIXELS);
    file.resize(static_cast<size_t>(c.file_bytes));
    WriteFile("kav.027", file);
  }
  if (c.pending_before != 0) SetIoError(c.pending_before);
  EXPECT_EXIT(ShowPicture640End("kav.027"), ::testing::ExitedWithCode(c.exit_code), "");
}

INSTANTIATE_TEST_SUITE_P(Files, EndVariantFailureTest,
                         ::testing::Values(EndFailureCase{"missing", -1, 0, 2},
                                           EndFailureCase{"pending_from_font", 80 + PIXELS, 100, 100},
                                           EndFailureCase{"short_header", 20, 0, 100},
                                           EndFailureCase{"short_palette", 50, 0, 100}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
