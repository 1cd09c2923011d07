// The VGA DAC: 256 colours of three 6-bit components, written and read back
// through an index that advances by itself after each blue.
#include <cstddef>

#include "ports.h"
#include "vga_local.h"

VgaDac vga_dac = {};

namespace {

uint32_t Expand6(uint8_t v) {
  // 6-bit component to 8 bits, so that 63 becomes 255.
  return static_cast<uint32_t>(v << 2 | v >> 4);
}

void UpdateRgb32(uint8_t index) {
  const uint8_t* c = &vga_dac.rgb[index * 3u];
  vga_dac.rgb32[index] = Expand6(c[0]) << 16 | Expand6(c[1]) << 8 | Expand6(c[2]);
}

void SetColor(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  vga_dac.rgb[index * 3u] = r;
  vga_dac.rgb[index * 3u + 1] = g;
  vga_dac.rgb[index * 3u + 2] = b;
  UpdateRgb32(index);
}

// The 64 colours of the EGA palette: bits 0-2 blue, green, red at 2/3,
// bits 3-5 blue, green, red at 1/3.
void SetEgaColor(uint8_t index, uint8_t ega) {
  auto level = [ega](int high_bit, int low_bit) {
    return static_cast<uint8_t>(((ega >> high_bit) & 1) * 42 + ((ega >> low_bit) & 1) * 21);
  };
  SetColor(index, level(2, 5), level(1, 4), level(0, 3));
}

// Mode 13h: the 16 CGA colours, a grey ramp, then nine blocks of 24 hues
// (three intensities times three saturations) and eight blacks.
void LoadDefault256() {
  constexpr std::array<uint8_t, 16> cga_as_ega = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (uint8_t i = 0; i < 16; ++i) SetEgaColor(i, cga_as_ega[i]);
  constexpr std::array<uint8_t, 16> grey = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (uint8_t i = 0; i < 16; ++i) SetColor(static_cast<uint8_t>(16 + i), grey[i], grey[i], grey[i]);
  // Per block the five levels a hue component steps through, low to high.
  constexpr std::array<std::array<uint8_t, 5>, 9> levels = {{
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  }};
  int index = 32;
  for (const auto& v : levels) {
    // Around the colour circle from blue: each of the six sides moves one
    // component through the five levels (4 steps), 24 hues in all.
    for (int hue = 0; hue < 24; ++hue) {
      const int side = hue / 4, step = hue % 4;
      uint8_t r = 0, g = 0, b = 0;
      switch (side) {
        case 0: r = v[static_cast<size_t>(step)]; g = v[0]; b = v[4]; break;      // blue to magenta
        case 1: r = v[4]; g = v[0]; b = v[static_cast<size_t>(4 - step)]; break;  // magenta to red
        case 2: r = v[4]; g = v[static_cast<size_t>(step)]; b = v[0]; break;      // red to yellow
        case 3: r = v[static_cast<size_t>(4 - step)]; g = v[4]; b = v[0]; break;  // yellow to green
        case 4: r = v[0]; g = v[4]; b = v[static_cast<size_t>(step)]; break;      // green to cyan
        default: r = v[0]; g = v[static_cast<size_t>(4 - step)]; b = v[4]; break; // cyan to blue
      }
      SetColor(static_cast<uint8_t>(index++), r, g, b);
    }
  }
  for (; index < 256; ++index) SetColor(static_cast<uint8_t>(index), 0, 0, 0);
}

}  // namespace

void DacLoadDefault(uint8_t mode) {
  vga_dac = {};
  if (mode == 0x13) {
    LoadDefault256();
    return;
  }
  for (uint8_t i = 0; i < 64; ++i) SetEgaColor(i, i);
  for (int i = 64; i < 256; ++i) SetColor(static_cast<uint8_t>(i), 0, 0, 0);
}

void DacWrite(uint16_t port, uint8_t value) {
  switch (port) {
    case DAC_WRITE_INDEX:
      vga_dac.write_index = value;
      vga_dac.write_component = 0;
      vga_dac.read_mode = false;
      break;
    case DAC_READ_INDEX:
      vga_dac.read_index = value;
      vga_dac.read_component = 0;
      vga_dac.read_mode = true;
      break;
    case DAC_DATA: {
      vga_dac.rgb[vga_dac.write_index * 3u + vga_dac.write_component] = value & 0x3F;
      if (++vga_dac.write_component == 3) {
        UpdateRgb32(vga_dac.write_index);
        vga_dac.write_component = 0;
        ++vga_dac.write_index;  // 8-bit wrap from 255 to 0 intended
      }
      break;
    }
    default:
      break;
  }
}

uint8_t DacRead(uint16_t port) {
  switch (port) {
    case DAC_STATE:
      return vga_dac.read_mode ? 0x03 : 0x00;
    case DAC_WRITE_INDEX:
      return vga_dac.write_index;
    case DAC_DATA: {
      const uint8_t v = vga_dac.rgb[vga_dac.read_index * 3u + vga_dac.read_component];
      if (++vga_dac.read_component == 3) {
        vga_dac.read_component = 0;
        ++vga_dac.read_index;
      }
      return v;
    }
    default:
      return 0xFF;
  }
}
