// One launch line: the module plays while its program runs as the player's
// child, sharing the player's page. In real time the ticks and the position
// follow the sound device; when the part runs in virtual time the player mixes
// in lockstep with the part's clock, sample-exact, on every request it makes.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

#include "link/page.h"
#include "player/music.h"
#include "player/prm.h"
#include "player/wav.h"

struct PartSetup {
  const LaunchLine* line = nullptr;
  MusicFormat format{};
  bool silence = false;       // the Silence device: no sound, same timing
  bool virtual_time = false;  // the part is made to run in virtual time (render, --wav)
  bool capture = false;       // the part captures its refreshes to video_fd
  int video_fd = -1;
  int window_fd = -1;         // real time: the window handed on from part to part (KAV_WINDOW_FD)
  uint64_t start_us = 0;      // the part's clock starts here (KAV_TIME_START_US)
  std::string keys;           // KAV_KEYS for the part; empty: the part gets no keys
  std::string start;          // KAV_START for the part: its output begins there; empty: at once
  WavFile* wav = nullptr;     // virtual time: the mixed sound goes here
  bool verbose = false;
  bool quiet = false;         // the part's standard output goes nowhere
};

struct PartResult {
  bool ok = false;
  bool stopped = false;       // the player was told to stop
  uint64_t end_us = 0;        // the part's clock when it ended: the next part starts here
  uint32_t handshakes = 0;    // lockstep: the times the part woke or waited for the player
  bool output_started = false;  // the part reached its start (always, without one)
  bool quit = false;          // the viewer ended the show (its window closed, Ctrl+C, its quit key)
  int restart_scene = -1;     // the viewer asked for this scene of the show's list again
  bool restart_back = false;  // that scene is the launch line before's
  int jump_scene = -1;        // the part ended during the viewer's jump to this scene of the show's list (a later part's)
};

// A part's exit code when its viewer ended the show, as a stop by SIGINT gives.
constexpr int EXIT_VIEWER_QUIT = 130;

// Runs the launch line; reports any failure in one line on stderr.
PartResult RunPart(const PartSetup& setup);

// Set from the player's signal handler: the running part is ended at once.
void RequestStop(int signal_number);
int StopSignal();
