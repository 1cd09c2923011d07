// Small modules and measurements shared by the music tests.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/music/xm.h"

namespace kav::music::test {

// A module with `channels` channels, one 64-row pattern per order and the given instruments.
XmModule TinyModule(int orders, int channels, std::vector<XmInstrument> instruments = {});

// The left channel of a module that plays `note` on `instrument` at row 0 (speed 6, 125 BPM),
// rendered by libxmp at `rate` for `seconds`.
std::vector<int16_t> PlayNote(const XmInstrument& instrument, int note, double seconds, int rate = 44100);

// Fundamental frequency of `pcm` (autocorrelation) searched between lo_hz and hi_hz.
double EstimatePitchHz(const std::vector<int16_t>& pcm, int rate, double lo_hz, double hi_hz);

}  // namespace kav::music::test
