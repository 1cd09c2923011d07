#include "assets/music/score.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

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

// The bass's climbing step takes the key's note: the minor seventh where the key holds
// it, else the key's sixth.
TEST(ScoreBass, StepBelowTheOctaveFollowsTheKey) {
  struct Case {
    Key key;
    int root;
    int step;
  };
  const Case cases[] = {
      {{A, true}, A, 10},   // G under A minor
      {{A, true}, F, 9},    // D, not D#
      {{A, true}, C, 9},    // A, not the B that rubs against C
      {{A, true}, E, 10},   // D under E major
      {{B, true}, G, 9},    // E in B minor, not F
      {{D, false}, A, 10},  // G in D major
      {{D, false}, Cs, 10}, // the key holds neither B nor A#...: the minor seventh
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BassStepInKey(c.key, c.root), c.step) << c.key.tonic << " root " << c.root;
    Score s(1, 1, TwoInstruments());
    s.key = c.key;
    s.Bass(0, 0, 1, {Major(c.root)}, "R...N", 2);
    EXPECT_EQ(s.grid.At(4, 0).note, NoteOf(c.root, 2) + c.step);
  }
  EXPECT_TRUE(InKey({D, false}, Fs));
  EXPECT_FALSE(InKey({D, false}, F));
  EXPECT_TRUE(InKey({A, true}, G + 12));  // any octave
}

// Accents follow the bar and vary a little from note to note, the same every time;
// rests, key offs and other channels are left alone.
TEST(ScorePlaying, AccentsByTheBarWithATouchThatVaries) {
  std::array<int, kBarRows> accents{};
  accents[0] = 8;
  accents[2] = -8;
  Score s(1, 2, TwoInstruments());
  for (int r = 0; r < kPatternRows; r += 2) s.Note(r, 0, kNoteC4, 1, 40);
  s.Off(1, 0);
  s.Note(0, 1, kNoteC4, 1, 40);
  Score again = s;
  s.Accent(0, kPatternRows - 1, 0, accents, 2);
  again.Accent(0, kPatternRows - 1, 0, accents, 2);
  EXPECT_EQ(s.grid.cells, again.grid.cells);
  std::set<int> seen;
  for (int r = 0; r < kPatternRows; r += 2) {
    const int v = s.grid.At(r, 0).volume - 0x10;
    const int want = 40 + accents[static_cast<size_t>(r % kBarRows)];
    EXPECT_LE(std::abs(v - want), 2) << r;
    seen.insert(v - want);
  }
  EXPECT_GE(seen.size(), 3u);  // not one fixed volume
  EXPECT_EQ(s.grid.At(1, 0).volume, 0);
  EXPECT_EQ(s.grid.At(0, 1).volume, 0x10 + 40);
  // A note at the sample's own volume is accented from that volume; none falls silent.
  Score own(1, 1, TwoInstruments());
  own.Note(0, 0, kNoteC4, 2);
  own.Note(2, 0, kNoteC4, 2, 4);
  own.Accent(0, 3, 0, accents, 0);
  EXPECT_EQ(own.grid.At(0, 0).volume, 0x10 + 32 + 8);
  EXPECT_EQ(own.grid.At(2, 0).volume, 0x10 + 1);
}

// Ornaments go on long notes only, from their delay to the note's end, and never over
// an effect already written.
TEST(ScorePlaying, OrnamentsOnLongNotesWhereTheColumnIsFree) {
  Score s(1, 1, TwoInstruments());
  s.Melody(0, 0, 1, "c5:8 d5:2 ~e5:8", 40);
  s.Fx(5, 0, kFxVolumeSlide, 0x01);
  s.Ornament(0, kPatternRows - 1, 0, 6, 2, kFxVibrato, 0x44);
  for (int r = 0; r < 20; ++r) {
    const XmCell& c = s.grid.At(r, 0);
    const bool want = (r >= 2 && r < 8 && r != 5) || (r >= 12 && r < 18);
    EXPECT_EQ(c.effect == kFxVibrato && c.param == 0x44, want) << r;
  }
  EXPECT_EQ(s.grid.At(5, 0).effect, kFxVolumeSlide);
  EXPECT_EQ(s.grid.At(10, 0).effect, kFxTonePortamento);
  // An empty arpeggio (000) is no effect at all and is not written.
  Score none(1, 1, TwoInstruments());
  none.Melody(0, 0, 1, "c5:8", 40);
  none.Ornament(0, 63, 0, 1, 1, kFxArpeggio, 0x00);
  for (int r = 0; r < 9; ++r) EXPECT_EQ(none.grid.At(r, 0).effect, 0) << r;
}

// A swell starts the note lower and slides it back up on the rows after it, stopping at
// the next note.
TEST(ScorePlaying, SwellsFadeNotesInWithTheVolumeColumn) {
  Score s(1, 2, TwoInstruments());
  s.Note(0, 0, kNoteC4, 1, 40);
  s.Note(2, 0, kNoteC4 + 2, 1, 40);
  s.Note(0, 1, kNoteC4, 1, 40);
  s.Swell(0, kPatternRows, 0, 20, 2);  // 2 a tick, 10 a row: two rows for 20
  EXPECT_EQ(s.grid.At(0, 0).volume, 0x10 + 20);
  EXPECT_EQ(s.grid.At(1, 0).volume, kVolumeSlideUp + 2);
  EXPECT_EQ(s.grid.At(2, 0).volume, 0x10 + 20);  // the next note, swelled in its turn
  EXPECT_EQ(s.grid.At(3, 0).volume, kVolumeSlideUp + 2);
  EXPECT_EQ(s.grid.At(4, 0).volume, kVolumeSlideUp + 2);
  EXPECT_EQ(s.grid.At(5, 0).volume, 0);
  EXPECT_EQ(s.grid.At(0, 1).volume, 0x10 + 40);
}

// The harmony takes a chord tone under each melody note: a third, else a sixth, else a
// fourth or fifth.
TEST(ScoreHarmony, ChordTonesUnderTheMelody) {
  struct Case {
    const char* melody;
    Chord chord;
    int harmony;  // 0 = none
  };
  const Case cases[] = {
      {"e5:4", Minor(A), NoteOf(C, 5)},   // a third below
      {"c5:4", Major(F), NoteOf(A, 4)},   // a third below
      {"a5:4", Minor(A), NoteOf(C, 5)},   // a sixth below: no chord tone a third under it
      {"f#5:4", Major(G), NoteOf(D, 5)},  // a passing note: a third below
      {"g5:4", Major(As), NoteOf(As, 4)},  // a sixth before a fourth
      {"b4:4", Major(G), NoteOf(G, 4)},
  };
  for (const Case& c : cases) {
    Score s(1, 2, TwoInstruments());
    s.Melody(0, 0, 1, c.melody, 40);
    s.Harmonize(0, 15, 0, 1, {c.chord}, 2, 30);
    EXPECT_EQ(s.grid.At(0, 1).note, c.harmony) << c.melody;
    EXPECT_EQ(s.grid.At(4, 1).note, kKeyOff) << c.melody;  // released with the melody
  }
  // One chord per bar: the second bar's melody is harmonised with the second chord.
  Score s(1, 2, TwoInstruments());
  s.Melody(0, 0, 1, "e5:16 e5:16", 40);
  s.Harmonize(0, 31, 0, 1, {Minor(A), Major(G)}, 2, 30);
  EXPECT_EQ(s.grid.At(0, 1).note, NoteOf(C, 5));
  EXPECT_EQ(s.grid.At(16, 1).note, NoteOf(G, 4));  // a sixth below
}

// A silence sets the channels' volume to 0 and takes their notes out of the stretch,
// leaving effects and other channels alone.
TEST(ScoreNotes, SilenceCutsTheChannelsForItsRows) {
  Score s(1, 3, TwoInstruments());
  for (int ch = 0; ch < 3; ++ch) s.Beat(0, 16, ch, 1, "X.X.");
  s.Fx(8, 1, kFxGlobalVolume, 40);
  s.Silence(4, 8, 0, 2);
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(s.grid.At(4, ch).note, 0);
    EXPECT_EQ(s.grid.At(4, ch).volume, 0x10);
    for (int r = 5; r < 12; ++r) EXPECT_EQ(s.grid.At(r, ch).note | s.grid.At(r, ch).volume, 0) << r;
    EXPECT_EQ(s.grid.At(12, ch).note, kNoteC4);
  }
  EXPECT_EQ(s.grid.At(8, 1).effect, kFxGlobalVolume);
  EXPECT_EQ(s.grid.At(4, 2).note, kNoteC4);
}

}  // namespace
}  // namespace kav::music
