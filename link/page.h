// The player's resident page: one 4096-byte page that the player fills for
// each part it runs and that the part sees in its conventional memory at
// PLAYER_SEGMENT:0000. Run as two processes it is a sealed memory file with no
// name (link/page_file.h) whose descriptor the part inherits; run in one
// process it is the part's own conventional memory. Both sides include this
// header; with the environment (link/environment.h) it is the whole contract.
//
// Layout, offsets from the page start:
//   0000  far pointer to the state record (offset, segment); the multiplex
//         answer points ES:DI 4 bytes past it
//   0004  the two answer words the multiplex hands back in BX and CX
//   0013  the state record (RECORD_SIZE bytes); placed so that TickCount is
//         4-byte aligned and can be read and written as one atomic word
//   0400  PlayerSync: attach, lockstep, entry calls
//   0800  the published entry procedure; nothing runs there: a far call into
//         the page is a request the player acts on
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

inline constexpr uint32_t PLAYER_PAGE_SIZE = 4096;
// Where the page lies in the part's conventional memory.
inline constexpr uint16_t PLAYER_SEGMENT = 0x9000;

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

// The clock of sound: TickCount advances 50 times a second of sound; a
// moment of a part's clock is a sample frame of the show.
inline constexpr uint32_t TICKS_PER_SECOND = 50;

// Frames of sound in `us` microseconds at `rate_hz` (sample-exact, floored,
// without overflowing 64 bits).
constexpr uint64_t FramesAt(uint64_t us, uint32_t rate_hz) {
  return us / 1000000u * rate_hz + us % 1000000u * rate_hz / 1000000u;
}
// Ticks due after `frames` sample frames of sound.
constexpr uint64_t TicksAt(uint64_t frames, uint32_t rate_hz) { return frames * TICKS_PER_SECOND / rate_hz; }
// The first microsecond at which FramesAt reaches `frame`.
constexpr uint64_t MomentOfFrame(uint64_t frame, uint32_t rate_hz) {
  return frame / rate_hz * 1000000u + (frame % rate_hz * 1000000u + rate_hz - 1) / rate_hz;
}
// The first frame at which TicksAt reaches `ticks`.
constexpr uint64_t FrameOfTick(uint64_t ticks, uint32_t rate_hz) {
  return (ticks * rate_hz + TICKS_PER_SECOND - 1) / TICKS_PER_SECOND;
}

// ControlByte: 255 makes the player repeat the module when it ends; with any
// other value (the player starts with 0) the sound stops at the song's end,
// the position stays on its last row and the ticks count on.
inline constexpr uint8_t CONTROL_REPEAT = 255;

inline constexpr uint32_t PAGE_MAGIC = 0x4B41564Bu;  // "KVAK" little-endian

enum class PartTimeBase : uint32_t { RealTime = 0, VirtualTime = 1 };

// How the player serves the part, chosen once the part has attached: in real
// time it publishes the record itself; in lockstep it mixes ahead of the
// part's clock and the part brings the record to its own moment whenever it
// reads or writes it (ticks from its clock, the position from the marks).
enum class PlayerMode : uint32_t { Undecided = 0, RealTime = 1, Lockstep = 2 };

// Lockstep: the song position from sample frame `frame` (counted from the
// part's start) on, until the next mark.
struct PositionMark {
  uint64_t frame = 0;
  uint8_t order = 0;
  uint8_t row = 0;
};
inline constexpr uint32_t MARK_RING = 40;
inline constexpr uint64_t NEVER_US = UINT64_MAX;

// Real time: the clock of the sound, as the player sets it at every buffer the
// output asks for (and when the sound stops or goes on). Frames are those of
// the part's sound, numbered as the ticks count them. Frame `frame` is heard at
// `at_us` (MonotonicMicros; a frame before `floor` while the output's first
// buffer is still ahead) and the sound moves on at the mixing rate from there,
// unless it `stands` (paused). `mixed` is the first frame whose position is not
// known yet; the sound heard never passes it. The first `changes` entries of
// the marks ring hold, in order, every change of position after frame `from`
// and before `mixed`; `order` and `row` are the position at `from`. `floor` is
// the first frame of this stretch in real time, heard at show time `floor_us`.
// The player writes it all between two additions to `seq` (odd meanwhile).
struct SoundClock {
  uint32_t seq = 0;
  uint32_t stands = 0;
  int64_t at_us = 0;
  int64_t frame = 0;
  uint64_t mixed = 0;
  uint64_t from = 0;
  uint64_t floor = 0;
  uint64_t floor_us = 0;
  uint32_t changes = 0;
  uint8_t order = 0;
  uint8_t row = 0;
};

// Synchronisation between the player and the part. Every word is accessed
// with std::atomic_ref from both processes; the *_seq words are futexes.
// A part's exit code when its viewer asks for a scene again (restart_scene).
inline constexpr int EXIT_VIEWER_RESTART = 131;

struct PlayerSync {
  uint32_t magic = 0;          // PAGE_MAGIC once the player has filled the page
  uint32_t player_pid = 0;     // the part's parent; a part whose parent changed has lost its player
  uint32_t attach_seq = 0;     // the part adds 1 once it has mapped the page
  uint32_t time_base = 0;      // PartTimeBase of the part, written before attach_seq
  uint64_t attach_us = 0;      // the part's clock when it attached
  uint64_t request_us = 0;     // the part's clock, written before request_seq
  uint32_t request_seq = 0;    // the part adds 1 for each request (the player sleeps on it)
  uint32_t answer_seq = 0;     // the player copies request_seq here when done
  uint32_t entry_calls = 0;    // far calls into the entry procedure with argument 0
  uint32_t entry_other = 0;    // far calls with any other argument (ignored)
  uint32_t detect_calls = 0;   // multiplex requests the page answered
  uint32_t mode = 0;           // PlayerMode, written by the player before it adds 1 to progress_seq
  // Lockstep (the player writes rate_hz and first_frame before the part starts).
  uint32_t rate_hz = 0;        // the mixing rate: 50 ticks a second of sound at this rate
  uint32_t progress_seq = 0;   // the player adds 1 after each new mark or covered frame
  uint64_t first_frame = 0;    // the sample frame of the show at which the part's clock starts
  uint64_t clock_us = 0;       // the part's clock after every advance; final once leaving is 1
  uint64_t covered = 0;        // the marks hold every change of position up to this frame
  uint64_t wake_us = NEVER_US;    // the player sleeps until the part's clock reaches this
  uint64_t decide_us = NEVER_US;  // at this clock the song starts over or ends: the control byte decides
  uint32_t part_waiting = 0;   // 1 while the part sleeps on progress_seq
  uint32_t player_waiting = 0; // 1 while the player sleeps on wake_seq
  uint32_t wake_seq = 0;       // the part adds 1 to wake the player (a request, its clock at wake_us, its end)
  uint32_t leaving = 0;        // the part has ended; clock_us is its last moment
  uint32_t handshakes = 0;     // the part's wake-ups of and waits for the player (for the bench)
  // A start somewhere in the show (tonvex --start): the part holds its output
  // back until the start; then it writes output_us (the refresh's start on the
  // show's time line) before output_started, and the player's sound begins at
  // that sample frame.
  uint32_t output_started = 0;
  uint64_t output_us = 0;
  // A switch of the part's time base (a start shown in a window, the window's
  // jump to the next scene): the part writes switch_us (its clock) and
  // time_base, then adds 1 to time_switches; the player goes over to serving
  // it the other way from that moment and copies time_switches to
  // switches_answered. Into lockstep it first writes first_frame (the frame
  // numbering goes on from the sound mixed so far) and ticks_base (the ticks
  // it had added), and marks from mark_tail on.
  uint64_t switch_us = 0;
  uint64_t ticks_base = 0;
  uint32_t time_switches = 0;
  uint32_t switches_answered = 0;
  uint32_t paused = 0;         // real time: the window's pause key holds the part; the sound stands still too
  // The window's keys for a scene again (this one, or the one before): the
  // part writes the scene's number in the show's list plus 1, and 1 in
  // restart_back when that scene belongs to the launch line before, then
  // exits with EXIT_VIEWER_RESTART; the player runs the line again from there.
  uint16_t restart_scene = 0;
  uint16_t restart_back = 0;
  // The window's jump to the next scene, while it heads for a scene of a later
  // part: that scene's number in the show's list plus 1 (0: no such jump). A
  // part that ends during the jump leaves the rest of it to the next launch
  // line, whose output the player starts at that scene.
  uint16_t jump_scene = 0;
  uint64_t heard_us = 0;       // real time: the show time of the sample frame now heard (the overlay's A/V offset)
  // Out of real time: the frame the part's record had come to at switch_us
  // (the part writes it before time_switches); lockstep goes on from there.
  uint64_t switch_frame = 0;
  SoundClock sound{};          // real time: the part brings the record to the sound by it
  uint32_t mark_head = 0;      // lockstep: the part takes marks from here ...
  uint32_t mark_tail = 0;      // ... the player adds them here (both count on; index % MARK_RING)
  // Lockstep: a ring of marks (mark_head, mark_tail). Real time: the changes of
  // position the sound clock names, from index 0.
  std::array<PositionMark, MARK_RING> marks{};
};
static_assert(PAGE_SYNC + sizeof(PlayerSync) <= PAGE_ENTRY);
static_assert(offsetof(PlayerSync, first_frame) % 8 == 0 && offsetof(PlayerSync, marks) % 8 == 0);

// The clock the sound is stamped with on both sides: CLOCK_MONOTONIC (the
// steady clock), in microseconds.
inline int64_t MonotonicMicros(std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now()) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

// The frame heard at `now_us` by `clock` at `rate_hz`: never before `last`
// (what the record shows already) or the clock's floor, never past the sound
// mixed.
constexpr uint64_t HeardFrame(const SoundClock& clock, uint32_t rate_hz, int64_t now_us, uint64_t last) {
  int64_t frame = clock.frame;
  if (clock.stands == 0 && now_us > clock.at_us) {
    frame += static_cast<int64_t>(FramesAt(static_cast<uint64_t>(now_us - clock.at_us), rate_hz));
  }
  const uint64_t heard = std::min(frame < 0 ? uint64_t{0} : static_cast<uint64_t>(frame), clock.mixed);
  return std::max({heard, clock.floor, last});
}

// The song position of `frame` (from the clock's `from` to its `mixed`) by the
// clock and its changes.
constexpr PositionMark PositionOfFrame(const SoundClock& clock, std::span<const PositionMark> changes, uint64_t frame) {
  PositionMark at{clock.from, clock.order, clock.row};
  for (const PositionMark& change : changes) {
    if (change.frame > frame) break;
    at = change;
  }
  return at;
}

// Real time: the moment (MonotonicMicros) before which the record cannot change
// from what frame `heard` shows, by `clock`: the next tick or change of position
// heard, or the end of the frames mixed, where what is heard stops until the
// player mixes more (and the changes after it are not known yet); 0 when not
// known (the sound stands, or its first buffer is still ahead).
constexpr int64_t QuietUntil(const SoundClock& clock, std::span<const PositionMark> changes, uint32_t rate_hz,
                             uint64_t heard) {
  if (clock.stands != 0 || rate_hz == 0) return 0;
  uint64_t next = std::min(FrameOfTick(TicksAt(heard, rate_hz) + 1, rate_hz), clock.mixed);
  for (const PositionMark& change : changes) {
    if (change.frame > heard) {
      next = std::min(next, change.frame);
      break;
    }
  }
  if (clock.frame < 0 || next < static_cast<uint64_t>(clock.frame)) return 0;
  return clock.at_us + static_cast<int64_t>(MomentOfFrame(next - static_cast<uint64_t>(clock.frame), rate_hz));
}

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

// The player sets the sound clock and its changes (at most MARK_RING) at once.
inline void WriteSoundClock(PlayerSync& sync, const SoundClock& clock, std::span<const PositionMark> changes) {
  SoundClock& to = sync.sound;
  const uint32_t seq = Shared(to.seq).load(std::memory_order_relaxed);
  Shared(to.seq).store(seq + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  const size_t count = std::min(changes.size(), sync.marks.size());
  for (size_t i = 0; i < count; ++i) {
    Shared(sync.marks[i].frame).store(changes[i].frame, std::memory_order_relaxed);
    Shared(sync.marks[i].order).store(changes[i].order, std::memory_order_relaxed);
    Shared(sync.marks[i].row).store(changes[i].row, std::memory_order_relaxed);
  }
  Shared(to.stands).store(clock.stands, std::memory_order_relaxed);
  Shared(to.at_us).store(clock.at_us, std::memory_order_relaxed);
  Shared(to.frame).store(clock.frame, std::memory_order_relaxed);
  Shared(to.mixed).store(clock.mixed, std::memory_order_relaxed);
  Shared(to.from).store(clock.from, std::memory_order_relaxed);
  Shared(to.floor).store(clock.floor, std::memory_order_relaxed);
  Shared(to.floor_us).store(clock.floor_us, std::memory_order_relaxed);
  Shared(to.changes).store(static_cast<uint32_t>(count), std::memory_order_relaxed);
  Shared(to.order).store(clock.order, std::memory_order_relaxed);
  Shared(to.row).store(clock.row, std::memory_order_relaxed);
  Shared(to.seq).store(seq + 2, std::memory_order_release);
}

// The part's copy of the sound clock and its changes; false while the player
// is writing them (the caller keeps what it had).
inline bool ReadSoundClock(PlayerSync& sync, SoundClock& clock, std::array<PositionMark, MARK_RING>& changes) {
  SoundClock& from = sync.sound;
  const uint32_t seq = Shared(from.seq).load(std::memory_order_acquire);
  if (seq % 2 != 0) return false;
  clock.stands = Shared(from.stands).load(std::memory_order_relaxed);
  clock.at_us = Shared(from.at_us).load(std::memory_order_relaxed);
  clock.frame = Shared(from.frame).load(std::memory_order_relaxed);
  clock.mixed = Shared(from.mixed).load(std::memory_order_relaxed);
  clock.from = Shared(from.from).load(std::memory_order_relaxed);
  clock.floor = Shared(from.floor).load(std::memory_order_relaxed);
  clock.floor_us = Shared(from.floor_us).load(std::memory_order_relaxed);
  clock.changes = std::min<uint32_t>(Shared(from.changes).load(std::memory_order_relaxed), MARK_RING);
  clock.order = Shared(from.order).load(std::memory_order_relaxed);
  clock.row = Shared(from.row).load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < clock.changes; ++i) {
    changes[i].frame = Shared(sync.marks[i].frame).load(std::memory_order_relaxed);
    changes[i].order = Shared(sync.marks[i].order).load(std::memory_order_relaxed);
    changes[i].row = Shared(sync.marks[i].row).load(std::memory_order_relaxed);
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  return Shared(from.seq).load(std::memory_order_relaxed) == seq;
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
