/*
 * Turns section-level requests into notes on a Score. The functions that take an order convert it
 * to song rows with RowOf, and the channels are fixed, save in PlayRoots, where the caller names
 * one. Nothing is kept here between calls, so a section is built up by separate calls on the same
 * score. Shift touches no score: it returns a moved copy of a progression.
 */
#include "assets/music/arrange.h"

#include "assets/music/songs.h"

namespace kav::music {

void PlayDrums(Score& s, int order, Drums style, bool fill, bool crash, int bars) {
  const int row = RowOf(order);
  // A fill takes the last bar away from the groove, so the two never write the same rows: with
  // four bars the groove covers 48 rows and the fill the other 16. With one bar the groove gets 0
  // rows.
  const int groove_rows = (fill ? bars - 1 : bars) * kBarRows;
  switch (style) {
    case Drums::Hats: s.Beat(row, groove_rows, kChHats, kClosedHat, "..x...x...x...xo"); break;
    case Drums::Full:
      s.Beat(row, groove_rows, kChKick, kKick, "X...X...X...X..x");
      s.Beat(row, groove_rows, kChSnare, kSnare, "....X.......X...");
      s.Beat(row, groove_rows, kChHats, kClosedHat, "xoXoxoXoxoXoxoXo");
      s.Beat(row, groove_rows, kChPerc, kOpenHat, "..............x.");
      break;
    case Drums::Half:
      s.Beat(row, groove_rows, kChKick, kKick, "X.........X.....");
      s.Beat(row, groove_rows, kChSnare, kSnare, "........X.......");
      s.Beat(row, groove_rows, kChHats, kClosedHat, "x.o.x.o.x.o.x.oo");
      break;
    case Drums::Break:
      s.Beat(row, groove_rows, kChKick, kKick, "X.....X...X.....X.....X...X..X..");
      s.Beat(row, groove_rows, kChSnare, kSnare, "....X..o....X.......X..o....X.o.");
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
  // Shares the percussion channel with the open hats and toms, but none of their steps falls on
  // the first row.
  if (crash) s.Note(row, kChPerc, kNoteC4, kCrash, 64);
}

void PlayPads(Score& s, int order, const Progression& p, int ins, int volume) {
  for (int b = 0; b < 4; ++b) {
    s.Pad(RowOf(order, b * kBarRows), kChPad, ins, p[static_cast<size_t>(b)], volume);
  }
}

void PlayBass(Score& s, int order, const Progression& p, int ins, std::string_view bar_steps, int octave) {
  s.Bass(RowOf(order), kChBass, ins, {p.begin(), p.end()}, bar_steps, octave);
}

void PlayArp(Score& s, int order, const Progression& p, int ins, std::string_view steps, int volume,
             int octave) {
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

void Riser(Score& s, int row, int rows, int volume) {
  // The note starts early: a riser into row 128 lasting 24 rows begins at 104. row must be at
  // least rows, or the start falls before the song.
  s.Note(row - rows, kChFx, kNoteC4, kRiser, volume);
}

Progression Shift(const Progression& p, int semitones) {
  Progression out = p;
  for (Chord& c : out) c = Transposed(c, semitones);
  return out;
}

}  // namespace kav::music
