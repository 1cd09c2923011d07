// Costs of the display backends for a changing 320x200 mode 13h picture.
//   BM_CaptureFrame   one refresh of video capture: the picture rendered, scaled
//                     to the capture size and written to /dev/null (frames a
//                     second / REFRESH_HZ = how much faster than real time capture runs
//                     before encoding).
//   BM_ExpandPlanes   a whole 640x480 mode 12h picture from its plane bytes,
//                     byte by byte (0) or with SSSE3's shuffle (1): what a
//                     palette fade costs the window's presenter each refresh.
//   BM_WindowRefresh  70 refreshes presented to the window at 70 Hz; the counter
//                     core_share is the backend's processor time (program
//                     thread and presenter, without drawing the picture) over
//                     the wall time. Needs DISPLAY.
//   BM_WakeUps        a thread that sleeps to each refresh at 70 Hz (0), and
//                     with it a second one woken through an eventfd at each
//                     (1), doing nothing else: core_share is the floor under
//                     the window's two threads, us_per_wake what one wake-up
//                     of a sleeping thread costs on this machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/capture_video_local.h"
#include "platform/display.h"
#include "platform/pc.h"
#include "platform/plane_pixels.h"
#include "platform/timebase.h"
#include "platform/video.h"

extern const DisplayBackend kDisplayWindow;

namespace {

void SetMode13h() {
  Regs r;
  r.ax = 0x0013;
  Intr(0x10, r);
}

// A picture that differs in every frame, like an effect's.
void DrawFrame(uint64_t n) {
  static std::array<uint8_t, 64000> picture{};
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i + n);
  VideoWriteBlock(0, picture);
}

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_CaptureFrame(benchmark::State& state) {
  PcStartForTest();
  SetMode13h();
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  setenv("KAV_CAPTURE_RAW_FD", std::to_string(null).c_str(), 1);
  setenv("KAV_CAPTURE_SIZE", state.range(0) == 0 ? "960x720" : "320x240", 1);
  CaptureVideoOpen();
  uint64_t refresh = 0;
  for (auto _ : state) {
    DrawFrame(refresh);
    CaptureVideoFrame(refresh++);
  }
  CaptureVideoClose();
  unsetenv("KAV_CAPTURE_RAW_FD");
  close(null);
  state.SetItemsProcessed(static_cast<int64_t>(refresh));
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(refresh) / REFRESH_HZ, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CaptureFrame)->Arg(0)->Arg(1)->ArgName("small");

void BM_ExpandPlanes(benchmark::State& state) {
  constexpr size_t ROW_BYTES = 80;
  constexpr size_t ROWS = 480;
  static std::array<std::array<uint8_t, ROW_BYTES * ROWS>, 4> planes{};
  for (size_t p = 0; p < planes.size(); ++p) {
    for (size_t i = 0; i < planes[p].size(); ++i) planes[p][i] = static_cast<uint8_t>(i * (p + 3) + i / 7);
  }
  Palette16 colors{};
  for (size_t i = 0; i < colors.size(); ++i) colors[i] = static_cast<uint32_t>(i * 0x0F0E0D);
  static std::array<uint32_t, 640 * ROWS> pixels{};
  const bool shuffled = state.range(0) != 0;
  if (shuffled && !CanShuffleBytes()) {
    state.SkipWithError("no SSSE3");
    return;
  }
  for (auto _ : state) {
    for (size_t y = 0; y < ROWS; ++y) {
      const size_t at = y * ROW_BYTES;
      const std::array<const uint8_t*, 4> row = {&planes[0][at], &planes[1][at], &planes[2][at], &planes[3][at]};
      if (shuffled) {
        ExpandPlaneBytesShuffled(row, ROW_BYTES, colors, &pixels[y * 640]);
      } else {
        ExpandPlaneBytesOneByOne(row, ROW_BYTES, colors, &pixels[y * 640]);
      }
    }
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_ExpandPlanes)->Arg(0)->Arg(1)->ArgName("shuffled")->Unit(benchmark::kMicrosecond);

void BM_WindowRefresh(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  PcStartForTest();
  SetMode13h();
  if (!kDisplayWindow.open(ProgramKind::Graphics)) {
    state.SkipWithError("cannot open the window");
    return;
  }
  uint64_t refresh = 0;
  double cpu = 0;
  double drawing = 0;  // the picture's own drawing, not the backend's
  double wall = 0;
  for (auto _ : state) {
    const double cpu_start = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto wall_start = std::chrono::steady_clock::now();
    auto next = wall_start;
    for (uint32_t i = 0; i < REFRESH_HZ; ++i) {
      const double draw_start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      DrawFrame(refresh);
      drawing += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - draw_start;
      kDisplayWindow.present(refresh++);
      kDisplayWindow.poll();
      next += std::chrono::microseconds(1000000 / REFRESH_HZ);
      std::this_thread::sleep_until(next);
    }
    cpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  }
  kDisplayWindow.close();
  state.counters["core_share"] = (cpu - drawing) / wall;
}
BENCHMARK(BM_WindowRefresh)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_WakeUps(benchmark::State& state) {
  const bool second = state.range(0) != 0;
  const int wake = eventfd(0, EFD_CLOEXEC);
  double cpu = 0;
  double wall = 0;
  int64_t wakes = 0;
  for (auto _ : state) {
    const double cpu_start = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto wall_start = std::chrono::steady_clock::now();
    std::thread woken;
    if (second) {
      woken = std::thread([wake] {
        for (uint32_t i = 0; i < REFRESH_HZ; ++i) {
          pollfd p{wake, POLLIN, 0};
          poll(&p, 1, -1);
          uint64_t count = 0;
          (void)!read(wake, &count, sizeof count);
        }
      });
    }
    auto next = wall_start;
    for (uint32_t i = 0; i < REFRESH_HZ; ++i) {
      next += std::chrono::microseconds(1000000 / REFRESH_HZ);
      std::this_thread::sleep_until(next);
      const uint64_t one = 1;
      if (second) (void)!write(wake, &one, sizeof one);
    }
    if (woken.joinable()) woken.join();
    cpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    wakes += (second ? 2 : 1) * REFRESH_HZ;
  }
  close(wake);
  state.counters["core_share"] = cpu / wall;
  state.counters["us_per_wake"] = cpu * 1e6 / static_cast<double>(wakes);
}
BENCHMARK(BM_WakeUps)->Arg(0)->Arg(1)->ArgName("two_threads")->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
