// Sample synthesis for the songs' instruments: every sample is computed here.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/music/xm.h"

namespace kav::music {

// Frequency in Hz of an XM note number (49 = C-4, A-4 = 440 Hz).
double NoteHz(int note);

// The playback rate of a sample played at `note` with `relative_note`, on the
// linear frequency table (C-4 with relative note 0 plays at 8363 Hz).
double PlaybackRate(int note, int relative_note);

// The relative note that makes `base_note` play near `target_rate`.
int8_t RelativeNoteFor(int base_note, double target_rate);

// Deterministic white noise in -1..1 (xorshift32).
struct Noise {
  uint32_t state = 0x9E3779B9u;
  float Next();
};

// Zero-delay state-variable filter; one call per sample.
struct Svf {
  double ic1 = 0.0;
  double ic2 = 0.0;
  struct Out {
    double low, band, high;
  };
  Out Run(double input, double cutoff_hz, double resonance_q, double rate);
};

// Float PCM (about -1..1) to a 16-bit sample scaled to `peak` of full scale.
// A silent input gives silence.
XmSample ToSample(const std::vector<float>& pcm, double peak);

// The instruments of the songs, each one sample mapped to every note.
// Pitched instruments play their written note; drums are written as C-4.
XmInstrument MakeKick();
XmInstrument MakeSnare();
XmInstrument MakeClap();
XmInstrument MakeHat(bool open);
XmInstrument MakeCrash();
XmInstrument MakeTom();
XmInstrument MakeAcidBass();
XmInstrument MakeRoundBass();
XmInstrument MakePad(bool bright);
XmInstrument MakeSawLead();
XmInstrument MakeSquareLead();
XmInstrument MakeChip(bool pluck);
XmInstrument MakeBell();
XmInstrument MakeRiser();

}  // namespace kav::music
