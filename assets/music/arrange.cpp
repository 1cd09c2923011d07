/*
 * Turns section-level requests into notes, swells, accents and pan positions on a Score. The
 * functions that take an order convert it to song rows with RowOf and fill that order bar by bar,
 * one chord of the progression to each bar. RowsToPeak only calculates: its result tells Riser how
 * early to start. Perform works across the whole grid and reads its row count when called, so it
 * belongs after the grid has reached its full length.
 */
#include "assets/music/arrange.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "assets/music/songs.h"

namespace kav::music {
namespace {

// Volume changes by the row of the bar: the beat's first note strongest, off-beats lighter.
constexpr std::array<int, kBarRows> kGrooveAccents{3, -4, -1, -4, 0, -4, -1, -4, 1, -4, -1, -4, 0, -4, -1, -4};
// Deeper than the groove's: every second row drops by 8 instead of 4.
constexpr std::array<int, kBarRows> kMelodyAccents{4, -8, -4, -8, 1, -8, -4, -8, 2, -8, -4, -8, 1, -8, -4, -8};

}  // namespace

void PlayDrums(Score& s, int order, Drums style, bool fill, bool crash, int bars) {
  const int row = RowOf(order);
  // A fill takes the last bar away from the groove: with four bars the groove gets 48 rows instead
  // of 64.
  const int groove_rows = (fill ? bars - 1 : bars) * kBarRows;
  switch (style) {
    case Drums::Hats: s.Beat(row, groove_rows, kChHats, kClosedHat, "..x...x...x...xo"); break;
    case Drums::Full:
      s.Beat(row, groove_rows, kChKick, kKick, "X...X...X...X..x");
      s.Beat(row, groove_rows, kChSnare, kSnare, "....X..g....X.g.");
      s.Beat(row, groove_rows, kChHats, kClosedHat, "xoXoxoXoxoXoxoXo");
      s.Beat(row, groove_rows, kChPerc, kOpenHat, "..............x.");
      break;
    case Drums::Half:
      s.Beat(row, groove_rows, kChKick, kKick, "X.........X.....");
      s.Beat(row, groove_rows, kChSnare, kSnare, "........X.....g.");
      s.Beat(row, groove_rows, kChHats, kClosedHat, "x.o.x.o.x.o.x.oo");
      break;
    case Drums::Break:
      // Kick and snare run over 32 steps, two bars, against the one-bar hats. Before a fill in a
      // four-bar order, the groove therefore stops halfway through the second pass.
      s.Beat(row, groove_rows, kChKick, kKick, "X.....X...X.....X.....X...X..X..");
      s.Beat(row, groove_rows, kChSnare, kSnare, "....X..g....X.......X..g....X.g.");
      s.Beat(row, groove_rows, kChHats, kClosedHat, "xoxXxoxoxoxXxoxo");
      break;
  }
  if (fill) {
    const int last = row + (bars - 1) * kBarRows;
    s.Beat(last, kBarRows, kChKick, kKick, "X...X...X.X.X.X.");
    s.Beat(last, kBarRows, kChSnare, kSnare, "x.o.x.o.xoxoXxXr");
    // Toms falling high, middle, low.
    s.Note(last + 8, kChPerc, kNoteC4 + 5, kTom, 64);
    s.Note(last + 11, kChPerc, kNoteC4, kTom, 50);
    s.Note(last + 13, kChPerc, kNoteC4 - 5, kTom, 50);
  }
  // Shares its channel with the open hat and the toms, but none of them uses the first row of a
  // bar.
  if (crash) s.Note(row, kChPerc, kNoteC4, kCrash, 64);
}

void PlayPads(Score& s, int order, const Progression& p, int ins, int volume) {
  for (int b = 0; b < 4; ++b) {
    s.Pad(RowOf(order, b * kBarRows), kChPad, ins, p[static_cast<size_t>(b)], volume);
  }
}

// The pad's three voices sit on consecutive channels from kChPad, so each needs its own swell.
void PadSwell(Score& s, int order, int speed) {
  constexpr int kDepth = 20;
  for (int v = 0; v < 3; ++v) s.Swell(RowOf(order), kPatternRows, kChPad + v, kDepth, speed);
}

void PlayBass(Score& s, int order, const Progression& p, int ins, std::string_view bar_steps, int octave) {
  s.Bass(RowOf(order), kChBass, ins, {p.begin(), p.end()}, bar_steps, octave);
}

void PlayArp(Score& s, int order, const Progression& p, int ins, std::string_view steps, int volume,
             int octave) {
  // One call per bar, limited to kBarRows, keeps each chord's arpeggio inside its own bar.
  for (int b = 0; b < 4; ++b) {
    s.Arp(RowOf(order, b * kBarRows), kBarRows, kChArp, ins, p[static_cast<size_t>(b)], octave, steps,
          volume);
  }
}

void PlayRoots(Score& s, int order, const Progression& p, int ch, int ins, int octave, int volume) {
  for (int b = 0; b < 4; ++b) {
    s.Note(RowOf(order, b * kBarRows), ch, NoteOf(p[static_cast<size_t>(b)].root, octave), ins, volume);
  }
}

int RowsToPeak(const XmInstrument& ins, int note, int speed, int bpm) {
  const std::vector<int16_t>& pcm = ins.sample.data;
  const double rate = PlaybackRate(note, ins.sample.relative_note, ins.sample.finetune);
  const auto window = static_cast<size_t>(std::max(1.0, 0.02 * rate));
  if (pcm.size() < window || bpm <= 0) return 0;
  // A running sum of magnitudes over the window; its largest value marks the peak.
  long sum = 0, best = -1;
  size_t best_end = 0;
  for (size_t i = 0; i < pcm.size(); ++i) {
    sum += std::abs(pcm[i]);
    if (i >= window) sum -= std::abs(pcm[i - window]);
    // Only full windows compete, and the strict comparison keeps the earliest of equals.
    if (i + 1 >= window && sum > best) {
      best = sum;
      best_end = i + 1;
    }
  }
  const double peak_s = (static_cast<double>(best_end) - 0.5 * static_cast<double>(window)) / rate;
  const double row_s = speed * 2.5 / bpm;  // a tick lasts 2.5 / BPM seconds
  return static_cast<int>(std::lround(peak_s / row_s));
}

// The peak lands on `row` only if `rows` was worked out for kRiserNote, the pitch played here, and
// at the song's own tempo. `row` must be at least `rows`, or the start falls before the song.
void Riser(Score& s, int row, int rows, int volume) {
  s.Note(row - rows, kChFx, kRiserNote, kRiser, volume);
}

void Perform(Score& s) {
  const int last = s.grid.rows - 1;
  for (int ch : {kChKick, kChSnare, kChPerc}) s.Accent(0, last, ch, kGrooveAccents, 3);
  s.Accent(0, last, kChHats, kGrooveAccents, 5);
  for (int ch : {kChLead, kChCounter, kChHarmony}) s.Accent(0, last, ch, kMelodyAccents, 2);
  // The vibrato parameter holds speed in its high digit and depth in its low one, so the harmony
  // wavers at the lead's speed but less deeply.
  s.Ornament(0, last, kChLead, 6, 3, kFxVibrato, 0x44);
  s.Ornament(0, last, kChHarmony, 6, 3, kFxVibrato, 0x43);
}

// Pan runs from 0 to 255 with the middle near 128. Partners mirror each other: the arpeggio at 48
// and its echo at 208 are both 80 away. Channels not set here, such as the pad's middle voice,
// keep the pan they had.
void SpreadChannels(Score& s) {
  s.pan[kChHats] = 196;
  s.pan[kChPerc] = 84;
  s.pan[kChPad] = 40;
  s.pan[kChPad + 2] = 216;
  s.pan[kChLeadEcho] = 224;
  s.pan[kChSub] = 32;
  s.pan[kChArp] = 48;
  s.pan[kChArpEcho] = 208;
  s.pan[kChCounter] = 184;
  s.pan[kChHarmony] = 72;
}

// Works on a copy, so a song can go on using the untransposed progression.
Progression Shift(const Progression& p, int semitones) {
  Progression out = p;
  for (Chord& c : out) c = Transposed(c, semitones);
  return out;
}

}  // namespace kav::music
