/*
 * Turns the program's arguments into an Arguments record, or into one error text for the first
 * thing that is wrong. ParseArguments walks argv once and looks each word up in the OPTIONS table,
 * whose row holds a small function that checks the value and stores it. Rules that involve several
 * options wait for CheckCombinations, which runs after the last argument, so the options may come
 * in any order. Parsing prints and opens nothing; the error text goes back to the caller. Usage is
 * separate and writes the help to the stream it is given.
 */
#include "player/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// The error text of --audio-rate and the help in Usage spell these two limits out as digits, as
// they do the 3600 of MAX_DURATION_S or its message, so a change here has to be made there too.
constexpr uint32_t MIN_AUDIO_RATE_HZ = 8000;
constexpr uint32_t MAX_AUDIO_RATE_HZ = 96000;
constexpr double MAX_DURATION_S = 3600;

// Puts the refused value in quotes so that an empty one still shows in the message, as "".
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Reads a whole decimal number within low..high. `out` is written only on success, so a refused
// value leaves the setting as it was.
bool ParseInt(std::string_view text, int low, int high, int& out) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit and still reports success: "18x"
  // gives 18 with `end` at the x. Only comparing `end` with the end of the text refuses it. A
  // number too large for int comes back in `ec`.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
  out = value;
  return true;
}

// Reads seconds, fractions included, and gives whole milliseconds: "1.5" becomes 1500. strtod also
// takes forms such as "1e3", which is 1000 seconds.
bool ParseSeconds(const std::string& text, uint64_t& ms) {
  char* end = nullptr;
  const double s = std::strtod(text.c_str(), &end);
  // strtod accepts "inf" and "nan" as numbers. A NaN would pass both range comparisons, since each
  // is false for it, so isfinite has to catch it.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(s) || s <= 0 || s > MAX_DURATION_S) return false;
  ms = static_cast<uint64_t>(std::llround(s * 1000));
  // A tiny value can round to nothing: 0.0004 s is 0.4 ms and becomes 0. It is refused because
  // CheckCombinations takes a duration above 0 as the sign that --duration was given.
  return ms > 0;
}

// An option and what it does with its value (nullptr when it takes none);
// false with `error` set when the value is not one it takes.
struct Option {
  // ParseArguments compares the whole argument with this name, so a value joined on with "="
  // matches no row.
  std::string_view name;
  bool takes_value;
  bool render_only;  // refused without --render
  // A plain function pointer, so the lambdas in the table capture nothing and reach the settings
  // only through `a`. An option without a value is called with an empty string.
  bool (*apply)(Arguments& a, const std::string& value, std::string& error);
};

// Always returns true, so that a flag's row can set it and report success in one expression.
// Giving a flag twice changes nothing.
bool SetFlag(bool& flag) {
  flag = true;
  return true;
}

constexpr const char* EMPTY_FILE = "the file name is empty";
constexpr const char* EMPTY_PLACE = "expected a scene name or [end:]ORDER[:ROW], not an empty text";

// A value that may not be empty: a file name or a place in the show.
bool Given(std::string& field, const std::string& value, std::string_view option, const char* empty, std::string& error) {
  // An empty text must not get through: CheckCombinations tells by empty() whether a timeline,
  // poster, poster place or end was given.
  if (value.empty()) {
    error = std::string(option) + ": " + empty;
    return false;
  }
  // A repeated option overwrites the earlier value, so the last one counts.
  field = value;
  return true;
}

// The columns are name, takes_value, render_only and apply. A new option needs its row here, its
// line in Usage and, where it clashes with others, a test in CheckCombinations.
const Option OPTIONS[] = {
    {"--verbose", false, false, [](Arguments& a, const std::string&, std::string&) { return SetFlag(a.verbose); }},
    {"--help", false, false, [](Arguments& a, const std::string&, std::string&) { return SetFlag(a.help); }},
    {"-h", false, false, [](Arguments& a, const std::string&, std::string&) { return SetFlag(a.help); }},
    {"--version", false, false, [](Arguments& a, const std::string&, std::string&) { return SetFlag(a.version); }},
    {"--scenes", false, false, [](Arguments& a, const std::string&, std::string&) { return SetFlag(a.scenes); }},
    {"--csv", false, false, [](Arguments& a, const std::string&, std::string&) { return SetFlag(a.csv); }},
    {"--check-display", false, false,
     [](Arguments& a, const std::string&, std::string&) { return SetFlag(a.check_display); }},
    {"--default-options", false, false,
     [](Arguments& a, const std::string&, std::string&) { return SetFlag(a.default_options); }},
    {"--overlay", false, false, [](Arguments& a, const std::string&, std::string&) { return SetFlag(a.overlay); }},
    {"--render", true, false,
     [](Arguments& a, const std::string& v, std::string&) {
       // The later checks go by this flag and not by the path, which is stored as it comes.
       a.render = true;
       a.render_path = v;
       return true;
     }},
    {"--wav", true, false,
     [](Arguments& a, const std::string& v, std::string& error) {
       a.wav = true;
       return Given(a.wav_path, v, "--wav", EMPTY_FILE, error);
     }},
    {"--render-keys", true, false,
     [](Arguments& a, const std::string& v, std::string&) {
       // Stored without a look at its syntax. The row is not render-only because the keys also
       // serve --wav and unseen runs.
       a.render_keys = v;
       return true;
     }},
    {"--start", true, false,
     [](Arguments& a, const std::string& v, std::string& error) {
       a.range.start_given = true;
       return Given(a.range.start, v, "--start", EMPTY_PLACE, error);
     }},
    {"--timeline", true, false,
     [](Arguments& a, const std::string& v, std::string& error) {
       return Given(a.timeline_path, v, "--timeline", EMPTY_FILE, error);
     }},
    {"--size", true, true,
     [](Arguments& a, const std::string& v, std::string& error) {
       const auto size = ParseRenderSize(v);
       if (!size) {
         error = "--size must be WxH, both even, up to 3840x2880, or 1080p, 1440p or 4k, not " + Quoted(v);
         return false;
       }
       a.settings.size = *size;
       return true;
     }},
    {"--stretch", false, true, [](Arguments& a, const std::string&, std::string&) { return SetFlag(a.settings.stretch); }},
    {"--fps", true, true,
     [](Arguments& a, const std::string& v, std::string& error) {
       if (v != "70" && v != "60") {
         error = "--fps must be 70 or 60, not " + Quoted(v);
         return false;
       }
       // 70 means one frame per refresh, so it takes the constant REFRESH_HZ. The comparison above
       // is by text, which refuses "060" or "60.0".
       a.settings.fps = v == "60" ? 60 : static_cast<int>(REFRESH_HZ);
       return true;
     }},
    {"--lossless", false, true, [](Arguments& a, const std::string&, std::string&) { return SetFlag(a.settings.lossless); }},
    {"--codec", true, true,
     [](Arguments& a, const std::string& v, std::string& error) {
       const CodecInfo* codec = CodecNamed(v);
       if (codec == nullptr) {
         error = "--codec must be h264, h265 or av1, not " + Quoted(v);
         return false;
       }
       a.settings.codec = codec->codec;
       return true;
     }},
    {"--crf", true, true,
     [](Arguments& a, const std::string& v, std::string& error) {
       // The codec may be named later on the line, so this admits the widest range of them all.
       // "--crf 60 --codec h264" passes here and is refused in CheckCombinations, against that
       // codec's own max_crf.
       if (!ParseInt(v, 0, 63, a.settings.crf)) {
         error = "--crf must be a number of 0..51 (0..63 for av1), not " + Quoted(v);
         return false;
       }
       return true;
     }},
    {"--preset", true, true,
     [](Arguments& a, const std::string& v, std::string&) {
       // Which names are valid depends on the codec, so CheckCombinations compares them once the
       // whole line is read.
       a.settings.preset = v;
       return true;
     }},
    {"--chroma", true, true,
     [](Arguments& a, const std::string& v, std::string& error) {
       if (v != "420" && v != "444") {
         error = "--chroma must be 420 or 444, not " + Quoted(v);
         return false;
       }
       a.settings.chroma444 = v == "444";
       return true;
     }},
    {"--audio-rate", true, true,
     [](Arguments& a, const std::string& v, std::string& error) {
       int rate = 0;
       // Parsed into a signed temporary first; the lower limit keeps it positive, so the cast to
       // uint32_t below loses nothing.
       if (!ParseInt(v, static_cast<int>(MIN_AUDIO_RATE_HZ), static_cast<int>(MAX_AUDIO_RATE_HZ), rate)) {
         error = "--audio-rate must be 8000..96000 (Hz), not " + Quoted(v);
         return false;
       }
       a.settings.audio_rate_hz = static_cast<uint32_t>(rate);
       return true;
     }},
    {"--end", true, true,
     [](Arguments& a, const std::string& v, std::string& error) {
       return Given(a.range.end, v, "--end", EMPTY_PLACE, error);
     }},
    {"--duration", true, true,
     [](Arguments& a, const std::string& v, std::string& error) {
       if (!ParseSeconds(v, a.range.duration_ms)) {
         error = "--duration must be seconds, more than 0 and up to 3600, not " + Quoted(v);
         return false;
       }
       return true;
     }},
    {"--poster", true, true,
     [](Arguments& a, const std::string& v, std::string& error) {
       return Given(a.poster_path, v, "--poster", EMPTY_FILE, error);
     }},
    {"--poster-at", true, true,
     [](Arguments& a, const std::string& v, std::string& error) {
       return Given(a.range.poster_at, v, "--poster-at", EMPTY_PLACE, error);
     }},
    {"--accept-short-modules", false, true,
     [](Arguments& a, const std::string&, std::string&) { return SetFlag(a.settings.accept_short_modules); }},
};

// The pointer leads into the static table and stays valid for the whole run; nullptr means that
// the word is no option.
const Option* OptionNamed(std::string_view name) {
  for (const Option& o : OPTIONS) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// The combinations that cannot be: each refusal says which options and why.
bool CheckCombinations(const Arguments& a, const std::vector<std::string_view>& render_only, std::string& error) {
  // The tests run in order and the first that fails gives the only message, even if several
  // combinations are wrong.
  if (a.render && a.wav) {
    error = "--render and --wav cannot be used together (the render's file holds the sound)";
    return false;
  }
  if (a.scenes && (a.render || a.wav || a.range.start_given || !a.timeline_path.empty() || a.overlay)) {
    error = "--scenes only lists the scenes; it takes no --render, --wav, --start, --timeline or --overlay";
    return false;
  }
  if (a.csv && !a.scenes) {
    error = "--csv is the table of --scenes as CSV: it needs --scenes";
    return false;
  }
  if (a.default_options && (a.scenes || a.render || a.wav || a.range.start_given || !a.timeline_path.empty())) {
    error = "--default-options only writes the options file; it takes no --scenes, --render, --wav, --start or --timeline";
    return false;
  }
  // The names stand in the order they were typed, so "--size 1080p --crf 20" without --render
  // complains about --size.
  if (!a.render && !render_only.empty()) {
    error = std::string(render_only.front()) + " is an option of a render: it needs --render FILE";
    return false;
  }
  if (a.overlay && a.wav) {
    error = "--overlay draws on the picture; a --wav run has none";
    return false;
  }
  if (!a.range.poster_at.empty() && a.poster_path.empty()) {
    error = "--poster-at says which refresh --poster FILE.png shows: it needs --poster";
    return false;
  }
  if (!a.range.end.empty() && a.range.duration_ms > 0) {
    error = "--end and --duration both say where the video ends: give one";
    return false;
  }
  const RenderSettings& s = a.settings;
  // A negative crf means that none was given, so the test is >= 0: 0 is a real quality and clashes
  // with --lossless as well.
  if (s.lossless && (s.codec != VideoCodec::H264 || s.crf >= 0 || !s.preset.empty() || s.chroma444)) {
    error = "--lossless chooses its own codec and quality: no --codec, --crf, --preset or --chroma with it";
    return false;
  }
  const CodecInfo& codec = CodecOf(s.codec);
  // A crf that was not given is negative and passes.
  if (s.crf > codec.max_crf) {
    error = "--crf for " + std::string(codec.name) + " must be 0.." + std::to_string(codec.max_crf) + ", not " +
            std::to_string(s.crf);
    return false;
  }
  if (!s.preset.empty()) {
    bool known = false;
    std::string names;
    // The loop goes on after a match because it also gathers the names for the message, with a
    // space before each but the first.
    for (const std::string_view p : codec.presets) {
      known = known || p == s.preset;
      names += (names.empty() ? "" : " ") + std::string(p);
    }
    if (!known) {
      error = "--preset for " + std::string(codec.name) + " must be one of " + names + ", not " + Quoted(s.preset);
      return false;
    }
  }
  if (s.chroma444 && s.codec == VideoCodec::Av1) {
    error = "--chroma 444: the av1 encoder (libsvtav1) makes only 4:2:0; use --codec h264 or h265";
    return false;
  }
  return true;
}

}  // namespace

// Fills `a` in place, over whatever defaults the caller left in it. On false, `error` holds the
// message and `a` may be partly filled. --help and --version only set flags: a mistake elsewhere
// on the line still fails.
bool ParseArguments(int argc, char** argv, Arguments& a, std::string& error) {
  bool path_given = false;
  std::vector<std::string_view> render_only;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const Option* option = OptionNamed(arg);
    if (option == nullptr) {
      // Anything that begins with a dash counts as an option, so an options file with such a name
      // has to be given with a path, as in ./-x.
      if (arg.starts_with("-")) {
        error = "unknown option " + std::string(arg) + " (tonvex --help lists the options)";
        return false;
      }
      // A flag of its own, as options_path may hold a default before any file is named.
      if (path_given) {
        error = "one options file only, not both " + a.options_path + " and " + std::string(arg);
        return false;
      }
      a.options_path = std::string(arg);
      path_given = true;
      continue;
    }
    std::string value;
    if (option->takes_value) {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value (tonvex --help)";
        return false;
      }
      // The next argument is the value whatever it looks like: "--render --crf 20" renders to a
      // file named --crf and takes 20 as the options file.
      value = argv[++i];
    }
    // Only noted here, since --render may still follow; CheckCombinations decides.
    if (option->render_only) render_only.push_back(option->name);
    if (!option->apply(a, value, error)) return false;
  }
  return CheckCombinations(a, render_only, error);
}

// The text is written by hand, not built from OPTIONS or the codec table, so names, ranges and
// defaults have to be kept in step with them. The adjacent literals join into one string, and
// fputs writes it as it stands, with no meaning for a percent sign.
void Usage(std::FILE* out) {
  std::fputs(
      "usage: tonvex [--verbose] [--start WHERE] [--timeline FILE.csv] [--overlay] [SNX.PRM]\n"
      "       tonvex --render FILE [render options] [--start WHERE] [SNX.PRM]\n"
      "       tonvex --wav FILE.wav [--start WHERE] [SNX.PRM]\n"
      "       tonvex --scenes [--csv] [SNX.PRM] | --default-options [SNX.PRM] | --check-display\n"
      "       tonvex --help | --version\n"
      "  plays each launch line's module while its program runs; see docs/player.md\n"
      "  --render FILE       the show as a video with its sound (FILE ends in .mp4 or .mkv)\n"
      "  --size WxH|1080p|1440p|4k  video size, even, up to 3840x2880 (default 960x720); the\n"
      "                      4:3 picture sits in the middle of a wider or taller frame\n"
      "  --stretch           the picture fills the whole frame instead\n"
      "  --fps 70|60         frames a second (default 70, one per refresh; 60 leaves out one refresh in seven)\n"
      "  --codec h264|h265|av1  the video codec (default h264)\n"
      "  --crf N             quality, lower is better: 0..51 (h264 default 18, h265 20), 0..63 (av1 30)\n"
      "  --preset NAME       ultrafast..placebo (h264, h265; default veryfast), 0..13 (av1; default 8)\n"
      "  --chroma 420|444    colour resolution (default 420; 444 keeps pixel art's edges)\n"
      "  --lossless          FFV1 and FLAC in .mkv, or RGB H.264 at qp 0 and ALAC in .mp4\n"
      "  --audio-rate HZ     the sound's rate in the file, 8000..96000 (default the setup's)\n"
      "  --end WHERE         the video ends where a scene begins or at [end:]ORDER[:ROW]\n"
      "  --duration S        the video lasts S seconds from its start\n"
      "  --poster FILE.png   one picture of the video at its size; --poster-at WHERE picks it\n"
      "                      (default the first)\n"
      "  --accept-short-modules  render a module whose patterns or samples are cut short\n"
      "  --render-keys KEYS  keys for the last part of a render, --wav or unseen run (default 24000:Esc)\n"
      "  --wav FILE          the show in virtual time, its sound to a WAV file\n"
      "  --start WHERE       the output (window and sound, render, WAV) begins at a scene (a name\n"
      "                      of --scenes), at ORDER[:ROW] of the main part's song or at\n"
      "                      end:ORDER[:ROW] of the end part's (a position of --scenes); what\n"
      "                      comes before runs unseen in virtual time\n"
      "  --timeline FILE     one CSV row per refresh of the output: refresh,time_us,part,scene,order,row,tick\n"
      "  --overlay           the sync overlay in every picture (burnt into a render)\n"
      "  --verbose           one line for each call of the entry procedure\n"
      "  --scenes            lists the show's scenes: name, part, song position (as --start takes it),\n"
      "                      show time\n"
      "  --csv               --scenes as CSV: scene,part,order,row,time_us,what,position\n"
      "  --check-display     exits with 0 when the parts can be shown, else says why and exits with 4\n"
      "  --default-options   writes the options file for a show nobody has set up: a stereo Sound Blaster\n"
      "                      at 44100 Hz, the parts KAV.051 and KAV.052 when KAV.051 is here, else KAV.001, KAV.002\n"
      "  --version           the player's version\n"
      "  exit codes: 0 done, 1 command line, 2 options file, 3 render or WAV file, 4 no display,\n"
      "              10+n launch line n,\n"
      "              128+s stopped by signal s\n"
      "  window keys: F1 sync overlay, F2 or Pause pause and go on, F3 next scene (docs/display.md)\n",
      out);
}
