// A stand-in for the resident player in in-process tests: a real player page,
// filled as the player fills it and found by the part through the multiplex
// interrupt, whose song position and tick counter follow a script in virtual
// time instead of the music.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/page.h"
#include "link/page_file.h"
#include "platform/memory.h"
#include "platform/multiplex.h"
#include "platform/timebase.h"
#include "show/player_link.h"

struct SongStep {
  uint64_t at_us = 0;  // from this virtual time on ...
  uint8_t order = 0;   // ... the song is at this position
  uint8_t row = 0;
};

struct FakePlayerScript {
  std::vector<SongStep> steps;      // in time order; before the first, (0, 0)
  uint32_t ticks_per_second = 0;    // 0: the counter moves only when a test writes it
  void (*observe)(uint64_t now_us) = nullptr;  // runs after each advance of time
  uint64_t last_tick_us = 0;
};
inline FakePlayerScript fake_player = {};

inline uint8_t* FakePlayerPage() { return ConventionalBase() + static_cast<uint32_t>(PLAYER_SEGMENT) * 16; }

// The time hook: the position of the script, and ticks counted on from the
// value last written, as the player counts them.
inline void FakePlayerFollow(uint64_t now_us) {
  uint8_t* page = FakePlayerPage();
  for (const SongStep& step : fake_player.steps) {
    if (step.at_us > now_us) break;
    RecordByte(page, RECORD_SONG_ORDER).store(step.order);
    RecordByte(page, RECORD_SONG_ROW).store(step.row);
  }
  if (fake_player.ticks_per_second != 0) {
    const uint64_t per_tick = 1000000 / fake_player.ticks_per_second;
    const auto ticks = static_cast<int32_t>(now_us / per_tick - fake_player.last_tick_us / per_tick);
    if (ticks > 0) TickCountOf(page).fetch_add(ticks);
  }
  fake_player.last_tick_us = now_us;
  if (fake_player.observe != nullptr) fake_player.observe(now_us);
}

// Publishes a fresh page, lets DetectPlayer find it and installs the script.
// Call after PcStartForTest; returns DetectPlayer's answer.
inline bool StartFakePlayer(const FakePlayerScript& script) {
  DetachPlayer();
  const int fd = CreatePageFile();
  if (fd < 0) return false;
  void* view = mmap(nullptr, PLAYER_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    close(fd);
    return false;
  }
  // Our own pid as the player's: the lockstep hook is replaced below anyway.
  InitPlayerPage(static_cast<uint8_t*>(view), PLAYER_SEGMENT, static_cast<uint32_t>(::getpid()));
  munmap(view, PLAYER_PAGE_SIZE);
  setenv("KAV_PLAYER_FD", std::to_string(fd).c_str(), 1);
  const bool found = DetectPlayer();  // the part closes the descriptor once it has mapped the page
  if (!found) close(fd);
  unsetenv("KAV_PLAYER_FD");
  fake_player = script;
  fake_player.last_tick_us = NowMicros();
  SetTimeHook(FakePlayerFollow);
  FakePlayerFollow(NowMicros());
  return found;
}

inline void StopFakePlayer() {
  DetachPlayer();
  fake_player = {};
}

inline void SetFakeTicks(int32_t ticks) { TickCountOf(FakePlayerPage()).store(ticks); }
inline uint32_t FakeEntryCalls() { return Shared(SyncOf(FakePlayerPage()).entry_calls).load(); }
// Puts the song at a position now (the script's steps, if any, rule again at
// the next advance of time).
inline void SetFakePosition(uint8_t order, uint8_t row) {
  RecordByte(FakePlayerPage(), RECORD_SONG_ORDER).store(order);
  RecordByte(FakePlayerPage(), RECORD_SONG_ROW).store(row);
}
