#include "assets/music/soundfont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/music/sf2_fixture.h"

namespace kav::music {
namespace {

using test::BuildSf2;
using test::Gen;
using test::Range;
using test::Sf2Fixture;

Sf2Fixture Layered() {
  Sf2Fixture f;
  f.points = test::Sine(100, 20, 0.5);
  f.loop_start = 1000;
  f.loop_end = 2000;
  f.bank = 128;
  f.program = 16;
  f.preset_global = {Gen(kGenAttenuation, 20)};
  f.preset_zone = {Range(kGenKeyRange, 30, 90), Gen(kGenCoarseTune, 2), Gen(kGenRootKey, 10)};
  f.instrument_global = {Gen(kGenAttackVolEnv, -1200), Gen(kGenCoarseTune, 1), Gen(kGenSampleModes, 1)};
  f.instrument_zone = {Range(kGenKeyRange, 50, 70), Gen(kGenRootKey, 64), Gen(kGenAttackVolEnv, 0)};
  f.second_zone = {Range(kGenKeyRange, 0, 49), Range(kGenVelRange, 0, 63), Gen(kGenFineTune, -7)};
  return f;
}

TEST(SoundFontRead, TablesOfTheFile) {
  const std::vector<uint8_t> bytes = BuildSf2(Layered());
  const std::optional<SoundFont> f = ReadSoundFont(bytes);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->presets.size(), 2u);  // with the terminal record
  EXPECT_EQ(f->presets[0].name, "test preset");
  EXPECT_EQ(f->presets[0].bank, 128);
  EXPECT_EQ(f->presets[0].program, 16);
  ASSERT_EQ(f->sample_headers.size(), 2u);
  EXPECT_EQ(f->sample_headers[0].loop_end, 2000u);
  EXPECT_EQ(f->sample_headers[0].rate, 44100u);
  EXPECT_EQ(f->SampleCount(), 2000u + 46u);
  EXPECT_EQ(f->Point(25), 16384);  // a quarter of the sine's period, at half of full scale
}

// The voice of a key: instrument generators override (defaults, global zone, own zone),
// the preset's are added, except those that only an instrument may set.
TEST(SoundFontVoice, ZonesLayerAndPresetAmountsAdd) {
  const std::vector<uint8_t> bytes = BuildSf2(Layered());
  const std::optional<SoundFont> f = ReadSoundFont(bytes);
  ASSERT_TRUE(f);
  const std::optional<Sf2Voice> v = FindVoice(*f, 128, 16, 60, 100);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Gen(kGenAttackVolEnv), 0);       // own zone over the global one
  EXPECT_EQ(v->Gen(kGenSampleModes), 1);        // from the global zone
  EXPECT_EQ(v->Gen(kGenCoarseTune), 1 + 2);     // the preset's added
  EXPECT_EQ(v->Gen(kGenAttenuation), 20);       // the preset's global zone added
  EXPECT_EQ(v->Gen(kGenRootKey), 64);           // the preset may not move the root key
  EXPECT_EQ(v->Gen(kGenDecayVolEnv), -12000);   // default
  EXPECT_EQ(v->Gen(kGenScaleTuning), 100);      // default
  EXPECT_EQ(v->sample.name, "test sample");

  struct Case {
    int bank, program, key, velocity;
    bool found;
    int fine_tune;  // tells which zone answered
  };
  const Case cases[] = {
      {128, 16, 40, 50, true, -7},   // the second zone: low keys, soft
      {128, 16, 40, 100, false, 0},  // too loud for it, too low for the other
      {128, 16, 70, 127, true, 0},   // top of the range
      {128, 16, 71, 100, false, 0},  // the instrument zone ends at 70
      {128, 16, 20, 10, false, 0},   // the preset zone starts at 30
      {0, 16, 60, 100, false, 0},    // another bank
      {128, 0, 60, 100, false, 0},   // another program
  };
  for (const Case& c : cases) {
    const std::optional<Sf2Voice> w = FindVoice(*f, c.bank, c.program, c.key, c.velocity);
    EXPECT_EQ(w.has_value(), c.found) << c.key << " " << c.velocity;
    if (w && c.found) {
      EXPECT_EQ(w->Gen(kGenFineTune), c.fine_tune) << c.key;
    }
  }
}

// Where a chunk id first appears in the file.
size_t FindId(const std::vector<uint8_t>& b, const char* id) {
  for (size_t i = 0; i + 4 <= b.size(); ++i) {
    if (std::equal(id, id + 4, b.begin() + static_cast<long>(i))) return i;
  }
  return b.size();
}

TEST(SoundFontRead, RefusesBrokenFilesWithoutReadingOutside) {
  const std::vector<uint8_t> good = BuildSf2(Layered());
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"not RIFF", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
      {"not a SoundFont", [](std::vector<uint8_t>& b) { b[8] = 'X'; }},
      {"no pdta list", [](std::vector<uint8_t>& b) { b[FindId(b, "pdta")] = 'X'; }},
      {"chunk runs past the end", [](std::vector<uint8_t>& b) { b[FindId(b, "pdta") - 1] = 0x7F; }},
      {"preset bags out of order",
       [](std::vector<uint8_t>& b) { b[FindId(b, "phdr") + 8 + 24] = 9; }},  // first preset's bag
      {"bag beyond the generators",
       [](std::vector<uint8_t>& b) { b[FindId(b, "ibag") + 8 + 4] = 0xFF; }},
      {"half a sample header", [](std::vector<uint8_t>& b) { b[FindId(b, "shdr") + 4] = 45; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    c.damage(b);
    EXPECT_FALSE(ReadSoundFont(b)) << c.what;
  }
  // Every cut of the file is refused or read, never read past.
  for (size_t n = 0; n < good.size(); n += 7) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    const std::optional<SoundFont> f = ReadSoundFont(cut);
    if (f) FindVoice(*f, 128, 16, 60, 100);
  }
}

TEST(SoundFontVoice, LinksOutsideTheTablesFindNothing) {
  Sf2Fixture fixture = Layered();
  fixture.second_zone.clear();
  std::vector<uint8_t> b = BuildSf2(fixture);
  // The instrument zone's sample link (the last generator before the terminal one) names sample 5.
  const size_t igen = FindId(b, "igen") + 8;
  const size_t size = b[igen - 4] | (b[igen - 3] << 8);
  b[igen + size - 4 - 2] = 5;
  const std::optional<SoundFont> f = ReadSoundFont(b);
  ASSERT_TRUE(f);
  EXPECT_FALSE(FindVoice(*f, 128, 16, 60, 100));
}

}  // namespace
}  // namespace kav::music
