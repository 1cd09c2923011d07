// Real-time output of the music: an SDL audio device, or a silent clock that
// consumes the music at the same pace (the Silence device, or no audio device
// at all). Either way AudioHeardFrames says which sample frame is being heard
// now, which is what the ticks and the song position follow.
#pragma once

#include <cstdint>
#include <vector>

#include "player/music.h"

// Sets the format of the music and whether a sound device is to play it.
void AudioOpen(const MusicFormat& format, bool use_device);
// Starts pulling the music; frame 0 is heard now. The first call opens the
// device; when there is none it says so in one line on stderr, and the silent
// clock plays instead. `lead_in`: sound mixed already (interleaved), played
// before the music goes on (a part that ran in lockstep until now).
void AudioPlay(std::vector<int16_t> lead_in = {});
// Holds the sound where it is (the part's window is paused) and lets it go on
// from there: the heard frame stands still meanwhile.
void AudioHold(bool hold);
// Microseconds from now until sample frame `frame` is heard, as the output
// goes now (0 when it is heard already; one device buffer when it is due but
// the output is late).
uint64_t AudioMicrosUntil(uint64_t frame);
// Stops pulling the music (between parts); the output stays open.
void AudioPause();
// Sample frames heard since AudioPlay (never decreases).
uint64_t AudioHeardFrames();
// Stops pulling the music and closes the output.
void AudioClose();
