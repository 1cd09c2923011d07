// A whole song as one long grid of rows, written with musical helpers and cut
// into 64-row patterns at the end.
#pragma once

#include <array>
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

// XM note of pitch class `pc` in `octave`.
constexpr int NoteOf(int pc, int octave) {
  return 12 * octave + pc + kNoteC0;
}

struct Score {
  XmPattern grid;
  std::array<int, 32> pan{};          // per channel, 0 = leave as the sample says
  std::array<int, 129> ins_volume{};  // the samples' own volumes, by instrument number
  int loop_row = -1;                  // where the song goes on after its last row, -1 = it ends

  Score(int orders, int channels, const std::vector<XmInstrument>& instruments);

  // Puts a note where the cell is free or holds only a key off. `volume` 0..64 is relative to the
  // sample's own volume (64 = as loud as the sample), -1 = the sample's own.
  void Note(int row, int ch, int note, int ins, int volume = -1);
  void Fx(int row, int ch, uint8_t effect, uint8_t param);
  void Off(int row, int ch);

  // A drum line: one character per row from `row`, repeated for `rows`;
  // 'X' loud, 'x' medium, 'o' soft, 'r' a soft roll (retriggered every 3 ticks), others rest.
  void Beat(int row, int rows, int ch, int ins, std::string_view steps, int note = kNoteC4);

  // A melody "e5:6 d5:2 r:4 ~c#5:2": note name and octave (or r, a key off) and its length
  // in rows; a leading ~ glides into the note from the one before. The last note is
  // released at the end unless another note is written there.
  // Shifted by `transpose` semitones. Returns the row after the melody.
  int Melody(int row, int ch, int ins, std::string_view text, int volume = -1, int transpose = 0);

  // A bass line over one chord per bar: 'R' root, 'O' octave, 'F' fifth, 'N' minor seventh,
  // '-' key off, lower case for a softer note.
  void Bass(int row, int ch, int ins, const std::vector<Chord>& bars, std::string_view bar_steps, int octave);

  // Chord on channels ch..ch+2, voiced close inside E-3..D#4, held until the next note.
  void Pad(int row, int ch, int ins, const Chord& chord, int volume);

  // Chord tones as a 16th-note arpeggio: `order` indexes the tones spread over two octaves.
  void Arp(int row, int rows, int ch, int ins, const Chord& chord, int octave, std::string_view order,
           int volume);

  // Copies the notes of channel `from` to channel `to`, `delay` rows later and
  // quieter by `gain` (0..1): a tracker echo. Past the last row it goes on from `loop_row`.
  void Echo(int first_row, int last_row, int from, int to, int delay, double gain);

  // Cuts the grid into patterns (identical ones shared) and fills in the module.
  void Finish(XmModule& module);
};

}  // namespace kav::music
