#include "player/render.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/even_size.h"
#include "player/render_local.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MAX_ENCODERS = 64;
constexpr auto PROGRESS_PERIOD = std::chrono::milliseconds(500);
// The last part runs until its last key and a little longer (the end part
// ends about a second after Escape).
constexpr uint64_t AFTER_LAST_KEY_MS = 1000;
constexpr int PIPE_BYTES = 1 << 20;

struct Progress {
  std::thread thread{};
  std::mutex lock{};
  std::condition_variable wake{};
  bool stop = false;
  bool changed = false;  // a part or a scene started since the last line
  bool terminal = false;
  Clock::time_point start{};
  std::vector<std::string> programs{};
  uint64_t total_frames = 0;  // estimated from the songs' lengths and the last part's keys
  size_t part = 0;
  uint32_t scene = 0;
};

struct Render {
  std::string output{};
  RenderSettings settings{};
  std::string dir{};
  int video_fd = -1;
  pid_t audio_encoder = -1;
  WavFile audio{};  // raw samples into the audio encoder's pipe (no WAV header)
  Progress progress{};
};

Render render;

std::string Extension(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool Matroska(const std::string& path) { return Extension(path) == ".mkv"; }
bool Ffv1(const RenderSettings& s, const std::string& path) { return s.lossless && Matroska(path); }

std::string AudioPath() { return render.dir + (Ffv1(render.settings, render.output) ? "/audio.flac" : "/audio.m4a"); }
std::string ListPath() { return render.dir + "/segments.txt"; }

// The encoders' list of ffmpeg (`ffmpeg -encoders`), empty when it cannot run.
std::string FfmpegEncoders() {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::array<char*, 4> argv = {const_cast<char*>("ffmpeg"), const_cast<char*>("-hide_banner"),
                               const_cast<char*>("-encoders"), nullptr};
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  std::string text;
  if (error == 0) {
    std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t n = read(ends[0], buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer.data(), static_cast<size_t>(n));
    }
  }
  close(ends[0]);
  if (error != 0 || !WaitFfmpeg(pid)) return "";
  return text;
}

bool HasEncoder(const std::string& list, const char* name) {
  return list.find(std::string(" ") + name + " ") != std::string::npos;
}

// One encoder per core the player may use, but no more than half the memory
// holds: x264 needs about 80 bytes per pixel of the video (0.9 GB at
// 3840x2880, measured with /usr/bin/time).
constexpr uint64_t ENCODER_BYTES_PER_PIXEL = 96;

int EncoderCount(RenderSize size) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int count = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_bytes = sysconf(_SC_PAGESIZE);
  const uint64_t encoder_bytes = ENCODER_BYTES_PER_PIXEL * static_cast<uint64_t>(size.width) * size.height;
  const uint64_t fit = pages > 0 && page_bytes > 0
                           ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_bytes) / 2 / encoder_bytes
                           : 1;
  return std::clamp(std::min(count, static_cast<int>(std::min<uint64_t>(fit, MAX_ENCODERS))), 1, MAX_ENCODERS);
}

// Milliseconds of the song, 0 when it cannot be read.
uint64_t SongLengthMs(const std::string& module) {
  xmp_context context = xmp_create_context();
  if (context == nullptr) return 0;
  uint64_t ms = 0;
  if (xmp_load_module(context, module.c_str()) == 0) {
    if (xmp_start_player(context, 44100, 0) == 0) {
      xmp_frame_info info{};
      xmp_get_frame_info(context, &info);
      ms = static_cast<uint64_t>(std::max(info.total_time, 0));
      xmp_end_player(context);
    }
    xmp_release_module(context);
  }
  xmp_free_context(context);
  return ms;
}

// The time of the last key in a KAV_KEYS list ("1500:Down,3000:Enter"), 0 for none.
uint64_t LastKeyMs(std::string_view keys) {
  uint64_t last = 0;
  while (!keys.empty()) {
    const size_t comma = keys.find(',');
    const std::string_view item = keys.substr(0, comma);
    uint64_t ms = 0;
    std::from_chars(item.data(), item.data() + item.size(), ms);
    last = std::max(last, ms);
    keys = comma == std::string_view::npos ? std::string_view{} : keys.substr(comma + 1);
  }
  return last;
}

uint64_t EstimateFrames(std::span<const LaunchLine> plan, std::string_view last_keys, int fps) {
  uint64_t ms = 0;
  for (size_t i = 0; i < plan.size(); ++i) {
    uint64_t part_ms = SongLengthMs(plan[i].module);
    const uint64_t key_ms = LastKeyMs(last_keys);
    if (i + 1 == plan.size() && key_ms > 0) part_ms = std::min(part_ms, key_ms + AFTER_LAST_KEY_MS);
    ms += part_ms;
  }
  return ms * static_cast<uint64_t>(fps) / 1000;
}

std::string ProgressLine(bool finished) {
  Progress& p = render.progress;
  const SegmentCounts counts = SegmentsProgress();
  const double wall_s = std::chrono::duration<double>(Clock::now() - p.start).count();
  const double show_s = static_cast<double>(counts.encoded) / render.settings.fps;
  const double speed = wall_s > 0 ? show_s / wall_s : 0;
  char line[256];
  if (finished) {
    std::snprintf(line, sizeof line, "tonvex: rendered %llu frames (%.1f s of show) in %.1f s, %.2fx real time",
                  static_cast<unsigned long long>(counts.encoded), show_s, wall_s, speed);
    return line;
  }
  const uint64_t total = std::max(p.total_frames, counts.read);
  char left[32] = "time left unknown";
  if (counts.encoded > 0) {
    std::snprintf(left, sizeof left, "%.0f s left",
                  static_cast<double>(total - counts.encoded) * wall_s / static_cast<double>(counts.encoded));
  }
  std::lock_guard guard(p.lock);
  const std::string program = p.part < p.programs.size() ? p.programs[p.part] : "";
  std::snprintf(line, sizeof line, "tonvex: render: part %zu/%zu %s, scene %u, frame %llu of ~%llu, %.1fx real time, %s",
                p.part + 1, p.programs.size(), program.c_str(), p.scene, static_cast<unsigned long long>(counts.encoded),
                static_cast<unsigned long long>(total), speed, left);
  return line;
}

// On a terminal: one line, rewritten in place twice a second and whenever a
// part or a scene starts.
void ShowProgress() {
  Progress& p = render.progress;
  std::unique_lock guard(p.lock);
  for (;;) {
    p.wake.wait_for(guard, PROGRESS_PERIOD, [&] { return p.stop || p.changed; });
    if (p.stop && !p.changed) break;
    p.changed = false;
    guard.unlock();
    const std::string line = ProgressLine(false);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    guard.lock();
  }
}

void StartProgress(std::span<const LaunchLine> plan, std::string_view last_keys) {
  Progress& p = render.progress;
  p.stop = false;
  p.changed = false;
  p.terminal = isatty(STDERR_FILENO) == 1;
  p.start = Clock::now();
  p.programs.clear();
  for (const LaunchLine& line : plan) p.programs.push_back(line.program);
  p.total_frames = EstimateFrames(plan, last_keys, render.settings.fps);
  p.part = 0;
  p.scene = 0;
  if (p.terminal) p.thread = std::thread(ShowProgress);
}

void StopProgress() {
  Progress& p = render.progress;
  {
    std::lock_guard guard(p.lock);
    p.stop = true;
    p.wake.notify_all();
  }
  if (p.thread.joinable()) {
    p.thread.join();
    std::fputs("\r\033[K", stderr);
  }
}

void RemoveTemporaries() {
  if (render.dir.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(render.dir, ignored);
  render.dir.clear();
}

bool StartAudioEncoder(const MusicFormat& format) {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) return false;
  fcntl(ends[1], F_SETPIPE_SZ, PIPE_BYTES);
  std::vector<std::string> args = {"-loglevel", "error", "-y", "-f", "s16le", "-ar", std::to_string(format.rate_hz),
                                   "-ac", std::to_string(format.channels), "-i", "pipe:0"};
  if (Ffv1(render.settings, render.output)) {
    args.insert(args.end(), {"-c:a", "flac"});
  } else {
    args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
  }
  args.insert(args.end(), {"-fflags", "+bitexact", "-flags:a", "+bitexact", AudioPath()});
  render.audio_encoder = SpawnFfmpeg(args, ends[0]);
  close(ends[0]);
  render.audio.file = render.audio_encoder > 0 ? fdopen(ends[1], "wb") : nullptr;
  if (render.audio.file == nullptr) {
    close(ends[1]);
    return false;
  }
  render.audio.rate_hz = format.rate_hz;
  render.audio.channels = format.channels;
  return true;
}

// Closes the sound's pipe; true when everything was written and encoded.
bool FinishAudio() {
  bool ok = render.audio.file != nullptr && !render.audio.failed;
  if (render.audio.file != nullptr) ok = std::fclose(render.audio.file) == 0 && ok;
  render.audio.file = nullptr;
  if (render.audio_encoder > 0) ok = WaitFfmpeg(render.audio_encoder) && ok;
  render.audio_encoder = -1;
  return ok;
}

// The concat list gives each segment its exact length: the joins then keep
// every frame on its refresh (a container's own idea of a short segment's
// length can be off by a fraction of a frame).
bool WriteList(const std::vector<SegmentFile>& files) {
  std::ofstream list(ListPath());
  for (const SegmentFile& f : files) {
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.6f", static_cast<double>(f.frames) / render.settings.fps);
    std::string quoted;  // the list's quoting: ' ends the quote, \' is a quote, ' starts it again
    for (const char c : f.path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    list << "file '" << quoted << "'\nduration " << duration << "\n";
  }
  return static_cast<bool>(list);
}

bool Mux() {
  std::vector<std::string> args = {"-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i", ListPath(),
                                   "-i", AudioPath(), "-map", "0:v", "-map", "1:a", "-c", "copy"};
  if (!Matroska(render.output)) args.insert(args.end(), {"-movflags", "+faststart"});
  args.insert(args.end(), {"-fflags", "+bitexact", FfmpegFileName(render.output)});
  return WaitFfmpeg(SpawnFfmpeg(args, -1));
}

}  // namespace

pid_t SpawnFfmpeg(const std::vector<std::string>& args, int input_fd) {
  std::vector<std::string> all = {"ffmpeg", "-hide_banner"};
  if (input_fd < 0) all.push_back("-nostdin");
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Default signals, none blocked, and a process group of its own: a Ctrl+C
  // reaches the player, which stops the encoders itself.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, "ffmpeg", &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

bool WaitFfmpeg(pid_t pid) {
  if (pid <= 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string FfmpegFileName(const std::string& path) { return path.starts_with('-') ? "file:" + path : path; }

bool RgbVideo(const RenderSettings& settings) { return Ffv1(settings, render.output); }

std::vector<std::string> VideoCodecArguments(const RenderSettings& settings) {
  if (Ffv1(settings, render.output)) {
    return {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0", "-threads", "1"};
  }
  if (settings.lossless) {
    return {"-c:v", "libx264", "-preset", "veryfast", "-qp", "0", "-pix_fmt", "yuv444p", "-threads", "1"};
  }
  return {"-c:v", "libx264", "-preset", "veryfast", "-x264-params", "me=dia", "-crf", "18", "-pix_fmt", "yuv420p", "-threads", "1"};
}

std::optional<RenderSize> ParseRenderSize(std::string_view text) {
  const auto size = ParseEvenSize(text, MAX_RENDER_WIDTH, MAX_RENDER_HEIGHT);
  if (!size) return std::nullopt;
  return RenderSize{size->width, size->height};
}

bool RenderKeepsRefresh(uint64_t refresh, int fps) { return fps == static_cast<int>(REFRESH_HZ) || refresh % 7 != 6; }

std::string RenderScaleFilter(int width, int height, RenderSize size, bool rgb) {
  const std::string target = std::to_string(size.width) + ":" + std::to_string(size.height);
  if (size.width % width == 0 && size.height % height == 0) return "scale=" + target + ":flags=neighbor";
  const int up_x = (size.width + width - 1) / width;
  const int up_y = (size.height + height - 1) / height;
  // ffmpeg's area scaler is about five times faster on planar YUV than on
  // packed RGB; the colours are converted once, at the picture's own size.
  std::string chain = rgb ? "" : "format=yuv444p,";
  if (up_x > 1 || up_y > 1) {
    chain += "scale=" + std::to_string(width * up_x) + ":" + std::to_string(height * up_y) + ":flags=neighbor,";
  }
  return chain + "scale=" + target + ":flags=area";
}

bool RenderCheck(const std::string& output, const RenderSettings& settings, std::string& error) {
  const std::string extension = Extension(output);
  if (extension != ".mp4" && extension != ".mkv") {
    error = "cannot make \"" + output + "\": the file name must end in .mp4 or .mkv";
    return false;
  }
  std::error_code ec;
  const std::filesystem::path path(output);
  if (std::filesystem::is_directory(path, ec)) {
    error = "\"" + output + "\" is a folder";
    return false;
  }
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(folder, ec)) {
    error = "there is no folder \"" + folder.string() + "\" for " + output;
    return false;
  }
  std::string probe = (folder / ".kav-render-XXXXXX").string();
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    error = "cannot write in the folder \"" + folder.string() + "\": " + std::strerror(errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  const std::string encoders = FfmpegEncoders();
  if (encoders.empty()) {
    error = "ffmpeg is not installed or does not run (Debian package ffmpeg)";
    return false;
  }
  const bool ffv1 = settings.lossless && extension == ".mkv";
  for (const char* name : {ffv1 ? "ffv1" : "libx264", ffv1 ? "flac" : "aac"}) {
    if (!HasEncoder(encoders, name)) {
      error = std::string("ffmpeg has no ") + name + " encoder";
      return false;
    }
  }
  return true;
}

bool RenderBegin(const std::string& output, const RenderSettings& settings, const MusicFormat& format,
                 std::span<const LaunchLine> plan, std::string_view last_keys, std::string& error) {
  render.output = output;
  render.settings = settings;
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "kav-render-XXXXXX").string();
  if (ec || mkdtemp(pattern.data()) == nullptr) {
    error = "cannot create a temporary directory";
    return false;
  }
  render.dir = pattern;
  std::array<int, 2> frames{};
  if (pipe2(frames.data(), O_CLOEXEC) != 0) {
    error = std::string("cannot create the video pipe: ") + std::strerror(errno);
    RemoveTemporaries();
    return false;
  }
  fcntl(frames[1], F_SETPIPE_SZ, PIPE_BYTES);
  render.video_fd = frames[1];
  if (!StartAudioEncoder(format)) {
    error = "cannot start ffmpeg for the sound";
    close(frames[0]);
    RenderAbort();
    return false;
  }
  SegmentsStart({frames[0], render.dir, settings, EncoderCount(settings.size)});
  StartProgress(plan, last_keys);
  return true;
}

int RenderVideoFd() { return render.video_fd; }
WavFile* RenderWav() { return &render.audio; }

void RenderPartStarts(size_t index) {
  std::lock_guard guard(render.progress.lock);
  render.progress.part = index;
  render.progress.scene = 0;
  render.progress.changed = true;
  render.progress.wake.notify_all();
}

void RenderSceneStarts(uint32_t calls) {
  std::lock_guard guard(render.progress.lock);
  render.progress.scene = calls;
  render.progress.changed = true;
  render.progress.wake.notify_all();
}

bool RenderFinish(std::string& error) {
  close(render.video_fd);
  render.video_fd = -1;
  const bool audio_ok = FinishAudio();
  std::vector<SegmentFile> files;
  const bool video_ok = SegmentsFinish(files, error);
  StopProgress();
  bool ok = false;
  if (!video_ok) {
    error = "the video: " + error;
  } else if (!audio_ok) {
    error = "ffmpeg could not encode the sound track";
  } else if (!WriteList(files)) {
    error = "cannot write " + ListPath();
  } else if (!Mux()) {
    error = "ffmpeg could not write " + render.output;
  } else {
    ok = true;
    std::fprintf(stderr, "%s\n", ProgressLine(true).c_str());
  }
  RemoveTemporaries();
  return ok;
}

void RenderAbort() {
  if (render.video_fd >= 0) close(render.video_fd);
  render.video_fd = -1;
  if (render.audio_encoder > 0) kill(render.audio_encoder, SIGTERM);
  FinishAudio();
  SegmentsAbort();
  StopProgress();
  RemoveTemporaries();
}
