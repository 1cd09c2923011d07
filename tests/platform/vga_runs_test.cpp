// The runs of planar writes against the byte-by-byte sequence they stand for:
// over a table of register states, the dispatching run and the general path
// leave the same planes, linear picture, latches and registers, and the fast
// path is taken exactly where it may be.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "pc_fixture.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/vga_local.h"
#include "platform/video.h"

namespace {

struct RunState {
  const char* what;
  uint8_t mode;        // BIOS mode set first
  uint8_t gc_mode;     // Graphics Controller 05h: write mode, read mode
  uint8_t rotate;      // 03h: function and rotate count
  uint8_t map_mask;    // sequencer 02h
  uint16_t offset;     // first byte of the run
  size_t count;        // masks, or pixels
  uint16_t latch_offset;  // the masked run's latch source
  bool fast;           // the fast path applies
};

// Everything a run may change.
struct Snapshot {
  VgaGfx gfx{};
  VgaPlanes planes{};
  std::array<uint8_t, PLANE_SIZE> linear{};
  bool operator==(const Snapshot&) const = default;
};

uint8_t* Linear() { return ConventionalBase() + VGA_LINEAR_BASE; }

void Take(Snapshot& s) {
  s.gfx = vga_gfx;
  s.planes = vga_planes;
  std::memcpy(s.linear.data(), Linear(), PLANE_SIZE);
}

void Restore(const Snapshot& s) {
  vga_gfx = s.gfx;
  vga_planes = s.planes;
  std::memcpy(Linear(), s.linear.data(), PLANE_SIZE);
}

uint8_t Noise(uint32_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 13); }

// Mode set, memory full of noise, the registers of the case programmed
// through the ports, latches loaded from elsewhere and an unrelated index left
// selected, so that every part of the state the run ends with counts.
void Prepare(const RunState& c) {
  Regs r;
  r.ax = c.mode;
  Intr(0x10, r);
  for (size_t p = 0; p < 4; ++p) {
    for (uint32_t i = 0; i < PLANE_SIZE; ++i) vga_planes.plane[p][i] = Noise(i * 4 + static_cast<uint32_t>(p));
  }
  for (uint32_t i = 0; i < PLANE_SIZE; ++i) Linear()[i] = Noise(i + 7);
  PortOut16(GC_INDEX, static_cast<uint16_t>(c.gc_mode << 8 | GC_MODE));
  PortOut16(GC_INDEX, static_cast<uint16_t>(c.rotate << 8 | 0x03));
  PortOut16(GC_INDEX, 0x0500);  // set/reset, used by write modes 0 and 3
  PortOut16(GC_INDEX, 0x0301);
  PortOut16(0x3C4, static_cast<uint16_t>(c.map_mask << 8 | SEQ_MAP_MASK));
  VideoRead(12345);
  PortOut8(GC_INDEX, 0x03);
}

std::vector<uint8_t> Bytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = Noise(static_cast<uint32_t>(i) * 31 + seed);
  if (count > 2) {
    v[1] = 0x00;
    v[2] = 0xFF;
  }
  return v;
}

struct VgaRunsTest : PcTest {
  std::unique_ptr<Snapshot> before = std::make_unique<Snapshot>();
  std::unique_ptr<Snapshot> general = std::make_unique<Snapshot>();
  std::unique_ptr<Snapshot> run = std::make_unique<Snapshot>();

  // The run left memory, latches and every register as the general steps did,
  // and a run of count bytes wrote something.
  void ExpectRunAsGeneral(size_t count) {
    EXPECT_TRUE(*run == *general);
    EXPECT_EQ(run->gfx.latch, general->gfx.latch);
    EXPECT_EQ(run->gfx.regs, general->gfx.regs);
    EXPECT_EQ(run->gfx.index, general->gfx.index);
    if (count > 0) {
      EXPECT_FALSE(*general == *before) << "the run wrote nothing";
    }
  }
};

TEST_F(VgaRunsTest, MaskedRunEndsAsTheByteByByteSequence) {
  const RunState cases[] = {
      {"credits pass: mode 2, replace, all planes", 0x12, 0x02, 0x00, 0x0F, 80, 38320, 38400, true},
      {"AND with the latches", 0x12, 0x02, 0x08, 0x0F, 80, 1000, 38400, true},
      {"OR, planes 0 and 2", 0x12, 0x02, 0x10, 0x05, 0, 4000, 60000, true},
      {"XOR, the rotate count has no effect", 0x12, 0x02, 0x1B, 0x0A, 300, 500, 10, true},
      {"read mode 1 selected", 0x12, 0x0A, 0x00, 0x0F, 300, 500, 10, true},
      {"text mode's planes", 0x03, 0x02, 0x00, 0x0F, 300, 500, 10, true},
      {"latch source just past the run", 0x12, 0x02, 0x00, 0x0F, 100, 200, 300, true},
      {"a single byte", 0x12, 0x02, 0x00, 0x0F, 7, 1, 8, true},
      {"empty run", 0x12, 0x02, 0x00, 0x0F, 7, 0, 8, true},
      {"latch source inside the run", 0x12, 0x02, 0x00, 0x0F, 100, 1000, 500, false},
      {"latch source at the run's first byte", 0x12, 0x02, 0x00, 0x0F, 100, 1000, 100, false},
      {"run wrapping past the segment end", 0x12, 0x02, 0x00, 0x0F, 0xFFF0, 40, 100, false},
      {"write mode 0 with set/reset", 0x12, 0x00, 0x00, 0x0F, 80, 1000, 38400, false},
      {"write mode 1", 0x12, 0x01, 0x00, 0x0F, 80, 1000, 38400, false},
      {"write mode 3", 0x12, 0x03, 0x00, 0x0F, 80, 1000, 38400, false},
      {"mode 13h: the linear picture", 0x13, 0x40, 0x00, 0x0F, 80, 1000, 38400, false},
  };
  for (const RunState& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> masks = Bytes(c.count, 3);
    const uint8_t colour = 0x1D;  // only the low four bits count
    Prepare(c);
    Take(*before);
    EXPECT_EQ(MaskedRunFastApplies(c.offset, c.count, c.latch_offset), c.fast);
    MaskedRunGeneral(c.offset, masks, colour, c.latch_offset);
    Take(*general);
    Restore(*before);
    VideoWriteMaskedRun(c.offset, masks, colour, c.latch_offset);
    Take(*run);
    ExpectRunAsGeneral(c.count);
  }
}

TEST_F(VgaRunsTest, PixelRunEndsAsTheByteByByteSequence) {
  const RunState cases[] = {
      {"picture chunk: mode 2, replace, all planes", 0x12, 0x02, 0x00, 0x0F, 38300, 800, 0, true},
      {"planes 1 and 3", 0x12, 0x02, 0x00, 0x0A, 100, 800, 0, true},
      {"read mode 1, a rotate count", 0x12, 0x0A, 0x05, 0x0F, 100, 800, 0, true},
      {"one byte: the general steps alone", 0x12, 0x02, 0x00, 0x0F, 100, 8, 0, true},
      {"ending at the segment end", 0x12, 0x02, 0x00, 0x0F, 0xFF9C, 800, 0, true},
      {"empty run", 0x12, 0x02, 0x00, 0x0F, 100, 0, 0, true},
      {"AND with the latches", 0x12, 0x02, 0x08, 0x0F, 100, 800, 0, false},
      {"XOR with the latches", 0x12, 0x02, 0x18, 0x0F, 100, 800, 0, false},
      {"a byte left part-written", 0x12, 0x02, 0x00, 0x0F, 100, 803, 0, false},
      {"wrapping past the segment end", 0x12, 0x02, 0x00, 0x0F, 0xFFA0, 800, 0, false},
      {"write mode 0", 0x12, 0x00, 0x00, 0x0F, 100, 800, 0, false},
      {"mode 13h: the linear picture", 0x13, 0x40, 0x00, 0x0F, 100, 800, 0, false},
  };
  for (const RunState& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> pixels = Bytes(c.count, 11);
    Prepare(c);
    Take(*before);
    EXPECT_EQ(PixelRunFastApplies(c.offset, c.count), c.fast);
    PixelRunGeneral(c.offset, pixels);
    Take(*general);
    Restore(*before);
    VideoWritePixelRun(c.offset, pixels);
    Take(*run);
    ExpectRunAsGeneral(c.count);
  }
}

// What the picture loader relies on: after a run every pixel shows its own
// colour, whatever the planes held.
TEST_F(VgaRunsTest, PixelRunPutsEachPixelsColourIntoThePlanes) {
  Prepare({"picture", 0x12, 0x02, 0x00, 0x0F, 0, 16, 0, true});
  const std::array<uint8_t, 16> pixels = {0x0F, 0x00, 0x01, 0x02, 0x04, 0x08, 0x15, 0xFA,
                                          0x03, 0x0C, 0x05, 0x0A, 0x00, 0x0F, 0x06, 0x09};
  VideoWritePixelRun(200, pixels);
  for (size_t k = 0; k < pixels.size(); ++k) {
    uint8_t colour = 0;
    for (size_t p = 0; p < 4; ++p) colour |= static_cast<uint8_t>((vga_planes.plane[p][200 + k / 8] >> (7 - k % 8) & 1) << p);
    EXPECT_EQ(colour, pixels[k] & 0x0F) << "pixel " << k;
  }
}

}  // namespace
