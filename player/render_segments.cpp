// The segment encoders of the render. One reader thread takes the native
// frames from the parts' pipe, leaves out the refreshes the frame rate drops,
// shares the picture of a frame that repeats the one before, and cuts the
// stream into segments; a pool of threads encodes them, one ffmpeg each, with
// the scaling done inside ffmpeg. The reader waits while enough segments are
// waiting for an encoder, so the memory stays bounded and the parts simply run
// at the pace of the encoders.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ffmpeg.h"
#include "platform/native_frames.h"
#include "platform/present.h"
#include "player/render_local.h"

namespace {

using Picture = std::shared_ptr<const std::vector<uint8_t>>;

struct Segment {
  size_t index = 0;
  int width = 0;
  int height = 0;
  std::vector<Picture> frames{};
  size_t bytes = 0;  // of its distinct pictures
};

struct Segments {
  SegmentSetup setup{};
  std::thread reader{};
  std::vector<std::thread> workers{};
  std::mutex lock{};
  std::condition_variable changed{};
  std::deque<Segment> waiting{};   // cut, not yet taken by an encoder
  size_t made = 0;                 // segments cut so far
  bool input_done = false;
  bool aborting = false;
  std::string failure{};           // the first error; the rest of the stream is read and dropped
  std::vector<pid_t> running{};    // encoders, for an abort
  std::vector<uint64_t> lengths{}; // frames of each segment cut
  size_t workers_done = 0;
  bool reader_done = false;
  std::atomic<uint64_t> read{0};
  std::atomic<uint64_t> encoded{0};
  std::atomic<uint64_t> last_refresh{0};
  std::atomic<bool> all_in{false};
  PosterPicture poster{};          // written by the reader, read after it ends
};

Segments segments;

std::string SegmentPath(size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "/segment-%05zu.%s", index, segments.setup.extension.c_str());
  return segments.setup.dir + name;
}

void Fail(const std::string& message) {
  std::lock_guard guard(segments.lock);
  if (segments.failure.empty()) segments.failure = message;
  segments.changed.notify_all();
}

bool Failed() {
  std::lock_guard guard(segments.lock);
  return !segments.failure.empty() || segments.aborting;
}

// Reads exactly bytes.size() bytes; false at the end of the stream or on an error.
bool ReadFull(int fd, std::span<uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteFull(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::vector<std::string> SegmentArguments(const Segment& s) {
  const RenderSettings& settings = segments.setup.settings;
  std::vector<std::string> args = {
      "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr0",
      "-video_size", std::to_string(s.width) + "x" + std::to_string(s.height),
      "-framerate", std::to_string(settings.fps), "-i", "pipe:0",
      "-filter_threads", "1", "-vf", RenderFrameFilter(s.width, s.height, settings, segments.setup.rgb),
  };
  args.insert(args.end(), segments.setup.codec.begin(), segments.setup.codec.end());
  args.insert(args.end(), {"-fflags", "+bitexact", "-flags:v", "+bitexact", SegmentPath(s.index)});
  return args;
}

// Encodes one segment: its frames into a fresh ffmpeg, each picture released
// once it is written.
void Encode(Segment& s) {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) {
    Fail(std::string("cannot create a pipe: ") + std::strerror(errno));
    return;
  }
  const pid_t pid = FfmpegSpawn({SegmentArguments(s), ends[0], segments.setup.log_fd, -1});
  close(ends[0]);
  if (pid < 0) {
    close(ends[1]);
    Fail("cannot start ffmpeg");
    return;
  }
  {
    std::lock_guard guard(segments.lock);
    segments.running.push_back(pid);
    if (segments.aborting) kill(pid, SIGTERM);
  }
  bool written = true;
  for (Picture& picture : s.frames) {
    written = written && WriteFull(ends[1], *picture);
    picture.reset();
  }
  close(ends[1]);
  const bool ok = FfmpegWait(pid);
  {
    std::lock_guard guard(segments.lock);
    std::erase(segments.running, pid);
  }
  if (!written || !ok) {
    Fail("ffmpeg could not encode segment " + std::to_string(s.index) + " of the video");
    return;
  }
  segments.encoded += s.frames.size();
}

void EncodeSegments() {
  for (;;) {
    Segment s;
    {
      std::unique_lock guard(segments.lock);
      segments.changed.wait(guard, [] {
        return !segments.waiting.empty() || segments.input_done || segments.aborting;
      });
      if (segments.aborting || segments.waiting.empty()) {
        ++segments.workers_done;
        return;
      }
      s = std::move(segments.waiting.front());
      segments.waiting.pop_front();
      segments.changed.notify_all();
    }
    if (!Failed()) Encode(s);
  }
}

// Segments cut ahead of the encoders: enough that a free encoder finds one.
size_t WaitingLimit() { return std::max<size_t>(2, static_cast<size_t>(segments.setup.encoders) / 4); }

// Hands a full segment to the encoders; waits while enough are waiting already.
void Submit(Segment& s) {
  if (s.frames.empty()) return;
  std::unique_lock guard(segments.lock);
  segments.changed.wait(guard, [] { return segments.waiting.size() < WaitingLimit() || segments.aborting; });
  if (segments.aborting || !segments.failure.empty()) {
    s = {};
    return;
  }
  s.index = segments.made++;
  segments.lengths.push_back(s.frames.size());
  segments.waiting.push_back(std::move(s));
  s = {};
  segments.changed.notify_all();
}

// After a broken frame the rest of the stream is read and dropped, so that no
// part waits on a full pipe.
void Drain(int fd) {
  std::array<uint8_t, 65536> sink{};
  for (;;) {
    const ssize_t n = read(fd, sink.data(), sink.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
  }
}

bool ValidHeader(const NativeFrameHeader& h) {
  return h.magic == NATIVE_FRAME_MAGIC && h.width > 0 && h.height > 0 && h.width <= MAX_PICTURE_WIDTH &&
         h.height <= MAX_PICTURE_HEIGHT;
}

void ReadFrames() {
  const int fd = segments.setup.frames_fd;
  Segment current;
  Picture previous;
  std::vector<uint8_t> pixels;
  NativeFrameHeader header;
  while (ReadFull(fd, std::span(reinterpret_cast<uint8_t*>(&header), sizeof header))) {
    if (!ValidHeader(header)) {
      Fail("a part sent a frame that cannot be read");
      break;
    }
    pixels.resize(size_t{header.width} * header.height * NATIVE_PIXEL_BYTES);
    if (!ReadFull(fd, pixels)) break;
    const uint64_t refresh = header.refresh;
    segments.last_refresh = refresh;
    if (refresh >= segments.setup.end_refresh && segments.setup.end_refresh > 0) {
      // Every frame of the video is in: closing the pipe tells the part so.
      segments.all_in = true;
      break;
    }
    if (refresh == segments.setup.poster_refresh) {
      segments.poster = {header.width, header.height, pixels};
    }
    if (refresh >= segments.setup.end_refresh || !RenderKeepsRefresh(refresh, segments.setup.settings.fps) ||
        Failed()) {
      continue;
    }
    if (!current.frames.empty() &&
        (header.width != current.width || header.height != current.height ||
         current.frames.size() == SEGMENT_FRAMES || current.bytes >= SEGMENT_BYTES)) {
      Submit(current);
    }
    current.width = header.width;
    current.height = header.height;
    if (previous == nullptr || *previous != pixels) {
      previous = std::make_shared<const std::vector<uint8_t>>(pixels);
      current.bytes += pixels.size();
    }
    current.frames.push_back(previous);
    ++segments.read;
  }
  Submit(current);
  if (!segments.all_in) Drain(fd);
  close(fd);
  std::lock_guard guard(segments.lock);
  segments.input_done = true;
  segments.reader_done = true;
  segments.changed.notify_all();
}

}  // namespace

void SegmentsStart(const SegmentSetup& setup) {
  segments.setup = setup;
  segments.waiting.clear();
  segments.made = 0;
  segments.input_done = false;
  segments.aborting = false;
  segments.failure.clear();
  segments.running.clear();
  segments.lengths.clear();
  segments.workers_done = 0;
  segments.reader_done = false;
  segments.read = 0;
  segments.encoded = 0;
  segments.last_refresh = 0;
  segments.all_in = false;
  segments.poster = {};
  segments.reader = std::thread(ReadFrames);
  for (int i = 0; i < std::max(1, setup.encoders); ++i) segments.workers.emplace_back(EncodeSegments);
}

bool SegmentsDone() {
  std::lock_guard guard(segments.lock);
  return segments.reader_done && segments.workers_done == segments.workers.size();
}

bool SegmentsFinish(std::vector<SegmentFile>& files, std::string& error) {
  if (segments.reader.joinable()) segments.reader.join();
  for (std::thread& t : segments.workers) t.join();
  segments.workers.clear();
  segments.setup.frames_fd = -1;  // closed by the reader
  if (!segments.failure.empty()) {
    error = segments.failure;
    return false;
  }
  if (segments.made == 0) {
    error = "no part captured a frame";
    return false;
  }
  files.clear();
  for (size_t i = 0; i < segments.made; ++i) files.push_back({SegmentPath(i), segments.lengths[i]});
  return true;
}

void SegmentsAbort() {
  {
    std::lock_guard guard(segments.lock);
    segments.aborting = true;
    for (const pid_t pid : segments.running) kill(pid, SIGTERM);
    segments.changed.notify_all();
  }
  if (segments.reader.joinable()) segments.reader.join();
  for (std::thread& t : segments.workers) t.join();
  segments.workers.clear();
  segments.setup.frames_fd = -1;  // closed by the reader
}

SegmentCounts SegmentsProgress() {
  return {segments.read.load(), segments.encoded.load(), segments.last_refresh.load(), segments.all_in.load()};
}

PosterPicture SegmentsPoster() {
  if (segments.reader.joinable()) segments.reader.join();
  return segments.poster;
}
