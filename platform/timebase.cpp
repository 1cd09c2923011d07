// The clock of the emulated machine and the 70 Hz refresh.
//
// Refresh n begins at RefreshStartMicros(n); its first RETRACE_US are the
// vertical retrace. Every refresh boundary that time passes is handled once, in
// order: the backend presents the picture, polls host events, and due key
// events are delivered. In virtual time the clock moves only through the calls
// below; in real time they sleep on a steady clock.
#include "timebase.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "keyboard.h"
#include "platform_local.h"
#include "ports.h"
#include "viewer.h"

namespace {

struct TimeState {
  TimeBase base = TimeBase::Virtual;
  uint64_t start_us = 0;   // KAV_TIME_START_US
  uint64_t virtual_us = 0; // virtual time since the start
  std::chrono::steady_clock::time_point origin{};
  uint64_t next_refresh = 0;  // first refresh whose boundary is still to come
  TimeHook hook = nullptr;
  int idle_polls = 0;      // BusyPoll calls since time last moved
  uint64_t retrace_seen = UINT64_MAX;  // refresh whose retrace a 3DAh read last reported
  bool in_boundary = false;
};
TimeState time_state = {};

// Polls in a row that cost nothing before a busy wait starts to move time.
constexpr int FREE_POLLS = 3;
constexpr uint64_t BUSY_POLL_STEP_US = 1000;

uint64_t RefreshAt(uint64_t us) { return us * REFRESH_HZ / 1000000; }

void HandleBoundary(uint64_t refresh) {
  time_state.next_refresh = refresh + 1;
  time_state.in_boundary = true;
  const DisplayBackend& display = CurrentDisplay();
  if (ViewerRefresh(refresh)) display.present(refresh);
  display.poll();
  time_state.in_boundary = false;
  DeliverKeyEvents();
}

void RunHook() {
  if (time_state.hook) time_state.hook(NowMicros());
}

// Handles the boundaries up to now (real time: the latest one only).
void CatchUp() {
  if (time_state.in_boundary) return;
  const uint64_t now = RefreshAt(NowMicros());
  if (now >= time_state.next_refresh) HandleBoundary(now);
}

void SleepUntil(uint64_t target_us) {
  const uint64_t now = NowMicros();
  if (target_us > now) std::this_thread::sleep_for(std::chrono::microseconds(target_us - now));
}

// Moves time to target_us (absolute), handling each boundary on the way.
// A boundary may switch the time base (TimeSwitchTo): the rest of the way is
// then gone in the other one.
void AdvanceTo(uint64_t target_us) {
  if (time_state.base == TimeBase::Virtual) {
    while (!time_state.in_boundary && time_state.base == TimeBase::Virtual) {
      const uint64_t next = RefreshStartMicros(time_state.next_refresh);
      if (next > target_us) break;
      if (next > NowMicros()) time_state.virtual_us = next - time_state.start_us;
      RunHook();
      HandleBoundary(time_state.next_refresh);
    }
    if (time_state.base == TimeBase::Virtual) {
      if (target_us > NowMicros()) time_state.virtual_us = target_us - time_state.start_us;
      RunHook();
      DeliverKeyEvents();
      EndOnNotedSignal();
      return;
    }
  }
  for (;;) {
    CatchUp();
    if (time_state.base == TimeBase::Virtual) {
      AdvanceTo(target_us);
      return;
    }
    const uint64_t now = NowMicros();
    if (now >= target_us) break;
    const uint64_t next = RefreshStartMicros(RefreshAt(now) + 1);
    SleepUntil(next < target_us ? next : target_us);
    EndOnNotedSignal();
  }
  RunHook();
  DeliverKeyEvents();
  EndOnNotedSignal();
}

}  // namespace

void TimeStart(TimeBase base, uint64_t start_us) {
  time_state = {};
  time_state.base = base;
  time_state.start_us = start_us;
  time_state.origin = std::chrono::steady_clock::now();
  // The refresh in progress at the start was presented by whoever ran before;
  // a time line that starts at 0 begins with refresh 0, presented by the first
  // step of time.
  time_state.next_refresh = start_us == 0 ? 0 : RefreshAt(start_us) + 1;
}

uint64_t RefreshStartMicros(uint64_t refresh) {
  return (refresh * 1000000 + REFRESH_HZ - 1) / REFRESH_HZ;
}

TimeBase CurrentTimeBase() { return time_state.base; }

uint64_t NowMicros() {
  if (time_state.base == TimeBase::Virtual) return time_state.start_us + time_state.virtual_us;
  const auto elapsed = std::chrono::steady_clock::now() - time_state.origin;
  return time_state.start_us +
         static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

uint64_t RefreshNumber() { return RefreshAt(NowMicros()); }

void Delay(uint32_t ms) {
  time_state.idle_polls = 0;
  AdvanceTo(NowMicros() + uint64_t{ms} * 1000);
}

void WaitRefresh() {
  time_state.idle_polls = 0;
  AdvanceTo(RefreshStartMicros(RefreshNumber() + 1));
}

void BusyPoll(uint64_t quiet_us) {
  DeliverKeyEvents();
  EndOnNotedSignal();
  if (time_state.idle_polls < FREE_POLLS) {
    ++time_state.idle_polls;
    return;
  }
  const uint64_t now = NowMicros();
  uint64_t step = BUSY_POLL_STEP_US;
  if (time_state.base == TimeBase::Real && quiet_us > step) {
    step = std::min(quiet_us, RefreshStartMicros(RefreshAt(now) + 1) - now);
  }
  AdvanceTo(now + step);
}

uint8_t ReadRetraceBit() {
  time_state.idle_polls = 0;
  const uint64_t now = NowMicros();
  const uint64_t refresh = RefreshAt(now);
  const uint64_t start = RefreshStartMicros(refresh);
  // A real sleep overshoots the short retrace; the first read of a refresh
  // still sees its retrace, so a loop waiting for it never misses a frame.
  const bool in_retrace = now < start + RETRACE_US ||
                          (time_state.base == TimeBase::Real && time_state.retrace_seen != refresh);
  if (in_retrace) time_state.retrace_seen = refresh;
  AdvanceTo(in_retrace ? start + RETRACE_US : RefreshStartMicros(RefreshAt(now) + 1));
  return in_retrace ? STATUS_VRETRACE : 0;
}

void SetTimeHook(TimeHook hook) { time_state.hook = hook; }

void TimeSwitchTo(TimeBase base) {
  if (base == time_state.base) return;
  const uint64_t now = NowMicros();
  time_state.base = base;
  time_state.start_us = now;
  time_state.virtual_us = 0;
  time_state.origin = std::chrono::steady_clock::now();
  time_state.idle_polls = 0;
}

void TimeHeld(uint64_t us) {
  if (time_state.base == TimeBase::Real) time_state.origin += std::chrono::microseconds(us);
}
