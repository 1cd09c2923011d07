/*
 * Writes notes, melodies, chords and echoes into a small Score and reads cells back from its grid
 * by row and channel. An order spans 64 rows, so the constructor's first two numbers set how many
 * rows and channels exist. What an earlier call left in a cell decides whether a later one may
 * write there. The last test turns the grid into a module with Finish and checks its patterns and
 * effects.
 */
#include "assets/music/score.h"

#include <gtest/gtest.h>

namespace kav::music {
namespace {

// Two instruments: volume 64 and volume 32, so relative volumes are visible.
std::vector<XmInstrument> TwoInstruments() {
  std::vector<XmInstrument> ins(2);
  ins[0].sample.volume = 64;
  ins[1].sample.volume = 32;
  return ins;
}

TEST(ScoreMelody, NotesSharpsRestsGlidesAndTransposition) {
  Score s(1, 4, TwoInstruments());
  // Starting at row 2, the lengths lead to rows 6, 8, 11, 12, 14 and 15, and the result is the
  // first row after the melody. The final 12 transposes in semitones, so a4 becomes A5.
  const int end = s.Melody(2, 1, 1, "a4:4 c#5:2 r:3 ~e5:1 _:2 b3:1", 40, 12);
  EXPECT_EQ(end, 2 + 4 + 2 + 3 + 1 + 2 + 1);
  EXPECT_EQ(s.grid.At(2, 1).note, NoteOf(A, 5));  // an octave up
  EXPECT_EQ(s.grid.At(2, 1).instrument, 1);
  EXPECT_EQ(s.grid.At(2, 1).volume, 0x10 + 40);
  EXPECT_EQ(s.grid.At(6, 1).note, NoteOf(Cs, 6));
  EXPECT_EQ(s.grid.At(8, 1).note, kKeyOff);
  EXPECT_EQ(s.grid.At(11, 1).note, NoteOf(E, 6));
  EXPECT_EQ(s.grid.At(11, 1).effect, kFxTonePortamento);
  EXPECT_EQ(s.grid.At(12, 1).note, 0);  // "_" holds
  EXPECT_EQ(s.grid.At(14, 1).note, NoteOf(B, 4));
  for (int r : {0, 1, 3, 7, 9, 10, 13}) EXPECT_EQ(s.grid.At(r, 1).note, 0) << r;
  EXPECT_EQ(s.grid.At(15, 1).note, kKeyOff);  // released where the melody ends
  // A melody that follows takes the place of that release.
  s.Melody(15, 1, 1, "d5:2", -1);
  EXPECT_EQ(s.grid.At(15, 1).note, NoteOf(D, 5));
}

TEST(ScoreMelody, RelativeVolumeFollowsTheSample) {
  Score s(1, 2, TwoInstruments());
  // Volume is relative to the sample's: instrument 2 has 32, so 64 gives 64 * 32 / 64 = 32, and 32
  // gives 16. The volume column holds a set volume as 0x10 plus its value; 0 means no command.
  s.Note(0, 0, kNoteC4, 2, 64);
  s.Note(1, 0, kNoteC4, 2, 32);
  s.Note(2, 0, kNoteC4, 2);
  EXPECT_EQ(s.grid.At(0, 0).volume, 0x10 + 32);
  EXPECT_EQ(s.grid.At(1, 0).volume, 0x10 + 16);
  EXPECT_EQ(s.grid.At(2, 0).volume, 0);  // the sample's own
}

TEST(ScoreNotes, FirstNoteStaysButAKeyOffGivesWay) {
  Score s(1, 2, TwoInstruments());
  s.Note(0, 0, kNoteC4, 1);
  s.Note(0, 0, kNoteC4 + 7, 1);
  EXPECT_EQ(s.grid.At(0, 0).note, kNoteC4);
  s.Off(1, 0);
  s.Note(1, 0, kNoteC4 + 3, 1);
  EXPECT_EQ(s.grid.At(1, 0).note, kNoteC4 + 3);
  // Out of the grid or of the note range: nothing is written.
  s.Note(64, 0, kNoteC4, 1);
  s.Note(0, 2, kNoteC4, 1);
  s.Note(2, 0, 0, 1);
  s.Note(2, 0, kMaxNote + 1, 1);
  s.Off(-1, 0);
  EXPECT_EQ(s.grid.At(2, 0).note, 0);
}

TEST(ScorePads, ChordsAreVoicedInsideTheWindow) {
  struct Case {
    Chord chord;
    std::array<int, 3> notes;
  };
  // The voices are listed in chord order, not by pitch: the fifth of A minor drops to E3 instead
  // of rising above C4.
  const Case cases[] = {
      {Minor(A), {NoteOf(A, 3), NoteOf(C, 4), NoteOf(E, 3)}},
      {Major(F), {NoteOf(F, 3), NoteOf(A, 3), NoteOf(C, 4)}},
      {Minor7(A), {NoteOf(A, 3), NoteOf(C, 4), NoteOf(G, 3)}},  // the fifth left out
      {Transposed(Minor(A), 2), {NoteOf(B, 3), NoteOf(D, 4), NoteOf(Fs, 3)}},
  };
  for (const Case& c : cases) {
    // A fresh score for each chord, since notes already in the cells would keep the next pad out.
    Score s(1, 4, TwoInstruments());
    s.Pad(0, 0, 1, c.chord, 50);
    for (int v = 0; v < 3; ++v) {
      EXPECT_EQ(s.grid.At(0, v).note, c.notes[static_cast<size_t>(v)]) << c.chord.root << " voice " << v;
    }
  }
}

TEST(ScoreEcho, DelayedQuieterCopyThatLeavesNotesAlone) {
  Score s(1, 4, TwoInstruments());
  s.Note(0, 0, kNoteC4, 1, 60);
  s.Note(4, 0, kNoteC4 + 2, 2);  // sample volume 32
  s.Off(6, 0);
  s.Note(62, 0, kNoteC4 + 4, 1, 60);
  s.Note(7, 1, kNoteC4 + 9, 1);  // already taken on the echo channel
  s.Note(9, 0, kNoteC4 + 5, 1, 20);
  // With a delay of 3 rows and a factor of 0.5, row 0 lands on row 3 at 60 * 0.5 = 30, the key-off
  // of row 6 on row 9, and row 62 would need row 65.
  s.Echo(0, 63, 0, 1, 3, 0.5);
  EXPECT_EQ(s.grid.At(3, 1).note, kNoteC4);
  EXPECT_EQ(s.grid.At(3, 1).volume, 0x10 + 30);
  EXPECT_EQ(s.grid.At(7, 1).note, kNoteC4 + 9);
  EXPECT_EQ(s.grid.At(9, 1).note, kKeyOff);
  EXPECT_EQ(s.grid.At(12, 1).volume, 0x10 + 10);
  // Past the end of the song nothing is written (and nothing breaks).
  EXPECT_EQ(s.grid.At(63, 1).note, 0);
}

TEST(ScoreEcho, LoopingSongEchoesItsEndIntoTheLoopStart) {
  Score s(2, 2, TwoInstruments());
  s.loop_row = 64;
  s.Note(126, 0, kNoteC4, 1, 64);
  s.Echo(0, 127, 0, 1, 3, 0.5);
  EXPECT_EQ(s.grid.At(64 + 1, 1).note, kNoteC4);
  s.loop_row = -1;
  // Row 127 + 3 is 130, two rows past the end. Row 66 is checked because row 65 already holds the
  // first echo.
  s.Note(127, 0, kNoteC4 + 1, 1, 64);
  s.Echo(0, 127, 0, 1, 3, 0.5);
  EXPECT_EQ(s.grid.At(64 + 2, 1).note, 0);
}

TEST(ScoreFinish, PatternsAreSharedAndPanningRidesOnNotes) {
  Score s(3, 2, TwoInstruments());
  s.pan[1] = 200;
  s.Note(0, 0, kNoteC4, 1);
  s.Note(64, 0, kNoteC4 + 1, 1);
  s.Note(128, 0, kNoteC4, 1);  // order 2 equals order 0
  s.Note(5, 1, kNoteC4, 1);
  s.Note(64 + 5, 1, kNoteC4, 1);
  s.Note(128 + 5, 1, kNoteC4, 1);
  s.Fx(64 + 5, 1, kFxTonePortamento, kGlideSpeed);  // an effect of its own is kept
  XmModule m;
  s.Finish(m);
  EXPECT_EQ(m.channels, 2);
  ASSERT_EQ(m.orders.size(), 3u);
  EXPECT_EQ(m.patterns.size(), 2u);
  EXPECT_EQ(m.orders[0], m.orders[2]);
  EXPECT_NE(m.orders[0], m.orders[1]);
  // Patterns are looked up through the orders, because sharing means that an order's number need
  // not be its pattern's index.
  EXPECT_EQ(m.patterns[m.orders[0]].At(5, 1).effect, kFxSetPanning);
  EXPECT_EQ(m.patterns[m.orders[0]].At(5, 1).param, 200);
  EXPECT_EQ(m.patterns[m.orders[0]].At(0, 0).effect, 0);  // channel 0 keeps the sample's panning
  EXPECT_EQ(m.patterns[m.orders[1]].At(5, 1).effect, kFxTonePortamento);
}

}  // namespace
}  // namespace kav::music
