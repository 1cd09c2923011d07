// The lockstep leg of a part run as a child: the player core serves the part
// on the player's thread and sleeps on the page's wake word whenever it has
// nothing to do, until the part asks, its clock passes the wake moment, it
// switches to real time or it ends.
#include <atomic>

#include "player/part_local.h"
#include "player/render.h"
#include "player/wav.h"

namespace {

constexpr uint32_t VIRTUAL_POLL_MS = 20;  // how often a silent part is checked for exit

struct Served {
  const PartSetup* s = nullptr;
  uint8_t* page = nullptr;
};

void ToWav(void* context, std::span<const int16_t> samples) {
  const PartSetup& s = *static_cast<Served*>(context)->s;
  if (s.wav != nullptr) WavAppend(*s.wav, samples);
}

// Reported with --verbose.
void OnEntryCall(void* context, uint32_t) {
  const Served& served = *static_cast<Served*>(context);
  if (served.s->verbose) ReportEntryCall(*served.s, served.page);
}

// The player's thread sleeps until the part wakes it; true when the part
// turns out to have ended meanwhile.
bool SleepUntilWoken(Lockstep& l, Child& child) {
  PlayerSync& sync = SyncOf(l.page);
  const uint32_t wake = Shared(sync.wake_seq).load();
  Shared(sync.player_waiting).store(1);
  bool ended = false;
  if (LockstepQuiet(l)) {
    ended = Reap(child);
    if (!ended) FutexWait(sync.wake_seq, wake, VIRTUAL_POLL_MS);
  }
  Shared(sync.player_waiting).store(0);
  return ended;
}

}  // namespace

LegEnd RunLockstep(const PartSetup& s, uint8_t* page, Child& child, Leg& leg, PartResult& result) {
  LockstepSetup setup{.format = s.format, .start_us = s.start_us, .silence = s.silence, .held_output = !s.start.empty()};
  Served served{&s, page};
  setup.hooks = {.context = &served, .sound = ToWav, .entry_call = OnEntryCall, .wake = WakePart};
  Lockstep l;
  LockstepBegin(l, setup, page, leg);
  LegEnd end = LegEnd::Stopped;
  while (StopSignal() == 0) {
    const LockstepTurn turn = LockstepServe(l);
    if (turn == LockstepTurn::Leaving) {
      end = AwaitExit(child) ? LegEnd::Exited : LegEnd::Stopped;
      break;
    }
    if (turn == LockstepTurn::Switched) {
      end = LegEnd::Switched;
      break;
    }
    if (turn == LockstepTurn::Idle && SleepUntilWoken(l, child)) {
      end = LegEnd::Exited;
      break;
    }
  }
  if (end == LegEnd::Exited) LockstepFinish(l);
  result.handshakes = Shared(SyncOf(page).handshakes).load();  // the part counts its waits and questions
  if (end == LegEnd::Switched) {
    LockstepLeave(l, leg);
  } else {
    leg.us = l.clock_us;
  }
  return end;
}
