#include "player/in_process.h"

#include <atomic>

#include "link/page.h"

namespace {

struct InProcess {
  LockstepSetup setup{};
  uint8_t* page = nullptr;
  bool begun = false;  // the part has attached and been told it runs in lockstep
  bool left = false;   // the part has said its last moment
  Lockstep lockstep{};
};
InProcess run = {};

// The part runs on this thread, so it never sleeps on a word of the page.
void WakeNoOne(uint32_t&) {}

// Once the part has attached: lockstep from its start.
void Begin() {
  PlayerSync& sync = SyncOf(run.page);
  Shared(sync.mode).store(static_cast<uint32_t>(PlayerMode::Lockstep));
  Shared(sync.progress_seq).fetch_add(1);
  Leg leg;
  leg.us = run.setup.start_us;
  LockstepBegin(run.lockstep, run.setup, run.page, leg);
  run.begun = true;
}

}  // namespace

bool InProcessLoad(const std::string& module, const LockstepSetup& setup, std::string& error) {
  run = {};
  run.setup = setup;
  run.setup.hooks.wake = WakeNoOne;
  if (!MusicLoad(module, error) || !MusicStart(setup.format, error)) {
    MusicStop();
    return false;
  }
  return true;
}

bool InProcessAttach(uint8_t* page, bool virtual_time) {
  if (!virtual_time) return false;
  InitPlayerPage(page, PLAYER_SEGMENT, 0);
  PlayerSync& sync = SyncOf(page);
  sync.rate_hz = run.setup.format.rate_hz;
  sync.first_frame = FramesAt(run.setup.start_us, run.setup.format.rate_hz);
  run.page = page;
  return true;
}

// Then the player "sleeps" (the part's wake-up calls here again) unless the
// part already wants more.
void InProcessServe() {
  if (run.page == nullptr || run.left) return;
  if (!run.begun) {
    if (Shared(SyncOf(run.page).attach_seq).load() == 0) return;
    Begin();
  }
  for (;;) {
    switch (LockstepServe(run.lockstep)) {
      case LockstepTurn::Mixed:
        continue;
      case LockstepTurn::Leaving:
        LockstepFinish(run.lockstep);
        run.left = true;
        return;
      case LockstepTurn::Switched:
        return;  // the part's platform stops the part: it plays in virtual time only
      case LockstepTurn::Idle:
        if (LockstepQuiet(run.lockstep)) {
          Shared(SyncOf(run.page).player_waiting).store(1);
          return;
        }
        continue;
    }
  }
}

bool InProcessLeft() { return run.left; }

void InProcessEnd() {
  MusicStop();
  run = {};
}
