/*
 * Builds a song in one long grid of tracker cells, rows by channels, and cuts it into XM patterns
 * at the end. Beat, Melody, Bass, Pad, Arp and Harmonize turn step strings, note text and chords
 * into cells through Note, where the first note on a cell stays, so the order of calls decides
 * which part wins. Echo, Accent, Ornament and Swell work on notes already in the grid and must
 * come after the parts they shape. Finish goes last: it fills free effect cells with panning, then
 * copies the grid into the module.
 */
#include "assets/music/score.h"

#include <algorithm>
#include <cmath>
#include <string>


namespace kav::music {
namespace {

constexpr uint8_t kVolumeColumnBase = 0x10;
constexpr int kSlideTicks = 5;  // the ticks of a row a slide moves on, at speed 6
constexpr uint8_t kGhostVolume = 16;

// Volume 0 becomes 0x10 and 64 becomes 0x50, so a column byte of 0 still means that no volume was
// given. Code that reads a level back subtracts the base.
uint8_t VolumeColumn(int volume) {
  return static_cast<uint8_t>(kVolumeColumnBase + std::clamp(volume, 0, 64));
}

// Pitch class of a note letter, -1 when it is not one.
int LetterPitch(char c) {
  switch (c) {
    case 'c': return C;
    case 'd': return D;
    case 'e': return E;
    case 'f': return F;
    case 'g': return G;
    case 'a': return A;
    case 'b': return B;
    default: return -1;
  }
}

// A small number from -spread to spread that changes from cell to cell and never from run to run.
int Jitter(int row, int ch, int spread) {
  if (spread <= 0) return 0;
  uint32_t h = static_cast<uint32_t>(row) * 0x9E3779B1u ^ static_cast<uint32_t>(ch) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  // The remainder runs from 0 to 2 * spread: for spread 2 it is 0 to 4, shifted to -2 to 2.
  // Unsigned arithmetic wraps the same way everywhere, which keeps the result repeatable.
  return static_cast<int>(h % static_cast<uint32_t>(2 * spread + 1)) - spread;
}

// The row after the note that starts at `row` on `ch` ends: the next note or key off.
int NoteEnd(const XmPattern& grid, int row, int ch, int last_row) {
  // The result is exclusive, and a key off ends the note too. With nothing further on the channel
  // it is last_row + 1, or the grid's row count if that comes first.
  int r = row + 1;
  while (r <= last_row && r < grid.rows && grid.At(r, ch).note == 0) ++r;
  return r;
}

bool Sounds(const XmCell& c) {
  return c.note != 0 && c.note != kKeyOff;
}

// Slots a chord does not use hold -1 and are not counted.
int ToneCount(const Chord& c) {
  return static_cast<int>(
      std::count_if(c.intervals.begin(), c.intervals.end(), [](int i) { return i >= 0; }));
}

}  // namespace

Chord Minor(int root) {
  return {root, {0, 3, 7, -1}};
}
Chord Major(int root) {
  return {root, {0, 4, 7, -1}};
}
Chord Sus4(int root) {
  return {root, {0, 5, 7, -1}};
}
Chord Minor7(int root) {
  return {root, {0, 3, 7, 10}};
}
bool InKey(const Key& key, int pc) {
  static constexpr std::array<bool, 12> kMinor{true, false, true, true, false, true, false, true, true, false, true, false};
  static constexpr std::array<bool, 12> kMajor{true, false, true, false, true, true, false, true, false, true, false, true};
  // The second modulo brings a negative difference back into 0 to 11: pitch class 0 with tonic 9
  // gives -9, then 3, the minor third.
  const auto degree = static_cast<size_t>(((pc - key.tonic) % 12 + 12) % 12);
  return key.minor ? kMinor[degree] : kMajor[degree];
}

// Tries the minor seventh above the root first, then the sixths. In C major, root C rejects 10 (A
// sharp) and takes 9 (A).
int BassStepInKey(const Key& key, int root) {
  for (int step : {10, 9, 8}) {
    if (InKey(key, root + step)) return step;
  }
  return 10;
}

Chord Transposed(Chord c, int semitones) {
  // Keeps the root in 0 to 11 for downward moves too: root 2 moved by -5 gives -3, then 9. Pad
  // relies on a root that is not negative.
  c.root = ((c.root + semitones) % 12 + 12) % 12;
  return c;
}

Score::Score(int orders, int channels, const std::vector<XmInstrument>& instruments)
    : grid(orders * kPatternRows, channels) {
  // Instrument numbers count from 1, so list entry 0 fills slot 1. The volumes are copied here, so
  // a later change to the list does not reach the score.
  for (size_t i = 0; i < instruments.size() && i + 1 < ins_volume.size(); ++i) {
    ins_volume[i + 1] = instruments[i].sample.volume;
  }
}

void Score::Note(int row, int ch, int note, int ins, int volume) {
  if (row < 0 || row >= grid.rows || ch < 0 || ch >= grid.channels) return;
  if (note < 1 || note > kMaxNote) return;
  XmCell& c = grid.At(row, ch);
  // A sounding note is never replaced, but a key off gives way, so a phrase may start on the row
  // where the one before it was released.
  if (c.note && c.note != kKeyOff) return;
  c.note = static_cast<uint8_t>(note);
  c.instrument = static_cast<uint8_t>(ins);
  if (volume >= 0) {
    // The volume is a share of the instrument's own, in 64ths: 32 on an instrument of volume 48
    // writes 24. A negative volume leaves the column as it is, and with an empty column the
    // sample's volume applies.
    const int own = ins_volume[static_cast<size_t>(std::clamp(ins, 0, 128))];
    c.volume = VolumeColumn(static_cast<int>(std::lround(volume * own / 64.0)));
  }
}

// Unlike Note, this replaces what the cell holds. Ornament and Finish leave cells with an effect
// alone, so effects set before them survive.
void Score::Fx(int row, int ch, uint8_t effect, uint8_t param) {
  if (row < 0 || row >= grid.rows || ch < 0 || ch >= grid.channels) return;
  XmCell& c = grid.At(row, ch);
  c.effect = effect;
  c.param = param;
}

void Score::Off(int row, int ch) {
  if (row < 0 || row >= grid.rows || ch < 0 || ch >= grid.channels) return;
  XmCell& c = grid.At(row, ch);
  // Only an empty cell takes the key off, so a release never removes a note that starts on the
  // same row.
  if (!c.note) c.note = kKeyOff;
}

// One character per row, with the steps repeated until the rows are filled. Characters without a
// case are rests that leave the cell untouched.
void Score::Beat(int row, int rows, int ch, int ins, std::string_view steps, int note) {
  if (steps.empty()) return;
  for (int i = 0; i < rows; ++i) {
    const char s = steps[static_cast<size_t>(i) % steps.size()];
    const int r = row + i;
    switch (s) {
      case 'X': Note(r, ch, note, ins, 64); break;
      case 'x': Note(r, ch, note, ins, 46); break;
      case 'o': Note(r, ch, note, ins, 30); break;
      case 'g': Note(r, ch, note, ins, kGhostVolume); break;
      case 'r':
        Note(r, ch, note, ins, 34);
        // Retriggers every 3 ticks, so at speed 6 the row has two hits, on ticks 0 and 3.
        Fx(r, ch, kFxExtended, kRetrigger | 3);
        break;
      default: break;
    }
  }
}

// Reads tokens of the form name:length, parted by spaces, and returns the row after the last one,
// where a following phrase can start. "~f#4:2" glides to F sharp 4 and takes two rows, "r:4"
// releases the note, and "_:4" lets it ring on. Tokens without a colon, such as bar lines, take no
// time.
int Score::Melody(int row, int ch, int ins, std::string_view text, int volume, int transpose) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = std::min(text.find(' ', pos), text.size());
    const std::string_view token = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t colon = token.find(':');
    if (token.empty() || colon == std::string_view::npos) continue;
    // The text after the colon must begin with a number, since std::stoi throws otherwise.
    const int length = std::stoi(std::string(token.substr(colon + 1)));
    std::string_view name = token.substr(0, colon);
    const bool glide = name.front() == '~';
    if (glide) name.remove_prefix(1);
    if (name.empty()) continue;
    if (name == "r") {
      Off(row, ch);
    } else if (name != "_") {
      const int pc = LetterPitch(name[0]);
      const bool sharp = name.size() > 2 && name[1] == '#';
      // The octave is a single digit, the last character of the name; a sharp needs three
      // characters, as in "c#5".
      const int octave = name.back() - '0';
      if (pc >= 0) Note(row, ch, NoteOf(pc + (sharp ? 1 : 0), octave) + transpose, ins, volume);
      // Tone portamento slides the sounding note to the new pitch instead of striking it again.
      if (pc >= 0 && glide) Fx(row, ch, kFxTonePortamento, kGlideSpeed);
    }
    // A name whose letter is not a note still takes its rows, so the notes after it keep their
    // place.
    row += length;
  }
  // The last note is released where the melody ends, unless a later note takes its place.
  Off(row, ch);
  return row;
}

// Each bar plays the same steps from its own first row. Steps shorter than a bar are not repeated,
// and the rows left over stay untouched.
void Score::Bass(int row, int ch, int ins, const std::vector<Chord>& bars, std::string_view bar_steps,
                 int octave) {
  for (size_t b = 0; b < bars.size(); ++b) {
    const int root = NoteOf(bars[b].root, octave);
    const int step = root + BassStepInKey(key, bars[b].root);
    for (size_t i = 0; i < bar_steps.size(); ++i) {
      const int r = row + static_cast<int>(b) * kBarRows + static_cast<int>(i);
      const char s = bar_steps[i];
      // Case sets the loudness and the letter picks the tone: 'R' is the root at 64, 'r' the root
      // at 40.
      const bool soft = s >= 'a' && s <= 'z';
      const int volume = soft ? 40 : 64;
      switch (s) {
        case 'R':
        case 'r': Note(r, ch, root, ins, volume); break;
        case 'O':
        case 'o': Note(r, ch, root + 12, ins, volume); break;
        case 'F':
        case 'f': Note(r, ch, root + 7, ins, volume); break;
        case 'N':
        case 'n': Note(r, ch, step, ins, volume); break;
        case '-': Off(r, ch); break;
        default: break;
      }
    }
  }
}

// Puts each voice on the first matching pitch from E3 upward, on channels ch to ch + 2. All chords
// thus share one octave and the voices move little between them: A minor gives A3, C4 and E3.
void Score::Pad(int row, int ch, int ins, const Chord& chord, int volume) {
  const int lowest = NoteOf(E, 3);
  const int count = ToneCount(chord);
  // Three voices: a four-note chord leaves out its fifth.
  const std::array<int, 3> pick = count >= 4 ? std::array<int, 3>{0, 1, 3} : std::array<int, 3>{0, 1, 2};
  for (int v = 0; v < 3; ++v) {
    const int pc = (chord.root + chord.intervals[static_cast<size_t>(pick[static_cast<size_t>(v)])]) % 12;
    int note = lowest;
    while ((note - kNoteC0) % 12 != pc) ++note;
    Note(row, ch + v, note, ins, volume);
  }
}

// Digits index the chord's tones over two octaves, one digit per row. For a triad, "0123" plays
// root, third, fifth and the root an octave up; a digit beyond the list, like any other character,
// is a rest.
void Score::Arp(int row, int rows, int ch, int ins, const Chord& chord, int octave, std::string_view order,
                int volume) {
  if (order.empty()) return;
  std::vector<int> tones;
  for (int o = 0; o < 2; ++o) {
    for (int i : chord.intervals) {
      if (i >= 0) tones.push_back(NoteOf(chord.root, octave) + i + 12 * o);
    }
  }
  for (int i = 0; i < rows; ++i) {
    const char s = order[static_cast<size_t>(i) % order.size()];
    if (s < '0' || s > '9') continue;
    const size_t k = static_cast<size_t>(s - '0');
    if (k < tones.size()) Note(row + i, ch, tones[k], ins, volume);
  }
}

void Score::Echo(int first_row, int last_row, int from, int to, int delay, double gain) {
  for (int r = std::max(0, first_row); r <= last_row && r < grid.rows; ++r) {
    const XmCell src = grid.At(r, from);
    int at = r + delay;
    // An echo running past the end lands where the song loops back to: with 256 rows and loop_row
    // 64, row 254 delayed by 3 gives 257, which becomes 65. With a negative loop_row it is
    // dropped.
    if (at >= grid.rows && loop_row >= 0) at = loop_row + at - grid.rows;
    if (!src.note || at >= grid.rows) continue;
    XmCell& dst = grid.At(at, to);
    if (dst.note) continue;
    dst.note = src.note;
    // Key offs are copied so that the echo stops as its source does; they need no instrument or
    // volume.
    if (src.note == kKeyOff) continue;
    dst.instrument = src.instrument;
    const int v = src.volume ? src.volume - kVolumeColumnBase : ins_volume[src.instrument];
    dst.volume = VolumeColumn(static_cast<int>(std::lround(v * gain)));
  }
}

void Score::Accent(int first_row, int last_row, int ch, std::span<const int> accents, int spread) {
  if (accents.empty() || ch < 0 || ch >= grid.channels) return;
  for (int r = std::max(0, first_row); r <= last_row && r < grid.rows; ++r) {
    XmCell& c = grid.At(r, ch);
    if (!Sounds(c)) continue;
    const int own = c.volume ? c.volume - kVolumeColumnBase : ins_volume[c.instrument];
    // The accent's place is counted from the grid's row 0, not from first_row, so it stays on the
    // song's bars whatever range is given.
    const int change = accents[static_cast<size_t>(r % kBarRows) % accents.size()] + Jitter(r, ch, spread);
    // At least 1, so that an accent never mutes a note; VolumeColumn caps the top at 64. Each call
    // starts from the volume already written, so repeated calls add up.
    c.volume = VolumeColumn(std::max(1, own + change));
  }
}

void Score::Ornament(int first_row, int last_row, int ch, int min_rows, int delay, uint8_t effect,
                     uint8_t param) {
  if (ch < 0 || ch >= grid.channels || delay < 1 || (effect == 0 && param == 0)) return;
  for (int r = std::max(0, first_row); r <= last_row && r < grid.rows; ++r) {
    if (!Sounds(grid.At(r, ch))) continue;
    const int end = NoteEnd(grid, r, ch, last_row);
    if (end - r < min_rows) continue;
    // Starts delay rows into the note and stops before its end: a note on row 0 that lasts 8 rows,
    // with delay 3, gets the effect on rows 3 to 7. Its first row stays free for the panning
    // Finish writes.
    for (int v = r + delay; v < end; ++v) {
      XmCell& c = grid.At(v, ch);
      if (c.effect == 0 && c.param == 0) {
        c.effect = effect;
        c.param = param;
      }
    }
  }
}

void Score::Swell(int row, int rows, int ch, int depth, int speed) {
  // The speed shares a byte with the slide command and has only its low four bits, hence the limit
  // of 15.
  if (ch < 0 || ch >= grid.channels || speed <= 0 || speed > 15) return;
  for (int r = std::max(0, row); r < row + rows && r < grid.rows; ++r) {
    XmCell& c = grid.At(r, ch);
    if (!Sounds(c)) continue;
    const int own = c.volume ? c.volume - kVolumeColumnBase : ins_volume[c.instrument];
    const int lowered = std::max(1, own - depth);
    c.volume = VolumeColumn(lowered);
    // Rounds up to whole rows: at speed 3 a row climbs 15, so a lift of 20 takes (20 + 14) / 15 =
    // 2 rows.
    const int slide_rows = (own - lowered + speed * kSlideTicks - 1) / (speed * kSlideTicks);
    const int end = NoteEnd(grid, r, ch, grid.rows - 1);
    // Slides stay between notes, because on a row with a note the column is read back as a set
    // volume.
    for (int s = r + 1; s <= r + slide_rows && s < end; ++s) {
      if (grid.At(s, ch).volume == 0) grid.At(s, ch).volume = static_cast<uint8_t>(kVolumeSlideUp + speed);
    }
  }
}

void Score::Harmonize(int first_row, int last_row, int from, int to, const std::vector<Chord>& bars, int ins,
                      int volume) {
  if (from < 0 || from >= grid.channels || bars.empty()) return;
  // Intervals below the melody a harmony may sound: thirds, fourth, fifth, sixths.
  constexpr std::array<int, 6> kBelow{3, 4, 8, 9, 5, 7};
  for (int r = std::max(0, first_row); r <= last_row && r < grid.rows; ++r) {
    const XmCell& c = grid.At(r, from);
    if (!c.note) continue;
    if (c.note == kKeyOff) {
      Off(r, to);
      continue;
    }
    // Bars are counted from first_row, and the last chord holds for any rows beyond the list.
    const auto bar = std::min(static_cast<size_t>((r - first_row) / kBarRows), bars.size() - 1);
    const Chord& chord = bars[bar];
    int pick = -1;
    // The first interval that lands on a chord tone wins, so the order of kBelow is the order of
    // preference. Under an E over C major, 3 gives C sharp, which is not in the chord, and 4 gives
    // C, which is taken.
    for (int below : kBelow) {
      const int pc = ((c.note - kNoteC0 - below) % 12 + 12) % 12;
      for (int i : chord.intervals) {
        if (i >= 0 && (chord.root + i) % 12 == pc) pick = c.note - below;
      }
      if (pick >= 0) break;
    }
    if (pick >= 0) {
      Note(r, to, pick, ins, volume);
    } else {
      // With no fitting tone the harmony rests, rather than holding its last note against the new
      // melody note.
      Off(r, to);
    }
  }
  Off(last_row + 1, to);
}

void Score::Silence(int row, int rows, int ch, int ch_end) {
  for (int r = std::max(0, row); r < row + rows && r < grid.rows; ++r) {
    for (int k = std::max(0, ch); k < ch_end && k < grid.channels; ++k) {
      XmCell& c = grid.At(r, k);
      c.note = 0;
      c.instrument = 0;
      // Volume 0 on the first row hushes notes still ringing from before the range. Effects are
      // left in place, and ch_end is exclusive.
      c.volume = r == row ? VolumeColumn(0) : 0;
    }
  }
}

// Panning has to be written before the grid is cut, since patterns are compared and copied with
// their effects. A channel with pan 0 gets none.
void Score::Finish(XmModule& module) {
  for (int ch = 0; ch < grid.channels; ++ch) {
    if (pan[static_cast<size_t>(ch)] == 0) continue;
    // A note with an instrument takes the sample's panning, so each one carries the channel's.
    for (int r = 0; r < grid.rows; ++r) {
      XmCell& c = grid.At(r, ch);
      if (c.instrument && c.effect == 0 && c.param == 0) {
        c.effect = kFxSetPanning;
        c.param = static_cast<uint8_t>(pan[static_cast<size_t>(ch)]);
      }
    }
  }
  module.channels = grid.channels;
  module.patterns.clear();
  module.orders.clear();
  for (int start = 0; start < grid.rows; start += kPatternRows) {
    XmPattern p(kPatternRows, grid.channels);
    // Cells lie row after row, so a pattern is one unbroken run. The constructor makes the row
    // count a multiple of kPatternRows, which keeps the last copy inside the grid.
    std::copy_n(grid.cells.begin() + static_cast<long>(start) * grid.channels, p.cells.size(),
                p.cells.begin());
    const auto same = std::find_if(module.patterns.begin(), module.patterns.end(),
                                   [&](const XmPattern& q) { return q.cells == p.cells; });
    // A repeated pattern is stored once and named again in the order list: parts A, B, A give
    // orders 0, 1, 0 and two patterns.
    if (same != module.patterns.end()) {
      module.orders.push_back(static_cast<uint8_t>(same - module.patterns.begin()));
    } else {
      // Taken before the push, the size is the index the new pattern is about to get.
      module.orders.push_back(static_cast<uint8_t>(module.patterns.size()));
      module.patterns.push_back(std::move(p));
    }
  }
}

}  // namespace kav::music
