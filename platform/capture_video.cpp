// Video output of the capture backend. Each refresh becomes one rgb24 frame of
// the capture size, scaled from the picture by nearest neighbour (no blur, same
// bytes on every run), written to ffmpeg's standard input and/or to a
// descriptor the parent handed down; and/or one native frame (the picture at
// its own size with a small header, native_frames.h) to a descriptor of the
// player's render, which scales in its encoders. A refresh that was not
// presented (none is skipped in virtual time, but a caller might) repeats the
// frame before it, so frame n of each stream is always refresh first + n.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

#include "capture_video_local.h"
#include "dos.h"
#include "even_size.h"
#include "ffmpeg.h"
#include "native_frames.h"
#include "platform_local.h"
#include "present.h"
#include "viewer.h"

#include "link/environment.h"

namespace {

constexpr uint64_t MAX_REPEATED_FRAMES = uint64_t{REFRESH_HZ} * 3600;  // a gap longer than an hour is not filled
constexpr int PIPE_BYTES = 1 << 20;

struct VideoSink {
  int fd = -1;
  pid_t ffmpeg = -1;  // the encoder reading the other end, when this process started it
  std::string name{};
  bool failed = false;
};

struct VideoCapture {
  bool active = false;
  FrameSize size = DEFAULT_CAPTURE_SIZE;
  std::array<VideoSink, 2> sinks{};  // the ffmpeg pipe, the inherited descriptor
  VideoSink native{};                // native frames to the render's descriptor
  bool have_frame = false;
  PictureSize picture_size{};        // of the last frame
  uint64_t last_refresh = 0;
  uint64_t pictures = 0;             // refreshes rendered into the video
  std::array<uint32_t, size_t{MAX_PICTURE_WIDTH} * MAX_PICTURE_HEIGHT> picture{};
  int scaled_width = 0;              // picture size the tables below were made for
  int scaled_height = 0;
  std::vector<int> column_map{};     // picture column shown in each frame column
  std::vector<uint8_t> rows{};       // one scaled frame row per picture row
  std::vector<iovec> lines{};        // the frame: each line points at its row
};
VideoCapture video = {};

static_assert(std::endian::native == std::endian::little, "rows are stored as little-endian words");

// One frame row: the picture pixel of each frame column as R, G, B bytes.
// Each pixel is stored as four bytes (the fourth overwritten by the next
// pixel), the last one as three, so the row ends exactly at its end.
void ScaleRow(const uint32_t* source, std::span<const int> column_map, uint8_t* out) {
  if (column_map.empty()) return;
  const size_t last = column_map.size() - 1;
  for (size_t x = 0; x < last; ++x) {
    const uint32_t bytes = __builtin_bswap32(source[column_map[x]]) >> 8;  // R, G, B, 0 in memory
    std::memcpy(out, &bytes, 4);
    out += 3;
  }
  const uint32_t p = source[column_map[last]];
  out[0] = static_cast<uint8_t>(p >> 16);
  out[1] = static_cast<uint8_t>(p >> 8);
  out[2] = static_cast<uint8_t>(p);
}

std::vector<int> ColumnMap(int picture_width, int frame_width) {
  std::vector<int> map(static_cast<size_t>(frame_width));
  for (int x = 0; x < frame_width; ++x) map[static_cast<size_t>(x)] = SourceIndex(x, frame_width, picture_width);
  return map;
}

// Makes the scaled rows of the picture and points each frame line at its row.
void ScaleFrame(int width, int height) {
  const size_t row_bytes = static_cast<size_t>(video.size.width) * 3;
  if (width != video.scaled_width || height != video.scaled_height) {
    video.scaled_width = width;
    video.scaled_height = height;
    video.column_map = ColumnMap(width, video.size.width);
    video.rows.assign(row_bytes * static_cast<size_t>(height), 0);
    video.lines.resize(static_cast<size_t>(video.size.height));
    for (int y = 0; y < video.size.height; ++y) {
      const size_t row = static_cast<size_t>(SourceIndex(y, video.size.height, height));
      video.lines[static_cast<size_t>(y)] = iovec{video.rows.data() + row * row_bytes, row_bytes};
    }
  }
  for (int y = 0; y < height; ++y) {
    ScaleRow(video.picture.data() + static_cast<size_t>(y) * static_cast<size_t>(width), video.column_map,
             video.rows.data() + static_cast<size_t>(y) * row_bytes);
  }
}

// Writes all lines of the frame, however the descriptor splits the writes.
bool WriteLines(int fd, std::span<const iovec> lines) {
  std::array<iovec, IOV_MAX> batch{};
  size_t next = 0;
  size_t skip = 0;  // bytes of lines[next] already written
  while (next < lines.size()) {
    const size_t count = std::min(lines.size() - next, batch.size());
    std::copy_n(lines.begin() + static_cast<ptrdiff_t>(next), count, batch.begin());
    batch[0].iov_base = static_cast<uint8_t*>(batch[0].iov_base) + skip;
    batch[0].iov_len -= skip;
    ssize_t n = writev(fd, batch.data(), static_cast<int>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    size_t done = static_cast<size_t>(n);
    while (next < lines.size() && done >= lines[next].iov_len - skip) {
      done -= lines[next].iov_len - skip;
      skip = 0;
      ++next;
    }
    skip += done;
  }
  return true;
}

void WriteTo(VideoSink& sink, std::span<const iovec> lines) {
  if (sink.fd < 0 || sink.failed) return;
  if (!WriteLines(sink.fd, lines)) {
    sink.failed = true;
    // The render closes its end once it has every frame it needs.
    if (&sink == &video.native && errno == EPIPE) return;
    PlatformMessage("video capture: cannot write to " + sink.name + " (" + std::strerror(errno) + "); stopped");
  }
}

bool Scaling() { return video.sinks[0].fd >= 0 || video.sinks[1].fd >= 0; }

void WriteFrame(uint64_t refresh) {
  for (VideoSink& sink : video.sinks) WriteTo(sink, video.lines);
  if (video.native.fd < 0) return;
  NativeFrameHeader header;
  header.width = static_cast<uint16_t>(video.picture_size.width);
  header.height = static_cast<uint16_t>(video.picture_size.height);
  header.refresh = refresh;
  const std::array<iovec, 2> record = {
      iovec{&header, sizeof header},
      iovec{video.picture.data(), static_cast<size_t>(header.width) * header.height * NATIVE_PIXEL_BYTES}};
  WriteTo(video.native, record);
}

bool StartFfmpeg(const std::string& file, int keep_closed) {
  std::vector<std::string> args = FfmpegArguments(file, video.size);
  if (args.empty()) {
    PlatformMessage("KAV_CAPTURE_VIDEO: \"" + file + "\" is not a .mp4 or .mkv file name; no video");
    return false;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  fcntl(ends[1], F_SETPIPE_SZ, PIPE_BYTES);  // fewer wake-ups; a smaller pipe works too
  const pid_t pid = FfmpegSpawn({std::move(args), ends[0], -1, keep_closed});
  const int error = errno;
  close(ends[0]);
  if (pid < 0) {
    close(ends[1]);
    PlatformMessage(std::string("KAV_CAPTURE_VIDEO: cannot start ffmpeg (") + std::strerror(error) + "); no video");
    return false;
  }
  video.sinks[0] = VideoSink{ends[1], pid, "ffmpeg", false};
  return true;
}

// True when fd is standard output itself or another descriptor of the same open file.
bool IsStandardOutput(int fd) {
  struct stat out {};
  struct stat st {};
  return fd == STDOUT_FILENO || (fstat(STDOUT_FILENO, &out) == 0 && fstat(fd, &st) == 0 && out.st_dev == st.st_dev &&
                                 out.st_ino == st.st_ino && !S_ISCHR(st.st_mode));
}

// Frames are binary, a gigabyte in minutes: never to a terminal, and never to
// standard output, where the program's own text goes.
int InheritedDescriptor(const char* setting, const std::string& text) {
  int fd = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
  if (ec != std::errc() || end != text.data() + text.size() || fd < 0 || fcntl(fd, F_GETFD) < 0) {
    PlatformMessage(std::string(setting) + ": \"" + text + "\" is not an open file descriptor; no frames there");
    return -1;
  }
  if (isatty(fd) || IsStandardOutput(fd)) {
    PlatformMessage(std::string(setting) + ": descriptor " + text + " is " +
                    (isatty(fd) ? "a terminal" : "standard output") + "; no frames there");
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<FrameSize> ParseCaptureSize(std::string_view text) {
  const auto size = ParseEvenSize(text, MAX_CAPTURE_SIDE, MAX_CAPTURE_SIDE);
  if (!size) return std::nullopt;
  return FrameSize{size->width, size->height};
}

std::vector<std::string> FfmpegArguments(std::string_view file, FrameSize size) {
  std::string extension;
  const size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) {
    for (const char c : file.substr(dot)) extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (extension != ".mp4" && extension != ".mkv") return {};
  std::vector<std::string> args = {
      "-loglevel", "error", "-y",
      "-f", "rawvideo", "-pix_fmt", "rgb24",
      "-video_size", std::to_string(size.width) + "x" + std::to_string(size.height),
      "-framerate", std::to_string(REFRESH_HZ), "-i", "pipe:0",
      "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
  };
  if (extension == ".mp4") {
    args.insert(args.end(), {"-movflags", "+faststart"});
  }
  args.push_back(FfmpegFileName(std::string(file)));
  return args;
}

void ScaleToRgb24(std::span<const uint32_t> picture, int width, int height, FrameSize size,
                  std::span<uint8_t> rgb) {
  if (width <= 0 || height <= 0 || picture.size() < static_cast<size_t>(width) * static_cast<size_t>(height) ||
      rgb.size() < static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 3) {
    return;
  }
  const std::vector<int> map = ColumnMap(width, size.width);
  for (int y = 0; y < size.height; ++y) {
    const size_t row = static_cast<size_t>(SourceIndex(y, size.height, height));
    ScaleRow(picture.data() + row * static_cast<size_t>(width), map,
             rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(size.width) * 3);
  }
}

void CaptureVideoOpen() {
  CaptureVideoClose();
  video.size = DEFAULT_CAPTURE_SIZE;
  if (const auto text = GetEnv("KAV_CAPTURE_SIZE"); text && !text->empty()) {
    if (const auto size = ParseCaptureSize(*text)) {
      video.size = *size;
    } else {
      PlatformMessage("KAV_CAPTURE_SIZE: cannot read \"" + *text + "\" (expected WxH, even, up to 4096); using 960x720");
    }
  }
  int raw_fd = -1;
  if (const auto text = GetEnv("KAV_CAPTURE_RAW_FD"); text && !text->empty()) {
    raw_fd = InheritedDescriptor("KAV_CAPTURE_RAW_FD", *text);
  }
  if (const auto text = GetEnv(ENV_CAPTURE_NATIVE_FD); text && !text->empty()) {
    const int fd = InheritedDescriptor(ENV_CAPTURE_NATIVE_FD, *text);
    if (fd >= 0) video.native = VideoSink{fd, -1, std::string(ENV_CAPTURE_NATIVE_FD) + " " + std::to_string(fd), false};
  }
  if (const auto file = GetEnv("KAV_CAPTURE_VIDEO"); file && !file->empty()) StartFfmpeg(*file, raw_fd);
  if (raw_fd >= 0) video.sinks[1] = VideoSink{raw_fd, -1, "KAV_CAPTURE_RAW_FD " + std::to_string(raw_fd), false};
  video.active = Scaling() || video.native.fd >= 0;
  // A reader that goes away is reported by write(), not by a signal.
  if (video.active) signal(SIGPIPE, SIG_IGN);
}

void CaptureVideoFrame(uint64_t refresh) {
  if (!video.active) return;
  if (video.have_frame && refresh > video.last_refresh + 1) {
    const uint64_t gap = std::min(refresh - video.last_refresh - 1, MAX_REPEATED_FRAMES);
    for (uint64_t i = 0; i < gap; ++i) WriteFrame(video.last_refresh + 1 + i);
  }
  if (video.have_frame && refresh <= video.last_refresh) return;  // shown already
  const PictureSize picture = CurrentPictureSize();
  if (picture.width <= 0 || picture.height <= 0 || picture.width > MAX_PICTURE_WIDTH ||
      picture.height > MAX_PICTURE_HEIGHT) {
    return;
  }
  const std::span<uint32_t> pixels(video.picture.data(), static_cast<size_t>(picture.width * picture.height));
  RenderPicture(pixels);
  ++video.pictures;
  // --overlay: the sync overlay burnt into the video (every picture is shown, none lost).
  if (ViewerOverlayOn()) ViewerDrawOverlay(pixels, picture.width, picture.height, refresh, {video.pictures, 0});
  video.picture_size = picture;
  if (Scaling()) ScaleFrame(picture.width, picture.height);
  WriteFrame(refresh);
  video.have_frame = true;
  // Nothing more is taken: the rest of the run makes no pictures.
  if (video.native.failed && !Scaling()) video.active = false;
  video.last_refresh = refresh;
}

// Closes the pipe and waits for ffmpeg to finish the file. Only close() and
// waitpid() on the way, so it may run from a signal handler.
void CaptureVideoClose() {
  VideoSink& encoder = video.sinks[0];
  if (encoder.fd >= 0) {
    close(encoder.fd);
    if (!FfmpegWait(encoder.ffmpeg)) PlatformMessage("video capture: ffmpeg failed; the video may be incomplete");
  }
  video.sinks = {};
  video.native = {};
  video.active = false;
  video.have_frame = false;
  video.pictures = 0;
}
