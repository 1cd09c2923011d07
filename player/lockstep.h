// The player core: the module played in lockstep with a part's clock, as
// procedures over the page and the module that any loop may call. The player
// mixes ahead of the part's clock, at most a lead of two seconds, and hands the
// part the song positions of what it mixed as marks; the part brings the
// record to its own moment whenever it reads or writes it. The part waits for
// the player only when the player has not yet mixed the moment it reads, and
// asks it only when an entry call is to be reported or the song's end needs
// the control byte of that moment. The sound goes out as the part's clock
// passes it.
//
// Nothing here waits or talks to the system: a transport calls the core where
// the part has woken it, sleeps where the core has nothing to do, and wakes
// the part through the hook it gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "link/page.h"
#include "player/music.h"

// Where a leg of the part's run begins (the part starts in one time base and
// may switch, docs/player.md): the part's clock then, the frame of its sound
// heard (real time) or due (lockstep) at that moment, and what goes on into
// the next leg: the sound from `frame` on that is mixed already and its
// positions (into real time it plays first; into lockstep it has been handed
// to the device and is not heard again).
struct Leg {
  uint64_t us = 0;
  uint64_t frame = 0;
  uint64_t ticks = 0;                  // ticks added to the record so far
  uint32_t entry_calls = 0;            // entry calls reported so far
  std::vector<int16_t> lead_in;        // into real time: sound mixed already, from `frame` on
  uint64_t lead_frames = 0;            // the frames mixed already, from `frame` on
  std::vector<PositionMark> marks;     // their changes of position (into lockstep: the first at `frame`)
};

// What the core hands back to its transport.
struct LockstepHooks {
  void* context = nullptr;
  // The sound of the output, in order, as the part's clock passes it.
  void (*sound)(void* context, std::span<const int16_t> samples) = nullptr;
  // The part has called the entry with 0, `calls` times in all; the record
  // is as the part left it.
  void (*entry_call)(void* context, uint32_t calls) = nullptr;
  // The part may sleep on `word` of the page until it changes.
  void (*wake)(uint32_t& word) = nullptr;
};

struct LockstepSetup {
  MusicFormat format{};
  uint64_t start_us = 0;      // the part's clock starts here
  bool silence = false;       // the Silence device: no sound, same timing
  bool held_output = false;   // the part holds its output back until a start inside the show
  LockstepHooks hooks{};
};

struct Lockstep {
  LockstepSetup setup{};
  uint8_t* page = nullptr;
  size_t channels = 2;
  uint64_t first_frame = 0;       // of the show, where the part's clock starts
  uint64_t clock_us = 0;          // the part's clock as last seen
  uint64_t written = 0;           // frames handed to the output
  std::vector<int16_t> ahead;     // frames mixed past `written`, from sample ahead_at on
  size_t ahead_at = 0;            // samples at the front already handed on (dropped in bulk)
  SongPosition marked{};          // the position of the last mark
  uint32_t entry_calls = 0;
  uint32_t answered = 0;          // the last request answered
  uint32_t request = 0;           // the request seen by the last turn
  uint64_t wake_us = NEVER_US;    // after an idle turn: the part's clock that wakes the player
  // After a real-time leg: the marks of the sound mixed then that wait for
  // room in the ring (nothing is mixed before they are in).
  std::vector<PositionMark> carried;
};

// What one turn of the core came to.
enum class LockstepTurn : uint8_t {
  Mixed,     // it mixed and published: call it again at once
  Idle,      // nothing to do until the part wakes the player (wake_us set)
  Leaving,   // the part has said its last moment: it is exiting
  Switched,  // the part has switched to real time
};

// The control byte asks for the song to start over at its end.
inline bool Repeats(uint8_t* page) {
  return RecordByte(page, RECORD_CONTROL).load(std::memory_order_relaxed) == CONTROL_REPEAT;
}
// The part has switched its time base and waits for the player to follow.
inline bool Switched(PlayerSync& sync) {
  return Shared(sync.time_switches).load(std::memory_order_acquire) !=
         Shared(sync.switches_answered).load(std::memory_order_relaxed);
}
// The record's song position as the part left it.
inline SongPosition RecordPosition(uint8_t* page) {
  return {RecordByte(page, RECORD_SONG_ORDER).load(), RecordByte(page, RECORD_SONG_ROW).load()};
}
// Until the sound starts it stands at the leg's first frame, where the record is.
SoundClock StandingAtLeg(const Leg& leg, SongPosition at);
// The player serves the part in `mode` from now on, answering its switch.
void AnswerSwitch(PlayerSync& sync, PlayerMode mode, void (*wake)(uint32_t& word));

// Lockstep from `leg` on (the part's start, or its switch from real time).
void LockstepBegin(Lockstep& l, const LockstepSetup& setup, uint8_t* page, const Leg& leg);
// Answers the part's request, follows its clock, hands on the sound it has
// passed and mixes ahead as far as the lead.
LockstepTurn LockstepServe(Lockstep& l);
// Whether the part still wants nothing of the player after an idle turn:
// the transport may sleep until it wakes the player.
bool LockstepQuiet(Lockstep& l);
// The part is gone: the sound up to its last moment, nothing after.
void LockstepFinish(Lockstep& l);
// The part has switched to real time: `leg` says where real time goes on,
// with the sound mixed ahead of the switch to play first.
void LockstepLeave(Lockstep& l, Leg& leg);
