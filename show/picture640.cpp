#include "show/picture640.h"

#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/timebase.h"
#include "platform/video.h"
#include "show/datafile.h"
#include "show/speaker.h"

Picture640State picture640 = {};

namespace {

// kav.025 and kav.026 carry a 256-colour palette; colours 16..255 are skipped.
constexpr uint32_t DISCARDED_PALETTE_BYTES = 3 * (256 - PICTURE640_COLOURS);
constexpr uint8_t ATTR_PALETTE_LAST = 15;
constexpr uint8_t ATTR_DISPLAY_ON = 0x20;  // palette address source: the screen shows again
constexpr uint16_t VIDEO_BYTES_PER_CHUNK = PICTURE640_CHUNK_PIXELS / 8;
constexpr uint32_t MAIN_FADE_STEP_MS = 10;
constexpr uint32_t END_FADE_STEP_MS = 5;

// Attribute palette registers 1..15 := 1..15 (pixel value n shows DAC colour
// n; register 0 keeps the mode set's 0), display on; DAC colours 0..15 black.
void PreparePalette() {
  PortIn8(INPUT_STATUS_1);  // resets the attribute controller's index/data flip-flop
  for (uint8_t n = ATTR_PALETTE_LAST; n >= 1; --n) {
    PortOut8(ATTR_ADDRESS, n);
    PortOut8(ATTR_ADDRESS, n);
  }
  PortOut8(ATTR_ADDRESS, ATTR_DISPLAY_ON);
  PortOut8(DAC_WRITE_INDEX, 0);
  for (uint32_t i = 0; i < PICTURE640_PALETTE_BYTES; ++i) PortOut8(DAC_DATA, 0);
}

void ReadPalette() {
  BlockRead(picture640.File, picture640.PicturePalette.data(), PICTURE640_PALETTE_BYTES);
  for (uint8_t& v : picture640.PicturePalette) v = static_cast<uint8_t>(v >> 2);
}

// One chunk at video offset k * 100: each pixel alone through the bit mask,
// the read loading the latches so that the byte's other seven pixels stay.
void DrawChunk(uint32_t k) {
  VideoWritePixelRun(static_cast<uint16_t>(k * VIDEO_BYTES_PER_CHUNK), picture640.PixelBuffer);
}

void DrawPixels() {
  for (uint32_t k = 0; k < PICTURE640_CHUNKS; ++k) {
    ReadPixelChunk();
    DrawChunk(k);
  }
}

void FadeIn(uint32_t step_ms) {
  for (uint16_t level = 0; level <= PICTURE640_FADE_STEPS; ++level) {
    picture640.FadeLevel = level;
    WritePictureColours(level);
    Delay(step_ms);
  }
}

void StopOnPendingError() {
  if (IoPending() != 0) RunError(IoResult());
}

}  // namespace

void WritePictureColours(uint16_t level) {
  PortOut8(DAC_WRITE_INDEX, 0);
  for (uint8_t v : picture640.PicturePalette) PortOut8(DAC_DATA, static_cast<uint8_t>(v * level / 100));
}

// Each chunk first takes the pending code; only when there was none is the
// next chunk read. So an earlier failure skips one read, and after a short read
// the buffer is drawn again into every later chunk.
void ReadPixelChunk() {
  if (IoResult() == 0) BlockRead(picture640.File, picture640.PixelBuffer.data(), PICTURE640_CHUNK_PIXELS);
}

void OpenPicture640(std::string_view file_name) {
  OpenDataFile(picture640.File, file_name);
  BlockRead(picture640.File, picture640.PixelBuffer.data(), PICTURE_HEADER_BYTES);  // overwritten, never used
  ReadPalette();
  for (uint32_t i = 0; i < DISCARDED_PALETTE_BYTES; ++i) {
    uint8_t discarded = 0;
    BlockRead(picture640.File, &discarded, 1);
  }
}

void OpenPicture640End(std::string_view file_name) {
  OpenDataFile(picture640.File, file_name);
  StopOnPendingError();
  BlockRead(picture640.File, picture640.PixelBuffer.data(), PICTURE_HEADER_BYTES);
  StopOnPendingError();
  ReadPalette();
  StopOnPendingError();
}

void ShowPicture640(std::string_view file_name) {
  PreparePalette();
  OpenPicture640(file_name);
  DrawPixels();
  FadeIn(MAIN_FADE_STEP_MS);
  FileClose(picture640.File);
  StopOnPendingError();
}

void FadeOutPicture640() {
  for (int level = PICTURE640_FADE_STEPS; level >= 0; --level) {
    picture640.FadeLevel = static_cast<uint16_t>(level);
    WritePictureColours(picture640.FadeLevel);
    Delay(MAIN_FADE_STEP_MS);
  }
}

void ShowPicture640End(std::string_view file_name) {
  PreparePalette();
  OpenPicture640End(file_name);
  DrawPixels();
  FadeIn(END_FADE_STEP_MS);
  FileClose(picture640.File);
  SpeakerOff();
  StopOnPendingError();
}
