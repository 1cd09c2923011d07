/*
 * Turns a music module held in memory into the bytes of an XM file. EncodeXm first runs the limit
 * checks, then appends the module header, the patterns and the instruments in that order to one
 * growing byte buffer that the writing functions share. The writers check nothing themselves:
 * their narrowing casts and fixed-size tables rely on the checks having passed. Sizes known
 * beforehand are constants, while a pattern's packed size is filled in after its cells are
 * written.
 */
#include "assets/music/xm.h"

#include <algorithm>
#include <cstddef>

namespace kav::music {
namespace {

// 4 bytes for this size field, 8 words of 2 bytes and the 256-byte order table: 4 + 16 + 256 =
// 276. The size constants must change together with the fields their writers emit.
constexpr size_t kModuleHeaderSize = 276;  // counted from the header-size field
constexpr size_t kPatternHeaderSize = 9;
constexpr size_t kInstrumentHeaderSize = 263;  // with the sample map, envelopes and padding
constexpr size_t kSampleHeaderSize = 40;
constexpr size_t kMaxEnvelopePoints = 12;
constexpr uint8_t kPackedFlag = 0x80;
constexpr uint8_t kSampleLoopForward = 0x01;
constexpr uint8_t kSample16Bit = 0x10;
constexpr uint8_t kEnvelopeOn = 0x01;
constexpr uint8_t kEnvelopeSustain = 0x02;
constexpr uint16_t kLinearFrequencies = 0x0001;

struct Writer {
  std::vector<uint8_t> bytes;

  // Keeps the low 8 bits, so callers must pass values already in range.
  void U8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); }
  // Low byte first, whatever the host's byte order: 0x0104 becomes 04 01.
  void U16(unsigned v) {
    U8(v & 0xFFu);
    U8((v >> 8) & 0xFFu);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFFu);
    U16(v >> 16);
  }
  // Always emits exactly `width` bytes, cutting longer text without a terminator, so the fields
  // after it stay at their offsets.
  void Text(const std::string& s, size_t width, char pad) {
    for (size_t i = 0; i < width; ++i)
      U8(i < s.size() ? static_cast<uint8_t>(s[i]) : static_cast<uint8_t>(pad));
  }
  void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
  // Overwrites two bytes already written; `at + 1` must lie inside the buffer.
  void PatchU16(size_t at, size_t v) {
    bytes[at] = static_cast<uint8_t>(v & 0xFFu);
    bytes[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFFu);
  }
};

// A cell in FastTracker 2 packing: a flag byte names the columns that follow;
// an empty cell is the single byte 0x80.
void PackCell(Writer& w, const XmCell& c) {
  uint8_t flags = kPackedFlag;
  if (c.note) flags |= 0x01;
  if (c.instrument) flags |= 0x02;
  if (c.volume) flags |= 0x04;
  if (c.effect) flags |= 0x08;
  // Tested apart from the effect, because effect 0 with a parameter is still meaningful: parameter
  // 0x37 alone packs to 90 37.
  if (c.param) flags |= 0x10;
  w.U8(flags);
  if (c.note) w.U8(c.note);
  if (c.instrument) w.U8(c.instrument);
  if (c.volume) w.U8(c.volume);
  if (c.effect) w.U8(c.effect);
  if (c.param) w.U8(c.param);
}

bool Valid(const XmModule& m) {
  if (m.channels < 2 || m.channels > 32 || m.channels % 2 != 0) return false;
  if (m.orders.empty() || m.orders.size() > 256 || m.patterns.size() > 256) return false;
  if (m.instruments.size() > 128 || m.speed < 1 || m.speed > 31 || m.bpm < 32 || m.bpm > 255) return false;
  if (m.restart < 0 || static_cast<size_t>(m.restart) >= m.orders.size()) return false;
  for (uint8_t o : m.orders) {
    // Also refuses a module without patterns, since the order list has at least one entry by now.
    if (o >= m.patterns.size()) return false;
  }
  for (const XmPattern& p : m.patterns) {
    if (p.rows < 1 || p.rows > 256 || p.channels != m.channels) return false;
    if (p.cells.size() != static_cast<size_t>(p.rows * p.channels)) return false;
  }
  for (const XmInstrument& ins : m.instruments) {
    const XmSample& s = ins.sample;
    if (ins.volume_envelope.size() > kMaxEnvelopePoints) return false;
    // With an empty envelope only a negative sustain point passes.
    if (ins.sustain_point >= static_cast<int>(ins.volume_envelope.size())) return false;
    // Added as size_t, so that on a 64-bit build two large 32-bit values cannot wrap around and
    // pass.
    if (s.loop_length > 0 && static_cast<size_t>(s.loop_start) + s.loop_length > s.data.size()) return false;
    if (s.volume > 64) return false;
  }
  return true;
}

void WriteHeader(Writer& w, const XmModule& m) {
  w.Text("Extended Module: ", 17, ' ');
  w.Text(m.name, 20, ' ');
  w.U8(0x1A);
  w.Text("KAV music generator", 20, ' ');
  w.U16(0x0104);
  w.U32(kModuleHeaderSize);
  w.U16(static_cast<unsigned>(m.orders.size()));
  w.U16(static_cast<unsigned>(m.restart));
  w.U16(static_cast<unsigned>(m.channels));
  w.U16(static_cast<unsigned>(m.patterns.size()));
  w.U16(static_cast<unsigned>(m.instruments.size()));
  w.U16(kLinearFrequencies);
  w.U16(static_cast<unsigned>(m.speed));
  w.U16(static_cast<unsigned>(m.bpm));
  for (size_t i = 0; i < 256; ++i) w.U8(i < m.orders.size() ? m.orders[i] : 0);
}

void WritePattern(Writer& w, const XmPattern& p) {
  w.U32(kPatternHeaderSize);
  w.U8(0);  // packing type
  w.U16(static_cast<unsigned>(p.rows));
  const size_t size_at = w.bytes.size();
  // Placeholder for the packed size. The largest pattern, 256 rows by 32 channels at 6 bytes a
  // cell, takes 49152 bytes, so 16 bits suffice.
  w.U16(0);
  const size_t data_start = w.bytes.size();
  for (const XmCell& c : p.cells) PackCell(w, c);
  w.PatchU16(size_at, w.bytes.size() - data_start);
}

void WriteInstrument(Writer& w, const XmInstrument& ins) {
  const XmSample& s = ins.sample;
  w.U32(kInstrumentHeaderSize);
  w.Text(ins.name, 22, '\0');
  w.U8(0);   // type
  w.U16(1);  // one sample
  w.U32(kSampleHeaderSize);
  w.Zeros(96);  // every note plays sample 0
  for (size_t i = 0; i < kMaxEnvelopePoints; ++i) {
    const bool used = i < ins.volume_envelope.size();
    w.U16(used ? ins.volume_envelope[i].tick : 0);
    w.U16(used ? ins.volume_envelope[i].value : 0);
  }
  w.Zeros(kMaxEnvelopePoints * 4);  // no panning envelope
  w.U8(static_cast<unsigned>(ins.volume_envelope.size()));
  w.U8(0);
  // No sustain point (-1) is stored as 0, which is also a valid index; the sustain flag below
  // tells the two apart.
  w.U8(ins.sustain_point < 0 ? 0 : static_cast<unsigned>(ins.sustain_point));
  w.U8(0);     // volume loop start
  w.U8(0);     // volume loop end
  w.Zeros(3);  // panning sustain and loop
  uint8_t volume_type = 0;
  if (!ins.volume_envelope.empty()) volume_type |= kEnvelopeOn;
  if (ins.sustain_point >= 0) volume_type |= kEnvelopeSustain;
  w.U8(volume_type);
  w.U8(0);  // panning type
  w.U8(ins.vibrato_type);
  w.U8(ins.vibrato_sweep);
  w.U8(ins.vibrato_depth);
  w.U8(ins.vibrato_rate);
  w.U16(ins.fadeout);
  w.Zeros(22);

  // Length and loop are counted in bytes here but in 16-bit samples in the model: a loop start of
  // 100 is written as 200.
  w.U32(static_cast<uint32_t>(s.data.size() * 2));
  w.U32(s.loop_start * 2);
  w.U32(s.loop_length * 2);
  w.U8(s.volume);
  w.U8(static_cast<uint8_t>(s.finetune));
  w.U8(static_cast<uint8_t>(kSample16Bit | (s.loop_length > 0 ? kSampleLoopForward : 0)));
  w.U8(s.panning);
  w.U8(static_cast<uint8_t>(s.relative_note));
  w.U8(0);
  w.Text(s.name, 22, '\0');

  // Sample data: each value stored as its difference to the one before, 16-bit wrap intended.
  int16_t previous = 0;
  for (int16_t v : s.data) {
    // A step from 30000 to -30000 is -60000, stored as 5536; adding that back in 16 bits wraps to
    // -30000 again.
    w.U16(static_cast<uint16_t>(static_cast<uint16_t>(v) - static_cast<uint16_t>(previous)));
    previous = v;
  }
}

}  // namespace

std::vector<uint8_t> EncodeXm(const XmModule& module) {
  if (!Valid(module)) return {};
  Writer w;
  WriteHeader(w, module);
  for (const XmPattern& p : module.patterns) WritePattern(w, p);
  for (const XmInstrument& ins : module.instruments) WriteInstrument(w, ins);
  return w.bytes;
}

}  // namespace kav::music
