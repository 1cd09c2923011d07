// Runs of planar writes: the credits' colour pass (one colour through a bit
// mask per byte, the latches from one fixed byte) and the picture loader's
// pixels (each alone through its bit, the latches from the byte itself).
//
// Each run has a general path, the very sequence of port and memory
// operations, and a fast path for write mode 2, the mode both parts draw in,
// that computes whole plane bytes at once. The fast path is taken only where
// it gives the same planes, latches and registers; the tests hold the two
// paths to each other over a table of register states.
#include <bit>
#include <cstring>

#include "ports.h"
#include "video.h"
#include "vga_local.h"

namespace {

constexpr uint8_t MODE_LINEAR = 0x13;
constexpr int FUNCTION_REPLACE = 0;

uint16_t BitMaskOut(uint8_t mask) { return static_cast<uint16_t>(mask << 8 | GC_BIT_MASK); }

bool PlanarWriteMode2() { return vga_planes.mode != MODE_LINEAR && (vga_gfx.regs[GC_MODE] & 3) == 2; }

bool FitsInSegment(uint16_t offset, size_t count) { return offset + count <= PLANE_SIZE; }

bool PlaneEnabled(int plane) { return (vga_gfx.seq[SEQ_MAP_MASK] >> plane & 1) != 0; }

constexpr uint64_t EVERY_BYTE = 0x0101010101010101u;

// Eight pixels as one word, pixel k in byte k (the host is little-endian).
static_assert(std::endian::native == std::endian::little);
uint64_t EightPixels(const uint8_t* eight) {
  uint64_t word = 0;
  std::memcpy(&word, eight, sizeof word);
  return word;
}

// Bit `plane` of eight pixels as one plane byte, the first pixel in bit 7.
uint8_t PackPlaneBits(uint64_t eight_pixels, int plane) {
  const uint64_t bits = eight_pixels >> plane & EVERY_BYTE;
  // Pixel k sits at bit 8k; the product gathers it into bit 7 - k of the top byte.
  return static_cast<uint8_t>(bits * 0x8040201008040201u >> 56);
}

// out[i] := set where mask[i] has a bit, latch elsewhere; eight bytes a step.
void SelectBits(uint8_t* out, const uint8_t* masks, size_t count, uint8_t set, uint8_t latch) {
  const uint64_t set8 = set * EVERY_BYTE, latch8 = latch * EVERY_BYTE;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t m = 0;
    std::memcpy(&m, masks + i, 8);
    const uint64_t word = (set8 & m) | (latch8 & ~m);
    std::memcpy(out + i, &word, 8);
  }
  for (; i < count; ++i) out[i] = static_cast<uint8_t>((set & masks[i]) | (latch & ~masks[i]));
}

}  // namespace

// The latches come from outside the run, so they stay the same for every byte.
bool MaskedRunFastApplies(uint16_t offset, size_t count, uint16_t latch_offset) {
  const bool latches_outside = latch_offset < offset || latch_offset >= offset + count;
  return PlanarWriteMode2() && FitsInSegment(offset, count) && latches_outside;
}

void MaskedRunGeneral(uint16_t offset, std::span<const uint8_t> masks, uint8_t colour, uint16_t latch_offset) {
  for (size_t i = 0; i < masks.size(); ++i) {
    PortOut16(GC_INDEX, BitMaskOut(masks[i]));
    VideoRead(latch_offset);
    VideoWrite(static_cast<uint16_t>(offset + i), colour);
  }
}

// Write mode 2 with fixed latches: each enabled plane takes, per byte, the
// colour's bit combined with its latch where the mask is set, the latch elsewhere.
void MaskedRunMode2(uint16_t offset, std::span<const uint8_t> masks, uint8_t colour, uint16_t latch_offset) {
  if (masks.empty()) return;
  PlanarRead(latch_offset);
  const int function = GfxFunction();
  for (int p = 0; p < 4; ++p) {
    if (!PlaneEnabled(p)) continue;
    const uint8_t latch = vga_gfx.latch[static_cast<size_t>(p)];
    const uint8_t set = Combine(Expand(colour, p), latch, function);
    SelectBits(vga_planes.plane[static_cast<size_t>(p)].data() + offset, masks.data(), masks.size(), set, latch);
  }
  vga_gfx.index = GC_BIT_MASK;
  vga_gfx.regs[GC_BIT_MASK] = masks.back();
}

// Whole bytes of pixels in write mode 2 replacing: the last byte goes the
// general way, so its latches and the bit mask end as the sequence leaves them.
bool PixelRunFastApplies(uint16_t offset, size_t count) {
  return PlanarWriteMode2() && GfxFunction() == FUNCTION_REPLACE && count % 8 == 0 && FitsInSegment(offset, count / 8);
}

void PixelRunGeneral(uint16_t offset, std::span<const uint8_t> pixels) {
  for (size_t k = 0; k < pixels.size(); ++k) {
    const auto address = static_cast<uint16_t>(offset + k / 8);
    PortOut16(GC_INDEX, BitMaskOut(static_cast<uint8_t>(0x80u >> (k % 8))));
    VideoRead(address);
    VideoWrite(address, pixels[k]);
  }
}

void PixelRunMode2(uint16_t offset, std::span<const uint8_t> pixels) {
  if (pixels.empty()) return;
  const size_t whole = pixels.size() / 8 - 1;
  for (size_t j = 0; j < whole; ++j) {
    const uint64_t eight = EightPixels(pixels.data() + 8 * j);
    for (int p = 0; p < 4; ++p) {
      if (PlaneEnabled(p)) vga_planes.plane[static_cast<size_t>(p)][offset + j] = PackPlaneBits(eight, p);
    }
  }
  PixelRunGeneral(static_cast<uint16_t>(offset + whole), pixels.subspan(8 * whole));
}

void VideoWriteMaskedRun(uint16_t offset, std::span<const uint8_t> masks, uint8_t colour, uint16_t latch_offset) {
  if (MaskedRunFastApplies(offset, masks.size(), latch_offset)) {
    MaskedRunMode2(offset, masks, colour, latch_offset);
  } else {
    MaskedRunGeneral(offset, masks, colour, latch_offset);
  }
}

void VideoWritePixelRun(uint16_t offset, std::span<const uint8_t> pixels) {
  if (PixelRunFastApplies(offset, pixels.size())) {
    PixelRunMode2(offset, pixels);
  } else {
    PixelRunGeneral(offset, pixels);
  }
}
