/*
 * Makes a video file of a show with the help of several ffmpeg processes. RenderCheck, PosterCheck
 * and PlanRange test the request before anything is started. RenderBegin then makes a locked
 * temporary folder and starts the sound encoder, the segment encoders and the progress display;
 * pictures go in through RenderVideoFd and samples through RenderWav. RenderFinish closes both
 * inputs, joins segments, sound and chapters into a partial file and renames it. All steps share
 * the one global `render`, so a process has one render at a time, and RenderAbort ends it early.
 */
#include "player/render.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "link/page.h"
#include "link/start_target.h"
#include "platform/ffmpeg.h"
#include "player/module_check.h"
#include "player/part.h"
#include "player/render_local.h"
#include "schedule/schedule.h"

namespace {

constexpr int MAX_ENCODERS = 64;
// Asked for with F_SETPIPE_SZ, whose result is not looked at: where the system refuses, the pipe
// keeps its default size and the render still works.
constexpr int PIPE_BYTES = 1 << 20;
constexpr auto STOP_POLL = std::chrono::milliseconds(20);
// RemoveDeadRenders finds old folders by this prefix, so MakeTemporaries must use the same one.
// The logs KeepLog leaves behind start with it too, but they are files and are passed over.
constexpr const char* TEMP_PREFIX = "kav-render-";
constexpr const char* LOCK_NAME = "lock";  // held while the render runs
constexpr uint64_t AAC_BYTES_PER_SECOND = 192000 / 8;

// A descriptor or process of -1 and an empty `dir` mean "not there". The cleanup goes by these
// values, so each is reset as soon as its resource is given up.
struct Render {
  std::string output{};
  std::string poster{};
  RenderSettings settings{};
  MusicFormat format{};
  RenderPlan plan{};
  std::string dir{};
  int lock_fd = -1;
  int log_fd = -1;
  int video_fd = -1;
  pid_t audio_encoder = -1;
  WavFile audio{};  // raw samples into the audio encoder's pipe (no WAV header)
  std::vector<std::string> partials{};  // output files not complete yet
};

Render render;

// Gives the last extension with its dot in lower case: "Show.MP4" gives ".mp4", a name without a
// dot "". tolower needs the unsigned cast, as a negative char is outside its range.
std::string Extension(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool Matroska(const std::string& path) { return Extension(path) == ".mkv"; }

std::string AudioPath() { return render.dir + "/audio." + AudioExtension(render.settings, Matroska(render.output)); }
std::string ListPath() { return render.dir + "/segments.txt"; }
std::string MetadataPath() { return render.dir + "/metadata.txt"; }
std::string LogPath() { return render.dir + "/ffmpeg.log"; }

std::filesystem::path FolderOf(const std::string& file) {
  const std::filesystem::path path(file);
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The blanks on both sides make it a whole-word search; without them "libx264" would be found
// inside "libx264rgb".
bool HasEncoder(const std::string& list, std::string_view name) {
  return list.find(" " + std::string(name) + " ") != std::string::npos;
}

// One encoder per core the player may use, but no more than half the memory
// holds: x264 needs about 80 bytes per pixel of the video (0.9 GB at
// 3840x2880, measured with /usr/bin/time).
constexpr uint64_t ENCODER_BYTES_PER_PIXEL = 96;

// `size` must not be zero, as it ends up as a divisor. Example: 3840x2880 takes 11059200 * 96 =
// 1061683200 bytes, and half of 16 GiB holds 8 of those, so 16 usable cores still get 8 encoders.
// The affinity mask is counted rather than the machine's cores, so a restricted process starts
// fewer.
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
  // The limit is applied before the cast to int, so a huge `fit` cannot overflow; the clamp gives
  // one encoder even where memory holds none by this estimate.
  return std::clamp(std::min(count, static_cast<int>(std::min<uint64_t>(fit, MAX_ENCODERS))), 1, MAX_ENCODERS);
}

// `extensions`: ".a .b " as the file may end, `said`: how a message names them.
bool CheckFile(const std::string& file, std::string_view extensions, std::string_view said, std::string& error) {
  if (file.empty()) {
    error = "the file name is empty";
    return false;
  }
  const std::string extension = Extension(file);
  // The added blank demands the full extension: ".mp " is not in ".mp4 .mkv ", though ".mp" would
  // be.
  if (extension.empty() || extensions.find(extension + " ") == std::string_view::npos) {
    error = "cannot make \"" + file + "\": the file name must end in " + std::string(said);
    return false;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    error = "\"" + file + "\" is a folder";
    return false;
  }
  const std::filesystem::path folder = FolderOf(file);
  if (!std::filesystem::is_directory(folder, ec)) {
    error = "there is no folder \"" + folder.string() + "\" for " + file;
    return false;
  }
  // Only making a file shows that the folder takes one; permission bits say nothing of a file
  // system mounted read-only.
  std::string probe = (folder / ".kav-render-XXXXXX").string();
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    error = "cannot write in the folder \"" + folder.string() + "\": " + std::strerror(errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

// The encoders a render with these settings needs.
std::vector<std::string_view> NeededEncoders(const RenderSettings& s, bool matroska) {
  if (s.lossless) return {matroska ? "ffv1" : "libx264rgb", matroska ? "flac" : "alac"};
  return {CodecOf(s.codec).encoder, "aac"};
}

// Removes the temporary folders of renders that are gone: a folder whose lock
// nobody holds any more (a render killed before it could clean up).
void RemoveDeadRenders(const std::filesystem::path& temp) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(temp, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(TEMP_PREFIX) || !entry.is_directory(ec)) continue;
    struct stat st {};
    // The temporary folder may be shared, so folders of other users are left alone.
    if (stat(entry.path().c_str(), &st) != 0 || st.st_uid != getuid()) continue;
    const int fd = open((entry.path() / LOCK_NAME).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;  // not a render's, or one just starting
    // A living render holds this lock, so the attempt fails at once and its folder stays. The
    // kernel drops the lock when its holder dies, even by SIGKILL, which is what marks a folder as
    // dead.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) std::filesystem::remove_all(entry.path(), ec);
    close(fd);
  }
}

bool MakeTemporaries(std::string& error) {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) {
    error = "there is no temporary folder: " + ec.message();
    return false;
  }
  RemoveDeadRenders(temp);
  std::string pattern = (temp / (std::string(TEMP_PREFIX) + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error = "cannot create a temporary folder in " + temp.string() + ": " + std::strerror(errno);
    return false;
  }
  render.dir = pattern;
  // O_CLOEXEC matters for the lock: an ffmpeg that inherited the descriptor could outlive the
  // player and make a dead render look alive.
  render.lock_fd = open((render.dir + "/" + LOCK_NAME).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (render.lock_fd >= 0) flock(render.lock_fd, LOCK_EX | LOCK_NB);
  // O_APPEND puts each write at the end of the log, so the ffmpeg processes that share it do not
  // overwrite each other's messages.
  render.log_fd = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (render.lock_fd < 0 || render.log_fd < 0) {
    error = "cannot write in the temporary folder " + render.dir + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The ffmpeg log kept beside the temporary folder (which goes), for a message.
std::string KeepLog() {
  if (render.dir.empty()) return "";
  std::error_code ec;
  // An empty log is not worth keeping. On an error file_size returns the largest value, not 0, so
  // `ec` has to be tested as well.
  if (std::filesystem::file_size(LogPath(), ec) == 0 || ec) return "";
  // mkstemp reserves a unique name and the rename replaces that empty file. Both names lie under
  // the same temporary folder.
  std::string kept = (FolderOf(render.dir) / "kav-render-log-XXXXXX").string();
  const int fd = mkstemp(kept.data());
  if (fd < 0) return "";
  close(fd);
  if (std::rename(LogPath().c_str(), kept.c_str()) != 0) {
    unlink(kept.c_str());
    return "";
  }
  return kept;
}

// Can run at any stage and more than once, as each step tests and resets its field. The lock is
// closed last: released earlier, it would let another render starting now take the folder for a
// dead one and delete it at the same time.
void RemoveTemporaries() {
  for (const std::string& partial : render.partials) unlink(partial.c_str());
  render.partials.clear();
  if (render.log_fd >= 0) close(render.log_fd);
  render.log_fd = -1;
  if (!render.dir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(render.dir, ignored);
    render.dir.clear();
  }
  if (render.lock_fd >= 0) close(render.lock_fd);
  render.lock_fd = -1;
}

uint64_t FreeBytes(const std::filesystem::path& folder, dev_t& device) {
  struct statvfs fs {};
  struct stat st {};
  // Unknown space counts as unlimited, so a file system that cannot be asked does not stop the
  // render. `device` then keeps the caller's 0.
  if (statvfs(folder.c_str(), &fs) != 0 || stat(folder.c_str(), &st) != 0) return UINT64_MAX;
  device = st.st_dev;
  // f_bavail leaves out the blocks reserved for the superuser, which f_bfree would count.
  return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// Rounds up, so a single byte is shown as 1 MB and not as 0.
std::string Megabytes(uint64_t bytes) { return std::to_string((bytes + 999999) / 1000000) + " MB"; }

// The segments and the sound in the temporary folder and the joined file in
// the output's folder are there at the same time.
bool CheckSpace(uint64_t frames, std::string& error) {
  const uint64_t seconds = frames / static_cast<uint64_t>(render.settings.fps) + 1;
  // Lossless sound is reckoned at half of 16-bit stereo: 44100 Hz gives 88200 bytes a second. The
  // extra second above covers the remainder of the division.
  const uint64_t audio = seconds * (render.settings.lossless ? uint64_t{render.format.rate_hz} * 2 * 2 / 2 : AAC_BYTES_PER_SECOND);
  const uint64_t video = EstimatedBytes(render.settings, frames) + audio;
  dev_t temp_device = 0;
  dev_t out_device = 0;
  const uint64_t temp_free = FreeBytes(render.dir, temp_device);
  const uint64_t out_free = FreeBytes(FolderOf(render.output), out_device);
  const bool shared = temp_device == out_device;
  // On one file system both copies draw on the same free space: a video of 500 MB needs 1000 MB
  // there. On two, the loop below asks each for one copy.
  if (shared && temp_free < 2 * video) {
    error = "not enough free space: the video needs about " + Megabytes(2 * video) + " for its parts and the file in " +
            FolderOf(render.output).string() + ", " + Megabytes(temp_free) + " are free";
    return false;
  }
  for (const auto& [free, where] : {std::pair{temp_free, render.dir}, std::pair{out_free, FolderOf(render.output).string()}}) {
    if (!shared && free < video) {
      error = "not enough free space: the video needs about " + Megabytes(video) + " in " + where + ", " +
              Megabytes(free) + " are free";
      return false;
    }
  }
  return true;
}

bool StartAudioEncoder() {
  std::array<int, 2> ends{};
  // O_CLOEXEC keeps the write end out of the ffmpeg processes. A copy held by one of them would
  // keep the pipe open after FinishAudio closes it, and the encoder would wait for more sound.
  if (pipe2(ends.data(), O_CLOEXEC) != 0) return false;
  fcntl(ends[1], F_SETPIPE_SZ, PIPE_BYTES);
  const MusicFormat& format = render.format;
  std::vector<std::string> args = {"-loglevel", "error", "-y", "-f", "s16le", "-ar", std::to_string(format.rate_hz),
                                   "-ac", std::to_string(format.channels), "-i", "pipe:0"};
  const std::vector<std::string> codec = AudioCodecArguments(render.settings, Matroska(render.output));
  args.insert(args.end(), codec.begin(), codec.end());
  // Placed after the input, this "-ar" sets the rate of the output, so ffmpeg resamples; the one
  // before "-i" describes the raw samples.
  if (render.settings.audio_rate_hz != 0 && render.settings.audio_rate_hz != format.rate_hz) {
    args.insert(args.end(), {"-ar", std::to_string(render.settings.audio_rate_hz)});
  }
  args.insert(args.end(), {"-fflags", "+bitexact", "-flags:a", "+bitexact", AudioPath()});
  render.audio_encoder = FfmpegSpawn({args, ends[0], render.log_fd, -1});
  // With the read end held by the encoder alone, a write after its death fails instead of filling
  // the pipe and waiting forever.
  close(ends[0]);
  // From a successful fdopen on, the FILE owns the write end and fclose closes it; otherwise it is
  // closed by hand below.
  render.audio.file = render.audio_encoder > 0 ? fdopen(ends[1], "wb") : nullptr;
  if (render.audio.file == nullptr) {
    close(ends[1]);
    return false;
  }
  render.audio.rate_hz = format.rate_hz;
  render.audio.channels = format.channels;
  const std::vector<TimelineRow>& rows = render.plan.rows;
  // A video cut before the show's end limits the sound to the same span. Ten seconds at 44100 Hz
  // in stereo are 441000 frames, so 441000 * 2 * 2 = 1764000 bytes. Without a cut no limit is set
  // here.
  if (render.plan.end < rows.size() && !rows.empty()) {
    const uint64_t frames = FramesAt(rows[render.plan.end].time_us, format.rate_hz) - FramesAt(rows[0].time_us, format.rate_hz);
    render.audio.max_data_bytes = frames * static_cast<uint64_t>(format.channels) * sizeof(int16_t);
  }
  return true;
}

// Closes the sound's pipe; true when everything was written and encoded.
bool FinishAudio() {
  // The pipe must be closed before the wait, since the encoder ends only at the end of its input.
  // fclose and FfmpegWait stand left of `&& ok`, so both run even after an earlier failure. A
  // second call finds nothing to close and returns false.
  bool ok = render.audio.file != nullptr && !render.audio.failed;
  if (render.audio.file != nullptr) ok = std::fclose(render.audio.file) == 0 && ok;
  render.audio.file = nullptr;
  if (render.audio_encoder > 0) ok = FfmpegWait(render.audio_encoder) && ok;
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
    // 150 frames at 60 fps are written as 2.500000.
    std::snprintf(duration, sizeof duration, "%.6f", static_cast<double>(f.frames) / render.settings.fps);
    std::string quoted;  // the list's quoting: ' ends the quote, \' is a quote, ' starts it again
    for (const char c : f.path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    list << "file '" << quoted << "'\nduration " << duration << "\n";
  }
  return static_cast<bool>(list);
}

// A value of ffmpeg's metadata file: '=', ';', '#', '\' and line ends escaped.
std::string MetadataValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') out += '\\';
    out += c;
  }
  return out;
}

// The title and one chapter per scene of the output, at the video's time.
bool WriteMetadata() {
  const std::vector<TimelineRow>& rows = render.plan.rows;
  std::ofstream meta(MetadataPath());
  meta << ";FFMETADATA1\ntitle=KAV\ncomment=" << MetadataValue(rows.empty() || rows[0].time_us == 0 ? "the show" : "from " + rows[0].scene)
       << ", rendered by tonvex\n";
  uint64_t frames = 0;
  struct Chapter {
    uint64_t start_ms;
    std::string name;
  };
  std::vector<Chapter> chapters;
  for (size_t i = 0; i < render.plan.end; ++i) {
    const TimelineRow& r = rows[i];
    // A chapter starts where the scene name differs from the last chapter's. Rows without a name
    // stay in the chapter before them, and the same name after such a gap opens no new one.
    if (!r.scene.empty() && (chapters.empty() || chapters.back().name != r.scene)) {
      // `frames` does not yet count this row, so it is the video time at which the scene begins:
      // 300 frames at 60 fps give 5000 ms.
      chapters.push_back({frames * 1000 / static_cast<uint64_t>(render.settings.fps), r.scene});
    }
    if (RenderKeepsRefresh(r.refresh, render.settings.fps)) ++frames;
  }
  const uint64_t end_ms = frames * 1000 / static_cast<uint64_t>(render.settings.fps);
  for (size_t i = 0; i < chapters.size(); ++i) {
    // Each chapter ends where the next starts, the last one at the video's end, so there are no
    // gaps.
    meta << "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" << chapters[i].start_ms
         << "\nEND=" << (i + 1 < chapters.size() ? chapters[i + 1].start_ms : end_ms)
         << "\ntitle=" << MetadataValue(chapters[i].name) << "\n";
  }
  return static_cast<bool>(meta);
}

// A name in the output's folder for a file being written; removed unless done.
std::string PartialName(const std::string& file) {
  // The partial lies in the output's own folder, so that Publish can rename it within one file
  // system.
  std::string partial = (FolderOf(file) / ("." + std::filesystem::path(file).filename().string() + ".partial-XXXXXX")).string();
  const int fd = mkstemp(partial.data());
  if (fd < 0) return "";
  // umask can be read only by setting it, so it is put back at once. mkstemp makes the file 0600;
  // with a umask of 022 it becomes 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);  // the finished file's mode, as any file the user makes
  close(fd);
  render.partials.push_back(partial);
  return partial;
}

bool Publish(const std::string& partial, const std::string& file) {
  // The rename replaces an existing file in one step. If it fails, the name stays in `partials`
  // and RemoveTemporaries deletes the partial.
  if (std::rename(partial.c_str(), file.c_str()) != 0) return false;
  std::erase(render.partials, partial);
  return true;
}

// Waits for an ffmpeg; stops it at once when a stop signal comes.
RenderEnd WaitOrStop(pid_t pid) {
  // A failed spawn must not reach waitpid: -1 there means any child and could collect the exit of
  // another ffmpeg.
  if (pid <= 0) return RenderEnd::Failed;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? RenderEnd::Done : RenderEnd::Failed;
    if (done < 0 && errno != EINTR) return RenderEnd::Failed;
    if (StopSignal() != 0) {
      kill(pid, SIGKILL);
      FfmpegWait(pid);
      return RenderEnd::Stopped;
    }
    std::this_thread::sleep_for(STOP_POLL);
  }
}

RenderEnd Mux(const std::string& partial) {
  const bool matroska = Matroska(render.output);
  // The inputs are numbered in this order, and the maps rely on it: 0 the segments, 1 the sound, 2
  // the title and chapters. "-safe 0" lets the list name absolute paths, and "-c copy" joins
  // without encoding again.
  std::vector<std::string> args = {"-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i", ListPath(),
                                   "-i", AudioPath(), "-f", "ffmetadata", "-i", MetadataPath(),
                                   "-map", "0:v", "-map", "1:a", "-map_metadata", "2", "-map_chapters", "2", "-c", "copy"};
  if (!matroska) args.insert(args.end(), {"-movflags", "+faststart"});
  // The format is named because the partial's random ending tells ffmpeg nothing about it.
  args.insert(args.end(), {"-fflags", "+bitexact", "-f", matroska ? "matroska" : "mp4", FfmpegFileName(partial)});
  return WaitOrStop(FfmpegSpawn({args, -1, render.log_fd, -1}));
}

// The poster's refresh at the video's size, sharp, in RGB.
RenderEnd WritePoster(const std::string& partial) {
  const PosterPicture picture = SegmentsPoster();
  if (picture.pixels.empty()) return RenderEnd::Failed;
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) return RenderEnd::Failed;
  const std::vector<std::string> args = {
      "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr0",
      "-video_size", std::to_string(picture.width) + "x" + std::to_string(picture.height), "-i", "pipe:0",
      "-vf", RenderFrameFilter(picture.width, picture.height, render.settings, true), "-frames:v", "1",
      "-update", "1", "-f", "image2", "-c:v", "png", FfmpegFileName(partial)};
  const pid_t pid = FfmpegSpawn({args, ends[0], render.log_fd, -1});
  close(ends[0]);
  size_t done = 0;
  // A pipe may take only part of the picture at a time. If ffmpeg quits early or did not start,
  // the loop ends and WaitOrStop reports the failure.
  while (pid > 0 && done < picture.pixels.size()) {
    const ssize_t n = write(ends[1], picture.pixels.data() + done, picture.pixels.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(ends[1]);
  return WaitOrStop(pid);
}

RenderEnd Failure(std::string& error, const std::string& message) {
  // The log must be moved out before RemoveTemporaries deletes its folder.
  const std::string log = KeepLog();
  error = message + (log.empty() ? "" : " (ffmpeg's messages are in " + log + ")");
  RemoveTemporaries();
  return RenderEnd::Failed;
}

// Returns rows.size() when the target is not found. A scene matches only on the first row of a run
// of its name, so a search from row 1 does not stop inside the scene the video starts in, but at
// that scene's next beginning.
size_t FindTarget(const std::vector<TimelineRow>& rows, size_t from, const StartTarget& target) {
  for (size_t i = from; i < rows.size(); ++i) {
    const TimelineRow& r = rows[i];
    if (target.by_scene) {
      if (r.scene == target.scene && (i == 0 || rows[i - 1].scene != target.scene)) return i;
    } else if (PositionReached(target, r.part, static_cast<uint8_t>(r.order), static_cast<uint8_t>(r.row))) {
      return i;
    }
  }
  return rows.size();
}

}  // namespace

bool RenderCheck(const std::string& output, const RenderSettings& settings, std::span<const LaunchLine> plan,
                 std::string& error) {
  if (!CheckFile(output, ".mp4 .mkv ", ".mp4 or .mkv", error)) return false;
  const std::string encoders = FfmpegOutput({"-encoders"});
  if (encoders.empty()) {
    error = "ffmpeg is not installed or does not run (Debian package ffmpeg)";
    return false;
  }
  for (const std::string_view name : NeededEncoders(settings, Matroska(output))) {
    if (!HasEncoder(encoders, name)) {
      error = "ffmpeg has no " + std::string(name) + " encoder";
      return false;
    }
  }
  if (!settings.accept_short_modules) {
    for (const LaunchLine& line : plan) {
      const std::string shortfall = ModuleFileShortfall(line.module);
      if (!shortfall.empty()) {
        error = "module " + EscapedSetting(line.module) + " is cut short: " + shortfall +
                "; a render would not hold the show (--accept-short-modules renders what it holds)";
        return false;
      }
    }
  }
  return true;
}

bool PosterCheck(const std::string& poster, std::string& error) { return CheckFile(poster, ".png ", ".png", error); }

bool PlanRange(std::vector<TimelineRow> rows, const RenderRange& range, RenderPlan& plan, std::string& error) {
  plan = {};
  if (rows.empty()) {
    error = "the show gave no frames";
    return false;
  }
  size_t end = rows.size();
  StartTarget target;
  if (!range.end.empty()) {
    if (!ParseStartTarget(range.end, target)) {
      error = "--end " + range.end + ": expected a scene name or [end:]ORDER[:ROW]";
      return false;
    }
    // The search starts at row 1, so an end already reached on the first row cannot give an empty
    // video.
    end = FindTarget(rows, 1, target);
    if (end == rows.size()) {
      error = "--end " + range.end + ": the show does not get there after " + (range.start.empty() ? "its beginning" : range.start);
      return false;
    }
  }
  // With both limits given the earlier one counts. Rows are one refresh each, and a duration
  // shorter than one refresh still keeps one row.
  if (range.duration_ms > 0) end = std::min<size_t>(end, std::max<uint64_t>(1, range.duration_ms * REFRESH_HZ / 1000));
  size_t poster = 0;
  if (!range.poster_at.empty()) {
    if (!ParseStartTarget(range.poster_at, target)) {
      error = "--poster-at " + range.poster_at + ": expected a scene name or [end:]ORDER[:ROW]";
      return false;
    }
    poster = FindTarget(rows, 0, target);
    // `end` is at most rows.size(), so this also catches a target that was not found.
    if (poster >= end) {
      error = "--poster-at " + range.poster_at + ": that is not in the video";
      return false;
    }
  }
  plan.end = end;
  plan.poster = poster;
  // `end` is the first row left out, and UINT64_MAX means the video runs to the show's end. This
  // must be read before `rows` is moved away below.
  plan.end_refresh = end < rows.size() ? rows[end].refresh : UINT64_MAX;
  plan.rows = std::move(rows);
  return true;
}

uint64_t PlannedFrames(const RenderPlan& plan, int fps) {
  uint64_t frames = 0;
  for (size_t i = 0; i < plan.end && i < plan.rows.size(); ++i) frames += RenderKeepsRefresh(plan.rows[i].refresh, fps);
  return frames;
}

bool RenderBegin(const std::string& output, const std::string& poster, const RenderSettings& settings,
                 const MusicFormat& format, std::span<const LaunchLine> launch, RenderPlan plan, std::string& error) {
  render.output = output;
  render.poster = poster;
  render.settings = settings;
  render.format = format;
  render.plan = std::move(plan);
  if (!MakeTemporaries(error)) {
    RemoveTemporaries();
    return false;
  }
  const RenderSize box = PictureBox(settings.size, settings.stretch);
  if (box.width != settings.size.width || box.height != settings.size.height) {
    std::fprintf(stderr, "tonvex: render: %dx%d is not 4:3: the picture is %dx%d in its middle (--stretch fills it)\n",
                 settings.size.width, settings.size.height, box.width, box.height);
  }
  const uint64_t frames = PlannedFrames(render.plan, settings.fps);
  // Needs the folder made above, as the free space is measured there.
  if (!CheckSpace(frames, error)) {
    RemoveTemporaries();
    return false;
  }
  std::array<int, 2> frames_pipe{};
  if (pipe2(frames_pipe.data(), O_CLOEXEC) != 0) {
    error = std::string("cannot create the video pipe: ") + std::strerror(errno);
    RemoveTemporaries();
    return false;
  }
  fcntl(frames_pipe[1], F_SETPIPE_SZ, PIPE_BYTES);
  render.video_fd = frames_pipe[1];
  // On failure the read end is closed here because RenderAbort knows only the write end. It also
  // calls SegmentsAbort and ProgressStop, which must therefore bear being called before their
  // start.
  if (!StartAudioEncoder()) {
    error = "cannot start ffmpeg for the sound";
    close(frames_pipe[0]);
    RenderAbort();
    return false;
  }
  const bool matroska = Matroska(output);
  SegmentSetup setup;
  setup.frames_fd = frames_pipe[0];
  setup.log_fd = render.log_fd;
  setup.dir = render.dir;
  setup.settings = settings;
  setup.rgb = RgbVideo(settings);
  setup.codec = VideoCodecArguments(settings, matroska);
  setup.extension = matroska ? "mkv" : "mp4";
  setup.encoders = EncoderCount(settings.size);
  setup.end_refresh = render.plan.show_fails ? 0 : render.plan.end_refresh;
  // UINT64_MAX stands for "no poster".
  setup.poster_refresh = poster.empty() || render.plan.poster >= render.plan.rows.size()
                             ? UINT64_MAX
                             : render.plan.rows[render.plan.poster].refresh;
  SegmentsStart(setup);
  ProgressSetup progress;
  for (const LaunchLine& line : launch) progress.programs.push_back(line.program);
  // Points into the global: the parameter `plan` has been moved from and ends with this function.
  progress.plan = &render.plan;
  progress.total_frames = frames;
  progress.fps = settings.fps;
  ProgressStart(progress);
  return true;
}

int RenderVideoFd() { return render.video_fd; }
WavFile* RenderWav() { return &render.audio; }
bool RenderHasAll() { return !render.plan.show_fails && SegmentsProgress().all_in; }
void RenderPartStarts(size_t index) { ProgressPart(index); }

RenderEnd RenderFinish(std::string& error) {
  // Closing the write end tells the segments that no more pictures come; the loop below waits for
  // them to finish.
  close(render.video_fd);
  render.video_fd = -1;
  // The sound's result is kept for later, so that the segments are still collected and a video
  // error is reported first.
  const bool audio_ok = FinishAudio();
  while (!SegmentsDone()) {
    if (StopSignal() != 0) {
      RenderAbort();
      return RenderEnd::Stopped;
    }
    std::this_thread::sleep_for(STOP_POLL);
  }
  std::vector<SegmentFile> files;
  const bool video_ok = SegmentsFinish(files, error);
  ProgressStop();
  if (!video_ok) return Failure(error, "the video: " + error);
  if (!audio_ok) return Failure(error, "ffmpeg could not encode the sound track");
  if (!WriteList(files) || !WriteMetadata()) return Failure(error, "cannot write in " + render.dir);
  const std::string partial = PartialName(render.output);
  if (partial.empty()) return Failure(error, "cannot write in the folder of " + render.output);
  const RenderEnd muxed = Mux(partial);
  if (muxed == RenderEnd::Stopped) {
    RenderAbort();
    return RenderEnd::Stopped;
  }
  if (muxed == RenderEnd::Failed) return Failure(error, "ffmpeg could not write " + render.output);
  if (!render.poster.empty()) {
    const std::string poster_partial = PartialName(render.poster);
    const RenderEnd posted = poster_partial.empty() ? RenderEnd::Failed : WritePoster(poster_partial);
    if (posted == RenderEnd::Stopped) {
      RenderAbort();
      return RenderEnd::Stopped;
    }
    if (posted == RenderEnd::Failed || !Publish(poster_partial, render.poster)) {
      return Failure(error, "ffmpeg could not write the poster " + render.poster);
    }
  }
  // The video gets its name last, so a failed poster leaves no new video under the final name.
  if (!Publish(partial, render.output)) {
    return Failure(error, "cannot name the video " + render.output + ": " + std::strerror(errno));
  }
  std::fprintf(stderr, "%s\n", ProgressSummary(render.settings.size,
                                               render.settings.audio_rate_hz != 0 ? render.settings.audio_rate_hz
                                                                                   : render.format.rate_hz,
                                               render.format.channels)
                                   .c_str());
  RemoveTemporaries();
  return RenderEnd::Done;
}

// The order matters. The encoder is signalled before FinishAudio, whose flush and wait would
// otherwise last until it had worked through the remaining sound. The folder goes last, when the
// segments and the progress display have been told to stop. The tests for -1 let this run after
// RenderFinish has already closed its inputs.
void RenderAbort() {
  if (render.video_fd >= 0) close(render.video_fd);
  render.video_fd = -1;
  if (render.audio_encoder > 0) kill(render.audio_encoder, SIGTERM);
  FinishAudio();
  SegmentsAbort();
  ProgressStop();
  RemoveTemporaries();
}
