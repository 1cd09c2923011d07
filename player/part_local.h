// Inside the running of one launch line: the part's process and environment
// (part_process.cpp), the legs of its run in real time (part_realtime.cpp) and
// in lockstep (part_lockstep.cpp), and what --verbose reports of them
// (part_report.cpp).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "link/futex.h"
#include "link/page.h"
#include "player/lockstep.h"
#include "player/music.h"
#include "player/part.h"

enum class LegEnd : uint8_t { Exited, Switched, Stopped };

// The part's process as the player sees it: its id, and its wait status once
// it has ended.
struct Child {
  pid_t pid = -1;
  int status = 0;
};

// --- The page, the process and its environment (part_process.cpp).

struct Page {
  int fd = -1;  // handed down to the part; closed once it runs
  uint8_t* base = nullptr;
};

bool PageCreate(Page& page, std::string& error);
// Closes the player's descriptor of the page (the part holds its own).
void PageClose(Page& page);
void PageDestroy(Page& page);

// The controlling terminal's modes as they were before a part started, put
// back after it ended however it ended (a part killed in raw mode leaves the
// terminal raw). Only while the player is in the terminal's foreground: a
// player in the background neither stops on it nor changes it.
struct TerminalModes {
  int fd = -1;
  termios saved{};
};
TerminalModes SaveTerminalModes();
void RestoreTerminalModes(TerminalModes& modes);

// Whether the file (a link followed) is a program that carries the mark of a
// part of the show (link/part_mark.h).
bool CarriesPartMark(const std::string& path);

// Whether the launch line names a program file here that may run: a part of
// the show, marked as such.
bool Runnable(const PartSetup& s);
// Starts the part with the environment of the contract; -1 with errno.
pid_t SpawnPart(const PartSetup& s, const Page& page);
// Waits for the part to map the page; true when it ended first.
bool WaitAttach(const PartSetup& s, PlayerSync& sync, Child& child);
// Whether the part has ended (its status then in `child`).
bool Reap(Child& child);
// Waits for a part that is exiting; false when the player is told to stop first.
bool AwaitExit(Child& child);
// Ends a part that is still running: SIGTERM, then SIGKILL after a grace.
void EndChild(Child& child);
std::string ExitText(int status);
// While a real-time leg runs, the part's end (SIGCHLD) adds 1 to `word` and
// wakes it, as a stop signal does; nullptr ends that.
void WakeOnChildEnd(uint32_t* word);

// --- Both legs.

// The process transport wakes a part asleep on a word of the page.
inline void WakePart(uint32_t& word) { FutexWake(word); }

// Real time: the output's sound drives ticks and position (part_realtime.cpp).
LegEnd RunRealTime(const PartSetup& s, uint8_t* page, Child& child, Leg& leg);
// Virtual time: the player mixes ahead of the part's clock (part_lockstep.cpp).
LegEnd RunLockstep(const PartSetup& s, uint8_t* page, Child& child, Leg& leg, PartResult& result);

// --- What the player says of a part (part_report.cpp).

// One line on stderr about launch line `s`.
void Report(const PartSetup& s, const std::string& what);
// --verbose: an entry call with 0, with the record as the part left it.
void ReportEntryCall(const PartSetup& s, uint8_t* page);
// --verbose: the entry calls with 0 since the player last looked.
void ReportEntryCalls(const PartSetup& s, uint8_t* page, uint32_t& reported);
// For the whole-show bench: how often the part had to meet the player.
void ReportLockstep(const PartSetup& s, const PartResult& r);

// With --verbose, once a minute of sound heard: how far the position a part
// reads strays from the sound. At each new sound clock, the frame the clock
// before had brought a part to by then against the frame the new one says is
// heard: behind on average and at most, ahead at most (the record then stands
// until the sound is there); and how the sound keeps pace with the wall clock.
struct SyncReport {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  uint64_t worst_behind = 0;  // frames
  uint64_t worst_ahead = 0;   // frames
  uint64_t behind_sum = 0;    // frames
  uint64_t clocks = 0;
  uint64_t next_minute = 1;
};
void NoteSync(const PartSetup& s, const SoundClock& told, const SoundClock& now_told, int64_t now_us, SyncReport& r);
