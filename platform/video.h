// Video memory of the emulated VGA.
//
// Segment A000h: in mode 13h a linear 64000-byte picture (320x200, one byte a
// pixel); in mode 12h four planes of 38400 visible bytes each (640x480, 8 pixels
// a byte, bit 7 leftmost), reached through the Graphics Controller: a read loads
// the four latches, a write goes through the write mode (0 or 2), the bit mask
// and the map mask (all planes enabled after a mode set).
// Segment B800h: the text sheet of mode 03h, 32 KB of character/attribute pairs,
// 160 bytes a row, shown from the CRTC start address.
#pragma once

#include <cstdint>
#include <span>

// One byte of A000h:offset as the CPU sees it (loads the latches in planar modes).
uint8_t VideoRead(uint16_t offset);
void VideoWrite(uint16_t offset, uint8_t value);
// A block move into A000h:offset (the mode 13h frame copy); same result as
// VideoWrite per byte, faster. Bytes past the 64 KB segment are dropped.
void VideoWriteBlock(uint16_t offset, std::span<const uint8_t> bytes);

// Runs of planar writes as the parts issue them, one call for a whole sequence
// of port and memory operations; the planes, the latches and every register
// end as that sequence leaves them. In mode 13h they write the linear picture,
// as VideoRead and VideoWrite do.
//
// For each i in order: the bit mask := masks[i] (a 16-bit OUT of
// masks[i] << 8 | 08h to 3CEh), a read of A000h:latch_offset (loads the
// latches), a write of colour to A000h:offset + i (16-bit wrap).
void VideoWriteMaskedRun(uint16_t offset, std::span<const uint8_t> masks, uint8_t colour, uint16_t latch_offset);
// Each pixel alone through the bit mask: for each k in order, the bit mask :=
// 80h >> (k mod 8) (a 16-bit OUT to 3CEh), a read of A000h:offset + k / 8 and
// a write of pixels[k] there (16-bit wrap).
void VideoWritePixelRun(uint16_t offset, std::span<const uint8_t> pixels);

// B800h:0000, the whole text sheet (32768 bytes), written directly by the setup.
inline constexpr uint32_t TEXT_MEMORY_SIZE = 32768;
std::span<uint8_t, TEXT_MEMORY_SIZE> TextMemory();

// The current BIOS video mode (03h, 12h or 13h).
uint8_t CurrentVideoMode();
