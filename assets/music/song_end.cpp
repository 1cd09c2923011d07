// KAV.004, the end part's song: D major at 100 BPM, the relative major of the main
// song's last chord. Order 0 opens with the full beat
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

const Progression kVerseChords{Major(D), Minor(Fs), Major(G), Major(A)};
const Progression kSecondChords{Minor(B), Major(G), Major(D), Major(A)};
const Progression kTurnChords{Minor(E), Major(A), Major(D), Minor(B)};
// The melodies are written in F and sound a minor third lower, in D.
constexpr int kDown = -3;

constexpr std::string_view kCall =
    "a5:4 c6:4 a5:2 g5:2 f5:4 e5:4 g5:2 a5:2 e5:4 c5:4 d5:4 f5:2 a#5:2 d6:4 c6:4 c6:8 a#5:4 g5:4";
// The call again, its second half climbing to the top of the chord instead of falling back.
constexpr std::string_view kCallAgain =
    "a5:4 c6:4 a5:2 g5:2 f5:4 e5:4 g5:2 a5:2 e5:4 c5:4 f5:4 a#5:2 d6:2 f6:4 d6:4 ~e6:8 c6:4 g5:4";
constexpr std::string_view kAnswer = "f5:6 g5:2 a5:4 c6:4 ~e6:6 d6:2 c6:4 a5:4 a#5:6 a5:2 g5:4 f5:4 ~g5:12 r:4";
constexpr std::string_view kSecond =
    "d6:4 a5:4 f5:4 a5:4 d6:4 c6:4 a#5:4 f5:4 ~c6:6 a5:2 f5:4 a5:4 g5:8 e5:4 c5:4";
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
  s.key = {D, false};
  SpreadChannels(s);

  // Order 0: strong from its first bar.
  PlayPads(s, 0, kVerseChords, kStrings, 44);
  PlayDrums(s, 0, Drums::Full, false, true);
  PlayBass(s, 0, kVerseChords, kFingerBass, kWalkingBass);
  s.Note(RowOf(0), kChFx, NoteOf(D, 4), kHit, 52);
  s.Melody(RowOf(0), kChLead, kBrass, kCall, 56, kDown);
  s.Melody(RowOf(0), kChCounter, kVibes, kIntroBell, 30, kDown);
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
      PadSwell(s, order, 1);
      s.Melody(RowOf(order), kChCounter, kVibes, kCall, 34, kDown);
      PlayBass(s, order, chords, kFingerBass, "R...............", 1);
      continue;
    }
    PlayDrums(s, order, order == 2 || order == 8 ? Drums::Half : Drums::Full, order == 8,
              order == 1 || order == 3 || order == 6);
    PlayBass(s, order, chords, kFingerBass, order == 2 ? kGentleBass : kWalkingBass);
  }
  s.Melody(RowOf(1), kChCounter, kVibes, kCall, 38, kDown);
  s.Melody(RowOf(2), kChLead, kFlute, kAnswer, 50, kDown);
  s.Melody(RowOf(3), kChLead, kBrass, kCallAgain, 54, kDown);
  s.Melody(RowOf(4), kChLead, kBrass, kSecond, 54, kDown);
  s.Melody(RowOf(6), kChLead, kBrass, kCall, 56, kDown);
  s.Harmonize(RowOf(6), RowOf(7) - 1, kChLead, kChHarmony, {kVerseChords.begin(), kVerseChords.end()}, kFlute, 34);
  s.Melody(RowOf(7), kChLead, kBrass, kSecond, 56, kDown);
  s.Melody(RowOf(7), kChHarmony, kPiano, kSecond, 24, 12 + kDown);
  s.Melody(RowOf(8), kChCounter, kVibes, "g5:16 e5:16 f5:16 d5:16", 34, kDown);
  Perform(s);
  s.Echo(0, s.grid.rows - 1, kChLead, kChLeadEcho, 3, 0.45);
  s.Echo(0, s.grid.rows - 1, kChLead, kChSub, 6, 0.2);  // a second, fainter tap on the other side
  s.Fx(0, kChFx, kFxGlobalVolume, kEndVolume);
  s.Echo(0, s.grid.rows - 1, kChArp, kChArpEcho, 3, 0.5);
  s.Finish(m);
  return m;
}

}  // namespace kav::music
