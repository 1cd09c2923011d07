// The Attribute Controller: one port for index and data, told apart by a
// flip-flop that a read of Input Status 1 resets to "index".
#include "vga_local.h"

// Port writes alternate between choosing a register and filling it, and expect_data says which
// comes next; the two read functions leave that turn alone. A mode set replaces the whole state
// from one of three tables. The index byte also carries the display switch that AttrDisplayOn
// tests.
VgaAttr vga_attr = {};

namespace {

constexpr std::array<uint8_t, ATTR_REGISTER_COUNT> MODE_03 = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
constexpr std::array<uint8_t, ATTR_REGISTER_COUNT> MODE_12 = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00};
constexpr std::array<uint8_t, ATTR_REGISTER_COUNT> MODE_13 = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
    0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00};

}  // namespace

void AttrLoadDefault(uint8_t mode) {
  vga_attr = {};
  vga_attr.regs = mode == 0x12 ? MODE_12 : mode == 0x13 ? MODE_13 : MODE_03;
  // Without this bit AttrDisplayOn would be false after a mode set.
  vga_attr.index = ATTR_PALETTE_SOURCE;
}

void AttrWrite(uint8_t value) {
  if (!vga_attr.expect_data) {
    vga_attr.index = value & 0x3F;
  } else {
    const uint8_t reg = vga_attr.index & 0x1F;
    // Palette registers 0-15 keep six bits, so 0xFF is stored as 0x3F. Numbers from 0x15 up store
    // nothing, yet still use up the data turn.
    if (reg < ATTR_REGISTER_COUNT) vga_attr.regs[reg] = reg < 16 ? (value & 0x3F) : value;
  }
  vga_attr.expect_data = !vga_attr.expect_data;
}

uint8_t AttrReadIndex() { return vga_attr.index; }

uint8_t AttrReadData() {
  const uint8_t reg = vga_attr.index & 0x1F;
  return reg < ATTR_REGISTER_COUNT ? vga_attr.regs[reg] : 0xFF;
}

void AttrResetFlipFlop() { vga_attr.expect_data = false; }

bool AttrDisplayOn() { return (vga_attr.index & ATTR_PALETTE_SOURCE) != 0; }
