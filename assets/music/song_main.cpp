// KAV.003, the main part's song: A minor at 115 BPM, 29 orders of four bars.
//   0-4   intro under the title: pads, then arpeggio, bass and beat build up to a break
//   5-9   drop and main theme under the first object
//   10    breakdown under the first picture, rebuilding from row 32
//   11-15 second theme and bridge under the membrane; 16 a break under the second picture
//   17-20 D minor half-time section under the ripples, its build at order 17, row 32
//   21-22 driving arpeggio section under the dots
//   23-27 the main theme again, a tone higher, as the climax; 28 the final chord
#include <string_view>
#include <utility>

#include "assets/music/arrange.h"
#include "assets/music/songs.h"

namespace kav::music {
namespace {

constexpr int kSpeed = 6;
// Global volume: the intro's and the drop's level, lower under the themes and the ripples so that the
// climax stands over them, a step up at each order of the dots and the climax on top.
constexpr uint8_t kThemeVolume = kMasterVolume - 4;
constexpr uint8_t kDotsVolume = kMasterVolume + 3;
constexpr uint8_t kBuildVolume = kMasterVolume + 6;
constexpr uint8_t kClimaxVolume = kMasterVolume + 10;

const Progression kThemeChords{Minor(A), Major(F), Major(C), Major(G)};
const Progression kCadenceChords{Minor(A), Major(F), Major(G), Major(E)};
const Progression kSecondChords{Minor(D), Major(G), Major(C), Minor(A)};
const Progression kBridgeChords{Major(F), Major(G), Minor(E), Minor(A)};
const Progression kBridgeUpChords{Major(F), Major(G), Major(E), Major(E)};
const Progression kRippleChords{Minor(D), Major(As), Major(F), Major(C)};
const Progression kDotsChords{Minor7(A), Major(G), Major(F), Major(E)};
const Progression kBuildChords{Major(F), Major(G), Sus4(E), Major(E)};
const Progression kFinalChords{Minor(A), Major(F), Major(E), Minor(A)};

// Main theme: a call and its answer over the theme chords, and a variation over the cadence.
constexpr std::string_view kThemeCall =
    "e5:6 d5:2 c5:4 b4:2 c5:2 a4:6 c5:2 f5:4 e5:2 c5:2 g5:6 e5:2 c5:4 d5:2 e5:2 d5:8 b4:4 g4:2 b4:2";
constexpr std::string_view kThemeAnswer =
    "e5:6 d5:2 c5:4 e5:2 a5:2 f5:6 e5:2 c5:4 a4:4 g5:4 e5:2 g5:2 ~c6:6 b5:2 b5:8 a5:2 g5:2 d5:4";
// The call as it comes back: its second bar climbing to a, its third reaching c6.
constexpr std::string_view kCallAgain =
    "e5:6 d5:2 c5:2 d5:2 b4:2 c5:2 a4:4 c5:2 e5:2 f5:4 a5:2 g5:2 g5:6 e5:2 c6:4 b5:2 g5:2 ~a5:4 g5:4 d5:4 "
    "b4:2 d5:2";
// The call on the bell, with room between its phrases.
constexpr std::string_view kCallSparse =
    "e5:4 r:2 d5:2 c5:4 b4:2 c5:2 a4:8 f5:4 e5:4 g5:4 r:2 e5:2 c5:4 e5:4 d5:12 b4:4";
// The last call of the climax: the answer's first half, then the cadence onto the tonic.
constexpr std::string_view kThemeCadence =
    "e5:6 d5:2 c5:4 e5:2 a5:2 f5:6 e5:2 c5:4 a4:4 g#5:4 b5:4 e6:4 d6:2 b5:2 a5:14";
constexpr std::string_view kThemeVariation =
    "a5:4 g5:2 e5:2 c5:4 e5:4 f5:4 e5:2 f5:2 a5:4 c6:4 b5:6 a5:2 g5:4 d5:4 e5:4 g#5:4 b5:6 g#5:2";
// Second theme, syncopated, and the bridge's long notes.
constexpr std::string_view kSecondCall =
    "d5:3 f5:3 a5:2 g5:4 f5:4 g5:3 b5:3 d6:2 c6:4 b5:4 c6:3 g5:3 e5:2 g5:6 e5:2 a5:6 e5:2 c5:4 e5:4";
constexpr std::string_view kSecondAnswer =
    "d5:3 f5:3 a5:2 ~d6:6 c6:2 b5:3 a5:3 g5:2 d5:8 e5:3 g5:3 c6:2 b5:4 g5:4 ~a5:12 r:4";
constexpr std::string_view kBridge = "c6:8 a5:4 f5:4 ~d6:8 b5:4 g5:4 ~b5:8 g5:4 e5:4 ~c6:12 e5:4";
constexpr std::string_view kBridgeUp = "c6:8 d6:4 c6:4 b5:8 c6:4 d6:4 e6:8 b5:4 g#5:4 b5:12 r:4";
// Ripple section: a bell figure, then the saw lead over it.
constexpr std::string_view kRippleBell =
    "a5:2 f5:2 d5:2 a5:2 g5:4 f5:4 f5:2 d5:2 a#4:2 f5:2 d5:4 c5:4 c5:2 f5:2 a5:2 c6:2 a5:4 f5:4 g5:4 e5:4 "
    "c5:4 e5:4";
constexpr std::string_view kRippleLead = "d6:8 c6:4 a5:4 ~a#5:8 a5:4 f5:4 a5:8 c6:4 ~f6:4 e6:12 c6:4";
// Intro: the theme's first notes on the bell, far apart.
constexpr std::string_view kIntroBell = "e5:12 d5:4 c5:16 g5:12 e5:4 d5:16";
// Dots: a short chip riff answering itself.
constexpr std::string_view kDotsRiff =
    "a5:2 a5:2 c6:2 a5:2 e6:4 d6:2 c6:2 b5:2 b5:2 d6:2 b5:2 g5:4 a5:2 b5:2 "
    "c6:2 c6:2 a5:2 c6:2 f6:4 e6:2 c6:2 b5:2 g#5:2 b5:2 e6:2 g#6:4 e6:4";

constexpr std::string_view kArpUp = "0123453210123454";
constexpr std::string_view kArpRoll = "0240135024013502";
constexpr std::string_view kAcidLine = "RrOrRrFrRrOrNrOr";
constexpr std::string_view kAcidDrive = "R.rOR.rFR.rOrNrO";
constexpr std::string_view kEighthBass = "R.r.R.r.R.r.O.r.";
constexpr std::string_view kHeldBass = "R...............";
constexpr std::string_view kHalfBass = "R.....R.....R.F.";

void Intro(Score& s, int riser) {
  PlayPads(s, 0, kThemeChords, kStrings, 40);
  PadSwell(s, 0, 2);
  s.Melody(RowOf(0, 0), kChCounter, kVibes, kIntroBell, 34);
  s.Melody(RowOf(0, 32), kChFx, kVibes, "e4:16 d4:16", 20);

  PlayPads(s, 1, kThemeChords, kStrings, 44);
  PadSwell(s, 1, 1);
  PlayArp(s, 1, kThemeChords, kEPiano, kArpUp, 26);
  s.Melody(RowOf(1, 0), kChCounter, kVibes, kIntroBell, 30, 12);

  PlayPads(s, 2, kThemeChords, kStrings, 44);
  PlayArp(s, 2, kThemeChords, kEPiano, kArpUp, 34);
  PlayBass(s, 2, kThemeChords, kFingerBass, kHeldBass, 1);
  PlayDrums(s, 2, Drums::Hats, false, false);

  PlayPads(s, 3, kThemeChords, kStrings, 34);
  PlayArp(s, 3, kThemeChords, kEPiano, kArpUp, 38);
  PlayBass(s, 3, kThemeChords, kFingerBass, "..r...r...r...r.", 1);
  s.Beat(RowOf(3), kPatternRows, kChKick, kKick, "x...x...x...x...");
  s.Beat(RowOf(3), kPatternRows, kChHats, kClosedHat, "..x...x...x...x.");
  s.Melody(RowOf(3), kChLead, kFlute, kThemeCall, 36);

  // Build: snare from quarters to a roll and a riser into the drop (its last beat is
  // silent but for the riser, see ComposeMainSong).
  PlayPads(s, 4, kBuildChords, kWarmPad, 34);
  PlayArp(s, 4, kBuildChords, kEPiano, kArpRoll, 40);
  PlayBass(s, 4, kBuildChords, kFingerBass, "r.r.r.r.r.r.r.r.");
  s.Beat(RowOf(4), 32, kChKick, kKick, "x...x...x...x...");
  s.Beat(RowOf(4, 32), 28, kChKick, kKick, "X...X...X...X...");
  s.Beat(RowOf(4), 16, kChSnare, kSnare, "o...o...o...o...");
  s.Beat(RowOf(4, 16), 16, kChSnare, kSnare, "o.o.o.o.x.x.x.x.");
  s.Beat(RowOf(4, 32), 16, kChSnare, kSnare, "xoxoxoxoXxXxXxXx");
  s.Beat(RowOf(4, 48), 12, kChSnare, kSnare, "rrrrrrrrrrrr");
  s.Beat(RowOf(4), 32, kChHats, kClosedHat, "..x...x...x...x.");
  s.Beat(RowOf(4, 32), 28, kChHats, kClosedHat, "x.x.x.x.xoxoxoxo");
  Riser(s, RowOf(5), riser, 64);
}

// The main theme under the first object: drop, call, answer, variation, groove.
void FirstTheme(Score& s) {
  s.Note(RowOf(5), kChFx, NoteOf(A, 4), kHit, 56);
  s.Fx(RowOf(6), kChFx, kFxGlobalVolume, kThemeVolume);  // after the drop has hit
  const std::string_view melodies[] = {kThemeCall, kThemeAnswer, kCallAgain, kThemeVariation};
  for (int i = 0; i < 4; ++i) {
    const int order = 5 + i;
    const Progression& chords = i == 3 ? kCadenceChords : kThemeChords;
    PlayDrums(s, order, i == 2 ? Drums::Break : Drums::Full, i == 3, i == 0 || i == 2);
    PlayBass(s, order, chords, kSynthBass, kAcidLine);
    PlayPads(s, order, chords, kStrings, 36);
    s.Melody(RowOf(order), kChLead, kBrass, melodies[i], 60);
    if (i >= 2) PlayArp(s, order, chords, kEPiano, kArpRoll, 30);
  }
  // Order 9: the groove without the lead; the arpeggio and the bell carry it.
  PlayDrums(s, 9, Drums::Full, false, true);
  PlayBass(s, 9, kThemeChords, kSynthBass, kAcidLine);
  PlayPads(s, 9, kThemeChords, kWarmPad, 34);
  PlayArp(s, 9, kThemeChords, kEPiano, kArpUp, 34, 5);
  s.Melody(RowOf(9), kChCounter, kVibes, kCallSparse, 36);
}

// Under the first picture: a breakdown, then a build from row 32 into the second theme.
void Breakdown(Score& s, int riser) {
  PlayPads(s, 10, kSecondChords, kStrings, 46);
  PadSwell(s, 10, 1);
  PlayArp(s, 10, kSecondChords, kEPiano, kArpUp, 36, 5);
  s.Beat(RowOf(10), 32, kChHats, kClosedHat, "..x...x...x...x.");
  s.Melody(RowOf(10), kChCounter, kVibes, "a5:16 g5:16", 30);
  s.Beat(RowOf(10, 32), 32, kChKick, kKick, "X...X...X...X...");
  s.Beat(RowOf(10, 32), 16, kChSnare, kSnare, "o...o...o.o.o.o.");
  s.Beat(RowOf(10, 48), 16, kChSnare, kSnare, "xxxxXxXxrrrrrrrr");
  Riser(s, RowOf(11), riser, 40);
  PlayBass(s, 10, kSecondChords, kFingerBass, kHeldBass, 1);
}

// Under the membrane: the second theme, then the bridge rising to E major.
void SecondTheme(Score& s, int riser) {
  PlayDrums(s, 11, Drums::Half, false, true);
  PlayBass(s, 11, kSecondChords, kFingerBass, kHalfBass, 1);
  PlayPads(s, 11, kSecondChords, kStrings, 40);
  s.Melody(RowOf(11), kChLead, kFlute, kSecondCall, 60);

  PlayDrums(s, 12, Drums::Full, false, false);
  PlayBass(s, 12, kSecondChords, kFingerBass, kEighthBass);
  PlayPads(s, 12, kSecondChords, kStrings, 40);
  s.Melody(RowOf(12), kChLead, kFlute, kSecondAnswer, 60);
  PlayArp(s, 12, kSecondChords, kPiano, "0.2.1.2.0.2.1.2.", 24);

  PlayDrums(s, 13, Drums::Break, true, true);
  PlayBass(s, 13, kSecondChords, kSynthBass, kAcidLine);
  PlayPads(s, 13, kSecondChords, kWarmPad, 34);
  s.Melody(RowOf(13), kChLead, kFlute, kSecondCall, 60);
  s.Melody(RowOf(13), kChHarmony, kPiano, kSecondCall, 26, 12);
  s.Off(RowOf(13), kChArp);  // orders 13 and 15 go without the arpeggio

  PlayDrums(s, 14, Drums::Full, false, true);
  PlayBass(s, 14, kBridgeChords, kFingerBass, kEighthBass);
  PlayPads(s, 14, kBridgeChords, kWarmPad, 38);
  s.Melody(RowOf(14), kChLead, kBrass, kBridge, 58);
  PlayArp(s, 14, kBridgeChords, kEPiano, "0...2...1...2...", 24);

  PlayDrums(s, 15, Drums::Full, true, false);
  PlayBass(s, 15, kBridgeUpChords, kSynthBass, kAcidLine);
  PlayPads(s, 15, kBridgeUpChords, kWarmPad, 34);
  s.Melody(RowOf(15), kChLead, kBrass, kBridgeUp, 60);
  s.Off(RowOf(15), kChArp);

  // Order 16, under the second picture: pads and bell alone, then a riser.
  PlayPads(s, 16, kCadenceChords, kStrings, 44);
  PadSwell(s, 16, 1);
  s.Melody(RowOf(16), kChCounter, kVibes, kThemeVariation, 30);
  s.Beat(RowOf(16), 64, kChHats, kClosedHat, "....x.......x...");
  Riser(s, RowOf(17), riser, 52);
  s.Beat(RowOf(16, 48), 16, kChSnare, kSnare, "o.o.o.o.xxxxrrrr");
  PlayBass(s, 16, kCadenceChords, kFingerBass, kHeldBass, 1);
}

// Under the ripples, in D minor: the bell figure over pads (the mask's build in the
// second half of order 17), the half-time drop at 18, the saw lead at 19, a fade at 20.
void RippleSection(Score& s, int riser) {
  s.key = {D, true};
  PlayPads(s, 17, kRippleChords, kStrings, 44);
  PadSwell(s, 17, 1);
  s.Melody(RowOf(17), kChCounter, kVibes, kRippleBell, 40);
  PlayBass(s, 17, kRippleChords, kFingerBass, kHeldBass, 1);
  s.Beat(RowOf(17, 32), 32, kChKick, kKick, "X.......X.......");
  s.Beat(RowOf(17, 32), 16, kChSnare, kSnare, "........o.......");
  s.Beat(RowOf(17, 48), 16, kChSnare, kSnare, "o...o...o.o.xxrr");
  Riser(s, RowOf(18), riser, 44);

  for (int order = 18; order <= 20; ++order) {
    const bool last = order == 20;
    PlayPads(s, order, kRippleChords, order == 18 ? kStrings : kWarmPad, 38);
    PlayBass(s, order, kRippleChords, kFingerBass, kHalfBass, 1);
    s.Melody(RowOf(order), kChCounter, kVibes, kRippleBell, order == 18 ? 44 : 30);
    PlayArp(s, order, kRippleChords, kEPiano, "0.1.2.3.4.3.2.1.", 30);
    if (!last) PlayDrums(s, order, Drums::Half, order == 19, order == 18);
  }
  s.Melody(RowOf(19), kChLead, kBrass, kRippleLead, 56);
  // Order 20: the beat stops at row 48, when the picture starts to fade.
  s.Beat(RowOf(20), 48, kChKick, kKick, "X.........X.....");
  s.Beat(RowOf(20), 48, kChSnare, kSnare, "........X.......");
  s.Beat(RowOf(20), 48, kChHats, kClosedHat, "x.o.x.o.x.o.x.o.");
  s.Melody(RowOf(20), kChLead, kBrass, "d6:16 c6:16 a5:16 r:16", 48);
  s.Off(RowOf(20, 48), kChBass);
}

// Under the dots: a driving arpeggio and acid line with a chip riff; a break at the end.
void DotsSection(Score& s, int riser) {
  s.key = {A, true};
  for (int order = 21; order <= 22; ++order) {
    PlayDrums(s, order, Drums::Full, false, order == 21);
    PlayBass(s, order, kDotsChords, kSynthBass, kAcidDrive);
    PlayArp(s, order, kDotsChords, kEPiano, "0123012301230123", 40);
    PlayPads(s, order, kDotsChords, kStrings, 30);
  }
  s.Beat(RowOf(21), 2 * kPatternRows, kChPerc, kClap, "....x.......x...");
  s.Melody(RowOf(21), kChLead, kPiano, kDotsRiff, 44);
  s.Melody(RowOf(22), kChLead, kPiano, kDotsRiff, 44, 12);
  Riser(s, RowOf(23), riser, 64);
  // The riff's long notes sparkle an octave up, as a chip tune's do.
  s.Ornament(RowOf(21), RowOf(23) - 1, kChLead, 4, 1, kFxArpeggio, 0x0C);
  s.Fx(RowOf(21), kChFx, kFxGlobalVolume, kDotsVolume);
  s.Fx(RowOf(22), kChFx, kFxGlobalVolume, kBuildVolume);
  // The last bar before the climax: the snare rolls up into it.
  s.Beat(RowOf(22, 48), 16, kChSnare, kSnare, "x.x.x.x.xxxxrrrr");
}

// The climax in B minor: the theme in full, choir and strings, orchestra hits, and a
// cadence that lands on B minor in the last bar of order 27 and dies away before order 28,
// where the show moves on: order 28 holds only the tail.
void Climax(Score& s) {
  s.key = {B, true};
  constexpr int kUp = 2;
  const Progression chords = Shift(kThemeChords, kUp);
  const Progression cadence = Shift(kCadenceChords, kUp);
  const Progression final_chords = Shift(kFinalChords, kUp);
  const std::string_view melodies[] = {kThemeCall, kThemeAnswer, kThemeVariation, kCallAgain, kThemeCadence};
  s.Fx(RowOf(23), kChFx, kFxGlobalVolume, kClimaxVolume);
  for (int i = 0; i < 5; ++i) {
    const int order = 23 + i;
    const bool last = i == 4;
    const Progression& p = last ? final_chords : i == 2 ? cadence : chords;
    // The last order's groove stops after three bars, the third a fill.
    const int bars = last ? 3 : 4;
    PlayDrums(s, order, i == 2 ? Drums::Break : Drums::Full, last, true, bars);
    s.Bass(RowOf(order), kChBass, kSynthBass, {p.begin(), p.begin() + bars}, i >= 3 ? kAcidDrive : kAcidLine, 2);
    for (int b = 0; b < bars; ++b) {
      s.Arp(RowOf(order, b * kBarRows), kBarRows, kChArp, kEPiano, p[static_cast<size_t>(b)], 4,
            i == 2 ? kArpUp : kArpRoll, 30);
    }
    PlayPads(s, order, p, kChoir, 50);
    PlayRoots(s, order, p, kChCounter, kStrings, 4, 52);
    s.Melody(RowOf(order), kChLead, kBrass, melodies[i], 64, kUp);
    s.Note(RowOf(order), kChFx, NoteOf(B, 4), kHit, i == 0 ? 60 : 44);
    if (i >= 1) s.Beat(RowOf(order), 3 * kBarRows, kChPerc, kClap, "....x.......x...");
    // From order 25 the second lead sings a harmony under the brass.
    if (i >= 2) s.Harmonize(RowOf(order), RowOf(order + 1) - 1, kChLead, kChHarmony, {p.begin(), p.end()}, kFlute, 40);
  }
  // The last bar: one hit on B minor, held, released at row 62.
  const int tonic = RowOf(27, 48);
  s.Note(tonic, kChKick, kNoteC4, kKick, 64);
  s.Note(tonic, kChPerc, kNoteC4, kCrash, 64);
  s.Note(tonic, kChSnare, kNoteC4, kSnare, 52);
  s.Note(tonic, kChFx, NoteOf(B, 4), kHit, 60);
  s.Note(tonic, kChBass, NoteOf(B, 1), kFingerBass, 64);
  s.Note(tonic, kChArp, NoteOf(Fs, 5), kEPiano, 40);
  for (int ch = kChBass; ch < kChannelCount; ++ch) s.Off(RowOf(27, 62), ch);
}

}  // namespace

XmModule ComposeMainSong(std::vector<XmInstrument> instruments) {
  XmModule m;
  m.name = "KAV main part";
  m.speed = kSpeed;
  m.bpm = kMainSongBpm;
  m.instruments = std::move(instruments);
  Score s(kMainSongOrders, kChannelCount, m.instruments);
  SpreadChannels(s);
  const int riser = RowsToPeak(m.instruments[kRiser - 1], kRiserNote, kSpeed, kMainSongBpm);
  Intro(s, riser);
  FirstTheme(s);
  Breakdown(s, riser);
  SecondTheme(s, riser);
  RippleSection(s, riser);
  DotsSection(s, riser);
  Climax(s);
  // The climax sings wider and its strings shimmer.
  s.Ornament(RowOf(23), s.grid.rows - 1, kChLead, 6, 3, kFxVibrato, 0x45);
  s.Ornament(RowOf(23), s.grid.rows - 1, kChCounter, 8, 4, kFxVibrato, 0x32);
  Perform(s);
  s.Echo(0, s.grid.rows - 1, kChLead, kChLeadEcho, 3, 0.4);
  s.Echo(0, s.grid.rows - 1, kChLead, kChSub, 6, 0.2);  // a second, fainter tap on the other side
  s.Fx(0, kChFx, kFxGlobalVolume, kMasterVolume);
  s.Echo(0, s.grid.rows - 1, kChArp, kChArpEcho, 3, 0.5);
  // A beat of silence before each drop, the riser alone swelling into it.
  for (int drop : {5, 18, 23}) {
    s.Silence(RowOf(drop) - 4, 4, 0, kChFx);
    s.Silence(RowOf(drop) - 4, 4, kChFx + 1, kChannelCount);
  }
  s.Finish(m);
  return m;
}

}  // namespace kav::music
