// Section-level building blocks shared by the songs: drum grooves, pads and
// bass lines over a four-bar chord progression (one 64-row order).
#pragma once

#include <array>
#include <string_view>

#include "assets/music/score.h"

namespace kav::music {

using Progression = std::array<Chord, 4>;  // one chord per bar

enum class Drums {
  Hats,   // closed hats only
  Full,   // kick, snare on two and four, busy hats, open hat pushes
  Half,   // half-time: snare on three
  Break,  // broken kick pattern with ghost snares
};

// Drums over one order. `fill` replaces the last bar with a snare roll; `crash` starts the order with one.
void PlayDrums(Score& s, int order, Drums style, bool fill, bool crash);

// A chord per bar on the pad channels.
void PlayPads(Score& s, int order, const Progression& p, int ins, int volume);

// The bass channel: `bar_steps` (see Score::Bass) over each bar's chord.
void PlayBass(Score& s, int order, const Progression& p, int ins, std::string_view bar_steps, int octave = 2);

// A 16th-note arpeggio per bar on the arp channel.
void PlayArp(Score& s, int order, const Progression& p, int ins, std::string_view steps, int volume,
             int octave = 4);

// Rows of `order` as song rows.
constexpr int RowOf(int order, int row = 0) {
  return order * kPatternRows + row;
}

Progression Shift(const Progression& p, int semitones);

}  // namespace kav::music
