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
  Full,   // kick, snare on two and four with ghost notes, busy hats, open hat pushes
  Half,   // half-time: snare on three, a ghost before the next bar
  Break,  // broken kick pattern with ghost snares
};

// Drums over the first `bars` bars of an order. `fill` turns the last of them into a
// snare roll with toms; `crash` starts the order with one.
void PlayDrums(Score& s, int order, Drums style, bool fill, bool crash, int bars = 4);

// A chord per bar on the pad channels.
void PlayPads(Score& s, int order, const Progression& p, int ins, int volume);

// The pad chords of `order` faded in at each bar by `speed` a tick (see Score::Swell).
void PadSwell(Score& s, int order, int speed);

// The bass channel: `bar_steps` (see Score::Bass) over each bar's chord.
void PlayBass(Score& s, int order, const Progression& p, int ins, std::string_view bar_steps, int octave = 2);

// A 16th-note arpeggio per bar on the arp channel.
void PlayArp(Score& s, int order, const Progression& p, int ins, std::string_view steps, int volume,
             int octave = 4);

// A long note per bar on channel `ch`: each chord's root in `octave`.
void PlayRoots(Score& s, int order, const Progression& p, int ch, int ins, int octave, int volume);

// The reversed cymbal is written an octave below C-4, where its swell lasts about 2.3 s.
constexpr int kRiserNote = kNoteC4 - 12;

// Rows from the start of `note` on `ins` to the loudest moment of its sample (the
// strongest 20 ms) at `speed` and `bpm`.
int RowsToPeak(const XmInstrument& ins, int note, int speed, int bpm);

// The reversed cymbal on the effects channel, written `rows` rows before `row` so that
// it peaks there (see RowsToPeak).
void Riser(Score& s, int row, int rows, int volume);

// Rows of `order` as song rows.
constexpr int RowOf(int order, int row = 0) {
  return order * kPatternRows + row;
}

// The playing over the whole song: accents and a player's touch on the drums and the
// melodies, vibrato on the leads' long notes.
void Perform(Score& s);

// The stereo image both songs share: drums near the middle, the pad's outer voices,
// echoes and arpeggios apart on opposite sides.
void SpreadChannels(Score& s);

Progression Shift(const Progression& p, int semitones);

}  // namespace kav::music
