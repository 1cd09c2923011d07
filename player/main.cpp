// tonvex: the resident music player. Reads its options file (SNX.PRM), then
// for each launch line plays the module while the part program runs as its
// child. See docs/player.md for the options, the exit codes and --render.
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "link/environment.h"
#include "link/start_target.h"
#include "player/audio.h"
#include "player/command_line.h"
#include "player/display_check.h"
#include "player/module_check.h"
#include "player/part.h"
#include "player/prm.h"
#include "player/render.h"
#include "player/show_run.h"
#include "player/timeline_csv.h"
#include "schedule/scenes.h"
#include "setup/options_file.h"

namespace {

// A start the show has: a scene of schedule/scenes.h or a song position.
bool CheckStart(const std::string& where) {
  StartTarget target;
  if (!ParseStartTarget(where, target)) {
    std::string lower = where;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ParseStartTarget(lower, target) && target.by_scene && SceneNamed(target.scene) != nullptr) {
      std::fprintf(stderr, "tonvex: --start %s: expected %.*s; scene names are lower case: --start %s\n",
                   where.c_str(), static_cast<int>(START_FORMS.size()), START_FORMS.data(), lower.c_str());
    } else {
      std::fprintf(stderr, "tonvex: --start %s: expected %.*s (0..255 each)\n", where.c_str(),
                   static_cast<int>(START_FORMS.size()), START_FORMS.data());
    }
    return false;
  }
  if (target.by_scene && (target.scene == MAIN_PART || target.scene == END_PART)) {
    std::fprintf(stderr, "tonvex: --start %s: that is a part; a position of its song is %s:ORDER[:ROW]\n", where.c_str(),
                 where.c_str());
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

// A song position of --start is one its part's song has. The show's parts
// are its launch lines in order: the main part's song is the first line's
// module, the end part's the second's.
bool CheckStartPosition(const std::string& where, const PlayerOptions& options) {
  StartTarget target;
  if (!ParseStartTarget(where, target) || target.by_scene || options.launch_count == 0) return true;
  const size_t line = target.part == MAIN_PART ? 0 : 1;
  if (line >= options.launch_count) {
    std::fprintf(stderr, "tonvex: --start %s: the options file has no launch line for the %.*s part\n", where.c_str(),
                 static_cast<int>(target.part.size()), target.part.data());
    return false;
  }
  const std::string problem = SongPositionProblem(options.launch[line].module, target.part, target.order, target.row);
  if (problem.empty()) return true;
  // A position meant for the end part's song, given bare, is the main part's.
  const std::string end_form = target.part != MAIN_PART ? "" :
      "; a position of the end part's song is end:ORDER[:ROW] (its scenes: " + std::string(CREDITS_SCENE.name) + ", " +
      std::string(FINAL_SCENE.name) + ")";
  std::fprintf(stderr, "tonvex: --start %s: %s%s\n", where.c_str(), problem.c_str(), end_form.c_str());
  return false;
}

// A song position as --start takes it for that part: bare for the main part's song.
std::string PositionText(std::string_view part, int order, int row) {
  char position[16];
  std::snprintf(position, sizeof position, "%02d:%02d", order, row);
  return (part == MAIN_PART ? "" : std::string(part) + ":") + position;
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
    std::error_code ec;
    const bool missing = !std::filesystem::exists(path, ec);
    std::fprintf(stderr, "tonvex: %s%s\n", error.c_str(),
                 missing ? "; ./setup writes it (or run ./KAV.BAT, which runs both)" : "");
    return false;
  }
  if (!ParsePlayerOptions(text, options, error)) {
    std::fprintf(stderr, "tonvex: %s %s\n", path.c_str(), error.c_str());
    return false;
  }
  if (!options.rate_notice.empty()) std::fprintf(stderr, "tonvex: %s: %s\n", path.c_str(), options.rate_notice.c_str());
  return true;
}

// Runs in signal context, so whatever RequestStop does must be async-signal-safe. The rest of the
// player learns of the signal by asking StopSignal.
void OnStopSignal(int signal_number) { RequestStop(signal_number); }

// sa_flags stays 0, so a blocking system call that a stop signal interrupts may return with EINTR
// instead of being restarted. With SIGPIPE ignored, writing to a pipe whose reader has gone fails
// with an error instead of ending the player.
void InstallSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// --scenes: the show runs once in virtual time with no output but its
// timeline; the first refresh of each scene is where it starts. Standard
// output gets the table alone, as text or as CSV.
int ListScenes(const PlayerOptions& options, ShowRun run, bool csv) {
  run.quiet = true;
  const UnseenRun unseen = RunUnseen(options, run, false);
  if (StopSignal() != 0) return EXIT_SIGNAL + StopSignal();
  if (!unseen.timeline_ok) {
    std::fprintf(stderr, "tonvex: --scenes: the show's timeline: %s\n", unseen.error.c_str());
    return unseen.exit_code != 0 ? unseen.exit_code : EXIT_RENDER;
  }
  if (csv) {
    std::printf("scene,part,order,row,time_us,what,position\n");
  } else {
    std::printf("%-9s %-4s %-9s %-9s %s\n", "scene", "part", "position", "time", "what");
  }
  const std::vector<TimelineRow> starts = SceneStarts(unseen.rows);
  const std::vector<TimelineRow> entries = ScenePositionEntries(unseen.rows);
  for (size_t i = 0; i < starts.size() && i < entries.size(); ++i) {
    const TimelineRow& r = starts[i];
    const ShowScene* scene = SceneNamed(r.scene);
    if (scene == nullptr || scene->part != r.part) continue;  // a part that names no scene of the show
    const int what_size = static_cast<int>(scene->what.size());
    // The song position --start takes to begin inside the scene.
    const std::string position = PositionText(r.part, entries[i].order, entries[i].row);
    if (csv) {
      // The scenes' names and descriptions hold no comma or quote.
      std::printf("%s,%s,%d,%d,%llu,%.*s,%s\n", r.scene.c_str(), r.part.c_str(), r.order, r.row,
                  static_cast<unsigned long long>(r.time_us), what_size, scene->what.data(), position.c_str());
      continue;
    }
    std::printf("%-9s %-4s %-9s %-9s %.*s\n", r.scene.c_str(), r.part.c_str(), position.c_str(),
                ShowTimeText(r.time_us).c_str(), what_size, scene->what.data());
  }
  return unseen.exit_code;
}

// The render's first step: the show unseen, to know every frame it will
// give. A show whose parts fail still runs (its messages then come once, from
// the render's own run), and makes no video.
int PlanRender(const PlayerOptions& options, const ShowRun& run, const Arguments& args, RenderPlan& plan) {
  UnseenRun unseen = RunUnseen(options, run, true);
  if (StopSignal() != 0) return EXIT_SIGNAL + StopSignal();
  if (unseen.exit_code != 0) {
    plan.show_fails = true;
    return 0;
  }
  if (!unseen.started) {
    std::fprintf(stderr, "tonvex: --start %s: the show never gets there; no video was made\n", args.range.start.c_str());
    return EXIT_RENDER;
  }
  std::string error;
  if (!unseen.timeline_ok) {
    std::fprintf(stderr, "tonvex: render: the show's timeline: %s\n", unseen.error.c_str());
    return EXIT_RENDER;
  }
  if (!PlanRange(std::move(unseen.rows), args.range, plan, error)) {
    std::fprintf(stderr, "tonvex: %s\n", error.c_str());
    return EXIT_USAGE;
  }
  return 0;
}

bool WholeShow(const Arguments& args) {
  return args.range.start.empty() && args.range.end.empty() && args.range.duration_ms == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A part's environment names the page of the player that started it: a
  // player started as a part would start a chain of players.
  if (std::getenv(ENV_PLAYER_FD) != nullptr) {
    std::fprintf(stderr, "tonvex: started by a player (%s is set); a player does not run under a player\n",
                 ENV_PLAYER_FD);
    return EXIT_USAGE;
  }
  Arguments args;
  std::string error;
  if (!ParseArguments(argc, argv, args, error)) {
    std::fprintf(stderr, "tonvex: %s\n", error.c_str());
    return EXIT_USAGE;
  }
  if (args.help) {
    Usage(stdout);
    return 0;
  }
  if (args.version) {
    std::printf("tonvex %s\n", TONVEX_VERSION);
    return 0;
  }
  if (args.default_options) return WriteDefaultOptions(args.options_path);
  std::string why;
  if (args.check_display) {
    if (CanShowParts(why)) return 0;
    std::puts(why.c_str());
    return EXIT_NO_DISPLAY;
  }
  if (args.range.start_given && !CheckStart(args.range.start)) return EXIT_USAGE;
  PlayerOptions options;
  if (!ReadOptions(args.options_path, options)) return EXIT_OPTIONS;
  if (args.range.start_given && !CheckStartPosition(args.range.start, options)) return EXIT_USAGE;
  const std::span<const LaunchLine> plan(options.launch.data(), options.launch_count);
  if (args.render && (!RenderCheck(args.render_path, args.settings, plan, error) ||
                      (!args.poster_path.empty() && !PosterCheck(args.poster_path, error)))) {
    std::fprintf(stderr, "tonvex: render: %s\n", error.c_str());
    return EXIT_RENDER;
  }
  const bool virtual_run = args.render || args.wav;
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
  run.capture = args.render;
  run.virtual_run = virtual_run;
  // An unseen run gets the render's keys too, unless the user gave keys of their own.
  const bool unseen = !virtual_run && UnseenDisplay() && std::getenv(ENV_KEYS) == nullptr;
  if (virtual_run || unseen || args.scenes) run.last_keys = args.render_keys;
  run.start = args.range.start;
  run.verbose = args.verbose;
  // A virtual run on a terminal keeps the parts' text off it; redirected, the
  // text goes where it was sent.
  run.quiet = run.virtual_run && isatty(STDOUT_FILENO) == 1;
  if (args.scenes) return ListScenes(options, run, args.csv);

  RenderPlan render_plan;
  if (run.capture) {
    if (const int code = PlanRender(options, run, args, render_plan); code != 0) return code;
  }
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
  if (run.capture && !RenderBegin(args.render_path, args.poster_path, args.settings, run.format, plan,
                                  std::move(render_plan), error)) {
    std::fprintf(stderr, "tonvex: render: %s\n", error.c_str());
    return EXIT_RENDER;
  }
  if (args.wav && !WavCreate(wav, args.wav_path, run.format.rate_hz, run.format.channels)) {
    std::fprintf(stderr, "tonvex: cannot write %s\n", args.wav_path.c_str());
    return EXIT_RENDER;
  }
  run.wav = run.capture ? RenderWav() : (args.wav ? &wav : nullptr);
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
    std::fprintf(stderr, "tonvex: --start %s: the show never got there; nothing was output\n", args.range.start.c_str());
    if (exit_code == 0) exit_code = EXIT_RENDER;
  }
  if (wav.file != nullptr && !WavClose(wav)) {
    std::fprintf(stderr, "tonvex: cannot write %s\n", args.wav_path.c_str());
    if (exit_code == 0) exit_code = EXIT_RENDER;
  }
  if (!run.capture) return exit_code;
  if (exit_code == EXIT_VIEWER_QUIT) {
    RenderAbort();
    return exit_code;
  }
  if (exit_code != 0) {
    RenderAbort();
    const LaunchLine& failed = options.launch[static_cast<size_t>(exit_code - EXIT_FIRST_FAILED_PART - 1)];
    std::fprintf(stderr, "tonvex: render: the show did not run through (%s line %d failed); no video was made\n",
                 args.options_path.c_str(), failed.line_number);
    return exit_code;
  }
  switch (RenderFinish(error)) {
    case RenderEnd::Done:
      std::fprintf(stderr, WholeShow(args) ? "tonvex: the show is in %s\n" : "tonvex: the video is in %s\n",
                   args.render_path.c_str());
      if (!args.poster_path.empty()) std::fprintf(stderr, "tonvex: its poster is in %s\n", args.poster_path.c_str());
      return 0;
    case RenderEnd::Stopped:
      return EXIT_SIGNAL + StopSignal();
    case RenderEnd::Failed:
      break;
  }
  std::fprintf(stderr, "tonvex: render: %s\n", error.c_str());
  return EXIT_RENDER;
}
