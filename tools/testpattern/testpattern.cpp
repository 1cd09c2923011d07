// Shows a test pattern in text mode 03h, mode 12h and mode 13h, half a second
// each, drawn the way the show's programs draw: text cells written to B800h,
// mode 12h pixels through write mode 2 and the bit mask, mode 13h bytes.
//
//   KAV_DISPLAY=capture KAV_CAPTURE_PNG=out KAV_CAPTURE_FRAMES=20,55,90 testpattern
// writes one PNG of each mode.
#include <cmath>
#include <cstdio>

#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/timebase.h"
#include "platform/video.h"

namespace {

constexpr uint32_t HOLD_MS = 500;

void SetMode(uint8_t mode) {
  Regs r;
  r.ax = mode;
  Intr(0x10, r);
}

void PutText(int row, int column, const char* text, uint8_t attribute) {
  auto sheet = TextMemory();
  for (; *text; ++text, ++column) {
    const size_t at = static_cast<size_t>((row * 80 + column) * 2);
    sheet[at] = static_cast<uint8_t>(*text);
    sheet[at + 1] = attribute;
  }
}

// All 256 characters in a 16x16 block, each attribute in another, a frame of
// double lines around the screen.
void DrawTextPattern() {
  auto sheet = TextMemory();
  auto cell = [&](int row, int column, uint8_t ch, uint8_t attribute) {
    const size_t at = static_cast<size_t>((row * 80 + column) * 2);
    sheet[at] = ch;
    sheet[at + 1] = attribute;
  };
  for (int c = 1; c < 79; ++c) {
    cell(0, c, 0xCD, 0x1F);
    cell(24, c, 0xCD, 0x1F);
  }
  for (int r = 1; r < 24; ++r) {
    cell(r, 0, 0xBA, 0x1F);
    cell(r, 79, 0xBA, 0x1F);
  }
  cell(0, 0, 0xC9, 0x1F);
  cell(0, 79, 0xBB, 0x1F);
  cell(24, 0, 0xC8, 0x1F);
  cell(24, 79, 0xBC, 0x1F);
  PutText(1, 3, "Mode 03h: code page 437 and the 16x16 attributes", 0x0E);
  for (int i = 0; i < 256; ++i) {
    cell(3 + i / 16, 3 + (i % 16) * 2, static_cast<uint8_t>(i), 0x07);
    cell(3 + i / 16, 40 + (i % 16) * 2, 0xFE, static_cast<uint8_t>(i));
    cell(3 + i / 16, 41 + (i % 16) * 2, 'A', static_cast<uint8_t>(i));
  }
  for (int c = 3; c < 76; ++c) cell(20, c, static_cast<uint8_t>(0xB0 + c % 3), 0x0A);
  PutText(22, 3, "\xDA\xC4\xC4\xC2\xC4\xC4\xBF  \xC9\xCD\xCD\xCB\xCD\xCD\xBB  \xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE  \xFA middle dot", 0x0F);
}

// Sixteen colour bars, a one-pixel checkerboard band and a circle, each pixel
// through write mode 2 with the bit mask as the picture loader draws.
void DrawPlanarPattern() {
  PortOut16(GC_INDEX, 0x0205);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      uint8_t colour = static_cast<uint8_t>(x / 40);
      if (y >= 400 && y < 440) colour = ((x ^ y) & 1) ? 15 : 0;
      const int dx = x - 320, dy = y - 200;
      const int d2 = dx * dx + dy * dy;
      if (d2 > 150 * 150 && d2 < 154 * 154) colour = 15;
      const uint16_t address = static_cast<uint16_t>(y * 80 + x / 8);
      PortOut16(GC_INDEX, static_cast<uint16_t>((0x80 >> (x & 7)) << 8 | GC_BIT_MASK));
      VideoRead(address);
      VideoWrite(address, colour);
    }
  }
  PortOut16(GC_INDEX, 0xFF08);
  PortOut16(GC_INDEX, 0x0005);
}

// The 256 default colours as a 16x16 grid with a white border, and a gradient
// of DAC colours set by the program below it.
void DrawLinearPattern() {
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t colour = 0;
      if (y < 160) colour = static_cast<uint8_t>((y / 10) * 16 + x / 20);
      else if (y >= 170 && y < 190) colour = static_cast<uint8_t>(x * 64 / 320 + 192);
      if (x == 0 || x == 319 || y == 0 || y == 199) colour = 15;
      VideoWrite(static_cast<uint16_t>(y * 320 + x), colour);
    }
  }
  // Colours 192..255 become a red ramp (only under the grid's last rows).
  PortOut8(DAC_WRITE_INDEX, 192);
  for (uint8_t i = 0; i < 64; ++i) {
    PortOut8(DAC_DATA, i);
    PortOut8(DAC_DATA, 0);
    PortOut8(DAC_DATA, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  PcStart(argc, argv, ProgramKind::Graphics);
  DrawTextPattern();
  Delay(HOLD_MS);
  SetMode(0x12);
  DrawPlanarPattern();
  Delay(HOLD_MS);
  SetMode(0x13);
  DrawLinearPattern();
  Delay(HOLD_MS);
  SetMode(0x03);
  Halt(0);
}
