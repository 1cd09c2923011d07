// Conventional memory (1 MB real-mode address space) and the program heap.
//
// Far pointers are 16-bit offset + 16-bit segment; Linear() resolves one to the
// host byte it names. The interrupt vector table lives at 0000:0000, the text
// sheet at B800:0000; the player's resident page lies at PLAYER_SEGMENT (link/page.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>

struct FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;
  uint32_t Packed() const { return static_cast<uint32_t>(segment) << 16 | offset; }
  static FarPtr FromPacked(uint32_t v) { return {static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16)}; }
};

inline constexpr uint32_t CONVENTIONAL_SIZE = 0x100000;

// Host address of seg:off; nullptr when the span of `length` bytes would leave
// conventional memory (callers never read or write outside it).
uint8_t* Linear(FarPtr p, uint32_t length = 1);

// The whole 1 MB, for the modules that map or inspect it (multiplex, tests).
uint8_t* ConventionalBase();

// Heap of the run-time: GetMem stops the program with run-time error 203 when
// the heap (size from the machine profile) cannot hold `size` bytes, and for
// requests over 65536 bytes (no buffer exceeds one segment). Memory is zeroed
// only when the profile says so; by default its contents are left as 0.
// A new block is filled with the profile's heap_fill byte (0 unless KAV_MACHINE
// says heapfill=HH). The run-time error names the caller's location.
uint8_t* GetMem(uint32_t size, std::source_location where = std::source_location::current());
void FreeMem(uint8_t* block, uint32_t size);
uint32_t HeapAvailable();
