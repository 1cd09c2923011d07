// The frame copy, the frame clock on the player's ticks, and the two picture
// readers of the polygon effects (logo strip, full-screen picture with fade).
// File errors are not asked for: a missing or short file leaves the buffers
// as they were and the pending I/O code for whoever asks next.
#include <algorithm>

#include "effects/toolkit.h"
#include "platform/dos.h"
#include "show/datafile.h"
#include "platform/ports.h"
#include "platform/timebase.h"
#include "platform/video.h"
#include "show/player_link.h"

FrameState Frame = {};

namespace {

constexpr uint32_t PICTURE_HEADER_BYTES = 32;
constexpr uint8_t STRIP_FIRST_COLOUR = 224;  // the strip's 32 colours take entries 224..255
constexpr uint32_t STRIP_COLOURS = 32;
constexpr uint32_t STRIP_PICTURE_WIDTH = 80;
constexpr uint32_t STRIP_PICTURE_COLUMN = 120;  // the picture sits in columns 120..199
constexpr uint8_t STRIP_BACKGROUND = 30;        // the picture's colour 30, shown as 254
constexpr uint32_t STRIP_LAST_ROW_BYTES = 64;   // a read shorter than this ends the picture
constexpr int FADE_STEPS = 64;
constexpr uint32_t FADE_STEP_MS = 50;

void SkipHeader(DosFile& file) {
  std::array<uint8_t, PICTURE_HEADER_BYTES> header = {};
  BlockRead(file, header.data(), PICTURE_HEADER_BYTES);
}

}  // namespace

std::span<uint8_t, FRAME_BYTES> FrameBytes() { return std::span<uint8_t, FRAME_BYTES>(Frame.FrameBuffer, FRAME_BYTES); }

void ShowFrame() { VideoWriteBlock(Frame.ScreenPtr.offset, FrameBytes()); }

void TickFrameClock() {
  Frame.TimePrev = Frame.TimeNow;
  Frame.TimeNow = GetPlayerTimer();
  Frame.TimeStep = Sub32(Frame.TimeNow, Frame.TimePrev);
  Frame.TimeAcc = Add32(Frame.TimeAcc, Frame.TimeStep);
}

void LoadLogoStrip(std::string_view name, std::span<uint8_t, STRIP_BYTES> strip) {
  DosFile file;
  OpenDataFile(file, name);
  SkipHeader(file);
  PortOut8(DAC_WRITE_INDEX, STRIP_FIRST_COLOUR);
  for (uint32_t i = 0; i < STRIP_COLOURS * 3; ++i) {
    uint8_t component = 0;
    BlockRead(file, &component, 1);
    PortOut8(DAC_DATA, static_cast<uint8_t>(component >> 2));
  }
  std::ranges::fill(strip, STRIP_BACKGROUND);
  // Rows are read until one comes up short; rows past the strip's 50 are read
  // and dropped, so the file is consumed (and the I/O code left) the same way,
  // up to the rows a picture file can hold.
  std::array<uint8_t, STRIP_PICTURE_WIDTH> row_bytes = {};
  uint32_t arrived = 0;
  uint32_t row = 0;
  do {
    arrived = BlockRead(file, row_bytes.data(), STRIP_PICTURE_WIDTH);
    if (row < STRIP_ROWS) {
      std::copy_n(row_bytes.begin(), arrived, strip.begin() + row * SCREEN_WIDTH + STRIP_PICTURE_COLUMN);
    }
    ++row;
  } while (arrived >= STRIP_LAST_ROW_BYTES && row < PICTURE_MAX_ROWS);
  for (uint8_t& pixel : strip) pixel = static_cast<uint8_t>(pixel + STRIP_FIRST_COLOUR);
  FileClose(file);
}

void ReadFullPicture(std::string_view name, std::span<uint8_t, FULL_PALETTE_BYTES> palette,
                     std::span<uint8_t, FRAME_BYTES> picture) {
  DosFile file;
  OpenDataFile(file, name);
  SkipHeader(file);
  BlockRead(file, palette.data(), FULL_PALETTE_BYTES);
  BlockRead(file, picture.data(), FRAME_BYTES);
  FileClose(file);
}

void ShowPictureFadeIn(std::string_view name, std::span<uint8_t, FRAME_BYTES> picture) {
  std::array<uint8_t, FULL_PALETTE_BYTES> palette = {};
  ReadFullPicture(name, palette, picture);
  PortOut8(DAC_WRITE_INDEX, 0);
  for (uint32_t i = 0; i < FULL_PALETTE_BYTES; ++i) PortOut8(DAC_DATA, 0);
  VideoWriteBlock(0, picture);
  for (int k = 0; k < FADE_STEPS; ++k) {
    PortOut8(DAC_WRITE_INDEX, 0);
    for (const uint8_t p : palette) PortOut8(DAC_DATA, static_cast<uint8_t>((k * p) >> 8));
    Delay(FADE_STEP_MS);
  }
}
