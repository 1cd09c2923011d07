// The Graphics Controller and the sequencer's map mask: how a CPU byte reaches
// the four planes. A read loads the four latches; a write combines the written
// byte (write mode 0: rotated, or set/reset; mode 2: the low four bits as a
// colour; mode 3: set/reset through the rotated byte as a mask; mode 1: the
// latches) with the latches through the logical function and the bit mask,
// then stores it into the planes the map mask enables.
#include "ports.h"
#include "vga_local.h"

VgaGfx vga_gfx = {};

namespace {

using GfxTable = std::array<uint8_t, GC_REGISTER_COUNT>;
constexpr GfxTable MODE_03 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
constexpr GfxTable MODE_12 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};
constexpr GfxTable MODE_13 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
using SeqTable = std::array<uint8_t, 5>;
constexpr SeqTable SEQ_03 = {0x03, 0x00, 0x03, 0x00, 0x02};
constexpr SeqTable SEQ_12 = {0x03, 0x01, 0x0F, 0x00, 0x06};
constexpr SeqTable SEQ_13 = {0x03, 0x01, 0x0F, 0x00, 0x0E};

uint8_t Rotate(uint8_t v, int count) {
  return static_cast<uint8_t>((v >> count | v << (8 - count)) & 0xFF);
}

}  // namespace

void GfxLoadDefault(uint8_t mode) {
  vga_gfx = {};
  vga_gfx.regs = mode == 0x12 ? MODE_12 : mode == 0x13 ? MODE_13 : MODE_03;
  vga_gfx.seq = mode == 0x12 ? SEQ_12 : mode == 0x13 ? SEQ_13 : SEQ_03;
}

void GfxWrite(uint16_t port, uint8_t value) {
  switch (port) {
    case GC_INDEX: vga_gfx.index = value; break;
    case GC_DATA:
      if (vga_gfx.index < GC_REGISTER_COUNT) vga_gfx.regs[vga_gfx.index] = value;
      break;
    case SEQ_INDEX: vga_gfx.seq_index = value; break;
    case SEQ_DATA:
      if (vga_gfx.seq_index < vga_gfx.seq.size()) vga_gfx.seq[vga_gfx.seq_index] = value;
      break;
    default: break;
  }
}

uint8_t GfxRead(uint16_t port) {
  switch (port) {
    case GC_INDEX: return vga_gfx.index;
    case GC_DATA: return vga_gfx.index < GC_REGISTER_COUNT ? vga_gfx.regs[vga_gfx.index] : 0xFF;
    case SEQ_INDEX: return vga_gfx.seq_index;
    case SEQ_DATA: return vga_gfx.seq_index < vga_gfx.seq.size() ? vga_gfx.seq[vga_gfx.seq_index] : 0xFF;
    default: return 0xFF;
  }
}

uint8_t PlanarRead(uint16_t offset) {
  for (int p = 0; p < 4; ++p) vga_gfx.latch[p] = vga_planes.plane[p][offset];
  const auto& r = vga_gfx.regs;
  if ((r[GC_MODE] & 0x08) == 0) return vga_gfx.latch[r[GC_READ_MAP] & 3];
  // Read mode 1: a set bit where every plane that counts matches the colour compare.
  uint8_t differ = 0;
  for (int p = 0; p < 4; ++p) {
    if (r[GC_COLOR_DONT_CARE] >> p & 1) differ = static_cast<uint8_t>(differ | (vga_gfx.latch[p] ^ Expand(r[GC_COLOR_COMPARE], p)));
  }
  return static_cast<uint8_t>(~differ);
}

void PlanarWrite(uint16_t offset, uint8_t value) {
  const auto& r = vga_gfx.regs;
  const int write_mode = r[GC_MODE] & 3;
  const int function = GfxFunction();
  const int rotate = r[GC_DATA_ROTATE] & 7;
  const uint8_t map_mask = vga_gfx.seq[SEQ_MAP_MASK];
  uint8_t mask = r[GC_BIT_MASK];
  if (write_mode == 3) mask &= Rotate(value, rotate);
  for (int p = 0; p < 4; ++p) {
    if ((map_mask >> p & 1) == 0) continue;
    const uint8_t latch = vga_gfx.latch[p];
    uint8_t data = 0;
    switch (write_mode) {
      case 0:
        data = (r[GC_ENABLE_SET_RESET] >> p & 1) ? Expand(r[GC_SET_RESET], p) : Rotate(value, rotate);
        break;
      case 1:
        vga_planes.plane[p][offset] = latch;
        continue;
      case 2:
        data = Expand(value, p);
        break;
      default:
        data = Expand(r[GC_SET_RESET], p);
        break;
    }
    data = Combine(data, latch, function);
    vga_planes.plane[p][offset] = static_cast<uint8_t>((data & mask) | (latch & ~mask));
  }
}
