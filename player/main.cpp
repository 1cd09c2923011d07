// tonvex: the resident music player. Reads its options file (SNX.PRM), then
// for each launch line plays the module while the part program runs as its
// child. See docs/player.md for the options, the exit codes and --render.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "player/audio.h"
#include "player/part.h"
#include "player/prm.h"
#include "player/render.h"

namespace {

constexpr int EXIT_USAGE = 1;
constexpr int EXIT_OPTIONS = 2;
constexpr int EXIT_RENDER = 3;
constexpr int EXIT_FIRST_FAILED_PART = 10;  // + the launch line's number in the list (1-based)
constexpr int EXIT_SIGNAL = 128;            // + the signal that stopped the player

// Default keys for the last part of a virtual-time run (render, --wav):
// Escape once the credits have scrolled by and the final picture has been on
// for a few seconds.
constexpr const char* DEFAULT_RENDER_KEYS = "24000:Esc";

struct Arguments {
  std::string options_path = "SNX.PRM";
  std::string render_path;
  std::string render_keys = DEFAULT_RENDER_KEYS;
  std::string wav_path;
  RenderSettings render{};
  bool verbose = false;
  bool help = false;
};

void Usage(std::FILE* out) {
  std::fputs(
      "usage: tonvex [--verbose] [--render FILE [render options]] [--wav FILE.wav] [SNX.PRM]\n"
      "  plays each launch line's module while its program runs; see docs/player.md\n"
      "  --render FILE       the whole show as a video with its sound (FILE ends in .mp4 or .mkv)\n"
      "  --size WxH          video size, even, up to 3840x2880 (default 960x720); sharp scaling\n"
      "  --fps 70|60         frames a second (default 70, one per refresh; 60 leaves out one refresh in seven)\n"
      "  --lossless          FFV1 in .mkv, or H.264 at qp 0 in .mp4\n"
      "  --render-keys KEYS  keys for the last part of a render or --wav run (default 24000:Esc)\n"
      "  --wav FILE          the show in virtual time, its sound to a WAV file\n"
      "  --verbose           one line for each call of the entry procedure\n",
      out);
}

bool ParseFps(std::string_view text, int& fps) {
  if (text == "70" || text == "60") {
    fps = text == "70" ? 70 : 60;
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
    } else if (!arg.starts_with("--") && !path_given) {
      a.options_path = std::string(arg);
      path_given = true;
    } else {
      return false;
    }
  }
  return !(!a.render_path.empty() && !a.wav_path.empty());
}

bool ReadOptions(const std::string& path, PlayerOptions& options) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tonvex: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  if (!ParsePlayerOptions(text, options, error)) {
    std::fprintf(stderr, "tonvex: %s %s\n", path.c_str(), error.c_str());
    return false;
  }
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
  PlayerOptions options;
  if (!ReadOptions(args.options_path, options)) return EXIT_OPTIONS;
  const bool rendering = !args.render_path.empty();
  std::string error;
  if (rendering && !RenderCheck(args.render_path, args.render, error)) {
    std::fprintf(stderr, "tonvex: render: %s\n", error.c_str());
    return EXIT_RENDER;
  }
  InstallSignals();

  const MusicFormat format{MixRate(options), MixChannels(options), options.volume_percent};
  const bool silence = options.device == OutputDevice::Silence;
  WavFile wav;
  const std::span<const LaunchLine> plan(options.launch.data(), options.launch_count);
  if (rendering && !RenderBegin(args.render_path, args.render, format, plan, args.render_keys, error)) {
    std::fprintf(stderr, "tonvex: render: %s\n", error.c_str());
    return EXIT_RENDER;
  }
  if (!args.wav_path.empty() && !WavCreate(wav, args.wav_path, format.rate_hz, format.channels)) {
    std::fprintf(stderr, "tonvex: cannot write %s\n", args.wav_path.c_str());
    return EXIT_RENDER;
  }
  const bool virtual_run = rendering || !args.wav_path.empty();
  AudioOpen(format, !silence && !virtual_run);

  int exit_code = 0;
  uint64_t clock_us = 0;
  for (size_t i = 0; i < options.launch_count && StopSignal() == 0; ++i) {
    PartSetup setup;
    setup.line = &options.launch[i];
    setup.format = format;
    setup.silence = silence;
    setup.virtual_time = virtual_run;
    setup.capture = rendering;
    setup.video_fd = rendering ? RenderVideoFd() : -1;
    setup.start_us = clock_us;
    setup.wav = rendering ? RenderWav() : (args.wav_path.empty() ? nullptr : &wav);
    if (virtual_run && i + 1 == options.launch_count) setup.keys = args.render_keys;
    setup.verbose = args.verbose;
    if (rendering) RenderPartStarts(i);
    const PartResult result = RunPart(setup);
    clock_us = result.end_us;
    if (!result.ok && exit_code == 0) exit_code = EXIT_FIRST_FAILED_PART + static_cast<int>(i) + 1;
  }
  AudioClose();

  if (StopSignal() != 0) {
    if (rendering) RenderAbort();
    if (wav.file != nullptr) WavClose(wav);
    return EXIT_SIGNAL + StopSignal();
  }
  if (wav.file != nullptr && !WavClose(wav)) {
    std::fprintf(stderr, "tonvex: cannot write %s\n", args.wav_path.c_str());
    if (exit_code == 0) exit_code = EXIT_RENDER;
  }
  if (rendering) {
    if (RenderFinish(error)) {
      std::fprintf(stderr, "tonvex: the show is in %s\n", args.render_path.c_str());
    } else {
      std::fprintf(stderr, "tonvex: render: %s\n", error.c_str());
      if (exit_code == 0) exit_code = EXIT_RENDER;
    }
  }
  return exit_code;
}
