// Port I/O of the emulated PC. Unknown ports read as FFh and ignore writes.
//
// Serviced ports:
//   3C0h        Attribute Controller (index/data flip-flop, reset by reading 3DAh;
//               index bit 20h = palette address source, display on)
//   3C7h/3C8h   DAC read index / write index; 3C9h DAC data (6-bit, auto-increment
//               after each blue, readable back)
//   3CEh/3CFh   Graphics Controller index/data (Mode 05h, Bit Mask 08h, and the rest
//               of the standard set); a 16-bit write to 3CEh sets index and data
//   3D4h/3D5h   CRT Controller index/data (start address 0Ch/0Dh, preset row scan 08h)
//   3DAh        Input Status 1 (bit 3 vertical retrace; reading paces time, see timebase.h)
//   60h         keyboard data (last scan code reported)
//   61h         system control (bits 0-1 speaker gate, bit 7 keyboard acknowledge)
//   20h         PIC command (20h = end of interrupt)
#pragma once

#include <cstdint>

inline constexpr uint16_t PIC_COMMAND = 0x20;
inline constexpr uint16_t KEYBOARD_DATA = 0x60;
inline constexpr uint16_t SYSTEM_CONTROL = 0x61;
inline constexpr uint16_t ATTR_ADDRESS = 0x3C0;
inline constexpr uint16_t DAC_READ_INDEX = 0x3C7;
inline constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
inline constexpr uint16_t DAC_DATA = 0x3C9;
inline constexpr uint16_t GC_INDEX = 0x3CE;
inline constexpr uint16_t GC_DATA = 0x3CF;
inline constexpr uint16_t CRTC_INDEX = 0x3D4;
inline constexpr uint16_t CRTC_DATA = 0x3D5;
inline constexpr uint16_t INPUT_STATUS_1 = 0x3DA;

inline constexpr uint8_t GC_MODE = 0x05;
inline constexpr uint8_t GC_BIT_MASK = 0x08;
inline constexpr uint8_t CRTC_PRESET_ROW_SCAN = 0x08;
inline constexpr uint8_t CRTC_START_HIGH = 0x0C;
inline constexpr uint8_t CRTC_START_LOW = 0x0D;
inline constexpr uint8_t STATUS_VRETRACE = 0x08;

uint8_t PortIn8(uint16_t port);
void PortOut8(uint16_t port, uint8_t value);
// A 16-bit OUT: low byte to port, high byte to port + 1 (the 0205h-to-3CEh idiom).
void PortOut16(uint16_t port, uint16_t value);
