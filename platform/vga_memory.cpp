// Video memory as the CPU sees it: A000h planar (modes 03h, 12h) or linear
// (mode 13h, kept in conventional memory at A0000h), B800h the text sheet.
#include <algorithm>
#include <cstring>

#include "memory.h"
#include "video.h"
#include "vga_local.h"

VgaPlanes vga_planes = {};

namespace {

uint8_t* Linear13() { return ConventionalBase() + VGA_LINEAR_BASE; }

}  // namespace

uint8_t VideoRead(uint16_t offset) {
  if (vga_planes.mode == 0x13) return Linear13()[offset];
  return PlanarRead(offset);
}

void VideoWrite(uint16_t offset, uint8_t value) {
  if (vga_planes.mode == 0x13) {
    Linear13()[offset] = value;
  } else {
    PlanarWrite(offset, value);
  }
}

void VideoWriteBlock(uint16_t offset, std::span<const uint8_t> bytes) {
  const size_t n = std::min<size_t>(bytes.size(), PLANE_SIZE - offset);
  if (vga_planes.mode == 0x13) {
    if (n > 0) std::memcpy(Linear13() + offset, bytes.data(), n);
    return;
  }
  for (size_t i = 0; i < n; ++i) PlanarWrite(static_cast<uint16_t>(offset + i), bytes[i]);
}

std::span<uint8_t, TEXT_MEMORY_SIZE> TextMemory() {
  return std::span<uint8_t, TEXT_MEMORY_SIZE>(ConventionalBase() + TEXT_LINEAR_BASE, TEXT_MEMORY_SIZE);
}

uint8_t CurrentVideoMode() { return vga_planes.mode; }
