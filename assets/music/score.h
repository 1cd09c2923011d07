// A whole song as one long grid of rows, written with musical helpers and cut
// into 64-row patterns at the end.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "assets/music/instruments.h"
#include "assets/music/xm.h"

namespace kav::music {

constexpr int kPatternRows = 64;
constexpr int kBarRows = 16;  // four beats of four rows

// Effects of the XM effect column used by the songs.
constexpr uint8_t kFxTonePortamento = 0x3;
constexpr uint8_t kGlideSpeed = 0x28;  // pitch units per tick of a glide
constexpr uint8_t kFxSetPanning = 0x8;
constexpr uint8_t kFxVolumeSlide = 0xA;
constexpr uint8_t kFxExtended = 0xE;       // E9x: retrigger every x ticks
constexpr uint8_t kFxGlobalVolume = 0x10;  // Gxx, 0..64
constexpr uint8_t kRetrigger = 0x90;
constexpr uint8_t kFxArpeggio = 0x0;  // 0xy: the note, +x and +y semitones in turn each tick
constexpr uint8_t kFxVibrato = 0x4;   // 4xy: speed x, depth y, on every row it lasts
constexpr uint8_t kFxNoteCut = 0xC0;  // ECx: the note is cut to silence at tick x
// Volume column slides, x per tick: 0x6x down, 0x7x up.
constexpr uint8_t kVolumeSlideDown = 0x60;
constexpr uint8_t kVolumeSlideUp = 0x70;


// A chord: root pitch class (0 = C .. 11 = B) and its intervals above the root.
struct Chord {
  int root = 0;
  std::array<int, 4> intervals{0, 3, 7, -1};  // -1 = unused
};
Chord Minor(int root);
Chord Major(int root);
Chord Sus4(int root);
Chord Minor7(int root);
Chord Transposed(Chord c, int semitones);

// Pitch class names for chord roots.
enum Pitch { C = 0, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B };

// The key a passage is in: its tonic and mode (natural minor or major).
struct Key {
  int tonic = A;
  bool minor = true;
};
// Whether pitch class `pc` belongs to the key's scale.
bool InKey(const Key& key, int pc);
// Semitones above `root` of the note a bass line climbs to below the octave: the minor
// seventh where the key holds it (G under A minor), else the sixth the key holds (D under F
// in A minor, not D#); the minor seventh when the key holds neither.
int BassStepInKey(const Key& key, int root);

// XM note of pitch class `pc` in `octave`.
constexpr int NoteOf(int pc, int octave) {
  return 12 * octave + pc + kNoteC0;
}

struct Score {
  XmPattern grid;
  std::array<int, 32> pan{};          // per channel, 0 = leave as the sample says
  std::array<int, 129> ins_volume{};  // the samples' own volumes, by instrument number
  int loop_row = -1;                  // where the song goes on after its last row, -1 = it ends
  Key key;                            // the key bass lines take their sevenths from

  Score(int orders, int channels, const std::vector<XmInstrument>& instruments);

  // Puts a note where the cell is free or holds only a key off. `volume` 0..64 is relative to the
  // sample's own volume (64 = as loud as the sample), -1 = the sample's own.
  void Note(int row, int ch, int note, int ins, int volume = -1);
  void Fx(int row, int ch, uint8_t effect, uint8_t param);
  void Off(int row, int ch);

  // A drum line: one character per row from `row`, repeated for `rows`;
  // 'X' loud, 'x' medium, 'o' soft, 'g' a ghost note, 'r' a soft roll (retriggered every
  // 3 ticks), others rest.
  void Beat(int row, int rows, int ch, int ins, std::string_view steps, int note = kNoteC4);

  // A melody "e5:6 d5:2 r:4 ~c#5:2": note name and octave (or r, a key off) and its length
  // in rows; a leading ~ glides into the note from the one before. The last note is
  // released at the end unless another note is written there.
  // Shifted by `transpose` semitones. Returns the row after the melody.
  int Melody(int row, int ch, int ins, std::string_view text, int volume = -1, int transpose = 0);

  // A bass line over one chord per bar: 'R' root, 'O' octave, 'F' fifth, 'N' the step below
  // the octave the key holds (BassStepInKey), '-' key off, lower case for a softer note.
  void Bass(int row, int ch, int ins, const std::vector<Chord>& bars, std::string_view bar_steps, int octave);

  // Chord on channels ch..ch+2, voiced close inside E-3..D#4, held until the next note.
  void Pad(int row, int ch, int ins, const Chord& chord, int volume);

  // Chord tones as a 16th-note arpeggio: `order` indexes the tones spread over two octaves.
  void Arp(int row, int rows, int ch, int ins, const Chord& chord, int octave, std::string_view order,
           int volume);

  // Copies the notes of channel `from` to channel `to`, `delay` rows later and
  // quieter by `gain` (0..1): a tracker echo. Past the last row it goes on from `loop_row`.
  void Echo(int first_row, int last_row, int from, int to, int delay, double gain);

  // The playing of channel `ch` over rows first..last: each note's volume moved by
  // `accents` (a change per row of the bar, 16 entries) and by up to +-`spread` that
  // varies from note to note, as a player's touch does; the same every run.
  void Accent(int first_row, int last_row, int ch, std::span<const int> accents, int spread);

  // An effect held on every note of channel `ch` over first..last that sounds at least
  // `min_rows` rows, from `delay` rows after it starts to its end, where the effect column
  // is free: vibrato (kFxVibrato) or an arpeggio (kFxArpeggio) as a player adds to long notes.
  void Ornament(int first_row, int last_row, int ch, int min_rows, int delay, uint8_t effect, uint8_t param);

  // Notes of channel `ch` from `row` for `rows` rows faded in: each starts `depth` lower
  // and the volume column slides it back up by `speed` a tick on the rows after it.
  void Swell(int row, int rows, int ch, int depth, int speed);

  // A harmony on channel `to` for the melody on channel `from` over first..last: under each
  // note a tone of its bar's chord (`bars` from `first_row`), a third below, else a sixth,
  // else a fourth or fifth, never a second, tritone or seventh against it (none where no
  // chord tone fits); released with the melody.
  void Harmonize(int first_row, int last_row, int from, int to, const std::vector<Chord>& bars, int ins,
                 int volume);

  // Channels ch..ch_end-1 silent from `row` for `rows` rows: their volume set to 0 there
  // and every note in the stretch taken out (effects stay).
  void Silence(int row, int rows, int ch, int ch_end);

  // Cuts the grid into patterns (identical ones shared) and fills in the module.
  void Finish(XmModule& module);
};

}  // namespace kav::music
