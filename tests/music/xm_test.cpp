/*
 * Tests the XM encoder mainly by loading its output into libxmp, an independent reader, and
 * comparing what arrives with what went in. TinyModule supplies a small valid module,
 * LoopedInstrument an instrument with distinctive values, and Loaded owns the libxmp side for the
 * length of a test. Where libxmp's own view would hide the details, the packed bytes are compared
 * directly. The last test spoils one property at a time and expects an empty result.
 */
#include "assets/music/xm.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <functional>

#include "tests/music/music_helpers.h"

namespace kav::music {
namespace {

using test::TinyModule;

// The values sit at limits that other tests lean on: the loop ends exactly at the tenth and last
// sample, so a length of 7 is already too long, and with three envelope points a sustain index of
// 3 is the first bad one. The neighbours 32767 and -32768 differ by -65535, which wraps to 1 in a
// 16-bit delta.
XmInstrument LoopedInstrument() {
  XmInstrument ins;
  ins.name = "ramp";
  ins.sample.data = {0, 1000, -1000, 32767, -32768, 5, 6, 7, 8, 9};
  ins.sample.loop_start = 4;
  ins.sample.loop_length = 6;
  ins.sample.volume = 40;
  ins.sample.relative_note = -12;
  ins.sample.finetune = -16;
  ins.volume_envelope = {{0, 0}, {10, 64}, {40, 32}};
  ins.sustain_point = 1;
  ins.fadeout = 512;
  return ins;
}

// Loads encoded bytes into libxmp for inspection.
struct Loaded {
  xmp_context ctx = xmp_create_context();
  // Stays null when the load fails, so each test asserts on it before reading further. It points
  // into memory that belongs to ctx and dies with this object.
  xmp_module* mod = nullptr;
  explicit Loaded(const std::vector<uint8_t>& bytes) {
    if (xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())) == 0) {
      xmp_module_info info{};
      xmp_get_module_info(ctx, &info);
      mod = info.mod;
    }
  }
  ~Loaded() {
    // Only a loaded module may be released, but the context is freed either way, and last.
    if (mod) xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
  const xmp_event& Event(int order, int row, int channel) const {
    // An order names a pattern, the pattern names one track per channel, and the track holds the
    // rows. Nothing is range-checked here.
    const xmp_pattern* p = mod->xxp[mod->xxo[order]];
    return mod->xxt[p->index[channel]]->event[row];
  }
};

TEST(XmEncode, LibxmpReadsHeaderOrdersAndPatterns) {
  XmModule m = TinyModule(3, 4, {LoopedInstrument()});
  // Pattern 2 comes first, so order 0 below reads the cells written to pattern 2 and order 1 those
  // of pattern 0. Mixing up orders and patterns would show.
  m.orders = {2, 0, 1, 2};
  m.restart = 1;
  m.speed = 3;
  m.bpm = 140;
  // In the volume column 0x10 to 0x50 set volumes 0 to 64, so this cell asks for 33.
  m.patterns[2].At(5, 3) = {kNoteC4 + 9, 1, 0x10 + 33, 0xC, 0x20};
  m.patterns[2].At(6, 3) = {kKeyOff, 0, 0, 0, 0};
  m.patterns[0].At(63, 0) = {0, 0, 0, 0x0, 0x37};  // effect 0 with a parameter: an arpeggio
  const Loaded x(EncodeXm(m));
  ASSERT_NE(x.mod, nullptr);
  EXPECT_EQ(x.mod->chn, 4);
  EXPECT_EQ(x.mod->len, 4);
  EXPECT_GE(x.mod->pat, 3);  // libxmp may add a blank pattern of its own
  EXPECT_EQ(x.mod->rst, 1);
  EXPECT_EQ(x.mod->spd, 3);
  EXPECT_EQ(x.mod->bpm, 140);
  EXPECT_EQ(x.mod->xxo[0], 2);
  EXPECT_EQ(x.mod->xxo[3], 2);
  const xmp_event& e = x.Event(0, 5, 3);
  EXPECT_EQ(e.note, kNoteC4 + 9 + 12);  // libxmp counts notes from C-(-1)
  EXPECT_EQ(e.ins, 1);
  EXPECT_EQ(e.vol, 33 + 1);  // libxmp stores volumes plus one
  EXPECT_EQ(e.fxt, 0xC);
  EXPECT_EQ(e.fxp, 0x20);
  EXPECT_EQ(x.Event(0, 6, 3).note, XMP_KEY_OFF);
  EXPECT_EQ(x.Event(0, 4, 3).note, 0);
  EXPECT_EQ(x.Event(1, 63, 0).fxp, 0x37);
}

TEST(XmEncode, SampleDataLoopAndEnvelopeSurviveTheRoundTrip) {
  const XmInstrument ins = LoopedInstrument();
  const Loaded x(EncodeXm(TinyModule(1, 2, {ins})));
  ASSERT_NE(x.mod, nullptr);
  ASSERT_EQ(x.mod->ins, 1);
  const xmp_sample& s = x.mod->xxs[x.mod->xxi[0].sub[0].sid];
  EXPECT_EQ(s.len, 10);
  EXPECT_EQ(s.lps, 4);
  // The end is exclusive: start 4 plus length 6.
  EXPECT_EQ(s.lpe, 10);
  EXPECT_TRUE(s.flg & XMP_SAMPLE_16BIT);
  EXPECT_TRUE(s.flg & XMP_SAMPLE_LOOP);
  // Delta coding must give back every value, the extremes included.
  const auto* data = reinterpret_cast<const int16_t*>(s.data);
  for (size_t i = 0; i < ins.sample.data.size(); ++i) EXPECT_EQ(data[i], ins.sample.data[i]) << i;
  EXPECT_EQ(x.mod->xxi[0].sub[0].vol, 40);
  EXPECT_EQ(x.mod->xxi[0].sub[0].xpo, -12);
  EXPECT_EQ(x.mod->xxi[0].sub[0].fin, -16);
  EXPECT_EQ(x.mod->xxi[0].rls, 2 * 512);  // libxmp keeps the fadeout doubled
  EXPECT_EQ(x.mod->xxi[0].aei.npt, 3);
  EXPECT_EQ(x.mod->xxi[0].aei.sus, 1);
  // Points are stored flat as tick and value pairs, so the second point starts at index 2.
  EXPECT_EQ(x.mod->xxi[0].aei.data[2], 10);  // second point: tick 10, value 64
  EXPECT_EQ(x.mod->xxi[0].aei.data[3], 64);
}

TEST(XmEncode, UnloopedSampleHasNoLoopFlag) {
  XmInstrument ins = LoopedInstrument();
  // loop_start stays at 4, so the length alone must decide whether the sample loops.
  ins.sample.loop_length = 0;
  const Loaded x(EncodeXm(TinyModule(1, 2, {ins})));
  ASSERT_NE(x.mod, nullptr);
  EXPECT_FALSE(x.mod->xxs[0].flg & XMP_SAMPLE_LOOP);
}

TEST(XmEncode, CellsArePackedByColumn) {
  // One row, two channels: an empty cell is one byte, a full one a flag byte and five.
  XmModule m = TinyModule(1, 2);
  m.patterns[0] = XmPattern(1, 2);
  m.patterns[0].At(0, 1) = {kNoteC4, 1, 0x50, 0xF, 0x06};
  const std::vector<uint8_t> bytes = EncodeXm(m);
  // The fixed 60-byte part of the header and the 276-byte part that holds the order table; the
  // first pattern follows, with a 9-byte header of its own.
  constexpr size_t kPatternStart = 60 + 276;
  ASSERT_GE(bytes.size(), kPatternStart + 16);
  EXPECT_EQ(bytes[kPatternStart + 5], 1);  // rows
  EXPECT_EQ(bytes[kPatternStart + 7], 7);  // packed size
  const std::vector<uint8_t> data(bytes.begin() + kPatternStart + 9, bytes.begin() + kPatternStart + 16);
  // 0x80 is a flag byte with no columns after it; 0x9F adds the low five bits, one for each column
  // that follows.
  EXPECT_EQ(data, (std::vector<uint8_t>{0x80, 0x9F, kNoteC4, 1, 0x50, 0xF, 0x06}));
}

TEST(XmEncode, RefusesWhatTheFormatCannotHold) {
  const std::vector<std::pair<const char*, std::function<void(XmModule&)>>> cases = {
      {"odd channel count", [](XmModule& m) { m.channels = 3; }},
      {"too many channels", [](XmModule& m) { m.channels = 34; }},
      {"no orders", [](XmModule& m) { m.orders.clear(); }},
      {"order names a missing pattern", [](XmModule& m) { m.orders.push_back(7); }},
      {"restart past the end", [](XmModule& m) { m.restart = 2; }},
      {"pattern of other width", [](XmModule& m) { m.patterns[0] = XmPattern(64, 4); }},
      {"loop past the sample", [](XmModule& m) { m.instruments[0].sample.loop_length = 7; }},
      {"volume above 64", [](XmModule& m) { m.instruments[0].sample.volume = 65; }},
      {"sustain point outside the envelope", [](XmModule& m) { m.instruments[0].sustain_point = 3; }},
      {"thirteen envelope points", [](XmModule& m) { m.instruments[0].volume_envelope.resize(13); }},
      {"speed zero", [](XmModule& m) { m.speed = 0; }},
      {"tempo below 32", [](XmModule& m) { m.bpm = 31; }},
  };
  // The unspoiled module must encode, or the refusals below would prove nothing.
  ASSERT_FALSE(EncodeXm(TinyModule(2, 2, {LoopedInstrument()})).empty());
  for (const auto& [what, spoil] : cases) {
    XmModule m = TinyModule(2, 2, {LoopedInstrument()});
    spoil(m);
    EXPECT_TRUE(EncodeXm(m).empty()) << what;
  }
}

}  // namespace
}  // namespace kav::music
