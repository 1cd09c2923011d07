// Time of the emulated machine: a real steady clock (window, terminal) or a
// virtual clock (capture, none) that advances only through the calls below, so
// that a run in virtual time is reproducible bit for bit.
//
// The display refreshes at 70 Hz. At every refresh boundary the platform turns
// video memory into a picture and hands it to the display backend, and delivers
// pending key events; so whatever a program is doing, the refresh shows what
// video memory holds at that moment.
#pragma once

#include <cstdint>

enum class TimeBase : uint8_t { Real, Virtual };

inline constexpr uint32_t REFRESH_HZ = 70;

TimeBase CurrentTimeBase();
// Microseconds since the program started (plus the start offset a parent
// handed down in KAV_TIME_START_US, so a show's parts share one time line).
uint64_t NowMicros();
// Number of the refresh now being displayed (NowMicros * 70 / 1e6).
uint64_t RefreshNumber();

// A fixed-length wait (the fades' 10 ms and 5 ms steps, the title's hold).
void Delay(uint32_t ms);
// Ends an effect frame: waits until the next refresh boundary. An unpaced
// drawing loop that calls it once per frame draws exactly one frame per refresh.
void WaitRefresh();
// Called by every read that a program may spin on (port 60h, the player's
// record, the BIOS key wait). A few calls in a row without time moving count as
// a busy wait: from then on each call advances virtual time by 1 ms, or sleeps
// 1 ms in real time, so a busy loop never holds a core and always ends. A read
// that knows its value stays for `quiet_us` more (the player's record between
// two ticks of the sound, the keyboard until its next key is due) sleeps that
// long in real time instead, but never past the next refresh boundary, where
// the backend's keys arrive.
void BusyPoll(uint64_t quiet_us = 0);

// Input Status 1 bit 3 now; the read then moves time on to the moment the bit
// next changes (virtual: at once; real: sleeping until then), so any loop on
// 3DAh sees each retrace once and draws at most one frame per refresh.
uint8_t ReadRetraceBit();

// The step between the two time bases, at the refresh boundary being handled
// or between two advances of time: the clock goes on from where it is, now
// moved by `base` (a start inside the show goes from virtual to real time at
// the refresh its output begins with; the window's jump to the next scene
// goes from real to virtual time and back). Refreshes already handled are not
// handled again; in real time the next boundary comes on the steady clock.
void TimeSwitchTo(TimeBase base);

// Real time: the clock stood still for `us` microseconds (the window's pause)
// and goes on from where it stopped. Virtual time never stands still.
void TimeHeld(uint64_t us);

// Hook run after every advance of time (the player link keeps the player in
// lockstep with virtual time through it). One hook; nullptr removes it.
using TimeHook = void (*)(uint64_t now_us);
void SetTimeHook(TimeHook hook);
