/*
 * Turns the bytes of a SoundFont file into tables and finds what a preset plays for one key and
 * velocity. ReadSoundFont collects views of the chunks, checks their record sizes, copies the
 * records into vectors and then has Chained check the links between the tables. FindVoice walks
 * from preset to zone to instrument to zone to sample and relies on those checks when it forms
 * zones. The sample data is not copied: SoundFont::samples points into the caller's bytes, which
 * must outlive it.
 */
#include "assets/music/soundfont.h"

#include <algorithm>
#include <string_view>

namespace kav::music {
namespace {

// Little-endian read without a bounds check of its own; the caller makes sure that at + 2 bytes
// exist.
uint16_t U16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t U32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(U16(b, at)) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}
std::string_view Id(std::span<const uint8_t> b, size_t at) {
  return {reinterpret_cast<const char*>(b.data() + at), 4};
}
// The name field has 20 bytes and may fill them without a terminator; find then gives npos and the
// minimum keeps the whole field.
std::string Name(std::span<const uint8_t> b, size_t at) {
  std::string s(reinterpret_cast<const char*>(b.data() + at), 20);
  s.resize(std::min(s.find('\0'), s.size()));
  return s;
}

// Calls `chunk(id, body)` for each chunk in `b` (8-byte headers, bodies padded to even
// sizes); false when a chunk runs past the end.
template <typename F>
bool EachChunk(std::span<const uint8_t> b, F&& chunk) {
  size_t at = 0;
  while (at + 8 <= b.size()) {
    const uint32_t size = U32(b, at + 4);
    // Compares by subtraction, which cannot wrap because the loop condition leaves at least 8
    // bytes after `at`; adding a huge size to `at` could.
    if (size > b.size() - at - 8) return false;
    chunk(Id(b, at), b.subspan(at + 8, size));
    // An odd body has one pad byte that its size does not count: size 5 moves on by 8 + 5 + 1 =
    // 14.
    at += 8 + size + (size & 1u);
  }
  return true;
}

// Views into the file's bytes. A chunk that never appears stays an empty span, and of repeated
// ones the last wins.
struct Chunks {
  std::span<const uint8_t> smpl, phdr, pbag, pgen, inst, ibag, igen, shdr;
  bool has_pdta = false;
};

// An empty chunk is a whole number of records too, so min_count decides whether it may be empty.
bool Records(std::span<const uint8_t> chunk, size_t size, size_t min_count) {
  return chunk.size() % size == 0 && chunk.size() / size >= min_count;
}

// Both record kinds begin with the 20-byte name; the record size tells which fields follow.
std::vector<Sf2Header> Headers(std::span<const uint8_t> chunk, size_t size) {
  std::vector<Sf2Header> out;
  for (size_t at = 0; at + size <= chunk.size(); at += size) {
    Sf2Header h;
    h.name = Name(chunk, at);
    if (size == 38) {  // preset: number, bank, bag
      h.program = U16(chunk, at + 20);
      h.bank = U16(chunk, at + 22);
      h.first_bag = U16(chunk, at + 24);
    } else {  // instrument: bag
      h.first_bag = U16(chunk, at + 20);
    }
    out.push_back(std::move(h));
  }
  return out;
}

// Keeps the first two bytes of each 4-byte record, the index of the zone's first generator.
std::vector<uint16_t> Bags(std::span<const uint8_t> chunk) {
  std::vector<uint16_t> out;
  for (size_t at = 0; at + 4 <= chunk.size(); at += 4) out.push_back(U16(chunk, at));
  return out;
}

// Amounts stay raw here: Covers splits them into two bytes, Apply reads them as signed.
std::vector<Sf2Generator> Generators(std::span<const uint8_t> chunk) {
  std::vector<Sf2Generator> out;
  for (size_t at = 0; at + 4 <= chunk.size(); at += 4) out.push_back({U16(chunk, at), U16(chunk, at + 2)});
  return out;
}

// Headers point at bags in order, bags at generators in order, all inside their tables.
bool Chained(const std::vector<Sf2Header>& headers, const std::vector<uint16_t>& bags, size_t gens) {
  for (size_t i = 0; i < headers.size(); ++i) {
    // Strictly below the bag count, so that any bag before the next header's first one still has a
    // successor, which ZoneAt reads.
    if (headers[i].first_bag >= bags.size()) return false;
    if (i > 0 && headers[i].first_bag < headers[i - 1].first_bag) return false;
  }
  for (size_t i = 0; i < bags.size(); ++i) {
    // Equal to the count is allowed: the terminal entry points just past the last generator.
    if (bags[i] > gens) return false;
    if (i > 0 && bags[i] < bags[i - 1]) return false;
  }
  return true;
}

// Cannot be mistaken for an index, as amounts are unsigned 16-bit values.
constexpr int kAbsent = -1;

struct Zone {
  std::span<const Sf2Generator> gens;
  // Both ends belong to the range, and a zone without a range covers everything. Amount 0x3C24
  // means 36 to 60: key 60 passes, 61 does not.
  bool Covers(int key, int velocity) const {
    for (const Sf2Generator& g : gens) {
      const int lo = g.amount & 0xFF, hi = g.amount >> 8;
      if (g.oper == kGenKeyRange && (key < lo || key > hi)) return false;
      if (g.oper == kGenVelRange && (velocity < lo || velocity > hi)) return false;
    }
    return true;
  }
  // The amount of the zone's last generator when it is `oper` (an instrument or a sample).
  int Link(uint16_t oper) const { return !gens.empty() && gens.back().oper == oper ? gens.back().amount : kAbsent; }
};

// Needs an entry after `bag`, and entries that do not fall, or the length would wrap; Chained has
// checked both.
Zone ZoneAt(const std::vector<uint16_t>& bags, const std::vector<Sf2Generator>& gens, size_t bag) {
  return {std::span(gens).subspan(bags[bag], bags[bag + 1] - bags[bag])};
}

// Overwrites, so a later layer replaces an earlier one. Amounts become signed (0xFF9C is -100),
// and numbers from kGenCount up are dropped to stay inside the array.
void Apply(std::array<int, kGenCount>& into, const Zone& z) {
  for (const Sf2Generator& g : z.gens) {
    if (g.oper < kGenCount) into[g.oper] = static_cast<int16_t>(g.amount);
  }
}

// Starting values for the instrument level; generators not named here start at 0. The envelope
// times are in timecents: -12000 is 2^-10 s, about 1 ms.
std::array<int, kGenCount> Defaults() {
  std::array<int, kGenCount> d{};
  d[kGenFilterCutoff] = 13500;
  for (Sf2Gen g : {kGenDelayVolEnv, kGenAttackVolEnv, kGenHoldVolEnv, kGenDecayVolEnv, kGenReleaseVolEnv}) {
    d[g] = -12000;
  }
  d[kGenScaleTuning] = 100;
  d[kGenRootKey] = -1;
  return d;
}

// Preset generators add to the instrument's, except those that only make sense per
// instrument: sample offsets, ranges, links, sample modes, exclusive class, root key.
bool Additive(int oper) {
  switch (oper) {
    case kGenStartOffset:
    case kGenEndOffset:
    case kGenLoopStartOffset:
    case kGenLoopEndOffset:
    case kGenStartCoarseOffset:
    case kGenEndCoarseOffset:
    case kGenInstrument:
    case kGenKeyRange:
    case kGenVelRange:
    case kGenLoopStartCoarseOffset:
    case kGenLoopEndCoarseOffset:
    case kGenSampleId:
    case kGenSampleModes:
    case kGenExclusiveClass:
    case kGenRootKey: return false;
    default: return true;
  }
}

}  // namespace

std::optional<SoundFont> ReadSoundFont(std::span<const uint8_t> bytes) {
  if (bytes.size() < 12 || Id(bytes, 0) != "RIFF" || Id(bytes, 8) != "sfbk") return std::nullopt;
  // The RIFF size counts from byte 8 and includes the 4-byte form id, hence riff - 4 below.
  // Cutting it to the bytes present keeps the subspan inside the file.
  const size_t riff = std::min<size_t>(U32(bytes, 4), bytes.size() - 8);
  if (riff < 4) return std::nullopt;
  Chunks c;
  const bool whole = EachChunk(bytes.subspan(12, riff - 4), [&](std::string_view id, std::span<const uint8_t> body) {
    if (id != "LIST" || body.size() < 4) return;
    const std::string_view kind = Id(body, 0);
    EachChunk(body.subspan(4), [&](std::string_view sub, std::span<const uint8_t> data) {
      if (kind == "sdta" && sub == "smpl") c.smpl = data;
      if (kind != "pdta") return;
      c.has_pdta = true;
      if (sub == "phdr") c.phdr = data;
      if (sub == "pbag") c.pbag = data;
      if (sub == "pgen") c.pgen = data;
      if (sub == "inst") c.inst = data;
      if (sub == "ibag") c.ibag = data;
      if (sub == "igen") c.igen = data;
      if (sub == "shdr") c.shdr = data;
    });
  });
  if (!whole || !c.has_pdta) return std::nullopt;
  // Two records at least where a terminal record follows the real ones. The generator tables may
  // be empty.
  if (!Records(c.phdr, 38, 2) || !Records(c.inst, 22, 2) || !Records(c.shdr, 46, 2) || !Records(c.pbag, 4, 1) ||
      !Records(c.ibag, 4, 1) || !Records(c.pgen, 4, 0) || !Records(c.igen, 4, 0)) {
    return std::nullopt;
  }
  SoundFont f;
  // Drops an odd last byte, so that Point finds both bytes of any point below SampleCount.
  f.samples = c.smpl.subspan(0, c.smpl.size() & ~size_t{1});
  f.presets = Headers(c.phdr, 38);
  f.instruments = Headers(c.inst, 22);
  f.preset_bags = Bags(c.pbag);
  f.instrument_bags = Bags(c.ibag);
  f.preset_gens = Generators(c.pgen);
  f.instrument_gens = Generators(c.igen);
  if (!Chained(f.presets, f.preset_bags, f.preset_gens.size()) ||
      !Chained(f.instruments, f.instrument_bags, f.instrument_gens.size())) {
    return std::nullopt;
  }
  for (size_t at = 0; at + 46 <= c.shdr.size(); at += 46) {
    Sf2SampleHeader s;
    s.name = Name(c.shdr, at);
    s.start = U32(c.shdr, at + 20);
    s.end = U32(c.shdr, at + 24);
    s.loop_start = U32(c.shdr, at + 28);
    s.loop_end = U32(c.shdr, at + 32);
    s.rate = U32(c.shdr, at + 36);
    s.original_key = c.shdr[at + 40];
    s.correction = static_cast<int8_t>(c.shdr[at + 41]);
    f.sample_headers.push_back(std::move(s));
  }
  return f;
}

// Zones are tried in file order and the first match wins. When a matching preset has no zone for
// the key and velocity, the search goes on with later headers of the same bank and program.
std::optional<Sf2Voice> FindVoice(const SoundFont& font, int bank, int program, int key, int velocity) {
  // The last header of each table only ends the one before it.
  for (size_t p = 0; p + 1 < font.presets.size(); ++p) {
    const Sf2Header& preset = font.presets[p];
    if (preset.bank != bank || preset.program != program) continue;
    std::array<int, kGenCount> preset_global{};
    for (size_t pb = preset.first_bag; pb < font.presets[p + 1].first_bag; ++pb) {
      const Zone pz = ZoneAt(font.preset_bags, font.preset_gens, pb);
      const int ins = pz.Link(kGenInstrument);
      if (ins == kAbsent) {
        // A zone without an instrument is the preset's global zone if it comes first; elsewhere it
        // is skipped.
        if (pb == preset.first_bag) Apply(preset_global, pz);
        continue;
      }
      // The index must leave a following header, since that one's first bag ends this instrument's
      // zones.
      if (!pz.Covers(key, velocity) || static_cast<size_t>(ins) + 1 >= font.instruments.size()) continue;
      // A fresh copy per zone keeps one zone's values out of the next; the zone's own value
      // replaces the global one.
      std::array<int, kGenCount> added = preset_global;
      Apply(added, pz);
      const size_t first = font.instruments[static_cast<size_t>(ins)].first_bag;
      const size_t last = font.instruments[static_cast<size_t>(ins) + 1].first_bag;
      std::array<int, kGenCount> global = Defaults();
      for (size_t ib = first; ib < last; ++ib) {
        const Zone iz = ZoneAt(font.instrument_bags, font.instrument_gens, ib);
        const int sample = iz.Link(kGenSampleId);
        if (sample == kAbsent) {
          if (ib == first) Apply(global, iz);
          continue;
        }
        if (!iz.Covers(key, velocity) || static_cast<size_t>(sample) + 1 >= font.sample_headers.size()) continue;
        Sf2Voice v;
        v.gen = global;
        Apply(v.gen, iz);
        for (int g = 0; g < kGenCount; ++g) {
          // Added after the instrument's layers are settled: attenuation 50 in the instrument and
          // 30 in the preset give 80.
          if (Additive(g)) v.gen[static_cast<size_t>(g)] += added[static_cast<size_t>(g)];
        }
        v.sample = font.sample_headers[static_cast<size_t>(sample)];
        return v;
      }
    }
  }
  return std::nullopt;
}

}  // namespace kav::music
