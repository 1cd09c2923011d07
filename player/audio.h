// Real-time output of the music: an SDL audio device, or a silent clock that
// consumes the music at the same pace (the Silence device, or no audio device
// at all). Either way the output's own thread tells a listener which sample
// frame is being heard whenever it moves on, which is what the ticks and the
// song position follow, and AudioHeardFrames says it at any moment.
#pragma once

#include <cstdint>
#include <vector>

#include "player/music.h"

// Called on the output's thread, `heard` being the frames heard since
// AudioPlay: at each buffer the device asks for (before it is mixed), or, with
// the silent clock, at the frame the listener returned last time (the next
// frame at which it has something to do; UINT64_MAX: none) and at least every
// 50 ms.
using AudioListener = uint64_t (*)(void* context, uint64_t heard);

// Sets the format of the music and whether a sound device is to play it.
void AudioOpen(const MusicFormat& format, bool use_device);
// Starts pulling the music; frame 0 is heard now. The first call opens the
// device; when there is none it says so in one line on stderr, and the silent
// clock plays instead. `lead_in`: sound mixed already (interleaved), played
// before the music goes on (a part that ran in lockstep until now). The
// listener is called from the output's thread until AudioHold or AudioPause.
void AudioPlay(std::vector<int16_t> lead_in, AudioListener listener, void* context);
// Holds the sound where it is (the part's window is paused) and lets it go on
// from there: the heard frame stands still meanwhile.
void AudioHold(bool hold);
// Stops pulling the music (between parts); the output stays open.
void AudioPause();
// Sample frames heard since AudioPlay (never decreases).
uint64_t AudioHeardFrames();
// Stops pulling the music and closes the output.
void AudioClose();
