// The link to the resident music player. The record's fields are read and
// written where the player's far pointer says; the tick counter as one 32-bit
// word with interrupts disabled, the song position byte by byte, order first.
#include "show/player_link.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "link/page.h"
#include "platform/memory.h"
#include "platform/multiplex.h"
#include "platform/pc.h"
#include "platform/timebase.h"
#include "platform/viewer.h"

namespace {

// The section PART_MARK_SECTION (link/part_mark.h) names: kept by the
// compiler and the linker though nothing reads it here.
[[gnu::used, gnu::retain, gnu::section(".kav_part")]] const char PART_MARK[] = "a part of the show";

constexpr uint8_t MULTIPLEX_INTERRUPT = 0x2F;
static_assert(std::endian::native == std::endian::little, "the record's fields are little-endian");

// Filled in by DetectPlayer. The two far pointers count only while PlayerPresent is true, so each
// public function that uses them tests it first.
struct PlayerLink {
  bool PlayerPresent = false;
  FarPtr PlayerState{};
  FarPtr PlayerEntry{};
};
PlayerLink linked = {};

// Host address of a record field; nullptr when it would leave memory.
uint8_t* Field(uint32_t offset, uint32_t width) {
  // The sum is cut to 16 bits and wraps inside the segment, as real-mode addressing does: FFFEh +
  // 4 gives 0002h.
  const FarPtr at{static_cast<uint16_t>(linked.PlayerState.offset + offset), linked.PlayerState.segment};
  return Linear(at, width);
}

// atomic_ref requires an aligned address, and the record may start at any byte; a misaligned
// counter is therefore copied with memcpy.
int32_t LoadTickCount(uint8_t* at) {
  if (reinterpret_cast<uintptr_t>(at) % alignof(int32_t) == 0) {
    return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(at)).load();
  }
  int32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void StoreTickCount(uint8_t* at, int32_t value) {
  if (reinterpret_cast<uintptr_t>(at) % alignof(int32_t) == 0) {
    std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(at)).store(value);
  } else {
    std::memcpy(at, &value, sizeof value);
  }
}

uint8_t LoadByte(uint32_t offset) {
  uint8_t* at = Field(offset, 1);
  return at == nullptr ? 0 : std::atomic_ref<uint8_t>(*at).load(std::memory_order_acquire);
}

}  // namespace

bool DetectPlayer() {
  Regs r;
  r.ax = SignatureWord(0);
  r.bx = SignatureWord(2);
  r.cx = SignatureWord(4);
  r.es = 0;
  r.di = 0;
  Intr(MULTIPLEX_INTERRUPT, r);
  bool present = r.ax == 0 && r.bx == PLAYER_ANSWER_BX && r.cx == PLAYER_ANSWER_CX;
  // ES:DI points 4 bytes past the far pointer to the record.
  const uint8_t* pointer = present ? Linear({static_cast<uint16_t>(r.di - 4), r.es}, 4) : nullptr;
  if (pointer == nullptr) present = false;
  if (present) {
    // PlayerState has to be set before the next line, because Field adds its offset to it.
    linked.PlayerState = {GetWord(pointer), GetWord(pointer + 2)};
    const uint8_t* entry = Field(RECORD_ENTRY_POINT, 4);
    linked.PlayerEntry = entry == nullptr ? FarPtr{} : FarPtr{GetWord(entry), GetWord(entry + 2)};
  }
  linked.PlayerPresent = present;
  return present;
}

void CallPlayerEntry() {
  if (!linked.PlayerPresent) return;
  FarCall(linked.PlayerEntry.Packed(), 0);
  ViewerMark("entry");
}

void SetPlayerTimer(int32_t value) {
  if (!linked.PlayerPresent) return;
  uint8_t* at = Field(RECORD_TICK_COUNT, 4);
  if (at == nullptr) return;
  ObservePlayer();
  // With interrupts off, no handler can run between parts of the store and meet a half-written
  // counter.
  Cli();
  StoreTickCount(at, value);
  Sti();
}

int32_t GetPlayerTimer() {
  if (!linked.PlayerPresent) return 0;
  BusyPoll(PlayerQuietMicros());
  uint8_t* at = Field(RECORD_TICK_COUNT, 4);
  if (at == nullptr) return 0;
  ObservePlayer();
  Cli();
  const int32_t value = LoadTickCount(at);
  Sti();
  return value;
}

void SetPlayerControl(int8_t value) {
  if (!linked.PlayerPresent) return;
  uint8_t* at = Field(RECORD_CONTROL, 1);
  ObservePlayer();
  // A single byte cannot be seen half written, so interrupts stay enabled here.
  if (at != nullptr) std::atomic_ref<uint8_t>(*at).store(static_cast<uint8_t>(value));
}

void PeekSongPosition(uint8_t& order, uint8_t& row) {
  order = 0;
  row = 0;
  if (!linked.PlayerPresent) return;
  ObservePlayer();
  order = LoadByte(RECORD_SONG_ORDER);
  row = LoadByte(RECORD_SONG_ROW);
}

void GetSongPosition(uint8_t& order, uint8_t& row) {
  if (linked.PlayerPresent) BusyPoll(PlayerQuietMicros());
  PeekSongPosition(order, row);
}
