// Running one launch line: the music loaded, the part started as a child on
// a fresh page, then served leg by leg (in real time or in lockstep, as its
// time base says) until it ends; then what became of it.
#include "player/part.h"

#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "link/environment.h"
#include "player/part_local.h"

namespace {

// The module and a fresh page for the part; false, said, when either fails.
bool Prepare(const PartSetup& s, Page& page) {
  std::string error;
  if (!MusicLoad(s.line->module, error) || !MusicStart(s.format, error) || !PageCreate(page, error)) {
    Report(s, error + "; the part is not started");
    MusicStop();
    return false;
  }
  PlayerSync& sync = SyncOf(page.base);
  sync.rate_hz = s.format.rate_hz;
  sync.first_frame = FramesAt(s.start_us, s.format.rate_hz);
  return true;
}

bool Attached(PlayerSync& sync) { return Shared(sync.attach_seq).load() != 0; }
bool InVirtualTime(PlayerSync& sync) {
  return Shared(sync.time_base).load() == static_cast<uint32_t>(PartTimeBase::VirtualTime);
}

// The part has attached (or the wait for it is over): it learns how it is
// served, then each leg runs until the part ends or the player stops.
void Serve(const PartSetup& s, uint8_t* page, Child& child, PartResult& result, bool& exited) {
  PlayerSync& sync = SyncOf(page);
  const bool attached = Attached(sync);
  const bool lockstep = attached && InVirtualTime(sync);
  Leg leg;
  leg.us = s.start_us;
  if (!lockstep) WriteSoundClock(sync, StandingAtLeg(leg, {}), {});
  Shared(sync.mode).store(static_cast<uint32_t>(lockstep ? PlayerMode::Lockstep : PlayerMode::RealTime));
  Shared(sync.progress_seq).fetch_add(1);
  FutexWake(sync.progress_seq);
  LegEnd end = LegEnd::Switched;
  while (end == LegEnd::Switched && StopSignal() == 0) {
    end = attached && InVirtualTime(sync) ? RunLockstep(s, page, child, leg, result) : RunRealTime(s, page, child, leg);
  }
  exited = end == LegEnd::Exited;
  result.end_us = leg.us;
  if (lockstep && std::getenv(ENV_LOCKSTEP_STATS) != nullptr) ReportLockstep(s, result);
}

// What became of the part, said in one line unless it ran and ended well.
void Conclude(const PartSetup& s, PlayerSync& sync, const Child& child, PartResult& result) {
  const bool asked = Shared(sync.detect_calls).load() != 0;
  result.output_started = s.start.empty() || Shared(sync.output_started).load() != 0;
  result.quit = !result.stopped && WIFEXITED(child.status) && WEXITSTATUS(child.status) == EXIT_VIEWER_QUIT;
  const uint16_t restart = Shared(sync.restart_scene).load();
  if (!result.stopped && WIFEXITED(child.status) && WEXITSTATUS(child.status) == EXIT_VIEWER_RESTART && restart != 0) {
    result.restart_scene = restart - 1;
    result.restart_back = Shared(sync.restart_back).load() != 0;
    return;  // the user asked for a scene again: nothing went wrong
  }
  if (result.stopped) {
    Report(s, "ended: the player was stopped");
  } else if (result.quit) {
    // The user ended the show: nothing went wrong, and the launch list ends here.
  } else if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) {
    Report(s, ExitText(child.status) + "; music stopped" + (asked ? "" : " (it never asked for the player)"));
  } else if (!asked) {
    Report(s, "never asked for the player; music stopped");
  } else {
    result.ok = true;
    result.jump_scene = static_cast<int>(Shared(sync.jump_scene).load()) - 1;
  }
}

}  // namespace

PartResult RunPart(const PartSetup& s) {
  PartResult result;
  result.end_us = s.start_us;
  Page page;
  if (!Runnable(s) || !Prepare(s, page)) return result;
  PlayerSync& sync = SyncOf(page.base);
  TerminalModes terminal = SaveTerminalModes();
  Child child;
  child.pid = SpawnPart(s, page);
  // The part holds the page's file now: no name and no descriptor of it are left here.
  PageClose(page);
  if (child.pid < 0) {
    Report(s, std::string("cannot start a process: ") + std::strerror(errno));
    RestoreTerminalModes(terminal);
    PageDestroy(page);
    MusicStop();
    return result;
  }
  bool exited = WaitAttach(s, sync, child);
  if (!exited && StopSignal() == 0) Serve(s, page.base, child, result, exited);
  if (!exited) {
    EndChild(child);
    result.stopped = true;
  }
  RestoreTerminalModes(terminal);
  Conclude(s, sync, child, result);
  MusicStop();
  PageDestroy(page);
  return result;
}
