// The glossy object fade: the object of kav.032 on black, turning about its Z
// axis and the view's X axis, faded in over its first 127 ticks and out after
// tick 800 by scaling its 128 palette entries every frame; ends after tick 1000.
#pragma once

#include <cstdint>

// The show sequencer, after the flying dots. Sets mode 13h itself.
void GlossyFadeEffect();

// One step of the fade by the frame's tick count and step: up while TimeNow <
// 300, down while TimeNow > 800, clamped to 0..127.
int16_t NextBrightness(int16_t brightness, int32_t time_now, int32_t time_step);
// Writes entries 128..255 as ObjectRamps scaled by brightness / 128.
void WriteScaledRamps(int16_t brightness);
