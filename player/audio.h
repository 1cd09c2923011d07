// Real-time output of the music: an SDL audio device, or a silent clock that
// consumes the music at the same pace (the Silence device, or no audio device
// at all). Either way the output tells a listener where the sound stands
// whenever it moves on, which is what the ticks and the song position follow,
// and AudioHeardFrames says it at any moment.
#pragma once

#include <cstdint>
#include <vector>

#include "player/music.h"

// Where the output's sound stands: frame `frame` (counted from AudioPlay;
// negative while the first buffer is still ahead) is heard at `at_us`
// (MonotonicMicros), and the sound moves on at the mixing rate from there,
// unless it `stands` (held). `mixed` frames have been handed to the output:
// the sound heard never passes them until the output moves on again.
struct AudioClock {
  int64_t at_us = 0;
  int64_t frame = 0;
  uint64_t mixed = 0;
  bool stands = false;
};

// Told where the sound stands: on the output's thread as the device asks for
// each buffer (before it is mixed) or after each mix ahead of the silent
// clock; on the caller's thread in AudioPlay and AudioHold, while the output
// does not run. Calls never overlap.
using AudioListener = void (*)(void* context, const AudioClock& clock);

// Sets the format of the music and whether a sound device is to play it.
void AudioOpen(const MusicFormat& format, bool use_device);
// Starts pulling the music from frame 0. The first call opens the device;
// when there is none it says so in one line on stderr, and the silent clock
// plays instead. `lead_in`: sound mixed already (interleaved), played before
// the music goes on (a part that ran in lockstep until now). The listener
// hears where the sound stands first here, then until AudioPause.
void AudioPlay(std::vector<int16_t> lead_in, AudioListener listener, void* context);
// Holds the sound where it is (the part's window is paused) and lets it go on
// from there: the heard frame stands still meanwhile. The listener hears of
// both.
void AudioHold(bool hold);
// Stops pulling the music (between parts); the output stays open.
void AudioPause();
// Sample frames heard since AudioPlay (never decreases).
uint64_t AudioHeardFrames();
// Stops pulling the music and closes the output.
void AudioClose();
