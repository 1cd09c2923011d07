// The show's schedule against its music: when libxmp's playback reaches each song
// position, when each effect starts and ends at the player's fixed tick rate, and
// whether the song keeps every effect inside its stretch of music.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/ripple.h"
#include "platform/timebase.h"

namespace kav::timeline {

// The player's TickCount advances this often per second of played audio.
constexpr int kTicksPerSecond = 50;

struct SongPosition {
  int order = 0;
  int row = 0;
};

// First arrival of every (order, row) in one pass of the song.
struct SongClock {
  std::vector<std::vector<double>> row_start_s;  // [order][row]; negative = never reached
  double length_s = 0.0;                         // until the song ends or loops
  int speed = 0;                                 // at the start of the song
  int bpm = 0;
  int orders = 0;     // length of the order list
  int loops_to = -1;  // order playing after the song wraps, -1 = it stops

  // Seconds when the position first plays; negative when it never does.
  double At(int order, int row) const;
  // The position playing at `seconds`.
  SongPosition PositionAt(double seconds) const;
};

// The player's default mixing rate.
constexpr int kPlayerRate = 44100;

// Plays the module through libxmp frame by frame at `rate` (no audio kept) and records
// the clock in seconds of mixed audio, which is what the player's ticks count (libxmp
// mixes a whole number of samples per tick, so this runs slightly ahead of the nominal
// tempo). False when libxmp cannot load it.
bool MeasureSong(const std::vector<uint8_t>& module_bytes, SongClock& clock, int rate = kPlayerRate);

// Timings of the show outside the music: fades and holds that pass before an
// effect restarts the player's timer.
struct ShowTimings {
  double title_lead_min_s = 3.01;     // title picture fade-in (101 steps of 10 ms) and 2 s hold
  double title_lead_max_s = 3.6;      // the same with slow start-up work
  double picture_fade_s = 1.0;        // 640x480 fade-in or fade-out
  double back_picture_fade_s = 3.2;   // the last effect's picture fade-in
  double mask_rise_s = double{MASK_ROWS} / REFRESH_HZ;  // the ripple mask rises a row a refresh
};

struct EffectSpan {
  std::string name;
  double start_s = 0.0;
  double end_s = 0.0;
};

struct Check {
  std::string what;
  bool ok = false;
  std::string detail;
};

struct Schedule {
  std::vector<EffectSpan> spans;
  std::vector<Check> checks;
  bool AllOk() const;
};

// Lays the effects onto the song and checks each fit.
Schedule BuildSchedule(const SongClock& clock, const ShowTimings& timings = {});

// The schedule as a table for a person to read.
std::string FormatSchedule(const std::string& title, const SongClock& clock, const Schedule& schedule);

// Sound of the module from `start_s` for `seconds`: 16-bit stereo at `rate`, as libxmp
// plays it by default (the player's settings); `solo_channel` >= 0 mutes all other
// channels. Empty when libxmp cannot load it.
std::vector<int16_t> RenderStretch(const std::vector<uint8_t>& module_bytes, double start_s, double seconds,
                                   int rate = kPlayerRate, int solo_channel = -1);

struct Levels {
  double peak = 0.0;     // 0..1 of full scale
  double rms_db = -200;  // dB below full scale
  int clipped = 0;       // samples at the limits
};
Levels MeasureLevels(const std::vector<int16_t>& pcm);

// Whole file, empty when it cannot be read.
std::vector<uint8_t> ReadFile(const std::string& path);

}  // namespace kav::timeline
