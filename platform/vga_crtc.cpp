// The CRT Controller: the start address and preset row scan that scroll the
// picture, and the rest of the timing registers kept as the BIOS loads them.
#include "ports.h"
#include "vga_local.h"

// A write to the index port picks one of 25 registers, and data reads and writes then go through
// that index until it changes. A mode set replaces index and registers together. The two scroll
// getters work from the registers at each call, so they reflect the latest port writes.
VgaCrtc vga_crtc = {};

namespace {

using CrtcTable = std::array<uint8_t, CRTC_REGISTER_COUNT>;
constexpr CrtcTable MODE_03 = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                               0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                               0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr CrtcTable MODE_12 = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00,
                               0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C,
                               0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF};
constexpr CrtcTable MODE_13 = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                               0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                               0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};

}  // namespace

void CrtcLoadDefault(uint8_t mode) {
  vga_crtc = {};
  vga_crtc.regs = mode == 0x12 ? MODE_12 : mode == 0x13 ? MODE_13 : MODE_03;
}

void CrtcWrite(uint16_t port, uint8_t value) {
  if (port == CRTC_INDEX) {
    // Kept whole, without a mask: from 0x19 up, data writes are dropped and data reads give 0xFF.
    vga_crtc.index = value;
  } else if (vga_crtc.index < CRTC_REGISTER_COUNT) {
    vga_crtc.regs[vga_crtc.index] = value;
  }
}

uint8_t CrtcRead(uint16_t port) {
  if (port == CRTC_INDEX) return vga_crtc.index;
  return vga_crtc.index < CRTC_REGISTER_COUNT ? vga_crtc.regs[vga_crtc.index] : 0xFF;
}

uint16_t CrtcStartAddress() {
  // High 0x12 and low 0x34 give 0x1234.
  return static_cast<uint16_t>(vga_crtc.regs[CRTC_START_HIGH] << 8 | vga_crtc.regs[CRTC_START_LOW]);
}

// Bits 5-7 are cut off, so 0x65 gives row 5.
uint8_t CrtcPresetRowScan() { return vga_crtc.regs[CRTC_PRESET_ROW_SCAN] & 0x1F; }
