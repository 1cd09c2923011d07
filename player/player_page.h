// The player's resident page: one 4096-byte page of POSIX shared memory that
// tonvex creates for each part it runs and that the part maps into its
// conventional memory at PLAYER_SEGMENT:0000 (the name reaches the part in
// KAV_PLAYER_SHM). Both sides include this header; it is the whole contract.
//
// Layout, offsets from the page start:
//   0000  far pointer to the state record (offset, segment); the multiplex
//         answer points ES:DI 4 bytes past it
//   0004  the two answer words the multiplex hands back in BX and CX
//   0013  the state record (RECORD_SIZE bytes); placed so that TickCount is
//         4-byte aligned and can be read and written as one atomic word
//   0400  PlayerSync: attach, lockstep requests, entry calls
//   0800  the published entry procedure; nothing runs there: a far call into
//         the page is a request the player acts on
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr uint32_t PLAYER_PAGE_SIZE = 4096;

// The multiplex request: AH..CL hold "KWZmel"; the answer words are fixed.
inline constexpr char PLAYER_SIGNATURE[] = "KWZmel";
inline constexpr uint16_t PLAYER_ANSWER_BX = 0x7A56;
inline constexpr uint16_t PLAYER_ANSWER_CX = 0x1C93;
// The request's register word i/2 (AX, BX, CX): characters i and i+1, high byte first.
constexpr uint16_t SignatureWord(int i) {
  return static_cast<uint16_t>(static_cast<uint8_t>(PLAYER_SIGNATURE[i]) << 8 | static_cast<uint8_t>(PLAYER_SIGNATURE[i + 1]));
}

inline constexpr uint16_t PAGE_RECORD_POINTER = 0x0000;
inline constexpr uint16_t PAGE_ANSWER_WORDS = 0x0004;
inline constexpr uint16_t PAGE_RECORD = 0x0013;
inline constexpr uint16_t PAGE_SYNC = 0x0400;
inline constexpr uint16_t PAGE_ENTRY = 0x0800;

// State record fields (offsets from the record start, little-endian).
inline constexpr uint32_t RECORD_ENTRY_POINT = 289;  // far address, offset then segment
inline constexpr uint32_t RECORD_TICK_COUNT = 293;   // int32
inline constexpr uint32_t RECORD_SONG_ROW = 429;     // uint8
inline constexpr uint32_t RECORD_SONG_ORDER = 430;   // uint8
inline constexpr uint32_t RECORD_CONTROL = 518;      // uint8
inline constexpr uint32_t RECORD_SIZE = 520;
static_assert((PAGE_RECORD + RECORD_TICK_COUNT) % 4 == 0, "TickCount must be word-aligned for atomic access");
static_assert(PAGE_RECORD + RECORD_SIZE <= PAGE_SYNC);

// ControlByte: 255 makes the player repeat the module when it ends; with any
// other value (the player starts with 0) the sound stops at the song's end,
// the position stays on its last row and the ticks count on.
inline constexpr uint8_t CONTROL_REPEAT = 255;

inline constexpr uint32_t PAGE_MAGIC = 0x4B41564Bu;  // "KVAK" little-endian

enum class PartTimeBase : uint32_t { RealTime = 0, VirtualTime = 1 };

// Synchronisation between the player and the part. Every word is accessed
// with std::atomic_ref from both processes; the *_seq words are futexes.
struct PlayerSync {
  uint32_t magic = 0;          // PAGE_MAGIC once the player has filled the page
  uint32_t player_pid = 0;     // the part's parent; a part whose parent changed stops waiting
  uint32_t attach_seq = 0;     // the part adds 1 once it has mapped the page
  uint32_t time_base = 0;      // PartTimeBase of the part, written before attach_seq
  uint64_t attach_us = 0;      // the part's clock when it attached
  uint64_t request_us = 0;     // lockstep: the part's virtual time, written before request_seq
  uint32_t request_seq = 0;    // lockstep: the part adds 1 for each new request_us
  uint32_t answer_seq = 0;     // lockstep: the player copies request_seq here when done
  uint32_t entry_calls = 0;    // far calls into the entry procedure with argument 0
  uint32_t entry_other = 0;    // far calls with any other argument (ignored)
  uint32_t detect_calls = 0;   // multiplex requests the page answered
};
static_assert(PAGE_SYNC + sizeof(PlayerSync) <= PAGE_ENTRY);

inline PlayerSync& SyncOf(uint8_t* page) { return *reinterpret_cast<PlayerSync*>(page + PAGE_SYNC); }
inline uint8_t* RecordOf(uint8_t* page) { return page + PAGE_RECORD; }

template <typename T>
std::atomic_ref<T> Shared(T& word) {
  return std::atomic_ref<T>(word);
}

inline std::atomic_ref<int32_t> TickCountOf(uint8_t* page) {
  return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(RecordOf(page) + RECORD_TICK_COUNT));
}
inline std::atomic_ref<uint8_t> RecordByte(uint8_t* page, uint32_t field) {
  return std::atomic_ref<uint8_t>(RecordOf(page)[field]);
}

inline void PutWord(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t GetWord(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// Fills a fresh (zeroed) page as the player publishes it to a part. The
// segment is the one the part maps the page at.
inline void InitPlayerPage(uint8_t* page, uint16_t segment, uint32_t player_pid) {
  std::memset(page, 0, PLAYER_PAGE_SIZE);
  PutWord(page + PAGE_RECORD_POINTER, PAGE_RECORD);
  PutWord(page + PAGE_RECORD_POINTER + 2, segment);
  PutWord(page + PAGE_ANSWER_WORDS, PLAYER_ANSWER_BX);
  PutWord(page + PAGE_ANSWER_WORDS + 2, PLAYER_ANSWER_CX);
  PutWord(RecordOf(page) + RECORD_ENTRY_POINT, PAGE_ENTRY);
  PutWord(RecordOf(page) + RECORD_ENTRY_POINT + 2, segment);
  PlayerSync& sync = SyncOf(page);
  sync = PlayerSync{};
  sync.player_pid = player_pid;
  Shared(sync.magic).store(PAGE_MAGIC, std::memory_order_release);
}
