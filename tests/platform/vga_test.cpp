// The VGA registers as programs drive them: the Graphics Controller's write
// modes with latches, bit mask and map mask; the DAC's auto-increment and
// read-back; the attribute flip-flop; the state a mode set leaves.
#include <array>

#include "pc_fixture.h"
#include "platform/ports.h"
#include "platform/video.h"

namespace {

// Each test starts in mode 12h, primes plane bytes with Fill, drives the registers through the
// ports and checks memory with Planes or the registers by reading them back. A 16-bit port write
// carries the register index in its low byte and the data in its high byte. Register and latch
// state persists from one call to the next, so a test that changes the write mode or bit mask has
// to restore them before the next Fill, which relies on write mode 0 and a full bit mask.
constexpr uint16_t SEQ_INDEX = 0x3C4;

struct VgaTest : PcTest {
  void SetUp() override {
    PcTest::SetUp();
    SetMode(0x12);
  }
  static void SetMode(uint8_t mode) {
    Regs r;
    // The mode fits in AL, which leaves AH at 0, the BIOS function that sets a mode. Bit 7 of the
    // number travels along, so 0x92 asks for mode 12h without clearing memory.
    r.ax = mode;
    Intr(0x10, r);
  }
  // Writes the four plane bytes of one address through the map mask.
  static void Fill(uint16_t offset, std::array<uint8_t, 4> planes) {
    for (int p = 0; p < 4; ++p) {
      // Register 2 is the map mask with one bit per plane: p = 2 sends 0x0402, and the byte
      // reaches plane 2 alone.
      PortOut16(SEQ_INDEX, static_cast<uint16_t>((1 << p) << 8 | 0x02));
      VideoWrite(offset, planes[static_cast<size_t>(p)]);
    }
    // All four planes are enabled again, because the tests' own writes count on reaching every
    // plane.
    PortOut16(SEQ_INDEX, 0x0F02);
  }
  // Reads the four plane bytes back through Read Map Select.
  static std::array<uint8_t, 4> Planes(uint16_t offset) {
    std::array<uint8_t, 4> out{};
    for (int p = 0; p < 4; ++p) {
      // Register 4 selects the plane that reads return: p = 3 sends 0x0304. These reads also
      // reload the latches, so a test about latches must do its own VideoRead after calling this.
      PortOut16(GC_INDEX, static_cast<uint16_t>(p << 8 | 0x04));
      out[static_cast<size_t>(p)] = VideoRead(offset);
    }
    PortOut16(GC_INDEX, 0x0004);
    return out;
  }
};

TEST_F(VgaTest, WriteMode2TakesColourForMaskedBitsAndLatchesForTheRest) {
  struct Case {
    std::array<uint8_t, 4> before;
    uint8_t mask;
    uint8_t colour;
    std::array<uint8_t, 4> after;
  };
  // Third row traced: colour 0101b sets the masked bits 18h in planes 0 and 2 and clears them in
  // planes 1 and 3. So 0F becomes 1F, F0 becomes E0, and 3C and C3 already hold the right bits.
  const Case cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, 0x80, 0x0F, {0x80, 0x80, 0x80, 0x80}},  // leftmost pixel white
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0x01, 0x00, {0xFE, 0xFE, 0xFE, 0xFE}},  // rightmost pixel black
      {{0x0F, 0xF0, 0x3C, 0xC3}, 0x18, 0x05, {0x1F, 0xE0, 0x3C, 0xC3}},  // colour 0101b into bits 3-4
      {{0xAA, 0x55, 0xAA, 0x55}, 0xFF, 0x1A, {0x00, 0xFF, 0x00, 0xFF}},  // only the low four bits count
      {{0x12, 0x34, 0x56, 0x78}, 0x00, 0x0F, {0x12, 0x34, 0x56, 0x78}},  // empty mask keeps the latches
  };
  for (const Case& c : cases) {
    Fill(100, c.before);
    PortOut16(GC_INDEX, 0x0205);
    PortOut16(GC_INDEX, static_cast<uint16_t>(c.mask << 8 | GC_BIT_MASK));
    VideoRead(100);  // loads the latches
    VideoWrite(100, c.colour);
    // Full bit mask and write mode 0 must be back before the next round, or its Fill would store
    // something other than the plain plane bytes.
    PortOut16(GC_INDEX, 0xFF08);
    PortOut16(GC_INDEX, 0x0005);
    EXPECT_EQ(Planes(100), c.after) << "mask " << int{c.mask} << " colour " << int{c.colour};
  }
}

TEST_F(VgaTest, WriteKeepsTheLatchesOfTheLastReadNotOfTheAddressWritten) {
  Fill(10, {0xFF, 0x00, 0xFF, 0x00});
  Fill(20, {0x00, 0x00, 0x00, 0x00});
  PortOut16(GC_INDEX, 0x0205);
  PortOut16(GC_INDEX, 0x8008);
  VideoRead(10);
  // Colour 0010b sets bit 7 in plane 1 and clears it in the others, while bits 0-6 come from the
  // latches of address 10. Had address 20 supplied them, the result would be 00, 80, 00, 00.
  VideoWrite(20, 0x02);
  PortOut16(GC_INDEX, 0x0005);
  PortOut16(GC_INDEX, 0xFF08);
  EXPECT_EQ(Planes(20), (std::array<uint8_t, 4>{0x7F, 0x80, 0x7F, 0x00}));
}

TEST_F(VgaTest, MapMaskLeavesDisabledPlanesAlone) {
  Fill(5, {0x11, 0x22, 0x33, 0x44});
  PortOut16(SEQ_INDEX, 0x0502);  // planes 0 and 2
  VideoWrite(5, 0xEE);
  PortOut16(SEQ_INDEX, 0x0F02);
  EXPECT_EQ(Planes(5), (std::array<uint8_t, 4>{0xEE, 0x22, 0xEE, 0x44}));
}

TEST_F(VgaTest, ModeSetLeavesWriteMode0AllPlanesAndFullBitMask) {
  PortOut16(GC_INDEX, 0x0205);
  PortOut16(GC_INDEX, 0x0F08);
  PortOut16(SEQ_INDEX, 0x0102);
  // With the registers set above, this puts a nonzero byte in plane 0, so the check for cleared
  // memory has something to detect.
  VideoWrite(0, 0xFF);
  SetMode(0x12);
  EXPECT_EQ(Planes(0), (std::array<uint8_t, 4>{0, 0, 0, 0})) << "memory cleared";
  // One write tests three defaults: write mode 2 would give FF, 00, FF, 00, a partial bit mask
  // would keep latch bits, and a partial map mask would leave planes at 0.
  VideoWrite(0, 0xA5);
  EXPECT_EQ(Planes(0), (std::array<uint8_t, 4>{0xA5, 0xA5, 0xA5, 0xA5}));
  PortOut8(GC_INDEX, GC_MODE);
  EXPECT_EQ(PortIn8(GC_DATA) & 3, 0);
  PortOut8(GC_INDEX, GC_BIT_MASK);
  EXPECT_EQ(PortIn8(GC_DATA), 0xFF);
}

TEST_F(VgaTest, ModeNumberWithBit7KeepsVideoMemory) {
  VideoWrite(7, 0x3C);
  SetMode(0x92);
  EXPECT_EQ(Planes(7), (std::array<uint8_t, 4>{0x3C, 0x3C, 0x3C, 0x3C}));
  EXPECT_EQ(CurrentVideoMode(), 0x12);
  SetMode(0x12);
  EXPECT_EQ(Planes(7), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST_F(VgaTest, UnsupportedModeChangesNothing) {
  VideoWrite(7, 0x3C);
  SetMode(0x0D);
  EXPECT_EQ(CurrentVideoMode(), 0x12);
  EXPECT_EQ(Planes(7), (std::array<uint8_t, 4>{0x3C, 0x3C, 0x3C, 0x3C}));
}

TEST_F(VgaTest, ModeSetLoadsTheBiosAttributeAndDacDefaults) {
  struct Case {
    uint8_t mode;
    uint8_t attr_reg;
    uint8_t attr_value;
    uint8_t dac_index;
    std::array<uint8_t, 3> rgb;
  };
  // In the mode 12h and 03h rows dac_index equals attr_value, so a row follows one colour through
  // both tables: attribute 6 holds 14h, and DAC entry 20 is 42, 21, 0.
  const Case cases[] = {
      {0x12, 15, 0x3F, 63, {63, 63, 63}}, {0x12, 6, 0x14, 20, {42, 21, 0}},
      {0x03, 7, 0x07, 7, {42, 42, 42}},   {0x03, 8, 0x38, 56, {21, 21, 21}},
      {0x13, 15, 0x0F, 15, {63, 63, 63}}, {0x13, 1, 0x01, 31, {63, 63, 63}},
      {0x13, 0, 0x00, 32, {0, 0, 63}},    {0x13, 0, 0x00, 40, {63, 0, 0}},
      {0x13, 0, 0x00, 48, {0, 63, 0}},    {0x13, 0, 0x00, 248, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SetMode(c.mode);
    // Reading the input status makes the next write to the attribute port an index, whatever state
    // the flip-flop was in.
    PortIn8(INPUT_STATUS_1);
    PortOut8(ATTR_ADDRESS, c.attr_reg);
    EXPECT_EQ(PortIn8(0x3C1), c.attr_value) << "mode " << int{c.mode} << " attribute " << int{c.attr_reg};
    // The index write left the flip-flop waiting for data, so it is reset again; otherwise 0x20
    // would be stored in the register just read. As an index, 0x20 sets bit 5, which returns the
    // palette to the display.
    PortIn8(INPUT_STATUS_1);
    PortOut8(ATTR_ADDRESS, 0x20);
    PortOut8(DAC_READ_INDEX, c.dac_index);
    // A braced list evaluates its elements from left to right, so the three reads arrive as red,
    // green and blue.
    const std::array<uint8_t, 3> rgb = {PortIn8(DAC_DATA), PortIn8(DAC_DATA), PortIn8(DAC_DATA)};
    EXPECT_EQ(rgb, c.rgb) << "mode " << int{c.mode} << " colour " << int{c.dac_index};
  }
}

TEST_F(VgaTest, DacIndexAdvancesAfterEachBlueAndReadsBack) {
  PortOut8(DAC_WRITE_INDEX, 254);
  const std::array<uint8_t, 9> written = {1, 2, 3, 4, 5, 6, 0xFF, 0x40, 0x3F};  // 254, 255, then 0
  for (const uint8_t v : written) PortOut8(DAC_DATA, v);
  EXPECT_EQ(PortIn8(DAC_WRITE_INDEX), 1) << "wraps from 255 to 0 and on to 1";
  PortOut8(DAC_READ_INDEX, 254);
  std::array<uint8_t, 9> read{};
  for (uint8_t& v : read) v = PortIn8(DAC_DATA);
  EXPECT_EQ(read, (std::array<uint8_t, 9>{1, 2, 3, 4, 5, 6, 63, 0, 63})) << "components keep 6 bits";
}

TEST_F(VgaTest, DacWriteIndexRestartsTheTriplet) {
  PortOut8(DAC_WRITE_INDEX, 9);
  // Without the restart this 10 would stay as red and the reads below would give 10, 20, 21.
  PortOut8(DAC_DATA, 10);
  PortOut8(DAC_WRITE_INDEX, 9);  // a new index before blue starts over at red
  for (const uint8_t v : {uint8_t{20}, uint8_t{21}, uint8_t{22}}) PortOut8(DAC_DATA, v);
  PortOut8(DAC_READ_INDEX, 9);
  EXPECT_EQ(PortIn8(DAC_DATA), 20);
  EXPECT_EQ(PortIn8(DAC_DATA), 21);
  EXPECT_EQ(PortIn8(DAC_DATA), 22);
}

TEST_F(VgaTest, AttributeFlipFlopAlternatesAndInputStatusResetsIt) {
  PortIn8(INPUT_STATUS_1);
  PortOut8(ATTR_ADDRESS, 0x01);
  PortOut8(ATTR_ADDRESS, 0x21);  // data: register 1 = 21h
  PortOut8(ATTR_ADDRESS, 0x02);  // index again
  PortIn8(INPUT_STATUS_1);       // reset: the next write is an index, not the data of 02h
  PortOut8(ATTR_ADDRESS, 0x03);
  PortOut8(ATTR_ADDRESS, 0x33);
  PortIn8(INPUT_STATUS_1);
  // Register 2 still holds its mode 12h default of 02h, since the reset came before any data for
  // it.
  const std::array<std::array<uint8_t, 2>, 3> expected = {{{0x01, 0x21}, {0x02, 0x02}, {0x03, 0x33}}};
  for (const auto& [reg, value] : expected) {
    PortOut8(ATTR_ADDRESS, static_cast<uint8_t>(reg | 0x20));
    EXPECT_EQ(PortIn8(0x3C1), value) << "register " << int{reg};
    PortIn8(INPUT_STATUS_1);
  }
}

TEST_F(VgaTest, UnknownPortsReadFFAndIgnoreWrites) {
  const std::array<uint16_t, 6> ports = {0x0000, 0x0042, 0x0201, 0x0300, 0x03B4, 0xFFFF};
  // The DAC is left waiting for red of entry 7, so a stray write that reached it would shift the
  // triplet sent after the loop.
  PortOut8(DAC_WRITE_INDEX, 7);
  for (const uint16_t port : ports) {
    EXPECT_EQ(PortIn8(port), 0xFF) << "port " << port;
    PortOut8(port, 0x55);
    PortOut16(port, 0xAA55);
  }
  for (const uint8_t v : {uint8_t{1}, uint8_t{2}, uint8_t{3}}) PortOut8(DAC_DATA, v);
  PortOut8(DAC_READ_INDEX, 7);
  EXPECT_EQ(PortIn8(DAC_DATA), 1) << "the DAC sequence was not disturbed";
  PortOut8(GC_INDEX, GC_BIT_MASK);
  EXPECT_EQ(PortIn8(GC_DATA), 0xFF);
}

TEST_F(VgaTest, Mode13IsLinearAndBlockWritesStopAtTheSegmentEnd) {
  SetMode(0x13);
  std::array<uint8_t, 8> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  // Only four bytes fit from FFFCh to FFFFh; 5 to 8 are dropped. Address 0 reads 0 because the
  // mode set cleared it.
  VideoWriteBlock(0xFFFC, bytes);
  EXPECT_EQ(VideoRead(0xFFFC), 1);
  EXPECT_EQ(VideoRead(0xFFFF), 4);
  EXPECT_EQ(VideoRead(0x0000), 0) << "no wrap to the start of the segment";
  VideoWrite(1234, 0x9C);
  EXPECT_EQ(VideoRead(1234), 0x9C);
}

}  // namespace
