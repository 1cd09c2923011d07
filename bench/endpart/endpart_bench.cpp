// One scroll frame of the credits: the buffer moves up two rows, two glyph
// rows are rendered, the retrace is waited for and the whole screen is drawn
// again through the bit mask and the latches, in mode 12h as the end part runs.
#include <benchmark/benchmark.h>

#include <cstring>

#include "endpart/credits.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/pc.h"
#include "platform/ports.h"

namespace {

void StartCredits() {
  PcStartForTest();
  credits = {};
  credits.font = GetMem(CREDITS_FONT_BYTES);
  credits.text = GetMem(CREDITS_TEXT_BYTES);
  credits.scroll = GetMem(SCROLL_BUFFER_BYTES);
  for (uint32_t i = 0; i < CREDITS_FONT_BYTES; ++i) credits.font[i] = static_cast<uint8_t>(i * 37 >> 3);  // any glyphs
  std::memset(credits.text, 0, CREDITS_TEXT_BYTES);
  std::memset(credits.scroll, 0, SCROLL_BUFFER_BYTES);
  FillCreditsText();
  Regs r;
  r.ax = 0x12;
  Intr(0x10, r);
  PortOut16(GC_INDEX, 0x0205);  // write mode 2
}

void StopCredits() {
  FreeMem(credits.scroll, SCROLL_BUFFER_BYTES);
  FreeMem(credits.text, CREDITS_TEXT_BYTES);
  FreeMem(credits.font, CREDITS_FONT_BYTES);
  credits = {};
}

// A key due an hour of show time on, set again at each pass of the text (16 s
// of show time), so it never arrives: the keyboard always has a key to come,
// and its guard against a program that waits for ever on an empty key script
// (10 minutes of show time) never ends a long run of frames.
constexpr const char* KEY_TO_COME = "3600000:Esc";

void BM_CreditsFrame(benchmark::State& state) {
  StartCredits();
  SetKeyScript(KEY_TO_COME);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ScrollFrame());
    if (credits.line == CREDITS_END_LINE) {  // scroll the text again
      credits.line = 0;
      SetKeyScript(KEY_TO_COME);
    }
  }
  StopCredits();
}
BENCHMARK(BM_CreditsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
