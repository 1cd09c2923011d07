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

const Progression kThemeChords{Minor(A), Major(F), Major(C), Major(G)};
const Progression kCadenceChords{Minor(A), Major(F), Major(G), Major(E)};
const Progression kSecondChords{Minor(D), Major(G), Major(C), Minor(A)};
const Progression kBridgeChords{Major(F), Major(G), Minor(E), Minor(A)};
const Progression kBridgeUpChords{Major(F), Major(G), Major(E), Major(E)};
const Progression kRippleChords{Minor(D), Major(As), Major(F), Major(C)};
const Progression kDotsChords{Minor7(A), Major(G), Major(F), Major(E)};
const Progression kBuildChords{Major(F), Major(G), Sus4(E), Major(E)};

// Main theme: a call and its answer over the theme chords, and a variation over the cadence.
constexpr std::string_view kThemeCall =
    "e5:6 d5:2 c5:4 b4:2 c5:2 a4:6 c5:2 f5:4 e5:2 c5:2 g5:6 e5:2 c5:4 d5:2 e5:2 d5:8 b4:4 g4:2 b4:2";
constexpr std::string_view kThemeAnswer =
    "e5:6 d5:2 c5:4 e5:2 a5:2 f5:6 e5:2 c5:4 a4:4 g5:4 e5:2 g5:2 c6:6 b5:2 b5:8 a5:2 g5:2 d5:4";
constexpr std::string_view kThemeVariation =
    "a5:4 g5:2 e5:2 c5:4 e5:4 f5:4 e5:2 f5:2 a5:4 c6:4 b5:6 a5:2 g5:4 d5:4 e5:4 g#5:4 b5:6 g#5:2";
// Harmony lines under the call and the answer, for the climax.
constexpr std::string_view kCallHarmony =
    "c5:6 b4:2 a4:4 g4:2 a4:2 f4:6 a4:2 c5:4 c5:2 a4:2 e5:6 c5:2 g4:4 b4:2 c5:2 b4:8 g4:4 d4:2 g4:2";
constexpr std::string_view kAnswerHarmony =
    "c5:6 b4:2 a4:4 c5:2 e5:2 c5:6 c5:2 a4:4 f4:4 e5:4 c5:2 e5:2 g5:6 g5:2 g5:8 e5:2 d5:2 b4:4";
// Second theme, syncopated, and the bridge's long notes.
constexpr std::string_view kSecondCall =
    "d5:3 f5:3 a5:2 g5:4 f5:4 g5:3 b5:3 d6:2 c6:4 b5:4 c6:3 g5:3 e5:2 g5:6 e5:2 a5:6 e5:2 c5:4 e5:4";
constexpr std::string_view kSecondAnswer =
    "d5:3 f5:3 a5:2 d6:6 c6:2 b5:3 a5:3 g5:2 d5:8 e5:3 g5:3 c6:2 b5:4 g5:4 a5:12 r:4";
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

void Intro(Score& s) {
  PlayPads(s, 0, kThemeChords, kStrings, 40);
  s.Melody(RowOf(0, 0), kChCounter, kVibes, kIntroBell, 34);
  s.Melody(RowOf(0, 32), kChFx, kVibes, "e4:16 d4:16", 20);

  PlayPads(s, 1, kThemeChords, kStrings, 44);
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

  // Build: snare from quarters to a roll, a riser, and a beat of silence before the drop.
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
  s.Note(RowOf(4, 32), kChFx, kNoteC4, kRiser, 64);
  for (int ch = kChBass; ch <= kChArp; ++ch) s.Off(RowOf(4, 60), ch);
}

// The main theme under the first object: drop, call, answer, variation, groove.
void FirstTheme(Score& s) {
  const std::string_view melodies[] = {kThemeCall, kThemeAnswer, kThemeCall, kThemeVariation};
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
  PlayArp(s, 9, kThemeChords, kEPiano, kArpUp, 40, 5);
  s.Melody(RowOf(9), kChCounter, kVibes, kThemeCall, 34);
}

// Under the first picture: a breakdown, then a build from row 32 into the second theme.
void Breakdown(Score& s) {
  PlayPads(s, 10, kSecondChords, kStrings, 46);
  PlayArp(s, 10, kSecondChords, kEPiano, kArpUp, 36, 5);
  s.Beat(RowOf(10), 32, kChHats, kClosedHat, "..x...x...x...x.");
  s.Melody(RowOf(10), kChCounter, kVibes, "a5:16 g5:16", 30);
  s.Beat(RowOf(10, 32), 32, kChKick, kKick, "X...X...X...X...");
  s.Beat(RowOf(10, 32), 16, kChSnare, kSnare, "o...o...o.o.o.o.");
  s.Beat(RowOf(10, 48), 16, kChSnare, kSnare, "xxxxXxXxrrrrrrrr");
  s.Note(RowOf(10, 44), kChFx, kNoteC4, kRiser, 40);
  PlayBass(s, 10, kSecondChords, kFingerBass, kHeldBass, 1);
}

// Under the membrane: the second theme, then the bridge rising to E major.
void SecondTheme(Score& s) {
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
  PlayArp(s, 13, kSecondChords, kEPiano, kArpRoll, 30);

  PlayDrums(s, 14, Drums::Full, false, true);
  PlayBass(s, 14, kBridgeChords, kFingerBass, kEighthBass);
  PlayPads(s, 14, kBridgeChords, kWarmPad, 38);
  s.Melody(RowOf(14), kChLead, kBrass, kBridge, 58);
  PlayArp(s, 14, kBridgeChords, kEPiano, kArpUp, 32);

  PlayDrums(s, 15, Drums::Full, true, false);
  PlayBass(s, 15, kBridgeUpChords, kSynthBass, kAcidLine);
  PlayPads(s, 15, kBridgeUpChords, kWarmPad, 40);
  s.Melody(RowOf(15), kChLead, kBrass, kBridgeUp, 60);
  PlayArp(s, 15, kBridgeUpChords, kEPiano, kArpRoll, 34);

  // Order 16, under the second picture: pads and bell alone, then a riser.
  PlayPads(s, 16, kCadenceChords, kStrings, 44);
  s.Melody(RowOf(16), kChCounter, kVibes, kThemeVariation, 30);
  s.Beat(RowOf(16), 64, kChHats, kClosedHat, "....x.......x...");
  s.Note(RowOf(16, 32), kChFx, kNoteC4, kRiser, 56);
  s.Beat(RowOf(16, 48), 16, kChSnare, kSnare, "o.o.o.o.xxxxrrrr");
  PlayBass(s, 16, kCadenceChords, kFingerBass, kHeldBass, 1);
}

// Under the ripples, in D minor: the bell figure over pads (the mask's build in the
// second half of order 17), the half-time drop at 18, the saw lead at 19, a fade at 20.
void RippleSection(Score& s) {
  PlayPads(s, 17, kRippleChords, kStrings, 44);
  s.Melody(RowOf(17), kChCounter, kVibes, kRippleBell, 40);
  PlayBass(s, 17, kRippleChords, kFingerBass, kHeldBass, 1);
  s.Beat(RowOf(17, 32), 32, kChKick, kKick, "X.......X.......");
  s.Beat(RowOf(17, 32), 16, kChSnare, kSnare, "........o.......");
  s.Beat(RowOf(17, 48), 16, kChSnare, kSnare, "o...o...o.o.xxrr");
  s.Note(RowOf(17, 32), kChFx, kNoteC4, kRiser, 44);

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
void DotsSection(Score& s) {
  for (int order = 21; order <= 22; ++order) {
    PlayDrums(s, order, Drums::Full, false, order == 21);
    PlayBass(s, order, kDotsChords, kSynthBass, kAcidDrive);
    PlayArp(s, order, kDotsChords, kEPiano, "0123012301230123", 40);
    PlayPads(s, order, kDotsChords, kStrings, 30);
  }
  s.Beat(RowOf(21), 2 * kPatternRows, kChPerc, kClap, "....x.......x...");
  s.Melody(RowOf(21), kChLead, kPiano, kDotsRiff, 44);
  s.Melody(RowOf(22), kChLead, kPiano, kDotsRiff, 44, 12);
  s.Note(RowOf(22, 32), kChFx, kNoteC4, kRiser, 60);
}

// The climax in B minor: the theme in full, with harmony, and the final chord at 28.
void Climax(Score& s) {
  constexpr int kUp = 2;
  const Progression chords = Shift(kThemeChords, kUp);
  const Progression cadence = Shift(kCadenceChords, kUp);
  const std::string_view melodies[] = {kThemeCall, kThemeAnswer, kThemeVariation, kThemeCall, kThemeAnswer};
  for (int i = 0; i < 5; ++i) {
    const int order = 23 + i;
    const Progression& p = i == 2 ? cadence : chords;
    PlayDrums(s, order, i == 2 ? Drums::Break : Drums::Full, i == 4, true);
    PlayBass(s, order, p, kSynthBass, i >= 3 ? kAcidDrive : kAcidLine);
    PlayPads(s, order, p, i >= 3 ? kWarmPad : kStrings, 36);
    PlayArp(s, order, p, kEPiano, i == 2 ? kArpUp : kArpRoll, 28);
    s.Melody(RowOf(order), kChLead, kBrass, melodies[i], 62, kUp);
    if (i >= 3) s.Beat(RowOf(order), 3 * kBarRows, kChPerc, kClap, "....x.......x...");
    if (i >= 3)
      s.Melody(RowOf(order), kChHarmony, kFlute, i == 3 ? kCallHarmony : kAnswerHarmony, 40, kUp);
  }
  for (int ch = kChBass; ch <= kChCounter; ++ch) s.Off(RowOf(27, 62), ch);

  // Order 28: B minor rings out and fades.
  const int end = RowOf(28);
  s.Note(end, kChKick, kNoteC4, kKick, 64);
  s.Note(end, kChPerc, kNoteC4, kCrash, 64);
  s.Note(end, kChSnare, kNoteC4, kSnare, 56);
  s.Note(end, kChBass, NoteOf(B, 1), kFingerBass, 64);
  s.Pad(end, kChPad, kWarmPad, Minor(B), 46);
  s.Note(end, kChLead, NoteOf(B, 5), kBrass, 58);
  s.Note(end, kChCounter, NoteOf(B, 5), kVibes, 44);
  s.Note(end, kChSub, NoteOf(Fs, 4), kFlute, 30);
  for (int r = 8; r < 48; r += 2) {
    for (int ch : {kChBass + 0, kChPad + 0, kChPad + 1, kChPad + 2, kChLead + 0, kChSub + 0}) {
      s.Fx(end + r, ch, kFxVolumeSlide, 0x01);
    }
  }
  for (int ch = kChBass; ch < kChannelCount; ++ch) s.Off(end + 48, ch);
}

}  // namespace

XmModule ComposeMainSong(std::vector<XmInstrument> instruments) {
  XmModule m;
  m.name = "KAV main part";
  m.speed = kSpeed;
  m.bpm = kMainSongBpm;
  m.instruments = std::move(instruments);
  Score s(kMainSongOrders, kChannelCount, m.instruments);
  s.pan[kChHats] = 160;
  s.pan[kChPerc] = 110;
  s.pan[kChPad] = 80;
  s.pan[kChPad + 2] = 176;
  s.pan[kChLeadEcho] = 190;
  s.pan[kChSub] = 70;
  s.pan[kChArp] = 84;
  s.pan[kChArpEcho] = 176;
  s.pan[kChCounter] = 150;
  s.pan[kChHarmony] = 100;
  Intro(s);
  FirstTheme(s);
  Breakdown(s);
  SecondTheme(s);
  RippleSection(s);
  DotsSection(s);
  Climax(s);
  s.Echo(0, s.grid.rows - 1, kChLead, kChLeadEcho, 3, 0.4);
  s.Echo(0, s.grid.rows - 1, kChLead, kChSub, 6, 0.2);  // a second, fainter tap on the other side
  s.Fx(0, kChSub, kFxGlobalVolume, kMasterVolume);
  s.Echo(0, s.grid.rows - 1, kChArp, kChArpEcho, 3, 0.5);
  s.Finish(m);
  return m;
}

}  // namespace kav::music
