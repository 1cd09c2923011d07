// XM (FastTracker 2 extended module) data model and encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kav::music {

// Note numbers as stored in a pattern: 1 = C-0, 49 = C-4, 97 = key off.
constexpr uint8_t kNoteC0 = 1;
constexpr uint8_t kNoteC4 = 49;
constexpr uint8_t kKeyOff = 97;
constexpr int kMaxNote = 96;

// One pattern cell; a zero member means "nothing in that column".
struct XmCell {
  uint8_t note = 0;
  uint8_t instrument = 0;  // 1-based, 0 = none
  uint8_t volume = 0;      // volume column byte (0x10..0x50 sets volume 0..64)
  uint8_t effect = 0;
  uint8_t param = 0;
  bool operator==(const XmCell&) const = default;
};

struct XmPattern {
  int rows = 64;
  int channels = 0;
  std::vector<XmCell> cells;  // rows * channels, row-major

  XmPattern(int row_count, int channel_count)
      : rows(row_count), channels(channel_count), cells(static_cast<size_t>(row_count * channel_count)) {}
  XmCell& At(int row, int channel) { return cells[static_cast<size_t>(row * channels + channel)]; }
  const XmCell& At(int row, int channel) const {
    return cells[static_cast<size_t>(row * channels + channel)];
  }
};

struct XmSample {
  std::string name;
  std::vector<int16_t> data;  // 16-bit signed PCM
  uint32_t loop_start = 0;    // in samples
  uint32_t loop_length = 0;   // in samples; 0 = no loop
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t panning = 128;
  int8_t relative_note = 0;
};

struct XmEnvelopePoint {
  uint16_t tick = 0;
  uint16_t value = 0;  // 0..64
};

// An instrument with one sample mapped to every note.
struct XmInstrument {
  std::string name;
  XmSample sample;
  std::vector<XmEnvelopePoint> volume_envelope;  // empty = no envelope, at most 12 points
  int sustain_point = -1;                        // index into volume_envelope, -1 = none
  uint16_t fadeout = 0;                          // volume fade per tick after key off
  uint8_t vibrato_type = 0;
  uint8_t vibrato_sweep = 0;
  uint8_t vibrato_depth = 0;
  uint8_t vibrato_rate = 0;
};

struct XmModule {
  std::string name;
  int channels = 8;  // even, 2..32
  int speed = 6;     // ticks per row
  int bpm = 125;     // tempo: a tick lasts 2.5 / bpm seconds
  int restart = 0;   // order the song loops back to
  std::vector<uint8_t> orders;
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;
};

// The module as an XM file (version 1.04, linear frequency table, 16-bit
// delta-coded samples). Refuses (returns empty) a module that the format cannot hold.
std::vector<uint8_t> EncodeXm(const XmModule& module);

}  // namespace kav::music
