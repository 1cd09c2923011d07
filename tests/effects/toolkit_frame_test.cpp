// The frame copy and the two picture readers of the toolkit.
#include "platform/timebase.h"
#include "platform/video.h"
#include "tests/effects/effects_fixture.h"

namespace {

using FrameTest = EffectsTest;

// A picture file: 32 header bytes, the palette, then the pixels.
std::string PictureFile(const std::vector<uint8_t>& palette, const std::vector<uint8_t>& pixels) {
  std::string out(32, 'H');
  out.append(palette.begin(), palette.end());
  out.append(pixels.begin(), pixels.end());
  return out;
}

TEST_F(FrameTest, ShowFrameCopiesTheWholeFrameToTheScreen) {
  for (uint32_t i = 0; i < FRAME_BYTES; ++i) Frame.FrameBuffer[i] = static_cast<uint8_t>(i * 7);
  ShowFrame();
  for (uint32_t i : {0u, 1u, 319u, 320u, 31999u, 63999u}) EXPECT_EQ(VideoRead(static_cast<uint16_t>(i)), static_cast<uint8_t>(i * 7));
}

TEST_F(FrameTest, PictureFadeInEndsAt63Of64OfEachComponent) {
  std::vector<uint8_t> palette(768, 0);
  const std::array<uint8_t, 6> first = {255, 4, 128, 252, 3, 100};
  std::copy(first.begin(), first.end(), palette.begin());
  std::vector<uint8_t> pixels(FRAME_BYTES);
  for (uint32_t i = 0; i < FRAME_BYTES; ++i) pixels[i] = static_cast<uint8_t>(i % 251);
  WriteFile("pic.bin", PictureFile(palette, pixels));
  std::vector<uint8_t> picture(FRAME_BYTES, 0);
  const uint64_t start_us = NowMicros();
  ShowPictureFadeIn("pic.bin", std::span<uint8_t, FRAME_BYTES>(picture.data(), FRAME_BYTES));
  EXPECT_EQ(ReadDac(0), (Rgb{62, 0, 31}));   // 255 -> 62, 4 -> 0, 128 -> (63*128) shr 8
  EXPECT_EQ(ReadDac(1), (Rgb{62, 0, 24}));   // 252 -> 62, 3 -> 0, 100 -> 24
  EXPECT_EQ(ReadDac(255), (Rgb{0, 0, 0}));
  EXPECT_EQ(picture[63999], 63999 % 251);
  EXPECT_EQ(VideoRead(12345), 12345 % 251);
  EXPECT_GE(NowMicros() - start_us, 64u * 50 * 1000);  // 64 steps of 50 ms in virtual time
  EXPECT_EQ(IoResult(), 0);
}

TEST_F(FrameTest, PictureFadeInOfAMissingFileKeepsTheBuffer) {
  std::vector<uint8_t> picture(FRAME_BYTES, 0x3C);
  ShowPictureFadeIn("none.bin", std::span<uint8_t, FRAME_BYTES>(picture.data(), FRAME_BYTES));
  EXPECT_EQ(picture[0], 0x3C);
  EXPECT_EQ(VideoRead(100), 0x3C);
  EXPECT_EQ(IoResult(), IO_NOT_OPEN);
}

// A strip picture: palette colour k = (4k, 4k + 1, 4k + 2) for the 32 colours,
// `rows` rows of 80 pixels with value (row + column) mod 32, then `tail` bytes.
std::string StripFile(int rows, int tail = 0) {
  std::vector<uint8_t> palette;
  for (int k = 0; k < 32; ++k) {
    for (int c = 0; c < 3; ++c) palette.push_back(static_cast<uint8_t>(4 * k + c));
  }
  std::vector<uint8_t> pixels;
  for (int r = 0; r < rows; ++r) {
    for (int x = 0; x < 80; ++x) pixels.push_back(static_cast<uint8_t>((r + x) % 32));
  }
  for (int i = 0; i < tail; ++i) pixels.push_back(5);
  return PictureFile(palette, pixels);
}

class StripTest : public EffectsTest {
 protected:
  // The strip inside a larger buffer, so a write past its 16000 bytes shows.
  std::span<uint8_t, STRIP_BYTES> Strip() { return std::span<uint8_t, STRIP_BYTES>(buffer_.data(), STRIP_BYTES); }
  bool TailIntact() const {
    return std::all_of(buffer_.begin() + STRIP_BYTES, buffer_.end(), [](uint8_t b) { return b == GUARD_BYTE; });
  }
  uint8_t At(int x, int y) const { return buffer_[y * 320 + x]; }
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(STRIP_BYTES + 4096, GUARD_BYTE);
};

TEST_F(StripTest, StripHoldsThePictureInColumns120To199OnColour254) {
  WriteFile("strip.bin", StripFile(3));
  LoadLogoStrip("strip.bin", Strip());
  EXPECT_EQ(At(120, 0), 224);
  EXPECT_EQ(At(199, 0), 224 + 79 % 32);
  EXPECT_EQ(At(130, 2), 224 + 12);
  EXPECT_EQ(At(119, 0), 254);
  EXPECT_EQ(At(200, 1), 254);
  EXPECT_EQ(At(150, 3), 254);  // past the picture's rows
  EXPECT_EQ(At(319, 49), 254);
  EXPECT_EQ(ReadDac(224), (Rgb{0, 0, 0}));
  EXPECT_EQ(ReadDac(225), (Rgb{1, 1, 1}));      // (4, 5, 6) shr 2
  EXPECT_EQ(ReadDac(255), (Rgb{31, 31, 31}));   // (124, 125, 126) shr 2
  EXPECT_EQ(IoResult(), IO_SHORT_READ);  // the read that ends the picture comes up short
  EXPECT_TRUE(TailIntact());
}

TEST_F(StripTest, APartialLastRowIsStoredAsFarAsItArrived) {
  for (const int tail : {70, 63, 1}) {
    std::fill(buffer_.begin(), buffer_.end(), GUARD_BYTE);
    WriteFile("strip.bin", StripFile(2, tail));
    LoadLogoStrip("strip.bin", Strip());
    EXPECT_EQ(At(120 + tail - 1, 2), 224 + 5) << tail;
    EXPECT_EQ(At(120 + tail, 2), 254) << tail;
    EXPECT_EQ(At(120, 3), 254) << tail;
  }
}

TEST_F(StripTest, AStripFileWithMoreThan50RowsStoresOnly50) {
  WriteFile("strip.bin", StripFile(80));
  LoadLogoStrip("strip.bin", Strip());
  EXPECT_EQ(At(120, 49), 224 + 49 % 32);
  EXPECT_TRUE(TailIntact());
  EXPECT_EQ(IoResult(), IO_SHORT_READ);  // the file is still read to its end
}

TEST_F(StripTest, AMissingStripFileLeavesTheBackground) {
  LoadLogoStrip("none.bin", Strip());
  EXPECT_TRUE(std::all_of(buffer_.begin(), buffer_.begin() + STRIP_BYTES, [](uint8_t b) { return b == 254; }));
  EXPECT_TRUE(TailIntact());
}

}  // namespace
