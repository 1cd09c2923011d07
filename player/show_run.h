// Running the launch list: in real time or in virtual time, with what output;
// and the unseen run that the render and --scenes make first, which gives the
// refreshes of the output one timeline row each.
#pragma once

#include <string>
#include <vector>

#include "player/music.h"
#include "player/prm.h"
#include "player/timeline_csv.h"
#include "player/wav.h"

struct ShowRun {
  MusicFormat format{};
  bool silence = false;
  bool virtual_run = false;
  bool capture = false;
  WavFile* wav = nullptr;
  std::string last_keys;  // KAV_KEYS of the last part of a virtual run; empty: none
  std::string start;      // --start: handed to each part until one has begun its output
  bool verbose = false;
  bool quiet = false;     // the parts' standard output goes nowhere
  int window_fd = -1;     // real time: the window handed on from part to part
};

// Runs every launch line in order, each part's clock going on from the last
// one's, until a part's viewer ends the show; the exit code of the parts (0,
// 10 + the first failed line, or 130 when the viewer ended the show).
// `started`: a part began its output. A render stops once it has every frame.
int RunLaunchList(const PlayerOptions& options, const ShowRun& run, bool& started);

// The timeline file with its header; the parts append their rows.
bool CreateTimeline(const std::string& path);

struct UnseenRun {
  int exit_code = 0;     // as RunLaunchList's
  bool started = false;
  bool timeline_ok = false;
  std::vector<TimelineRow> rows;
  std::string error;     // why the timeline could not be had
  std::string log;       // with `quiet`: what the parts and the player printed
};
// The show in virtual time with no picture and no sound, only its timeline.
// With `quiet` (the run before a render) the parts' and the player's messages
// go to `log` instead, and it writes no trace or marks of its own.
UnseenRun RunUnseen(const PlayerOptions& options, ShowRun run, bool quiet);
