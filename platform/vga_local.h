// Register files of the emulated VGA, shared by the port dispatch, the mode set
// and the presentation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr uint16_t SEQ_INDEX = 0x3C4;
inline constexpr uint16_t SEQ_DATA = 0x3C5;
inline constexpr uint16_t ATTR_DATA_READ = 0x3C1;
inline constexpr uint16_t DAC_STATE = 0x3C7;  // read: 0 = DAC in write mode, 3 = read mode
inline constexpr uint16_t MISC_OUTPUT_READ = 0x3CC;

inline constexpr uint8_t SEQ_MAP_MASK = 0x02;

inline constexpr uint8_t GC_SET_RESET = 0x00;
inline constexpr uint8_t GC_ENABLE_SET_RESET = 0x01;
inline constexpr uint8_t GC_COLOR_COMPARE = 0x02;
inline constexpr uint8_t GC_DATA_ROTATE = 0x03;
inline constexpr uint8_t GC_READ_MAP = 0x04;
inline constexpr uint8_t GC_COLOR_DONT_CARE = 0x07;
inline constexpr uint8_t GC_REGISTER_COUNT = 9;

inline constexpr uint8_t ATTR_MODE_CONTROL = 0x10;
inline constexpr uint8_t ATTR_PLANE_ENABLE = 0x12;
inline constexpr uint8_t ATTR_COLOR_SELECT = 0x14;
inline constexpr uint8_t ATTR_REGISTER_COUNT = 0x15;
inline constexpr uint8_t ATTR_PALETTE_SOURCE = 0x20;
inline constexpr uint8_t ATTR_MODE_LINE_GRAPHICS = 0x04;
inline constexpr uint8_t ATTR_MODE_BLINK = 0x08;
inline constexpr uint8_t ATTR_MODE_P54_SELECT = 0x80;

inline constexpr uint8_t CRTC_MAX_SCAN_LINE = 0x09;
inline constexpr uint8_t CRTC_OFFSET = 0x13;
inline constexpr uint8_t CRTC_REGISTER_COUNT = 0x19;

inline constexpr uint32_t PLANE_SIZE = 0x10000;
inline constexpr uint32_t VGA_LINEAR_BASE = 0xA0000;  // mode 13h picture in conventional memory
inline constexpr uint32_t TEXT_LINEAR_BASE = 0xB8000;

struct VgaDac {
  std::array<uint8_t, 768> rgb{};     // 6-bit red, green, blue of each colour
  std::array<uint32_t, 256> rgb32{};  // the same colours as 0x00RRGGBB, kept in step
  uint8_t write_index = 0;
  uint8_t write_component = 0;
  uint8_t read_index = 0;
  uint8_t read_component = 0;
  bool read_mode = false;  // last index written was the read index
};

struct VgaAttr {
  std::array<uint8_t, ATTR_REGISTER_COUNT> regs{};
  uint8_t index = 0;           // with the palette-source bit
  bool expect_data = false;    // the flip-flop: false = next write is an index
};

struct VgaGfx {
  std::array<uint8_t, GC_REGISTER_COUNT> regs{};
  uint8_t index = 0;
  std::array<uint8_t, 4> latch{};
  std::array<uint8_t, 5> seq{};  // sequencer registers (map mask at 02h)
  uint8_t seq_index = 0;
  bool operator==(const VgaGfx&) const = default;
};

struct VgaCrtc {
  std::array<uint8_t, CRTC_REGISTER_COUNT> regs{};
  uint8_t index = 0;
};

struct VgaPlanes {
  uint8_t mode = 0x03;
  std::array<std::array<uint8_t, PLANE_SIZE>, 4> plane{};
  bool operator==(const VgaPlanes&) const = default;
};

extern VgaDac vga_dac;
extern VgaAttr vga_attr;
extern VgaGfx vga_gfx;
extern VgaCrtc vga_crtc;
extern VgaPlanes vga_planes;

// vga_dac.cpp
void DacWrite(uint16_t port, uint8_t value);
uint8_t DacRead(uint16_t port);
void DacLoadDefault(uint8_t mode);
// vga_attr.cpp
void AttrWrite(uint8_t value);
uint8_t AttrReadIndex();
uint8_t AttrReadData();
void AttrResetFlipFlop();
void AttrLoadDefault(uint8_t mode);
bool AttrDisplayOn();
// vga_gfx.cpp (Graphics Controller and the sequencer's map mask)
void GfxWrite(uint16_t port, uint8_t value);
uint8_t GfxRead(uint16_t port);
void GfxLoadDefault(uint8_t mode);
// vga_crtc.cpp
void CrtcWrite(uint16_t port, uint8_t value);
uint8_t CrtcRead(uint16_t port);
void CrtcLoadDefault(uint8_t mode);
uint16_t CrtcStartAddress();
uint8_t CrtcPresetRowScan();
// Planar access to A000h in modes 03h and 12h through the latches.
uint8_t PlanarRead(uint16_t offset);
void PlanarWrite(uint16_t offset, uint8_t value);
// Bit `plane` of a colour spread over a whole byte.
inline uint8_t Expand(uint8_t bits, int plane) { return (bits >> plane & 1) ? 0xFF : 0x00; }
// The logical function (Data Rotate bits 3-4): 0 replace, 1 AND, 2 OR, 3 XOR with the latch.
inline int GfxFunction() { return vga_gfx.regs[GC_DATA_ROTATE] >> 3 & 3; }
inline uint8_t Combine(uint8_t data, uint8_t latch, int function) {
  switch (function) {
    case 1: return static_cast<uint8_t>(data & latch);
    case 2: return static_cast<uint8_t>(data | latch);
    case 3: return static_cast<uint8_t>(data ^ latch);
    default: return data;
  }
}
// vga_runs.cpp: the two paths of each run of video.h, for the dispatch and its tests.
bool MaskedRunFastApplies(uint16_t offset, size_t count, uint16_t latch_offset);
void MaskedRunGeneral(uint16_t offset, std::span<const uint8_t> masks, uint8_t colour, uint16_t latch_offset);
void MaskedRunMode2(uint16_t offset, std::span<const uint8_t> masks, uint8_t colour, uint16_t latch_offset);
bool PixelRunFastApplies(uint16_t offset, size_t count);
void PixelRunGeneral(uint16_t offset, std::span<const uint8_t> pixels);
void PixelRunMode2(uint16_t offset, std::span<const uint8_t> pixels);
