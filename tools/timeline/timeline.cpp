/*
 * Plays a module through libxmp to find when each song position sounds, then lays the show's
 * effects over those times. MeasureSong fills the SongClock that BuildSchedule and FormatSchedule
 * read, so it has to succeed first. Effects end either at a song cue or after a fixed number of
 * ticks, and the checks compare the two kinds of end. RenderStretch and MeasureLevels work on the
 * sound itself, and each playback gets its own Player, so no state carries over between calls.
 */
#include "tools/timeline/timeline.h"

#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "schedule/schedule.h"

namespace kav::timeline {
namespace {

constexpr double kMaxSongS = 3600.0;  // a song that never loops is cut off here

// libxmp context with one module loaded and the player started, released on scope exit.
struct Player {
  xmp_context ctx = xmp_create_context();
  bool loaded = false;
  bool started = false;

  Player(const std::vector<uint8_t>& bytes, int rate, int format) {
    if (!ctx || bytes.empty()) return;
    loaded = xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())) == 0;
    if (loaded) started = xmp_start_player(ctx, rate, format) == 0;
  }
  ~Player() {
    if (started) xmp_end_player(ctx);
    if (loaded) xmp_release_module(ctx);
    if (ctx) xmp_free_context(ctx);
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  bool Ok() const { return ctx && loaded && started; }
};

// The three values are passed as doubles whatever fmt uses, so fmt may hold up to three
// floating-point conversions and no %d or %s. Results over 255 characters are cut.
std::string Format(const char* fmt, double a, double b = 0.0, double c = 0.0) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, a, b, c);
  return text;
}

// The song positions that end the show's steps.
constexpr SongCue TITLE_END = StepUntil(ShowStepId::Title);
constexpr SongCue FIRST_PICTURE_END = StepUntil(ShowStepId::FirstPicture);
constexpr SongCue SECOND_PICTURE_END = StepUntil(ShowStepId::SecondPicture);
constexpr SongCue RIPPLE_END = StepUntil(ShowStepId::RippleSurface);
constexpr SongCue DOTS_END = StepUntil(ShowStepId::FlyingDots);
constexpr SongCue GLOSSY_OBJECT_END = StepUntil(ShowStepId::GlossyObject);
// BuildSchedule labels the dots with orders up to DOTS_END.order - 1, which is right only if they
// end on row 0.
static_assert(RIPPLE_END.row == 0 && DOTS_END.row == 0, "the dots run whole orders");

// "order 17", "order 10 row 31"
std::string CueText(SongCue cue) {
  return "order " + std::to_string(cue.order) + (cue.row == 0 ? "" : " row " + std::to_string(cue.row));
}
// "(17,30)"
std::string CuePair(SongCue cue) { return "(" + std::to_string(cue.order) + "," + std::to_string(cue.row) + ")"; }

std::string TicksText(ShowStepId id) { return std::to_string(StepTicks(id)) + " ticks"; }

std::string PositionText(const SongClock& clock, double seconds) {
  const SongPosition p = clock.PositionAt(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d)", p.order, p.row);
  return text;
}

}  // namespace

// -1 covers both positions outside the table and rows inside it that never played, so callers need
// a single test for a negative result.
double SongClock::At(int order, int row) const {
  if (order < 0 || row < 0 || static_cast<size_t>(order) >= row_start_s.size()) return -1.0;
  const std::vector<double>& rows = row_start_s[static_cast<size_t>(order)];
  if (static_cast<size_t>(row) >= rows.size()) return -1.0;
  return rows[static_cast<size_t>(row)];
}

// Picks the latest start that is not after `seconds`. The whole table is searched because a song
// may jump between orders, so start times need not rise with the index. Gives (0,0) when nothing
// has started yet.
SongPosition SongClock::PositionAt(double seconds) const {
  SongPosition best;
  double best_s = -1.0;
  for (size_t o = 0; o < row_start_s.size(); ++o) {
    for (size_t r = 0; r < row_start_s[o].size(); ++r) {
      const double t = row_start_s[o][r];
      if (t >= 0.0 && t <= seconds && t > best_s) {
        best_s = t;
        best = {static_cast<int>(o), static_cast<int>(r)};
      }
    }
  }
  return best;
}

// On failure `clock` is left as it was, since it is reset only once the player runs.
bool MeasureSong(const std::vector<uint8_t>& module_bytes, SongClock& clock, int rate) {
  if (rate <= 0) return false;
  Player player(module_bytes, rate, XMP_FORMAT_MONO | XMP_FORMAT_8BIT);
  if (!player.Ok()) return false;
  xmp_module_info info{};
  xmp_get_module_info(player.ctx, &info);
  clock = {};
  clock.orders = info.mod->len;
  clock.speed = info.mod->spd;
  clock.bpm = info.mod->bpm;
  clock.row_start_s.assign(static_cast<size_t>(std::max(0, clock.orders)), {});
  long samples = 0;  // mono 8-bit: one byte a sample
  double t = 0.0;
  // `t` is the start of the frame about to be read, because its samples are added at the end of
  // the loop body. At 44100 Hz and 125 BPM a frame is 882 samples, so at speed 6 row 1 is recorded
  // at 6 * 882 / 44100 = 0.12 s.
  while (t < kMaxSongS && xmp_play_frame(player.ctx) == 0) {
    xmp_frame_info fi{};
    xmp_get_frame_info(player.ctx, &fi);
    // Leaves before the repeated frame is counted, so length_s is exactly one pass.
    if (fi.loop_count > 0) {
      clock.loops_to = fi.pos;
      break;
    }
    if (fi.pos >= 0 && fi.pos < clock.orders && fi.row >= 0) {
      std::vector<double>& rows = clock.row_start_s[static_cast<size_t>(fi.pos)];
      if (rows.size() < static_cast<size_t>(fi.num_rows)) rows.resize(static_cast<size_t>(fi.num_rows), -1.0);
      // A row plays for several frames and may be repeated; only its first frame finds a negative
      // entry and sets the time.
      if (static_cast<size_t>(fi.row) < rows.size() && rows[static_cast<size_t>(fi.row)] < 0.0) {
        rows[static_cast<size_t>(fi.row)] = t;
      }
    }
    samples += fi.buffer_size;
    // Computed from the total each time, so rounding errors do not add up over the song.
    t = static_cast<double>(samples) / rate;
  }
  clock.length_s = t;
  return true;
}

bool Schedule::AllOk() const {
  // all_of is true for an empty list, so a schedule without checks has to be refused separately.
  return !checks.empty() && std::all_of(checks.begin(), checks.end(), [](const Check& c) { return c.ok; });
}

// Walks through the show in playing order, each effect starting from the end worked out for the
// one before. Failed checks do not stop it: the spans are still added and the detail text then
// shows a negative or too small margin.
Schedule BuildSchedule(const SongClock& clock, const ShowTimings& timings) {
  Schedule s;
  auto check = [&](std::string what, bool ok, std::string detail) {
    s.checks.push_back({std::move(what), ok, std::move(detail)});
  };
  constexpr double kTick = 1.0 / kTicksPerSecond;
  auto ticks = [&](ShowStepId id) { return StepTicks(id) * kTick; };
  bool reached = true;
  for (const SongCue cue : {TITLE_END, FIRST_PICTURE_END, SECOND_PICTURE_END, RIPPLE_DARKENS, RIPPLE_MASK_RISES,
                            RIPPLE_FADES, RIPPLE_END, DOTS_FADE, DOTS_END, GLOSSY_OBJECT_END}) {
    reached = reached && clock.At(cue.order, cue.row) >= 0;
  }
  check("song reaches every position the show waits for", reached && clock.orders > GLOSSY_OBJECT_END.order,
        Format("%.0f orders", clock.orders));
  // Unreached cues read as -1 s and would turn the sums below into nonsense. The result then holds
  // just the one failed check, so AllOk() is false.
  if (!reached) return s;
  auto at = [&](SongCue cue) { return clock.At(cue.order, cue.row); };

  // Title: its timer starts after the picture's fade-in and hold; the song ends it.
  const double title_end = at(TITLE_END);
  // The longer lead starts the timer later and so gives the lower tick count. With the cue at 45
  // s, the default leads give (45 - 3.6) * 50 = 2070 and (45 - 3.01) * 50 = 2099.5, and both ends
  // must lie within 1870..2300.
  const double title_ticks_early = (title_end - timings.title_lead_max_s) * kTicksPerSecond;
  const double title_ticks_late = (title_end - timings.title_lead_min_s) * kTicksPerSecond;
  s.spans.push_back({"title screen", timings.title_lead_min_s, title_end});
  check("title: " + CueText(TITLE_END) + " after title tick 1870 and before about 2300",
        title_ticks_early >= 1870.0 && title_ticks_late <= 2300.0,
        Format((CueText(TITLE_END) + " at title tick %.0f..%.0f").c_str(), title_ticks_early, title_ticks_late));

  const double first_picture_end = at(FIRST_PICTURE_END);
  // This object runs for a tick count, not to a cue, so its end moves with the title's end while
  // the first picture's cue stays fixed in the song.
  const double shaded_end = title_end + ticks(ShowStepId::ShadedObject);
  s.spans.push_back({"shaded object (" + TicksText(ShowStepId::ShadedObject) + ")", title_end, shaded_end});
  s.spans.push_back({"first picture", shaded_end, first_picture_end + timings.picture_fade_s});
  // The picture's fade-in must be over by the cue. With the object ending at 60 s, a 1 s fade and
  // the cue at 75 s, the picture stands for 14 s.
  check("shaded object ends at least 1 s before " + CueText(FIRST_PICTURE_END) + ", the picture shown in between",
        shaded_end + timings.picture_fade_s <= first_picture_end,
        Format("picture on for %.1f s after its fade-in", first_picture_end - shaded_end - timings.picture_fade_s));

  const double second_picture_end = at(SECOND_PICTURE_END);
  // The cue only starts the picture's fade-out; the membrane's ticks count from the end of that
  // fade.
  const double membrane_start = first_picture_end + timings.picture_fade_s;
  const double membrane_end = membrane_start + ticks(ShowStepId::VibratingMembrane);
  s.spans.push_back({"membrane (" + TicksText(ShowStepId::VibratingMembrane) + ")", membrane_start, membrane_end});
  s.spans.push_back({"second picture", membrane_end, second_picture_end});
  check("membrane ends at least 2 s before " + CueText(SECOND_PICTURE_END), membrane_end + 2.0 <= second_picture_end,
        Format("%.1f s to spare", second_picture_end - membrane_end));

  const double darkens = at(RIPPLE_DARKENS), rises = at(RIPPLE_MASK_RISES), fades = at(RIPPLE_FADES);
  const double ripple_end = at(RIPPLE_END);
  // The rise takes a fixed time once its cue has come, so a faster song can bring the fade's cue
  // too early. The check below catches that.
  const double rise_end = rises + timings.mask_rise_s;
  s.spans.push_back({"ripple surface", second_picture_end, ripple_end});
  // The two leading spaces in a name mark a phase inside the effect above it in the printed table.
  s.spans.push_back({"  mask shows " + CuePair(RIPPLE_DARKENS), darkens, rises});
  s.spans.push_back({"  mask rises (from " + CueText(RIPPLE_MASK_RISES) + ")", rises, rise_end});
  s.spans.push_back({"  fade " + CuePair(RIPPLE_FADES), fades, ripple_end});
  check("ripple mask has risen before " + CueText(RIPPLE_FADES), rise_end < fades,
        Format("%.1f s to spare", fades - rise_end));
  check("ripple mask shows in order " + std::to_string(RIPPLE_DARKENS.order) + " for a while", rises - darkens >= 2.0,
        Format("%.1f s", rises - darkens));

  const double dots_end = at(DOTS_END);
  s.spans.push_back({"flying dots (orders " + std::to_string(RIPPLE_END.order) + "-" +
                         std::to_string(DOTS_END.order - 1) + ")",
                     ripple_end, dots_end});
  s.spans.push_back({"  fade " + CuePair(DOTS_FADE), at(DOTS_FADE), dots_end});

  const double last_end = at(GLOSSY_OBJECT_END);
  const double glossy_end = dots_end + ticks(ShowStepId::GlossyFade);
  s.spans.push_back({"glossy fade (" + TicksText(ShowStepId::GlossyFade) + ")", dots_end, glossy_end});
  // The back picture's fade-in delays the last effect and so uses up part of the time left before
  // the final cue.
  const double last_start = glossy_end + timings.back_picture_fade_s;
  const double last_tick_end = last_start + ticks(ShowStepId::GlossyObject);
  s.spans.push_back({"  picture fade-in", glossy_end, last_start});
  // Ends at whichever comes first, the song cue or the effect's own tick limit.
  s.spans.push_back({"glossy object (until " + CueText(GLOSSY_OBJECT_END) + ")", last_start,
                     std::min(last_end, last_tick_end)});
  // The detail's format is built from CueText, which yields only words and numbers, so no stray
  // percent sign reaches snprintf.
  check("glossy fade ends before " + CueText(GLOSSY_OBJECT_END) + " leaves room for the last effect",
        glossy_end < last_end, Format(("%.1f s before " + CueText(GLOSSY_OBJECT_END)).c_str(), last_end - glossy_end));
  check("last effect runs at least 12 s before " + CueText(GLOSSY_OBJECT_END) + " ends it", last_end - last_start >= 12.0,
        Format("%.1f s of it", last_end - last_start));
  // Half a second, 25 ticks, is kept in reserve so that the song and not the tick limit ends the
  // effect.
  check(CueText(GLOSSY_OBJECT_END) + " comes before the last effect's " + TicksText(ShowStepId::GlossyObject) +
            " run out",
        last_end + 0.5 <= last_tick_end, Format("%.1f s before its tick limit", last_tick_end - last_end));
  return s;
}

std::string FormatSchedule(const std::string& title, const SongClock& clock, const Schedule& schedule) {
  std::string out = title + "\n";
  // The nominal row length, 2.5 / bpm seconds a tick: speed 6 at 125 BPM gives 0.12 s a row and
  // 7.68 s for 64 rows. The measured times in the table can differ slightly. A tempo of 0 prints
  // as 0 instead of dividing by it.
  const double row_s = clock.bpm > 0 ? clock.speed * 2.5 / clock.bpm : 0.0;
  char line[256];
  std::snprintf(line, sizeof line,
                "%d orders, speed %d, %d BPM: a row %.4f s, a 64-row order %.3f s; song %.1f s; %d ticks/s\n",
                clock.orders, clock.speed, clock.bpm, row_s, row_s * 64, clock.length_s, kTicksPerSecond);
  out += line;
  std::snprintf(line, sizeof line, "%-34s %8s %-9s %8s %-9s %7s\n", "effect", "start s", "(ord,row)", "end s",
                "(ord,row)", "length");
  out += line;
  for (const EffectSpan& e : schedule.spans) {
    // The widths pad but do not cut, so a name over 34 characters pushes its row's columns to the
    // right.
    std::snprintf(line, sizeof line, "%-34s %8.2f %-9s %8.2f %-9s %6.1fs\n", e.name.c_str(), e.start_s,
                  PositionText(clock, e.start_s).c_str(), e.end_s, PositionText(clock, e.end_s).c_str(),
                  e.end_s - e.start_s);
    out += line;
  }
  out += "checks:\n";
  for (const Check& c : schedule.checks) {
    out += std::string(c.ok ? "  [ok]   " : "  [FAIL] ") + c.what + ": " + c.detail + "\n";
  }
  return out;
}

std::vector<int16_t> RenderStretch(const std::vector<uint8_t>& module_bytes, double start_s, double seconds,
                                   int rate, int solo_channel) {
  // Format 0 is libxmp's default, signed 16-bit stereo, which the int16_t reads below depend on.
  Player player(module_bytes, rate, 0);
  if (!player.Ok()) return {};
  if (solo_channel >= 0) {
    for (int ch = 0; ch < XMP_MAX_CHANNELS; ++ch)
      xmp_channel_mute(player.ctx, ch, ch == solo_channel ? 0 : 1);
  }
  // Rounded to whole frames before doubling, so the stretch starts on a left sample: 1.5 s at
  // 44100 Hz is index 132300.
  const long first = std::lround(start_s * rate) * 2;
  const long count = std::lround(seconds * rate) * 2;
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(count));
  long at = 0;  // stereo samples rendered so far
  // Plays from the start of the song and discards what comes before `first`, so notes still
  // ringing from earlier are in the stretch. There is no loop test here, so a looping song goes on
  // into its next pass; one that stops gives a shorter result.
  while (static_cast<long>(out.size()) < count && xmp_play_frame(player.ctx) == 0) {
    xmp_frame_info fi{};
    xmp_get_frame_info(player.ctx, &fi);
    const auto* pcm = static_cast<const int16_t*>(fi.buffer);
    // buffer_size is in bytes: 882 stereo frames are 3528 bytes, or 1764 samples.
    const long n = fi.buffer_size / static_cast<long>(sizeof(int16_t));
    for (long i = 0; i < n && static_cast<long>(out.size()) < count; ++i) {
      if (at + i >= first) out.push_back(pcm[i]);
    }
    at += n;
  }
  return out;
}

// Left and right samples count alike in one figure. Empty input returns the defaults, the same
// -200 dB as silence.
Levels MeasureLevels(const std::vector<int16_t>& pcm) {
  Levels l;
  if (pcm.empty()) return l;
  double sum = 0.0;
  int most = 0;
  for (int16_t v : pcm) {
    // Widened to int first, because 32768, the magnitude of INT16_MIN, does not fit in int16_t.
    // That sample gives a peak of exactly 1.0.
    most = std::max(most, std::abs(static_cast<int>(v)));
    sum += static_cast<double>(v) * v;
    if (v == INT16_MAX || v == INT16_MIN) ++l.clipped;
  }
  l.peak = most / 32768.0;
  const double rms = std::sqrt(sum / static_cast<double>(pcm.size())) / 32768.0;
  // Silence is handled apart because log10(0) is minus infinity. A constant 16384 gives an rms of
  // 0.5, about -6.02 dB.
  l.rms_db = rms > 0.0 ? 20.0 * std::log10(rms) : -200.0;
  return l;
}

// An empty file and an unreadable one look the same to the caller. Player does not load empty
// bytes, so MeasureSong then returns false and RenderStretch returns nothing.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kav::timeline
