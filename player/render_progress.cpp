// The render's progress line: on a terminal one line, rewritten in place twice
// a second and whenever a part starts, that fits the terminal's width: the
// share done with a bar, the frames done of the exact total (the unseen run
// before the render counted them), the scene on, the speed and the time left.
// At the end one summary line, on a terminal or not.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "player/render_local.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto PROGRESS_PERIOD = std::chrono::milliseconds(500);
constexpr int DEFAULT_COLUMNS = 80;
constexpr int MAX_BAR = 30;
constexpr int MIN_BAR = 5;

struct Progress {
  ProgressSetup setup{};
  std::thread thread{};
  std::mutex lock{};
  std::condition_variable wake{};
  bool stop = false;
  bool changed = false;
  size_t part = 0;
  Clock::time_point start{};
};

Progress progress;
// The render's wall time counts from the player's start: the unseen run
// before the encoders is part of it.
const Clock::time_point PLAYER_START = Clock::now();

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return DEFAULT_COLUMNS;
}

// The scene of the show's refresh `refresh`, by the plan's rows; the part's
// program when its part names no scenes.
std::string SceneAt(uint64_t refresh) {
  const std::vector<TimelineRow>& rows = progress.setup.plan->rows;
  const auto after = std::upper_bound(rows.begin(), rows.end(), refresh,
                                      [](uint64_t r, const TimelineRow& row) { return r < row.refresh; });
  if (after != rows.begin() && !std::prev(after)->scene.empty()) return std::prev(after)->scene;
  return progress.part < progress.setup.programs.size() ? progress.setup.programs[progress.part] : "";
}

double WallSeconds() { return std::chrono::duration<double>(Clock::now() - progress.start).count(); }

void Show() {
  std::unique_lock guard(progress.lock);
  for (;;) {
    progress.wake.wait_for(guard, PROGRESS_PERIOD, [] { return progress.stop || progress.changed; });
    if (progress.stop) break;
    progress.changed = false;
    const SegmentCounts counts = SegmentsProgress();
    const std::string scene = SceneAt(counts.refresh);
    guard.unlock();
    const double show_s = static_cast<double>(counts.encoded) / progress.setup.fps;
    const std::string line = ProgressLine(counts.encoded, progress.setup.total_frames, scene, WallSeconds(), show_s,
                                          TerminalColumns());
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    guard.lock();
  }
}

}  // namespace

std::string ProgressLine(uint64_t done, uint64_t total, std::string_view scene, double wall_s, double show_s,
                         int columns) {
  total = std::max(total, done);
  const int percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
  char head[32];
  std::snprintf(head, sizeof head, "tonvex: render %3d%% ", percent);
  char tail[160];
  const double speed = wall_s > 0 ? show_s / wall_s : 0;
  char left[32] = "";
  if (done > 0 && speed > 0) {
    std::snprintf(left, sizeof left, ", %.0f s left", static_cast<double>(total - done) * wall_s / static_cast<double>(done));
  }
  std::snprintf(tail, sizeof tail, " %llu/%llu %.*s, %.1fx%s", static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total), static_cast<int>(std::min<size_t>(scene.size(), 24)),
                scene.data(), speed, left);
  const int room = columns - 1 - static_cast<int>(std::string_view(head).size() + std::string_view(tail).size()) - 2;
  std::string line = head;
  if (room >= MIN_BAR) {
    const int width = std::min(room, MAX_BAR);
    const int filled = total == 0 ? 0 : static_cast<int>(done * static_cast<uint64_t>(width) / total);
    line += "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '.') + "]";
  }
  line += tail;
  if (columns > 1 && line.size() > static_cast<size_t>(columns - 1)) line.resize(static_cast<size_t>(columns - 1));
  return line;
}

void ProgressStart(const ProgressSetup& setup) {
  progress.setup = setup;
  progress.stop = false;
  progress.changed = false;
  progress.part = 0;
  progress.start = PLAYER_START;
  if (isatty(STDERR_FILENO) == 1) progress.thread = std::thread(Show);
}

void ProgressPart(size_t index) {
  std::lock_guard guard(progress.lock);
  progress.part = index;
  progress.changed = true;
  progress.wake.notify_all();
}

void ProgressStop() {
  {
    std::lock_guard guard(progress.lock);
    progress.stop = true;
    progress.wake.notify_all();
  }
  if (progress.thread.joinable()) {
    progress.thread.join();
    std::fputs("\r\033[K", stderr);
  }
}

std::string ProgressSummary(RenderSize size, uint32_t audio_rate_hz, int channels) {
  const SegmentCounts counts = SegmentsProgress();
  const double wall_s = WallSeconds();
  const double show_s = static_cast<double>(counts.encoded) / progress.setup.fps;
  char line[256];
  std::snprintf(line, sizeof line,
                "tonvex: rendered %llu frames (%.1f s of show, %dx%d at %d fps, sound %u Hz %s) in %.1f s, %.2fx real time",
                static_cast<unsigned long long>(counts.encoded), show_s, size.width, size.height, progress.setup.fps,
                audio_rate_hz, channels == 1 ? "mono" : "stereo", wall_s, wall_s > 0 ? show_s / wall_s : 0);
  return line;
}
