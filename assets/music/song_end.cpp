// KAV.004, the end part's song: F major at 100 BPM. Order 0 opens with the full beat
// and the theme (the credits start at once), heard once; orders 1-8 loop (the module
// restarts at order 1), 8 x 9.6 s before it repeats.
//   1-3  groove, vibraphone and lead themes  4  second progression
//   5    breakdown                        6-7 themes with harmony
//   8    a quieter bar that fills back into order 1
#include <string_view>
#include <utility>

#include "assets/music/arrange.h"
#include "assets/music/songs.h"

namespace kav::music {
namespace {

constexpr int kSpeed = 6;
constexpr int kLoopStart = 1;
// Global volume: the end song is lighter in texture than the main song's climax and
// plays louder for it.
constexpr uint8_t kEndVolume = kMasterVolume + 6;

const Progression kVerseChords{Major(F), Minor(A), Major(As), Major(C)};
const Progression kSecondChords{Minor(D), Major(As), Major(F), Major(C)};
const Progression kTurnChords{Minor(G), Major(C), Major(F), Minor(D)};

constexpr std::string_view kCall =
    "a5:4 c6:4 a5:2 g5:2 f5:4 e5:4 g5:2 a5:2 e5:4 c5:4 d5:4 f5:2 a#5:2 d6:4 c6:4 c6:8 a#5:4 g5:4";
constexpr std::string_view kAnswer = "f5:6 g5:2 a5:4 c6:4 e6:6 d6:2 c6:4 a5:4 a#5:6 a5:2 g5:4 f5:4 g5:12 r:4";
constexpr std::string_view kSecond =
    "d6:4 a5:4 f5:4 a5:4 d6:4 c6:4 a#5:4 f5:4 c6:6 a5:2 f5:4 a5:4 g5:8 e5:4 c5:4";
constexpr std::string_view kCallHarmony =
    "f5:4 a5:4 f5:2 e5:2 c5:4 c5:4 e5:2 f5:2 c5:4 a4:4 a#4:4 d5:2 f5:2 a#5:4 a5:4 g5:8 g5:4 e5:4";
constexpr std::string_view kIntroBell = "f5:8 a5:8 c6:16 a#5:8 a5:8 g5:16";

constexpr std::string_view kArpWide = "0.2.4.2.1.3.5.3.";
constexpr std::string_view kGentleBass = "R.....R...r.R...";
constexpr std::string_view kWalkingBass = "R...f...o...f.r.";

}  // namespace

XmModule ComposeEndSong(std::vector<XmInstrument> instruments) {
  XmModule m;
  m.name = "KAV end part";
  m.speed = kSpeed;
  m.bpm = kEndSongBpm;
  m.restart = kLoopStart;
  m.instruments = std::move(instruments);
  Score s(kEndSongOrders, kChannelCount, m.instruments);
  s.loop_row = RowOf(kLoopStart);
  s.pan[kChHats] = 160;
  s.pan[kChPad] = 84;
  s.pan[kChPad + 2] = 172;
  s.pan[kChLeadEcho] = 190;
  s.pan[kChSub] = 70;
  s.pan[kChArp] = 80;
  s.pan[kChArpEcho] = 180;
  s.pan[kChCounter] = 150;
  s.pan[kChHarmony] = 104;

  // Order 0: strong from its first bar.
  PlayPads(s, 0, kVerseChords, kStrings, 44);
  PlayDrums(s, 0, Drums::Full, false, true);
  PlayBass(s, 0, kVerseChords, kFingerBass, kWalkingBass);
  s.Note(RowOf(0), kChFx, NoteOf(F, 4), kHit, 52);
  s.Melody(RowOf(0), kChLead, kBrass, kCall, 56);
  s.Melody(RowOf(0), kChCounter, kVibes, kIntroBell, 30);
  // The intro's arpeggio stops before the last rows, whose echoes the loop's end writes.
  for (int b = 0; b < 4; ++b) {
    s.Arp(RowOf(0, b * kBarRows), b < 3 ? kBarRows : kBarRows - 4, kChArp, kEPiano,
          kVerseChords[static_cast<size_t>(b)], 5, kArpWide, 26);
  }

  for (int order = 1; order <= 8; ++order) {
    const bool second = order == 4 || order == 7;
    const Progression& chords = order == 8 ? kTurnChords : second ? kSecondChords : kVerseChords;
    PlayPads(s, order, chords, order >= 6 ? kWarmPad : kStrings, 38);
    PlayArp(s, order, chords, kEPiano, kArpWide, 28);
    if (order == 5) {
      s.Beat(RowOf(order), kPatternRows, kChHats, kClosedHat, "..x...x...x...x.");
      s.Melody(RowOf(order), kChCounter, kVibes, kCall, 34);
      PlayBass(s, order, chords, kFingerBass, "R...............", 1);
      continue;
    }
    PlayDrums(s, order, order == 2 || order == 8 ? Drums::Half : Drums::Full, order == 8,
              order == 1 || order == 3 || order == 6);
    PlayBass(s, order, chords, kFingerBass, order == 2 ? kGentleBass : kWalkingBass);
  }
  s.Melody(RowOf(1), kChCounter, kVibes, kCall, 38);
  s.Melody(RowOf(2), kChLead, kFlute, kAnswer, 50);
  s.Melody(RowOf(3), kChLead, kBrass, kCall, 54);
  s.Melody(RowOf(4), kChLead, kBrass, kSecond, 54);
  s.Melody(RowOf(6), kChLead, kBrass, kCall, 56);
  s.Melody(RowOf(6), kChHarmony, kFlute, kCallHarmony, 34);
  s.Melody(RowOf(7), kChLead, kBrass, kSecond, 56);
  s.Melody(RowOf(7), kChHarmony, kPiano, kSecond, 24, 12);
  s.Melody(RowOf(8), kChCounter, kVibes, "g5:16 e5:16 f5:16 d5:16", 34);
  s.Echo(0, s.grid.rows - 1, kChLead, kChLeadEcho, 3, 0.45);
  s.Echo(0, s.grid.rows - 1, kChLead, kChSub, 6, 0.2);  // a second, fainter tap on the other side
  s.Fx(0, kChFx, kFxGlobalVolume, kEndVolume);
  s.Echo(0, s.grid.rows - 1, kChArp, kChArpEcho, 3, 0.5);
  s.Finish(m);
  return m;
}

}  // namespace kav::music
