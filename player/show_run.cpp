#include "player/show_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "link/environment.h"
#include "player/command_line.h"
#include "player/part.h"
#include "player/render.h"
#include "schedule/scenes.h"

namespace {

// The part's own files of a run, not the player's contract: the main part's
// trace and the marks of the waits on the song.
constexpr const char* TRACE_ENV = "KAV_TRACE";
constexpr const char* MARKS_ENV = "KAV_TIMELINE_MARKS";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An environment variable set (or, for nullptr, removed) for a while and put
// back as it was.
struct EnvOverride {
  const char* name;
  std::optional<std::string> before;
  EnvOverride(const char* n, const char* value) : name(n) {
    if (const char* v = std::getenv(n)) before = v;
    if (value != nullptr) {
      setenv(n, value, 1);
    } else {
      unsetenv(n);
    }
  }
  ~EnvOverride() {
    if (before) {
      setenv(name, before->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;
};

// Standard output and error into a file for a while (the parts inherit them).
struct OutputToFile {
  int saved_out = -1;
  int saved_err = -1;
  explicit OutputToFile(int fd) {
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out = dup(STDOUT_FILENO);
    saved_err = dup(STDERR_FILENO);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
  }
  ~OutputToFile() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    close(saved_out);
    close(saved_err);
  }
  OutputToFile(const OutputToFile&) = delete;
  OutputToFile& operator=(const OutputToFile&) = delete;
};

}  // namespace

int RunLaunchList(const PlayerOptions& options, const ShowRun& run, bool& started) {
  int exit_code = 0;
  uint64_t clock_us = 0;
  started = run.start.empty();
  std::array<uint64_t, MAX_LAUNCH_LINES> line_start_us{};  // where each line's part began on the show's time line
  std::string again;  // a scene the viewer asked for (again, or at a jump's end): the line runs from there
  for (size_t i = 0; i < options.launch_count && StopSignal() == 0; ++i) {
    if (run.capture && RenderHasAll()) break;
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
    // The part ended during the viewer's jump to the next scene: the jump goes on into the next line.
    if (result.jump_scene >= 0 && static_cast<size_t>(result.jump_scene) < SHOW_SCENES.size()) {
      again = std::string(SHOW_SCENES[static_cast<size_t>(result.jump_scene)].name);
    }
  }
  return exit_code;
}

bool CreateTimeline(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fputs(TIMELINE_HEADER, f);
  std::fputc('\n', f);
  return std::fclose(f) == 0;
}

UnseenRun RunUnseen(const PlayerOptions& options, ShowRun run, bool quiet) {
  UnseenRun result;
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  std::string timeline = (temp / "kav-timeline-XXXXXX").string();
  std::string log = (temp / "kav-unseen-XXXXXX").string();
  const int timeline_fd = ec ? -1 : mkstemp(timeline.data());
  const int log_fd = quiet && !ec ? mkstemp(log.data()) : -1;
  if (timeline_fd < 0 || (quiet && log_fd < 0)) {
    result.error = "cannot create a temporary file for the timeline";
    if (timeline_fd >= 0) {
      unlink(timeline.c_str());
      close(timeline_fd);
    }
    if (log_fd >= 0) {
      unlink(log.c_str());
      close(log_fd);
    }
    return result;
  }
  close(timeline_fd);
  const bool created = CreateTimeline(timeline);
  run.virtual_run = true;
  run.capture = false;
  run.wav = nullptr;
  run.verbose = false;
  if (created) {
    const EnvOverride timeline_env(ENV_TIMELINE, timeline.c_str());
    const EnvOverride display_env(ENV_DISPLAY, "none");
    // A run before a render leaves the user's trace and marks files to the render's own run.
    const EnvOverride trace_env(TRACE_ENV, quiet ? nullptr : std::getenv(TRACE_ENV));
    const EnvOverride marks_env(MARKS_ENV, quiet ? nullptr : std::getenv(MARKS_ENV));
    std::optional<OutputToFile> quieted;
    if (quiet) quieted.emplace(log_fd);
    result.exit_code = RunLaunchList(options, run, result.started);
  }
  if (quiet) {
    result.log = ReadAll(log);
    unlink(log.c_str());
    close(log_fd);
  }
  const std::string text = ReadAll(timeline);
  unlink(timeline.c_str());
  if (!created) {
    result.error = "the timeline cannot be written";
    return result;
  }
  result.timeline_ok = ParseTimeline(text, result.rows, result.error);
  return result;
}
