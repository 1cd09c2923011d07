/*
 * Builds the bytes of a SoundFont in memory, so that the reader can be tested without a file on
 * disk. Bytes gathers little-endian fields, Chunk and List wrap them with ids and sizes, and Zones
 * lays out preset and instrument zones alike. BuildSf2 fills the tables first and nests them last,
 * because a chunk's size must be known when it is wrapped.
 */
#include "tests/music/sf2_fixture.h"

#include <cmath>
#include <numbers>

namespace kav::music::test {
namespace {

struct Bytes {
  std::vector<uint8_t> b;
  void U8(unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
  void U16(unsigned v) {
    U8(v & 0xFF);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Text(const std::string& s, size_t n) {
    for (size_t i = 0; i < n; ++i) U8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
  void Append(const std::vector<uint8_t>& o) { b.insert(b.end(), o.begin(), o.end()); }
};

// The size field leaves out the padding byte that keeps the next chunk on an even offset: a body
// of 3 bytes stores size 3 but takes 12 bytes in all.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body) {
  Bytes c;
  c.Text(id, 4);
  c.U32(static_cast<uint32_t>(body.size()));
  c.Append(body);
  if (body.size() % 2) c.U8(0);
  return c.b;
}

std::vector<uint8_t> List(const char* kind, const std::vector<std::vector<uint8_t>>& chunks) {
  Bytes body;
  body.Text(kind, 4);
  for (const auto& c : chunks) body.Append(c);
  return Chunk("LIST", body.b);
}

// Zones as bags and generators: each zone's generators, then its link when it has one.
void Zones(const std::vector<std::vector<Sf2Generator>>& zones, const std::vector<int>& links, uint16_t link_oper,
           Bytes& bags, Bytes& gens) {
  // Running generator index. A bag stores the index of its zone's first generator, and the next
  // bag marks the end: a global zone with one generator, then a zone with three and a link, gives
  // bags 0, 1 and 5.
  uint16_t count = 0;
  for (size_t z = 0; z < zones.size(); ++z) {
    bags.U16(count);
    bags.U16(0);
    for (const Sf2Generator& g : zones[z]) {
      gens.U16(g.oper);
      gens.U16(g.amount);
      ++count;
    }
    // A negative link marks a global zone, which readers recognise by the missing link. Other
    // zones must end with theirs.
    if (links[z] >= 0) {
      gens.U16(link_oper);
      gens.U16(static_cast<unsigned>(links[z]));
      ++count;
    }
  }
  bags.U16(count);  // the terminal bag
  bags.U16(0);
  gens.U32(0);  // the terminal generator
}

}  // namespace

Sf2Generator Gen(Sf2Gen oper, int amount) {
  // Going through int16_t keeps the two's complement bits of negative amounts: -1200 is stored as
  // 0xFB50.
  return {oper, static_cast<uint16_t>(static_cast<int16_t>(amount))};
}

Sf2Generator Range(Sf2Gen oper, int lo, int hi) {
  return {oper, static_cast<uint16_t>(lo | (hi << 8))};
}

std::vector<int16_t> Sine(int period, int cycles, double amplitude, double offset) {
  std::vector<int16_t> out;
  for (int i = 0; i < period * cycles; ++i) {
    const double v = offset + amplitude * std::sin(2.0 * std::numbers::pi * i / period);
    // The offset plus the amplitude must stay within full scale, or the cast overflows. At
    // amplitude 0.5 the crest is 16383.5, which rounds to 16384.
    out.push_back(static_cast<int16_t>(std::lround(32767.0 * v)));
  }
  return out;
}

std::vector<uint8_t> BuildSf2(const Sf2Fixture& f) {
  Bytes smpl;
  for (int16_t p : f.points) smpl.U16(static_cast<uint16_t>(p));
  for (int i = 0; i < 46; ++i) smpl.U16(0);

  Bytes phdr, pbag, pgen, inst, ibag, igen, shdr;
  phdr.Text("test preset", 20);
  phdr.U16(static_cast<unsigned>(f.program));
  phdr.U16(static_cast<unsigned>(f.bank));
  phdr.U16(0);
  phdr.U32(0), phdr.U32(0), phdr.U32(0);
  phdr.Text("EOP", 20);
  phdr.U16(0), phdr.U16(0);
  // The terminal preset's bag index equals the number of real zones, which closes the zone range
  // of the preset before it.
  phdr.U16(f.preset_global.empty() ? 1 : 2);
  phdr.U32(0), phdr.U32(0), phdr.U32(0);

  std::vector<std::vector<Sf2Generator>> pzones, izones;
  std::vector<int> plinks, ilinks;
  if (!f.preset_global.empty()) pzones.push_back(f.preset_global), plinks.push_back(-1);
  pzones.push_back(f.preset_zone), plinks.push_back(0);
  Zones(pzones, plinks, kGenInstrument, pbag, pgen);
  if (!f.instrument_global.empty()) izones.push_back(f.instrument_global), ilinks.push_back(-1);
  if (!f.second_zone.empty()) izones.push_back(f.second_zone), ilinks.push_back(0);
  izones.push_back(f.instrument_zone), ilinks.push_back(0);
  Zones(izones, ilinks, kGenSampleId, ibag, igen);

  inst.Text("test instrument", 20);
  inst.U16(0);
  inst.Text("EOI", 20);
  inst.U16(static_cast<unsigned>(izones.size()));

  shdr.Text("test sample", 20);
  shdr.U32(0);
  // The end is counted in points and excludes the zero points appended to the sample data.
  shdr.U32(static_cast<uint32_t>(f.points.size()));
  shdr.U32(f.loop_start);
  shdr.U32(f.loop_end);
  shdr.U32(f.rate);
  shdr.U8(f.original_key);
  shdr.U8(static_cast<uint8_t>(f.correction));
  shdr.U16(0);
  shdr.U16(1);  // mono
  shdr.Text("EOS", 20);
  for (int i = 0; i < 26; ++i) shdr.U8(0);

  Bytes riff;
  riff.Text("sfbk", 4);
  riff.Append(List("INFO", {Chunk("ifil", {2, 0, 1, 0})}));
  riff.Append(List("sdta", {Chunk("smpl", smpl.b)}));
  // The modulator tables hold just a zeroed ten-byte terminal record, which is why each bag's
  // modulator index is 0.
  riff.Append(List("pdta", {Chunk("phdr", phdr.b), Chunk("pbag", pbag.b), Chunk("pmod", std::vector<uint8_t>(10, 0)),
                            Chunk("pgen", pgen.b), Chunk("inst", inst.b), Chunk("ibag", ibag.b),
                            Chunk("imod", std::vector<uint8_t>(10, 0)), Chunk("igen", igen.b),
                            Chunk("shdr", shdr.b)}));
  return Chunk("RIFF", riff.b);
}

}  // namespace kav::music::test
