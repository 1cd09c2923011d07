// tonvex: the resident music player. Reads its options file (SNX.PRM), then
// for each launch line plays the module while the part program runs as its
// child. See docs/player.md for the options, the exit codes and --render.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "link/environment.h"
#include "link/start_target.h"
#include "platform/timebase.h"
#include "player/audio.h"
#include "player/display_check.h"
#include "player/part.h"
#include "player/prm.h"
#include "player/render.h"
#include "player/timeline_csv.h"
#include "schedule/scenes.h"
#include "setup/options_file.h"

namespace {

constexpr int EXIT_USAGE = 1;
constexpr int EXIT_OPTIONS = 2;
constexpr int EXIT_RENDER = 3;
constexpr int EXIT_NO_DISPLAY = 4;          // a real-time run whose parts cannot be shown
constexpr int EXIT_FIRST_FAILED_PART = 10;  // + the launch line's number in the list (1-based)
constexpr int EXIT_SIGNAL = 128;            // + the signal that stopped the player

// Default keys for the last part of a virtual-time run (render, --wav, an
// unseen display):
// Escape once the credits have scrolled by and the final picture has been on
// for a few seconds.
constexpr const char* DEFAULT_RENDER_KEYS = "24000:Esc";

struct Arguments {
  std::string options_path = "SNX.PRM";
  std::string render_path;
  std::string render_keys = DEFAULT_RENDER_KEYS;
  std::string wav_path;
  RenderSettings render{};
  std::string start;          // --start WHERE
  std::string timeline_path;  // --timeline FILE
  bool overlay = false;
  bool scenes = false;
  bool check_display = false;
  bool csv = false;  // --scenes as CSV
  bool default_options = false;
  bool verbose = false;
  bool help = false;
};

void Usage(std::FILE* out) {
  std::fputs(
      "usage: tonvex [--verbose] [--render FILE [render options]] [--wav FILE.wav] [--start WHERE]\n"
      "              [--timeline FILE.csv] [SNX.PRM]\n"
      "       tonvex --scenes [--csv] [SNX.PRM]\n"
      "       tonvex --default-options [SNX.PRM]\n"
      "  plays each launch line's module while its program runs; see docs/player.md\n"
      "  --render FILE       the whole show as a video with its sound (FILE ends in .mp4 or .mkv)\n"
      "  --size WxH          video size, even, up to 3840x2880 (default 960x720); sharp scaling\n"
      "  --fps 70|60         frames a second (default 70, one per refresh; 60 leaves out one refresh in seven)\n"
      "  --lossless          FFV1 in .mkv, or H.264 at qp 0 in .mp4\n"
      "  --render-keys KEYS  keys for the last part of a render, --wav or unseen run (default 24000:Esc)\n"
      "  --wav FILE          the show in virtual time, its sound to a WAV file\n"
      "  --verbose           one line for each call of the entry procedure\n"
      "  --scenes            lists the show's scenes: name, part, song position, show time\n"
      "  --csv               --scenes as CSV: scene,part,order,row,time_us,what\n"
      "  --check-display     exits with 0 when the parts can be shown, else says why and exits with 4\n"
      "  --default-options   writes the options file for a show nobody has set up: a stereo Sound Blaster\n"
      "                      at 44100 Hz, the parts KAV.051 and KAV.052 when KAV.051 is here, else KAV.001, KAV.002\n"
      "  --start WHERE       the output (window and sound, render, WAV) begins at a scene (a name\n"
      "                      of --scenes) or at ORDER[:ROW] of the main part's song; what comes\n"
      "                      before runs unseen in virtual time\n"
      "  --timeline FILE     one CSV row per refresh of the output: refresh,time_us,part,scene,order,row,tick\n"
      "  --overlay           the sync overlay in every picture (burnt into a render)\n"
      "  window keys: F1 sync overlay, F2 or Pause pause and go on, F3 next scene (docs/display.md)\n",
      out);
}

bool ParseFps(std::string_view text, int& fps) {
  if (text == "70" || text == "60") {
    fps = text == "60" ? 60 : static_cast<int>(REFRESH_HZ);
    return true;
  }
  std::fprintf(stderr, "tonvex: --fps must be 70 or 60, not \"%.*s\"\n", static_cast<int>(text.size()), text.data());
  return false;
}

bool ParseSize(std::string_view text, RenderSize& size) {
  if (const auto parsed = ParseRenderSize(text)) {
    size = *parsed;
    return true;
  }
  std::fprintf(stderr, "tonvex: --size must be WxH, both even, up to 3840x2880, not \"%.*s\"\n",
               static_cast<int>(text.size()), text.data());
  return false;
}

bool ParseArguments(int argc, char** argv, Arguments& a) {
  bool path_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--verbose") {
      a.verbose = true;
    } else if (arg == "--render" && has_value) {
      a.render_path = argv[++i];
    } else if (arg == "--size" && has_value) {
      if (!ParseSize(argv[++i], a.render.size)) return false;
    } else if (arg == "--fps" && has_value) {
      if (!ParseFps(argv[++i], a.render.fps)) return false;
    } else if (arg == "--lossless") {
      a.render.lossless = true;
    } else if (arg == "--help" || arg == "-h") {
      a.help = true;
    } else if (arg == "--render-keys" && has_value) {
      a.render_keys = argv[++i];
    } else if (arg == "--wav" && has_value) {
      a.wav_path = argv[++i];
    } else if (arg == "--start" && has_value) {
      a.start = argv[++i];
    } else if (arg == "--timeline" && has_value) {
      a.timeline_path = argv[++i];
    } else if (arg == "--overlay") {
      a.overlay = true;
    } else if (arg == "--scenes") {
      a.scenes = true;
    } else if (arg == "--check-display") {
      a.check_display = true;
    } else if (arg == "--csv") {
      a.csv = true;
    } else if (arg == "--default-options") {
      a.default_options = true;
    } else if (!arg.starts_with("--") && !path_given) {
      a.options_path = std::string(arg);
      path_given = true;
    } else {
      return false;
    }
  }
  const bool outputs = !a.render_path.empty() || !a.wav_path.empty() || !a.start.empty() || !a.timeline_path.empty();
  return !(!a.render_path.empty() && !a.wav_path.empty()) && !(a.scenes && outputs) && (a.scenes || !a.csv) &&
         !(a.default_options && (outputs || a.scenes));
}

// A start the show has: a scene of schedule/scenes.h or a song position.
bool CheckStart(const std::string& where) {
  StartTarget target;
  if (!ParseStartTarget(where, target)) {
    std::fprintf(stderr, "tonvex: --start %s: expected a scene name or ORDER[:ROW] (0..255 each)\n", where.c_str());
    return false;
  }
  if (target.by_scene && SceneNamed(target.scene) == nullptr) {
    std::string names;
    for (const ShowScene& s : SHOW_SCENES) names += " " + std::string(s.name);
    std::fprintf(stderr, "tonvex: --start %s: no such scene; the scenes are%s\n", where.c_str(), names.c_str());
    return false;
  }
  return true;
}

// The timeline file with its header; the parts append their rows.
bool CreateTimeline(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fputs(TIMELINE_HEADER, f);
  std::fputc('\n', f);
  return std::fclose(f) == 0;
}

// A file made empty, or created so.
bool EmptyFile(const char* path) {
  std::FILE* f = std::fopen(path, "w");
  return f != nullptr && std::fclose(f) == 0;
}

// --default-options: the options file the setup would write for the default
// settings, naming the parts with hardware reals when they are here.
int WriteDefaultOptions(const std::string& path) {
  const std::string_view first = HARD_REALS_LAUNCH.First;
  const std::string hard_main_part(first.substr(first.rfind(':') + 1));  // "KAV.051"
  const LaunchList& launch = access(hard_main_part.c_str(), X_OK) == 0 ? HARD_REALS_LAUNCH : SOFT_REALS_LAUNCH;
  const std::string text = PlayerOptionsText(DEFAULT_SHOW_SETTINGS, launch);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "tonvex: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return EXIT_OPTIONS;
  }
  return 0;
}

bool ReadOptions(const std::string& path, PlayerOptions& options) {
  std::string text;
  std::string error;
  if (!ReadOptionsFile(path, text, error)) {
    std::fprintf(stderr, "tonvex: %s\n", error.c_str());
    return false;
  }
  if (!ParsePlayerOptions(text, options, error)) {
    std::fprintf(stderr, "tonvex: %s %s\n", path.c_str(), error.c_str());
    return false;
  }
  if (!options.rate_notice.empty()) std::fprintf(stderr, "tonvex: %s: %s\n", path.c_str(), options.rate_notice.c_str());
  return true;
}

void OnStopSignal(int signal_number) { RequestStop(signal_number); }

void InstallSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// How the launch list runs: in real time or in virtual time, with what output.
struct ShowRun {
  MusicFormat format{};
  bool silence = false;
  bool virtual_run = false;
  bool capture = false;
  WavFile* wav = nullptr;
  std::string last_keys;  // KAV_KEYS of the last part of a virtual run; empty: none
  std::string start;      // --start: handed to each part until one has begun its output
  bool verbose = false;
  bool quiet = false;     // the parts' standard output goes nowhere
  int window_fd = -1;     // real time: the window handed on from part to part
};

// Runs every launch line in order, each part's clock going on from the last
// one's, until a part's viewer ends the show; the exit code of the parts (0,
// 10 + the first failed line, or 130 when the viewer ended the show).
int RunLaunchList(const PlayerOptions& options, const ShowRun& run, bool& started) {
  int exit_code = 0;
  uint64_t clock_us = 0;
  started = run.start.empty();
  std::array<uint64_t, MAX_LAUNCH_LINES> line_start_us{};  // where each line's part began on the show's time line
  std::string again;  // a scene the viewer asked for again: the line runs from there
  for (size_t i = 0; i < options.launch_count && StopSignal() == 0; ++i) {
    line_start_us[i] = clock_us;
    PartSetup setup;
    setup.line = &options.launch[i];
    setup.format = run.format;
    setup.silence = run.silence;
    setup.virtual_time = run.virtual_run;
    setup.capture = run.capture;
    setup.video_fd = run.capture ? RenderVideoFd() : -1;
    setup.window_fd = run.window_fd;
    setup.start_us = clock_us;
    setup.wav = run.wav;
    if (i + 1 == options.launch_count) setup.keys = run.last_keys;
    if (!started) setup.start = run.start;
    if (!again.empty()) setup.start = again;
    again.clear();
    setup.verbose = run.verbose;
    setup.quiet = run.quiet;
    if (run.capture) RenderPartStarts(i);
    const PartResult result = RunPart(setup);
    clock_us = result.end_us;
    started = started || result.output_started;
    if (result.quit) return EXIT_VIEWER_QUIT;
    if (result.restart_scene >= 0 && static_cast<size_t>(result.restart_scene) < SHOW_SCENES.size()) {
      // The line (or the one before) again, from the scene asked for, on the time line it had.
      const size_t line = result.restart_back && i > 0 ? i - 1 : i;
      again = std::string(SHOW_SCENES[static_cast<size_t>(result.restart_scene)].name);
      clock_us = line_start_us[line];
      i = line - 1;  // the loop's step brings it back to `line`
      continue;
    }
    if (!result.ok && exit_code == 0) exit_code = EXIT_FIRST_FAILED_PART + static_cast<int>(i) + 1;
  }
  return exit_code;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// --scenes: the show runs once in virtual time with no output but its
// timeline; the first refresh of each scene is where it starts. Standard
// output gets the table alone, as text or as CSV.
int ListScenes(const PlayerOptions& options, ShowRun run, bool csv) {
  char path[] = "/tmp/kav-scenes-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    std::fprintf(stderr, "tonvex: cannot create a temporary file for the timeline\n");
    return EXIT_RENDER;
  }
  close(fd);
  const bool created = CreateTimeline(path);
  setenv(ENV_TIMELINE, path, 1);
  setenv(ENV_DISPLAY, "none", 1);
  run.virtual_run = true;
  run.quiet = true;
  bool started = false;
  const int exit_code = created ? RunLaunchList(options, run, started) : EXIT_RENDER;
  const std::string text = ReadAll(path);
  unlink(path);
  if (StopSignal() != 0) return EXIT_SIGNAL + StopSignal();
  std::vector<TimelineRow> rows;
  std::string error;
  if (!created || !ParseTimeline(text, rows, error)) {
    std::fprintf(stderr, "tonvex: --scenes: the show's timeline: %s\n", created ? error.c_str() : "cannot be written");
    return exit_code != 0 ? exit_code : EXIT_RENDER;
  }
  if (csv) {
    std::printf("scene,part,order,row,time_us,what\n");
  } else {
    std::printf("%-9s %-4s %-6s %-9s %s\n", "scene", "part", "order", "time", "what");
  }
  for (const TimelineRow& r : SceneStarts(rows)) {
    const ShowScene* scene = SceneNamed(r.scene);
    if (scene == nullptr || scene->part != r.part) continue;  // a part that names no scene of the show
    const int what_size = static_cast<int>(scene->what.size());
    if (csv) {
      // The scenes' names and descriptions hold no comma or quote.
      std::printf("%s,%s,%d,%d,%llu,%.*s\n", r.scene.c_str(), r.part.c_str(), r.order, r.row,
                  static_cast<unsigned long long>(r.time_us), what_size, scene->what.data());
      continue;
    }
    char position[16];
    std::snprintf(position, sizeof position, "%02d:%02d", r.order, r.row);
    std::printf("%-9s %-4s %-6s %-9s %.*s\n", r.scene.c_str(), r.part.c_str(), position,
                ShowTimeText(r.time_us).c_str(), what_size, scene->what.data());
  }
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments(argc, argv, args)) {
    Usage(stderr);
    return EXIT_USAGE;
  }
  if (args.help) {
    Usage(stdout);
    return 0;
  }
  if (args.default_options) return WriteDefaultOptions(args.options_path);
  std::string why;
  if (args.check_display) {
    if (CanShowParts(why)) return 0;
    std::puts(why.c_str());
    return EXIT_NO_DISPLAY;
  }
  if (!args.start.empty() && !CheckStart(args.start)) return EXIT_USAGE;
  PlayerOptions options;
  if (!ReadOptions(args.options_path, options)) return EXIT_OPTIONS;
  std::string error;
  if (!args.render_path.empty() && !RenderCheck(args.render_path, args.render, error)) {
    std::fprintf(stderr, "tonvex: render: %s\n", error.c_str());
    return EXIT_RENDER;
  }
  const bool virtual_run = !args.render_path.empty() || !args.wav_path.empty();
  if (!virtual_run && !args.scenes && !CanShowParts(why)) {
    std::fprintf(stderr,
                 "tonvex: the parts cannot be shown: %s.\n"
                 "  ./KAV.BAT makes a video of the show instead; or run ./tonvex --render show.mp4 (a video),\n"
                 "  ./tonvex --wav show.wav (the sound alone), or KAV_DISPLAY=none ./tonvex (unseen)\n",
                 why.c_str());
    return EXIT_NO_DISPLAY;
  }
  InstallSignals();

  ShowRun run;
  run.format = MusicFormat{MixRate(options), MixChannels(options), options.volume_percent};
  run.silence = options.device == OutputDevice::Silence;
  run.capture = !args.render_path.empty();
  run.virtual_run = virtual_run;
  // An unseen run gets the render's keys too, unless the user gave keys of their own.
  const bool unseen = !virtual_run && UnseenDisplay() && std::getenv(ENV_KEYS) == nullptr;
  if (virtual_run || unseen || args.scenes) run.last_keys = args.render_keys;
  run.start = args.start;
  run.verbose = args.verbose;
  // A virtual run on a terminal keeps the parts' text off it; redirected, the
  // text goes where it was sent.
  run.quiet = run.virtual_run && isatty(STDOUT_FILENO) == 1;
  if (args.scenes) return ListScenes(options, run, args.csv);

  WavFile wav;
  if (!args.timeline_path.empty()) {
    if (!CreateTimeline(args.timeline_path)) {
      std::fprintf(stderr, "tonvex: cannot write %s\n", args.timeline_path.c_str());
      return EXIT_RENDER;
    }
    setenv(ENV_TIMELINE, args.timeline_path.c_str(), 1);
  }
  // The parts add their refreshes' hashes to this file in show order.
  const char* hashes = std::getenv(ENV_CAPTURE_HASHES);
  if (!run.capture && hashes != nullptr && *hashes != '\0' && !EmptyFile(hashes)) {
    std::fprintf(stderr, "tonvex: %s: cannot write %s\n", ENV_CAPTURE_HASHES, hashes);
    return EXIT_RENDER;
  }
  if (args.overlay) setenv(ENV_OVERLAY, "1", 1);
  const std::span<const LaunchLine> plan(options.launch.data(), options.launch_count);
  if (run.capture && !RenderBegin(args.render_path, args.render, run.format, plan, args.render_keys, error)) {
    std::fprintf(stderr, "tonvex: render: %s\n", error.c_str());
    return EXIT_RENDER;
  }
  if (!args.wav_path.empty() && !WavCreate(wav, args.wav_path, run.format.rate_hz, run.format.channels)) {
    std::fprintf(stderr, "tonvex: cannot write %s\n", args.wav_path.c_str());
    return EXIT_RENDER;
  }
  run.wav = run.capture ? RenderWav() : (args.wav_path.empty() ? nullptr : &wav);
  // One window for the whole show: each part opens it as the one before left it.
  if (!run.virtual_run) run.window_fd = memfd_create("kav-window", MFD_CLOEXEC);
  AudioOpen(run.format, !run.silence && !run.virtual_run);

  bool started = false;
  int exit_code = RunLaunchList(options, run, started);
  AudioClose();

  if (StopSignal() != 0) {
    if (run.capture) RenderAbort();
    if (wav.file != nullptr) WavClose(wav);
    return EXIT_SIGNAL + StopSignal();
  }
  if (!started && exit_code != EXIT_VIEWER_QUIT) {
    std::fprintf(stderr, "tonvex: --start %s: the show never got there; nothing was output\n", args.start.c_str());
    if (exit_code == 0) exit_code = EXIT_RENDER;
  }
  if (wav.file != nullptr && !WavClose(wav)) {
    std::fprintf(stderr, "tonvex: cannot write %s\n", args.wav_path.c_str());
    if (exit_code == 0) exit_code = EXIT_RENDER;
  }
  if (run.capture) {
    if (RenderFinish(error)) {
      std::fprintf(stderr, "tonvex: the show is in %s\n", args.render_path.c_str());
    } else {
      std::fprintf(stderr, "tonvex: render: %s\n", error.c_str());
      if (exit_code == 0) exit_code = EXIT_RENDER;
    }
  }
  return exit_code;
}
