/*
 * Calculates the instruments' waveforms, with no recorded sound. One-shot sounds go through
 * Render, sustained ones through LoopedTone; ToSample then scales either to 16 bits, and Drum or
 * Tonal wraps the result with its volume and, for Tonal, its envelope. Sounds are rendered at the
 * rate at which the player will run them, so each sample's relative note must match the rate it
 * was rendered for. Noise, Svf and the running phases carry state from sample to sample, so a
 * voice has to be called in time order. The noise seeds are fixed, which makes each build of an
 * instrument the same.
 */
#include "assets/music/synth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <span>

namespace kav::music {
namespace {

// The rate at which a sample with relative note 0 plays for C-4, the base of the pitch sums below.
constexpr double kC4Rate = 8363.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kDrumRelativeNote = 24;  // drums written as C-4 play at about 33.5 kHz
// Wished rates; RelativeNoteFor moves them to the nearest semitone step.
constexpr double kToneRate = 33000.0;
constexpr double kBassRate = 22050.0;
constexpr double kSamplePeak = 0.95;

enum class Wave { Saw, Pulse, Sine };

// One oscillator of a looped tone: `ratio` times the base pitch, moved by
// `cycle_offset` whole cycles per loop (a detune that still loops seamlessly).
struct Osc {
  Wave wave;
  double ratio;
  int cycle_offset;
  double gain;
  double duty;  // pulse width, 0..1
};

// Correction that rounds off an upward step from -1 to 1 at phase 0, to reduce aliasing. `dt` is
// the phase step per sample: the result falls from 0 to -1 at the wrap, jumps to 1 on its other
// side as the step does, and is 0 more than one sample away.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

double OscValue(const Osc& o, double phase, double dt) {
  switch (o.wave) {
    // The saw drops at the wrap, so the correction is subtracted: at phase 0 it gives -1 + 1 = 0,
    // the middle of the jump.
    case Wave::Saw: return 2.0 * phase - 1.0 - PolyBlep(phase, dt);
    case Wave::Pulse: {
      double v = phase < o.duty ? 1.0 : -1.0;
      v += PolyBlep(phase, dt);
      // The falling edge lies at `duty`; the shift brings it to phase 0, as with duty 0.25 and
      // phase 0.25: fmod(1.0, 1.0) is 0.
      v -= PolyBlep(std::fmod(phase + 1.0 - o.duty, 1.0), dt);
      return v;
    }
    case Wave::Sine: return std::sin(kTwoPi * phase);
  }
  return 0.0;
}

// A tone that plays `base_note` at its pitch: an attack of `attack_s` seconds,
// then a loop of about `loop_s` seconds. Every oscillator runs a whole number of
// cycles per loop, and cutoff and level are constant after the attack, so the
// loop joins without a click; one extra loop is rendered first so the filter
// has settled when the loop starts.
struct ToneSpec {
  int base_note = kNoteC4;
  double target_rate = kToneRate;
  double loop_s = 0.5;
  double attack_s = 0.1;
  std::vector<Osc> oscs;
  // May be left empty, which skips the filter; an empty level likewise leaves the loudness alone.
  std::function<double(double)> cutoff_hz;  // of time in seconds
  std::function<double(double)> level;      // of time in seconds
  double resonance_q = 0.7;
  double drive = 0.0;  // 0 = clean, else tanh saturation amount
};

XmSample LoopedTone(const ToneSpec& tone) {
  const int8_t rel = RelativeNoteFor(tone.base_note, tone.target_rate);
  const double rate = PlaybackRate(tone.base_note, rel);
  const double f0 = NoteHz(tone.base_note);
  // The loop is fitted to whole cycles of the base pitch. For 261.63 Hz at 33452 Hz and loop_s
  // 1.0, m is 262 and the loop about 33500 samples long.
  const long m = std::max(1L, std::lround(f0 * tone.loop_s));
  const long loop = std::lround(static_cast<double>(m) * rate / f0);
  const long attack = std::lround(tone.attack_s * rate);
  const long total = attack + 2 * loop;
  std::vector<long> cycles;
  for (const Osc& o : tone.oscs) {
    // Rounded to a whole number before the offset is added. With m = 262, ratio 0.5 and offset 1
    // give 132 cycles, ratio 1 and offset -3 give 259, about 3 Hz flat in a loop of one second. At
    // least one cycle remains.
    cycles.push_back(std::max(1L, std::lround(static_cast<double>(m) * o.ratio) + o.cycle_offset));
  }
  std::vector<float> pcm(static_cast<size_t>(total));
  Svf filter;
  const double attack_end = tone.attack_s;
  for (long n = 0; n < total; ++n) {
    // Time stops at the end of the attack, which freezes cutoff and level for the loop.
    const double t = std::min(static_cast<double>(n) / rate, attack_end);
    double v = 0.0;
    for (size_t k = 0; k < tone.oscs.size(); ++k) {
      const long c = cycles[k];
      // Phase from whole numbers, so the waveform repeats exactly every `loop` samples.
      const double phase = static_cast<double>((n * c) % loop) / static_cast<double>(loop);
      v += tone.oscs[k].gain *
           OscValue(tone.oscs[k], phase, static_cast<double>(c) / static_cast<double>(loop));
    }
    if (tone.cutoff_hz) v = filter.Run(v, tone.cutoff_hz(t), tone.resonance_q, rate).low;
    // Saturation comes after the filter, so resonance drives it too, and before the level, so the
    // tone colour does not change with loudness.
    if (tone.drive > 0.0) v = std::tanh(tone.drive * v);
    if (tone.level) v *= tone.level(t);
    pcm[static_cast<size_t>(n)] = static_cast<float>(v);
  }
  XmSample s = ToSample(pcm, kSamplePeak);
  s.relative_note = rel;
  // Skips the first pass of the loop, in which the filter settles.
  s.loop_start = static_cast<uint32_t>(attack + loop);
  s.loop_length = static_cast<uint32_t>(loop);
  return s;
}

// A one-shot sound of `seconds` at `rate`; `voice` gives the value at time t.
// The last 20 ms fade to silence so that the end of the sample does not click.
std::vector<float> Render(double seconds, double rate, const std::function<double(double)>& voice) {
  constexpr double kTailS = 0.02;
  std::vector<float> pcm(static_cast<size_t>(std::lround(seconds * rate)));
  for (size_t n = 0; n < pcm.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    // 1 until 20 ms before the end, 0.5 at 10 ms before it. The voice itself is called once per
    // sample with rising t, which stateful voices rely on.
    const double tail = std::clamp((seconds - t) / kTailS, 0.0, 1.0);
    pcm[n] = static_cast<float>(voice(t) * tail);
  }
  return pcm;
}

// Uses the same relative note that Drum stores; if the two differed, drums would play at the wrong
// pitch and speed.
double DrumRate() {
  return PlaybackRate(kNoteC4, kDrumRelativeNote);
}

XmInstrument Drum(const char* name, const std::vector<float>& pcm, uint8_t volume) {
  XmInstrument ins;
  ins.name = name;
  ins.sample = ToSample(pcm, kSamplePeak);
  ins.sample.name = name;
  ins.sample.relative_note = kDrumRelativeNote;
  ins.sample.volume = volume;
  return ins;
}

// The sample arrives with its relative note and loop set. It is moved in before name and volume
// are written, or the move would overwrite them. Envelope points are tick and level, with 64 the
// full level; sustain_point is an index into them.
XmInstrument Tonal(const char* name, XmSample sample, uint8_t volume, std::vector<XmEnvelopePoint> envelope,
                   int sustain_point, uint16_t fadeout) {
  XmInstrument ins;
  ins.name = name;
  ins.sample = std::move(sample);
  ins.sample.name = name;
  ins.sample.volume = volume;
  ins.volume_envelope = std::move(envelope);
  ins.sustain_point = sustain_point;
  ins.fadeout = fadeout;
  return ins;
}

// Six square waves at inharmonic ratios: the metallic body of hats and cymbals.
double Metal(double t, double scale) {
  static constexpr double kHz[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  double v = 0.0;
  for (double f : kHz) v += std::sin(kTwoPi * f * scale * t) >= 0.0 ? 1.0 : -1.0;
  return v / 6.0;
}

}  // namespace

// Note 58 is 440 Hz and twelve notes make an octave, so note 46 gives 220 Hz.
double NoteHz(int note) {
  return 440.0 * std::pow(2.0, (note - 58) / 12.0);
}

double PlaybackRate(int note, int relative_note) {
  return kC4Rate * std::pow(2.0, (note - kNoteC4 + relative_note) / 12.0);
}

// Inverse of PlaybackRate, rounded to a semitone. For C-4 and 33000 Hz, 12 * log2(33000 / 8363) is
// 23.76, so 24, and the true rate is 33452 Hz. Callers therefore ask PlaybackRate for the rate
// instead of using the target.
int8_t RelativeNoteFor(int base_note, double target_rate) {
  const long r = std::lround(12.0 * std::log2(target_rate / kC4Rate)) - (base_note - kNoteC4);
  return static_cast<int8_t>(std::clamp(r, -96L, 95L));
}

// A 32-bit xorshift, scaled to about -1 to 1. The seed must not be 0, since zero shifts and xors
// to zero for good.
float Noise::Next() {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return static_cast<float>(static_cast<double>(state) / 2147483648.0 - 1.0);
}

// One step of a state-variable filter with trapezoidal integrators, whose memories are ic1 and
// ic2. Each signal needs its own Svf and one call per sample. v2 is the low pass, v1 the band
// pass, and the high pass is what remains of the input. resonance_q must not be 0.
Svf::Out Svf::Run(double input, double cutoff_hz, double resonance_q, double rate) {
  // tan grows without bound towards half the rate, so the cutoff stops at 0.45 of it: 15053 Hz at
  // 33452 Hz.
  const double fc = std::clamp(cutoff_hz, 20.0, rate * 0.45);
  const double g = std::tan(std::numbers::pi * fc / rate);
  const double k = 1.0 / resonance_q;
  const double a1 = 1.0 / (1.0 + g * (g + k));
  const double a2 = g * a1;
  const double a3 = g * a2;
  const double v3 = input - ic2;
  const double v1 = a1 * ic1 + a2 * v3;
  const double v2 = ic2 + a2 * ic1 + a3 * v3;
  ic1 = 2.0 * v1 - ic1;
  ic2 = 2.0 * v2 - ic2;
  return {v2, v1, input - k * v1 - v2};
}

// Scales so that the loudest value lands on `peak` of full scale: with a maximum of 0.5 and peak
// 0.95 it becomes 31129. Loudness set before this call is thus relative, and the balance between
// instruments comes from their volumes.
XmSample ToSample(const std::vector<float>& pcm, double peak) {
  float most = 0.0f;
  for (float v : pcm) most = std::max(most, std::fabs(v));
  XmSample s;
  s.data.resize(pcm.size());
  // Silent or empty input has no maximum to divide by and stays silent.
  const double scale = most > 0.0f ? peak * 32767.0 / most : 0.0;
  for (size_t i = 0; i < pcm.size(); ++i) {
    s.data[i] = static_cast<int16_t>(std::clamp(std::lround(pcm[i] * scale), -32767L, 32767L));
  }
  return s;
}

XmInstrument MakeKick() {
  double phase = 0.0;
  Noise noise{0x1234567u};
  const double rate = DrumRate();
  auto pcm = Render(0.7, rate, [&](double t) {
    const double hz = 44.0 + 120.0 * std::exp(-t / 0.03) + 40.0 * std::exp(-t / 0.12);
    // The phase is summed step by step because the pitch falls, from 204 Hz towards 44 Hz; sin of
    // pitch times t would give the wrong pitch during the fall.
    phase += kTwoPi * hz / rate;
    // The 1 ms ramp takes the edge off the body, so the attack comes from the separate noise
    // click.
    const double body = std::sin(phase) * std::exp(-t / 0.2) * std::min(1.0, t / 0.001);
    const double click = noise.Next() * std::exp(-t / 0.0025) * 0.35;
    return std::tanh(1.8 * (body + click));
  });
  return Drum("kick", pcm, 50);
}

XmInstrument MakeSnare() {
  Noise noise{0xBADC0DEu};
  Svf hp;
  Svf room;
  const double rate = DrumRate();
  auto dry = Render(0.3, rate, [&](double t) {
    const double tone = std::sin(kTwoPi * 185.0 * t) * std::exp(-t / 0.045) +
                        0.5 * std::sin(kTwoPi * 330.0 * t) * std::exp(-t / 0.025);
    const double hiss = hp.Run(noise.Next(), 1800.0, 0.7, rate).high * std::exp(-t / 0.08);
    return 0.7 * tone + hiss;
  });
  // A small room baked in: three darker echoes of the hit.
  std::vector<float> pcm(dry.size() + static_cast<size_t>(0.2 * rate));
  constexpr double kEchoS[] = {0.0, 0.023, 0.041, 0.067};
  constexpr double kEchoGain[] = {1.0, 0.28, 0.18, 0.1};
  for (size_t e = 0; e < std::size(kEchoS); ++e) {
    const size_t at = static_cast<size_t>(kEchoS[e] * rate);
    for (size_t i = 0; i < dry.size(); ++i) {
      // The direct hit stays unfiltered. The room filter keeps its state from echo to echo, and
      // the faded end of `dry` lets it come to rest in between.
      const double v = e == 0 ? dry[i] : room.Run(dry[i], 3500.0, 0.7, rate).low;
      pcm[at + i] += static_cast<float>(kEchoGain[e] * v);
    }
  }
  // Saturates hit and echoes as one sound, after the sum.
  for (float& v : pcm) v = static_cast<float>(std::tanh(1.4 * v));
  return Drum("snare", pcm, 64);
}

XmInstrument MakeClap() {
  Noise noise{0xC1A9u};
  Svf bp;
  const double rate = DrumRate();
  auto pcm = Render(0.35, rate, [&](double t) {
    double env = 0.0;
    // Three bursts 11 ms apart, each down to about 6 % when the next begins; from 33 ms a slower
    // tail takes over at 0.8.
    for (double start : {0.0, 0.011, 0.022}) {
      if (t >= start && t < start + 0.011) env = std::max(env, std::exp(-(t - start) / 0.004));
    }
    if (t >= 0.033) env = 0.8 * std::exp(-(t - 0.033) / 0.1);
    // The envelope is applied after the filter, so the burst edges stay sharp instead of being
    // smeared by its ringing.
    return bp.Run(noise.Next(), 1150.0, 1.6, rate).band * env;
  });
  return Drum("clap", pcm, 48);
}

XmInstrument MakeHat(bool open) {
  Noise noise{open ? 0x0DE17u : 0x4A7u};
  Svf hp;
  const double rate = DrumRate();
  // The decay makes the difference between the two hats; the lengths leave about four decay times
  // for the open one and seven for the closed one.
  const double decay = open ? 0.17 : 0.02;
  auto pcm = Render(open ? 0.7 : 0.14, rate, [&](double t) {
    const double raw = 0.6 * Metal(t, 10.0) + 0.5 * noise.Next();
    return hp.Run(raw, 7200.0, 0.9, rate).high * std::exp(-t / decay);
  });
  return Drum(open ? "open hat" : "closed hat", pcm, open ? 48 : 60);
}

XmInstrument MakeCrash() {
  Noise noise{0xC4A54u};
  Svf hp;
  const double rate = DrumRate();
  auto pcm = Render(2.4, rate, [&](double t) {
    const double raw = 0.5 * Metal(t, 7.3) + 0.7 * noise.Next();
    // After 2.4 s the decay is still at about 3 %, and the fade in Render closes the rest.
    const double env = std::exp(-t / 0.7) * std::min(1.0, t / 0.002);
    return hp.Run(raw, 4200.0, 0.7, rate).high * env;
  });
  return Drum("crash", pcm, 40);
}

XmInstrument MakeTom() {
  double phase = 0.0;
  const double rate = DrumRate();
  auto pcm = Render(0.6, rate, [&](double t) {
    // Falls from 165 Hz towards 95 Hz, with the phase summed as in MakeKick.
    const double hz = 95.0 + 70.0 * std::exp(-t / 0.06);
    phase += kTwoPi * hz / rate;
    return std::tanh(1.5 * std::sin(phase) * std::exp(-t / 0.16));
  });
  return Drum("tom", pcm, 50);
}

XmInstrument MakeAcidBass() {
  ToneSpec tone;
  tone.base_note = kNoteC0 + 24;  // C-2
  tone.target_rate = kBassRate;
  tone.loop_s = 0.25;
  tone.attack_s = 0.3;
  tone.oscs = {{Wave::Saw, 1.0, 0, 1.0, 0.5}, {Wave::Pulse, 1.0, 0, 0.3, 0.5}};
  // Sweeps down from 3020 Hz. The attack of 0.3 s is five decay times, so the loop holds the
  // cutoff at about 437 Hz; a shorter attack would freeze it higher and leave the held note
  // brighter.
  tone.cutoff_hz = [](double t) { return 420.0 + 2600.0 * std::exp(-t / 0.06); };
  tone.resonance_q = 5.0;
  tone.drive = 1.8;
  // Falls to 40 at tick 24 and holds there, at point 2, until the note is released; the fadeout
  // then takes it away.
  return Tonal("acid bass", LoopedTone(tone), 38, {{0, 64}, {6, 50}, {24, 40}}, 2, 2600);
}

XmInstrument MakeRoundBass() {
  ToneSpec tone;
  tone.base_note = kNoteC0 + 24;
  tone.target_rate = kBassRate;
  tone.loop_s = 0.25;
  tone.attack_s = 0.15;
  // The sine lies an octave below. The loop holds 16 cycles of the base pitch, so half of them is
  // a whole number and the sine stays in tune.
  tone.oscs = {
      {Wave::Saw, 1.0, 0, 0.6, 0.5}, {Wave::Pulse, 1.0, 0, 0.6, 0.5}, {Wave::Sine, 0.5, 0, 0.5, 0.5}};
  tone.cutoff_hz = [](double t) { return 380.0 + 900.0 * std::exp(-t / 0.04); };
  tone.resonance_q = 1.4;
  tone.drive = 1.2;
  return Tonal("round bass", LoopedTone(tone), 50, {{0, 64}, {10, 56}}, 1, 1800);
}

XmInstrument MakePad(bool bright) {
  ToneSpec tone;
  tone.loop_s = 1.0;
  tone.attack_s = 0.05;
  // With a loop of about one second, an offset of one cycle is about 1 Hz, so the saws beat slowly
  // against each other and the pattern repeats with the loop.
  tone.oscs = {{Wave::Saw, 1.0, -3, 0.5, 0.5},
               {Wave::Saw, 1.0, 0, 0.5, 0.5},
               {Wave::Saw, 1.0, 2, 0.5, 0.5},
               {Wave::Saw, 0.5, 1, 0.2, 0.5},
               {Wave::Pulse, 2.0, -1, bright ? 0.15 : 0.0, 0.3}};
  const double cutoff = bright ? 3200.0 : 1300.0;
  tone.cutoff_hz = [cutoff](double) { return cutoff; };
  tone.resonance_q = bright ? 1.1 : 0.8;
  return Tonal(bright ? "bright pad" : "warm pad", LoopedTone(tone), 40,
               {{0, 0}, {bright ? uint16_t{10} : uint16_t{30}, 64}, {80, 52}}, 2, 420);
}

XmInstrument MakeSawLead() {
  ToneSpec tone;
  tone.base_note = kNoteC0 + 60;  // C-5
  tone.loop_s = 0.5;
  tone.attack_s = 0.12;
  // The loop is about half a second here, so offset 3 puts the second saw about 6 Hz above the
  // first.
  tone.oscs = {
      {Wave::Saw, 1.0, 0, 0.6, 0.5}, {Wave::Saw, 1.0, 3, 0.6, 0.5}, {Wave::Pulse, 0.5, -1, 0.35, 0.5}};
  tone.cutoff_hz = [](double t) { return 4200.0 + 5000.0 * std::exp(-t / 0.03); };
  tone.resonance_q = 1.6;
  XmInstrument ins = Tonal("saw lead", LoopedTone(tone), 64, {{0, 64}, {5, 54}, {40, 46}}, 2, 1400);
  ins.vibrato_sweep = 48;
  ins.vibrato_depth = 3;
  ins.vibrato_rate = 10;
  return ins;
}

XmInstrument MakeSquareLead() {
  ToneSpec tone;
  tone.base_note = kNoteC0 + 60;
  tone.loop_s = 0.5;
  tone.attack_s = 0.08;
  // Two pulse widths, the second about 4 Hz higher, so the tone keeps moving while the note is
  // held.
  tone.oscs = {{Wave::Pulse, 1.0, 0, 0.6, 0.25}, {Wave::Pulse, 1.0, 2, 0.5, 0.5}};
  tone.cutoff_hz = [](double t) { return 3000.0 + 3000.0 * std::exp(-t / 0.02); };
  tone.resonance_q = 1.2;
  XmInstrument ins = Tonal("square lead", LoopedTone(tone), 60, {{0, 64}, {8, 50}}, 1, 1200);
  ins.vibrato_sweep = 64;
  ins.vibrato_depth = 2;
  ins.vibrato_rate = 12;
  return ins;
}

XmInstrument MakeChip(bool pluck) {
  ToneSpec tone;
  tone.base_note = kNoteC0 + 60;
  // Short loop without an attack: no filter is set, so nothing changes over time and 26 cycles of
  // the wave are enough.
  tone.loop_s = 0.05;
  tone.attack_s = 0.0;
  tone.oscs = {{Wave::Pulse, 1.0, 0, 1.0, pluck ? 0.5 : 0.125}};
  if (pluck) {
    // The envelope reaches 0 at tick 40 with no sustain point, so the pluck ends by itself while
    // the sample loops on silently.
    return Tonal("chip pluck", LoopedTone(tone), 22, {{0, 64}, {6, 30}, {20, 8}, {40, 0}}, -1, 0);
  }
  return Tonal("chip pulse", LoopedTone(tone), 30, {{0, 64}, {8, 44}}, 1, 2000);
}

XmInstrument MakeBell() {
  const int base = kNoteC0 + 60;
  const int8_t rel = RelativeNoteFor(base, kToneRate);
  const double rate = PlaybackRate(base, rel);
  const double f = NoteHz(base);
  auto pcm = Render(2.2, rate, [&](double t) {
    // Depth of the frequency modulation: 2.6 at the strike, falling towards 0.4, so the bell
    // starts bright and turns mellow. The modulator at 3.5 times the pitch gives the inharmonic
    // partials.
    const double index = 0.4 + 2.2 * std::exp(-t / 0.35);
    const double mod = std::sin(kTwoPi * 3.5 * f * t);
    const double body = std::sin(kTwoPi * f * t + index * mod) + 0.25 * std::sin(kTwoPi * 2.0 * f * t);
    return body * std::exp(-t / 0.7) * std::min(1.0, t / 0.002);
  });
  XmSample s = ToSample(pcm, kSamplePeak);
  // Must be the value `rate` was derived from, or the bell would be out of tune.
  s.relative_note = rel;
  // The decay is already in the waveform, so it needs neither envelope nor loop.
  return Tonal("bell", std::move(s), 40, {}, -1, 0);
}

XmInstrument MakeRiser() {
  Noise noise{0x5EEDu};
  Svf bp;
  const double rate = DrumRate();
  constexpr double kSeconds = 4.2;
  auto pcm = Render(kSeconds, rate, [&](double t) {
    const double x = t / kSeconds;
    // Rises evenly in pitch from 250 Hz to 250 * 36 = 9000 Hz. Halfway it is at 250 * 6 = 1500 Hz,
    // with a gain of 0.25 from x * x below.
    const double hz = 250.0 * std::pow(36.0, x);
    return bp.Run(noise.Next(), hz, 2.5, rate).band * x * x;
  });
  return Drum("riser", pcm, 36);
}

}  // namespace kav::music
