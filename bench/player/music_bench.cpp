// What mixing the show's music costs, as a share of one core while it plays
// in real time (the counter core_share: processor time over the seconds of
// sound mixed), at the show's settings (44100 Hz stereo, volume 80).
//   BM_LibxmpFrames  libxmp alone: xmp_play_frame over the song, nothing else
//                    (the floor of the player's real-time cost).
//   BM_MusicRender   the player's MusicRender in blocks of N frames (1024: one
//                    device buffer, what the sound device's callback asks for).
//   BM_DevicePace    a thread that wakes as SDL's dummy driver wakes its sound
//                    thread for buffers of N frames (sleeps of N / rate, whole
//                    milliseconds), without (mix 0) or with (mix 1) MusicRender
//                    of N frames at each wake: core_share is its processor time
//                    over the wall time, what the wake-ups cost on this machine
//                    beside the mixing (4 s a run).
// The module is KAV.003 (the main part's song) of the show folder, or the file
// named by KAV_BENCH_MODULE.
#include <benchmark/benchmark.h>
#include <xmp.h>

#include <cstdlib>
#include <ctime>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "player/music.h"

namespace {

constexpr MusicFormat FORMAT{44100, 2, 80};

std::string ModulePath() {
  const char* path = std::getenv("KAV_BENCH_MODULE");
  return path != nullptr ? path : std::string(KAV_SHOW_DIR) + "/KAV.003";
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_LibxmpFrames(benchmark::State& state) {
  xmp_context context = xmp_create_context();
  if (xmp_load_module(context, ModulePath().c_str()) != 0) {
    state.SkipWithError("cannot load the module");
    xmp_free_context(context);
    return;
  }
  double cpu = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    xmp_start_player(context, static_cast<int>(FORMAT.rate_hz), 0);
    xmp_set_player(context, XMP_PLAYER_VOLUME, static_cast<int>(FORMAT.volume_percent));
    const double begin = CpuSeconds();
    xmp_frame_info info{};
    while (xmp_play_frame(context) == 0) {
      xmp_get_frame_info(context, &info);
      if (info.loop_count > 0) break;
      frames += static_cast<uint64_t>(info.buffer_size) / (2 * sizeof(int16_t));
    }
    cpu += CpuSeconds() - begin;
    xmp_end_player(context);
  }
  state.counters["core_share"] = cpu / (static_cast<double>(frames) / FORMAT.rate_hz);
  state.counters["sound_s"] = static_cast<double>(frames) / FORMAT.rate_hz / static_cast<double>(state.iterations());
  xmp_release_module(context);
  xmp_free_context(context);
}
BENCHMARK(BM_LibxmpFrames)->Unit(benchmark::kMillisecond);

void BM_MusicRender(benchmark::State& state) {
  std::string error;
  if (!MusicLoad(ModulePath(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const size_t block = static_cast<size_t>(state.range(0));
  std::vector<int16_t> out(block * FORMAT.channels);
  constexpr uint64_t SECONDS = 60;  // a minute of the song per iteration
  double cpu = 0;
  for (auto _ : state) {
    MusicStart(FORMAT, error);
    MusicSetRepeat(true);
    const double begin = CpuSeconds();
    for (uint64_t done = 0; done < SECONDS * FORMAT.rate_hz; done += block) {
      MusicRender(out);
      MusicPositionAt(done);
    }
    cpu += CpuSeconds() - begin;
  }
  state.counters["core_share"] = cpu / static_cast<double>(SECONDS * state.iterations());
  MusicStop();
}
BENCHMARK(BM_MusicRender)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_DevicePace(benchmark::State& state) {
  const size_t block = static_cast<size_t>(state.range(0));
  const bool mix = state.range(1) != 0;
  std::string error;
  if (mix && !MusicLoad(ModulePath(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<int16_t> out(block * FORMAT.channels);
  const auto sleep = std::chrono::milliseconds(block * 1000 / FORMAT.rate_hz);
  constexpr auto SPAN = std::chrono::seconds(4);
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    if (mix) {
      MusicStart(FORMAT, error);
      MusicSetRepeat(true);
    }
    const auto start = std::chrono::steady_clock::now();
    const double begin = CpuSeconds();
    while (std::chrono::steady_clock::now() - start < SPAN) {
      if (mix) MusicRender(out);
      std::this_thread::sleep_for(sleep);
    }
    cpu += CpuSeconds() - begin;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["core_share"] = cpu / wall;
  if (mix) MusicStop();
}
BENCHMARK(BM_DevicePace)->ArgsProduct({{256, 1024, 2048}, {0, 1}})->ArgNames({"frames", "mix"})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
