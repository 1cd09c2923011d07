#include "assets/music/sampler.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kav::music {
namespace {

constexpr double kC4Rate = 8363.0;
constexpr int kXmC4 = 49;
constexpr double kSamplePeak = 0.95;
// Sample rates a recording can have; outside them the header is damaged (and a
// resampling kernel for them would grow without bound).
constexpr uint32_t kMinSampleRate = 400;
constexpr uint32_t kMaxSampleRate = 192000;
constexpr int kKernelZeros = 12;      // zero crossings of the resampling kernel on each side
constexpr int kKernelSteps = 256;     // table points per zero crossing
constexpr double kPassBand = 0.92;    // of the lower of the two Nyquist rates
constexpr double kEndFadeS = 0.004;   // every one-shot ends in silence
constexpr double kCutFadeS = 0.08;    // a one-shot cut short fades over this
constexpr int kMaxEnvelopeTick = 320;  // envelope points stay where trackers can edit them
constexpr double kSilentDb = 60.0;    // an envelope that sinks this far has ended
constexpr double kCentreWindowS = 0.05;  // drift slower than this is taken out of every sample

// The loaded SoundFont (one per program run).
struct SamplerGlobals {
  std::string path;
  MappedSoundFont mapped;
  bool loaded = false;
};
SamplerGlobals g_sampler;

// Blackman-windowed sinc over 0..kKernelZeros, kKernelSteps points per zero crossing.
const std::vector<double>& Kernel() {
  static const std::vector<double> table = [] {
    std::vector<double> t(kKernelZeros * kKernelSteps + 2, 0.0);
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      const double x = static_cast<double>(i) / kKernelSteps;
      const double w = x / kKernelZeros;
      const double window = 0.42 + 0.5 * std::cos(std::numbers::pi * w) + 0.08 * std::cos(2 * std::numbers::pi * w);
      t[i] = (x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x)) * window;
    }
    return t;
  }();
  return table;
}

double KernelAt(double x) {
  const double a = std::fabs(x) * kKernelSteps;
  const auto i = static_cast<size_t>(a);
  if (i >= static_cast<size_t>(kKernelZeros * kKernelSteps)) return 0.0;
  const double f = a - static_cast<double>(i);
  const std::vector<double>& k = Kernel();
  return k[i] + f * (k[i + 1] - k[i]);
}

// A sample's points by index from its start: silence before it and after its end,
// the loop over and over after the loop's end.
struct Source {
  const SoundFont* font = nullptr;
  uint32_t start = 0;
  uint32_t length = 0;
  uint32_t loop_start = 0;  // from the start
  uint32_t loop_length = 0;  // 0 = no loop

  double At(long i) const {
    if (i < 0) return 0.0;
    auto u = static_cast<uint64_t>(i);
    if (loop_length > 0 && u >= loop_start + loop_length) u = loop_start + (u - loop_start) % loop_length;
    if (u >= length) return 0.0;
    return font->Point(start + static_cast<uint32_t>(u)) / 32768.0;
  }
};

// `count` points of the source at `ratio` times its rate (band-limited for ratio < 1).
std::vector<float> Resample(const Source& src, double ratio, size_t count) {
  std::vector<float> out(count);
  if (ratio == 1.0) {
    for (size_t n = 0; n < count; ++n) out[n] = static_cast<float>(src.At(static_cast<long>(n)));
    return out;
  }
  const double fc = std::min(1.0, ratio) * kPassBand;
  const double reach = kKernelZeros / fc;
  for (size_t n = 0; n < count; ++n) {
    const double p = static_cast<double>(n) / ratio;
    const long lo = static_cast<long>(std::ceil(p - reach));
    const long hi = static_cast<long>(std::floor(p + reach));
    double v = 0.0;
    for (long k = lo; k <= hi; ++k) v += src.At(k) * KernelAt(fc * (p - static_cast<double>(k)));
    out[n] = static_cast<float>(v * fc);
  }
  return out;
}

// Takes away the sample's slow drift: at each point the mean of the points around it
// (the sample repeats its loop after its end, or is silent after it). The means
// repeat with the loop, so the loop stays seamless, and it averages zero.
void Centre(std::vector<float>& pcm, size_t loop_start, size_t loop_length, size_t window) {
  const size_t n = pcm.size();
  if (n == 0 || window < 2) return;
  const size_t half = window / 2;
  auto at = [&](size_t i) -> double {
    if (i < n) return pcm[i];
    if (loop_length == 0) return 0.0;
    return pcm[loop_start + (i - loop_start) % loop_length];
  };
  std::vector<double> prefix(n + half + 1, 0.0);  // sums of the points before each index
  for (size_t i = 0; i < n + half; ++i) prefix[i + 1] = prefix[i] + at(i);
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t lo = i >= half ? i - half : 0;
    const size_t hi = i + half;
    out[i] = static_cast<float>(pcm[i] - (prefix[hi + 1] - prefix[lo]) / static_cast<double>(2 * half + 1));
  }
  pcm = std::move(out);
}

double Seconds(int timecents) {
  return std::pow(2.0, std::clamp(timecents, -12000, 8000) / 1200.0);
}

// The SoundFont's delay-attack-hold-decay-sustain envelope (decay falling linearly in
// decibels) as XM points in ticks; the sustain point where a looped sound holds.
void Envelope(const Sf2Voice& v, bool looped, double ticks_per_s, XmInstrument& ins) {
  const double delay = Seconds(v.Gen(kGenDelayVolEnv)) * ticks_per_s;
  const double attack = Seconds(v.Gen(kGenAttackVolEnv)) * ticks_per_s;
  const double hold = Seconds(v.Gen(kGenHoldVolEnv)) * ticks_per_s;
  const double decay = Seconds(v.Gen(kGenDecayVolEnv)) * ticks_per_s;
  const double sustain_db = std::clamp(v.Gen(kGenSustainVolEnv), 0, 1000) / 10.0;
  struct Point {
    double tick, db;
  };
  std::vector<Point> points;
  const double peak = delay + attack;
  if (delay >= 1.0) points.push_back({0.0, -100.0});
  points.push_back({delay, attack >= 1.0 ? -100.0 : 0.0});
  if (attack >= 1.0) points.push_back({peak, 0.0});
  if (hold >= 1.0) points.push_back({peak + hold, 0.0});
  const double decay_from = points.back().tick;
  const double decay_ticks = decay * std::min(sustain_db, 100.0) / 100.0;
  constexpr int kDecaySteps = 5;
  if (decay_ticks >= 1.0) {
    for (int i = 1; i <= kDecaySteps; ++i) {
      points.push_back({decay_from + decay_ticks * i / kDecaySteps, -sustain_db * i / kDecaySteps});
    }
  } else if (sustain_db > 0.0) {
    points.push_back({decay_from + 1.0, -sustain_db});
  }
  uint16_t last_tick = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    Point q = p;
    if (p.tick > kMaxEnvelopeTick) {  // ends at the edge, at the level the curve has there
      q = {kMaxEnvelopeTick, p.db};
      if (i > 0) {
        const Point& a = points[i - 1];
        q.db = a.db + (p.db - a.db) * (kMaxEnvelopeTick - a.tick) / (p.tick - a.tick);
      }
    }
    const auto tick = static_cast<uint16_t>(std::lround(q.tick));
    const auto value = static_cast<uint16_t>(q.db <= -kSilentDb ? 0 : std::lround(64.0 * std::pow(10.0, q.db / 20.0)));
    if (!ins.volume_envelope.empty() && tick <= last_tick) {
      ins.volume_envelope.back().value = value;  // two points on one tick: the later level
    } else {
      ins.volume_envelope.push_back({tick, value});
    }
    last_tick = tick;
    if (p.tick > kMaxEnvelopeTick) break;
  }
  if (ins.volume_envelope.size() == 1) {
    ins.volume_envelope.push_back({static_cast<uint16_t>(last_tick + 1), ins.volume_envelope[0].value});
  }
  if (looped && ins.volume_envelope.back().value > 0) {
    ins.sustain_point = static_cast<int>(ins.volume_envelope.size()) - 1;
  }
  // Released, the sound fades over about half the SoundFont's release time (its
  // release falls in decibels, most of the way in that time).
  const double release_ticks = std::max(1.0, 0.5 * Seconds(v.Gen(kGenReleaseVolEnv)) * ticks_per_s);
  ins.fadeout = static_cast<uint16_t>(std::clamp(std::lround(32768.0 / release_ticks), 1L, 4095L));
}

// Relative note and fine tune that make a written C-4 sound `c4_key` of the voice,
// for a sample kept at `rate`.
void Tune(const Sf2Voice& v, int c4_key, double rate, XmSample& s) {
  const int root = v.Gen(kGenRootKey) >= 0 && v.Gen(kGenRootKey) <= 127 ? v.Gen(kGenRootKey) : v.sample.original_key;
  const double cents = (c4_key - root) * v.Gen(kGenScaleTuning) + 100.0 * v.Gen(kGenCoarseTune) + v.Gen(kGenFineTune) +
                       v.sample.correction;
  const double semitones = 12.0 * std::log2(rate / kC4Rate) + cents / 100.0;
  const long fine = std::lround(semitones * 128.0);
  long note = fine >= 0 ? (fine + 64) / 128 : -((-fine + 63) / 128);
  s.relative_note = static_cast<int8_t>(std::clamp(note, -96L, 95L));
  s.finetune = static_cast<int8_t>(std::clamp(fine - 128L * s.relative_note, -128L, 127L));
}

}  // namespace

double NoteHz(int note) {
  return 440.0 * std::pow(2.0, (note - 58) / 12.0);
}

double PlaybackRate(int note, int relative_note, int finetune) {
  return kC4Rate * std::pow(2.0, (note - kXmC4 + relative_note + finetune / 128.0) / 12.0);
}

XmSample ToSample(const std::vector<float>& pcm, double peak) {
  float most = 0.0f;
  for (float v : pcm) most = std::max(most, std::fabs(v));
  XmSample s;
  s.data.resize(pcm.size());
  const double scale = most > 0.0f ? peak * 32767.0 / most : 0.0;
  for (size_t i = 0; i < pcm.size(); ++i) {
    s.data[i] = static_cast<int16_t>(std::clamp(std::lround(pcm[i] * scale), -32767L, 32767L));
  }
  return s;
}

std::optional<XmInstrument> Sampled(const SoundFont& font, const SampledRecipe& recipe, int bpm) {
  const std::optional<Sf2Voice> voice = FindVoice(font, recipe.bank, recipe.program, recipe.key, 100);
  if (!voice || voice->sample.rate < kMinSampleRate || voice->sample.rate > kMaxSampleRate) return std::nullopt;
  const Sf2Voice& v = *voice;
  const Sf2SampleHeader& h = v.sample;
  // The zone's offsets move the sample's ends and its loop (coarse ones in steps of 32768).
  const long start = static_cast<long>(h.start) + v.Gen(kGenStartOffset) + 32768L * v.Gen(kGenStartCoarseOffset);
  const long end = static_cast<long>(h.end) + v.Gen(kGenEndOffset) + 32768L * v.Gen(kGenEndCoarseOffset);
  const long loop_start =
      static_cast<long>(h.loop_start) + v.Gen(kGenLoopStartOffset) + 32768L * v.Gen(kGenLoopStartCoarseOffset);
  const long loop_end = static_cast<long>(h.loop_end) + v.Gen(kGenLoopEndOffset) + 32768L * v.Gen(kGenLoopEndCoarseOffset);
  if (start < 0 || end <= start + 1 || end > static_cast<long>(font.SampleCount())) return std::nullopt;
  const int modes = v.Gen(kGenSampleModes) & 3;
  const bool looped = (modes == 1 || modes == 3) && loop_start >= start && loop_end <= end && loop_end - loop_start >= 2;

  Source src{&font, static_cast<uint32_t>(start), static_cast<uint32_t>(end - start), 0, 0};
  double ratio = std::min(1.0, recipe.max_rate / h.rate);
  size_t count = 0;
  uint32_t out_loop_start = 0, out_loop_length = 0;
  bool cut = false;
  if (looped) {
    src.loop_start = static_cast<uint32_t>(loop_start - start);
    src.loop_length = static_cast<uint32_t>(loop_end - loop_start);
    // A whole number of points in the kept loop; the rate follows from it.
    long kept = std::lround(src.loop_length * ratio);
    if (kept < 16) kept = src.loop_length, ratio = 1.0;
    ratio = static_cast<double>(kept) / src.loop_length;
    // The kept loop starts where the resampling kernel sees only the loop, so it repeats exactly.
    const double settle = ratio < 1.0 ? kKernelZeros / (std::min(1.0, ratio) * kPassBand) : 0.0;
    out_loop_start = static_cast<uint32_t>(std::ceil((src.loop_start + settle) * ratio));
    out_loop_length = static_cast<uint32_t>(kept);
    count = out_loop_start + out_loop_length;
  } else {
    const double keep_s = std::min(static_cast<double>(src.length) / h.rate, recipe.max_seconds);
    cut = keep_s < static_cast<double>(src.length) / h.rate;
    count = static_cast<size_t>(std::ceil(keep_s * h.rate * ratio));
  }
  std::vector<float> pcm = Resample(src, ratio, count);
  const double rate = h.rate * ratio;

  Centre(pcm, out_loop_start, out_loop_length, static_cast<size_t>(kCentreWindowS * rate));
  if (!looped) {
    const auto fade = static_cast<size_t>(std::max(1.0, (cut ? kCutFadeS : kEndFadeS) * rate));
    for (size_t i = 0; i < fade && i < pcm.size(); ++i) {
      pcm[pcm.size() - 1 - i] *= static_cast<float>(static_cast<double>(i) / static_cast<double>(fade));
    }
  }

  XmInstrument ins;
  ins.name = recipe.name;
  ins.sample = ToSample(pcm, kSamplePeak);
  ins.sample.name = recipe.name;
  ins.sample.volume = recipe.volume;
  ins.sample.loop_start = out_loop_start;
  ins.sample.loop_length = out_loop_length;
  Tune(v, recipe.c4_key, rate, ins.sample);
  Envelope(v, looped, bpm / 2.5, ins);
  ins.vibrato_sweep = recipe.vibrato_sweep;
  ins.vibrato_depth = recipe.vibrato_depth;
  ins.vibrato_rate = recipe.vibrato_rate;
  return ins;
}

const MappedSoundFont* LoadSoundFont(const std::string& path, std::string& error) {
  if (g_sampler.loaded && g_sampler.path == path) return &g_sampler.mapped;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path;
    return nullptr;
  }
  struct stat st {};
  void* map = MAP_FAILED;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  close(fd);
  if (map == MAP_FAILED) {
    error = "cannot read " + path;
    return nullptr;
  }
  const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(map), static_cast<size_t>(st.st_size));
  std::optional<SoundFont> font = ReadSoundFont(bytes);
  if (!font) {
    munmap(map, bytes.size());
    error = path + " is not a SoundFont 2 file";
    return nullptr;
  }
  if (g_sampler.loaded) munmap(const_cast<uint8_t*>(g_sampler.mapped.bytes.data()), g_sampler.mapped.bytes.size());
  g_sampler = {path, {bytes, std::move(*font)}, true};
  return &g_sampler.mapped;
}

}  // namespace kav::music
