// Conventional memory and the run-time's heap.
//
// The 1 MB is one anonymous mapping, page-aligned, so that the player's shared
// page can be mapped over PLAYER_SEGMENT (link/page.h) with MAP_FIXED. The heap keeps count
// of the bytes the program holds; blocks come from the host allocator.
#include "memory.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine.h"
#include "platform_local.h"

namespace {

struct MemoryState {
  uint8_t* base = nullptr;
  uint32_t heap_free = 0;
};
MemoryState memory = {};

constexpr uint32_t MAX_BLOCK = 65536;
constexpr uint32_t HEAP_GRANULE = 8;  // the heap hands out multiples of 8 bytes

uint32_t Granules(uint32_t size) { return (size + HEAP_GRANULE - 1) / HEAP_GRANULE * HEAP_GRANULE; }

}  // namespace

void MemoryStart() {
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (memory.base ? MAP_FIXED : 0);
  void* p = mmap(memory.base, CONVENTIONAL_SIZE, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (p == MAP_FAILED) {
    std::perror("kav: conventional memory");
    std::abort();
  }
  memory.base = static_cast<uint8_t*>(p);
  memory.heap_free = Machine().heap_bytes;
}

void MemoryClear() {
  if (!memory.base) {
    MemoryStart();
    return;
  }
  std::memset(memory.base, 0, CONVENTIONAL_SIZE);
  memory.heap_free = Machine().heap_bytes;
}

uint8_t* ConventionalBase() {
  if (!memory.base) MemoryStart();
  return memory.base;
}

uint8_t* Linear(FarPtr p, uint32_t length) {
  const uint32_t linear = static_cast<uint32_t>(p.segment) * 16 + p.offset;
  if (length > CONVENTIONAL_SIZE || linear > CONVENTIONAL_SIZE - length) return nullptr;
  return ConventionalBase() + linear;
}

uint8_t* GetMem(uint32_t size, std::source_location where) {
  const uint32_t granted = Granules(size);
  if (size > MAX_BLOCK || granted > memory.heap_free) RunError(203, where);
  void* block = std::malloc(granted == 0 ? 1 : granted);
  if (!block) RunError(203, where);
  std::memset(block, Machine().heap_fill, granted == 0 ? 1 : granted);
  memory.heap_free -= granted;
  return static_cast<uint8_t*>(block);
}

void FreeMem(uint8_t* block, uint32_t size) {
  if (!block) return;
  std::free(block);
  const uint32_t granted = Granules(size > MAX_BLOCK ? MAX_BLOCK : size);
  memory.heap_free = granted > Machine().heap_bytes - memory.heap_free ? Machine().heap_bytes
                                                                        : memory.heap_free + granted;
}

uint32_t HeapAvailable() { return memory.heap_free; }
