#include "player/audio.h"

#include "link/page.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The silent clock mixes ahead of the wall clock, by SILENT_LEAD_MS to twice
// that, and wakes when it is down to SILENT_LEAD_MS.
constexpr uint32_t SILENT_LEAD_MS = 50;
// The device's buffer: the largest power of two of frames under this.
constexpr uint32_t DEVICE_BUFFER_MS = 50;

struct Audio {
  MusicFormat format{};
  bool use_device = false;
  bool device_tried = false;  // the device is opened when the first part plays in real time
  bool sdl_ready = false;
  bool notice_given = false;
  SDL_AudioDeviceID device = 0;
  uint32_t device_frames = 0;       // one device buffer: the sound still ahead of the speaker
  AudioListener listener = nullptr;
  void* listener_context = nullptr;
  bool playing = false;             // between AudioPlay and AudioPause
  std::atomic<bool> running{false}; // the silent clock goes on
  std::thread silent_clock;
  std::mutex lock;                  // callback_time to start below, and `running` for the silent clock's wait
  std::condition_variable silent_wake;
  Clock::time_point callback_time{};
  uint64_t callback_first = 0;      // first frame of the buffer the device asked for last
  uint64_t delivered = 0;           // frames handed to the device (or the silent clock)
  uint64_t heard = 0;
  Clock::time_point start{};
  std::vector<int16_t> lead_in{};   // sound mixed before the device started, played first
  size_t lead_in_at = 0;            // the audio thread's place in it
  Clock::time_point held_since{};   // AudioHold
  bool held = false;
};

Audio audio;

uint64_t FramesIn(Clock::duration d) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  return us <= 0 ? 0 : static_cast<uint64_t>(us) * audio.format.rate_hz / 1000000u;
}

// The moment the silent clock reaches frame `frame` (FramesIn gives it from then on).
Clock::time_point SilentMoment(uint64_t frame) {
  const uint64_t rate = audio.format.rate_hz;
  return audio.start + std::chrono::microseconds((frame * 1000000u + rate - 1) / rate);
}

// Where the sound stands, as the listener hears it; under audio.lock. With
// the device, the buffer it asked for last plays after the one now sounding,
// which began at its call: the sound heard reaches the first frame of the
// buffer asked for last when the device asks for the next.
AudioClock ClockNow() {
  if (audio.device != 0) {
    return {MonotonicMicros(audio.callback_time),
            static_cast<int64_t>(audio.callback_first) - static_cast<int64_t>(audio.device_frames), audio.callback_first,
            false};
  }
  return {MonotonicMicros(audio.start), 0, audio.delivered, false};
}

// The frame heard at `now`; under audio.lock.
uint64_t HeardAt(Clock::time_point now) {
  const AudioClock clock = ClockNow();
  const int64_t frame = clock.frame + static_cast<int64_t>(FramesIn(now - (audio.device != 0 ? audio.callback_time : audio.start)));
  const uint64_t heard = std::min(frame < 0 ? uint64_t{0} : static_cast<uint64_t>(frame), clock.mixed);
  audio.heard = std::max(audio.heard, heard);
  return audio.heard;
}

void Tell(const AudioClock& clock) {
  if (audio.listener != nullptr) audio.listener(audio.listener_context, clock);
}

// The next sound for the device: what was mixed before it started, then the music.
void Pull(std::span<int16_t> out) {
  const size_t from_lead = std::min(out.size(), audio.lead_in.size() - audio.lead_in_at);
  std::copy_n(audio.lead_in.begin() + static_cast<std::ptrdiff_t>(audio.lead_in_at), from_lead, out.begin());
  audio.lead_in_at += from_lead;
  if (from_lead < out.size()) MusicRender(out.subspan(from_lead));
}

// The device asks for its next buffer: the one before it starts to sound now.
void DeviceCallback(void*, Uint8* stream, int len) {
  const size_t samples = static_cast<size_t>(len) / sizeof(int16_t);
  AudioClock clock;
  {
    std::lock_guard guard(audio.lock);
    audio.callback_time = Clock::now();
    audio.callback_first = audio.delivered;
    HeardAt(audio.callback_time);
    clock = ClockNow();
  }
  Tell(clock);
  Pull({reinterpret_cast<int16_t*>(stream), samples});
  std::lock_guard guard(audio.lock);
  audio.delivered += samples / static_cast<size_t>(audio.format.channels);
}

// Without a device: the music is consumed at the wall clock's pace, mixed a
// little ahead so that the position of what is heard next is known.
void SilentClock() {
  std::vector<int16_t> scratch;
  const uint64_t lead = uint64_t{audio.format.rate_hz} * SILENT_LEAD_MS / 1000;
  const size_t channels = static_cast<size_t>(audio.format.channels);
  std::unique_lock guard(audio.lock);
  while (audio.running.load()) {
    const uint64_t now_frame = FramesIn(Clock::now() - audio.start);
    if (audio.delivered <= now_frame + lead) {
      const uint64_t from = audio.delivered;
      const uint64_t to = now_frame + 2 * lead;
      guard.unlock();
      scratch.assign(static_cast<size_t>(to - from) * channels, 0);
      Pull(scratch);
      guard.lock();
      audio.delivered = to;
    }
    const AudioClock clock = ClockNow();
    guard.unlock();
    Tell(clock);
    guard.lock();
    audio.silent_wake.wait_until(guard, SilentMoment(audio.delivered - lead), [] { return !audio.running.load(); });
  }
}

void StartSilentClock() {
  audio.running.store(true);
  audio.silent_clock = std::thread(SilentClock);
}

void StopSilentClock() {
  {
    std::lock_guard guard(audio.lock);
    audio.running.store(false);
  }
  audio.silent_wake.notify_all();
  if (audio.silent_clock.joinable()) audio.silent_clock.join();
}

void Notice(const char* why) {
  if (audio.notice_given) return;
  audio.notice_given = true;
  std::fprintf(stderr, "tonvex: no audio device (%s); playing silently in real time\n", why);
}

uint32_t BufferFrames(uint32_t rate_hz) {
  uint32_t frames = 64;
  while (frames * 2 <= rate_hz * DEVICE_BUFFER_MS / 1000) frames *= 2;
  return frames;
}

void OpenDevice(const MusicFormat& format) {
  if (!audio.sdl_ready) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Notice(SDL_GetError());
      return;
    }
    audio.sdl_ready = true;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(format.rate_hz);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = static_cast<Uint16>(BufferFrames(format.rate_hz));
  want.callback = DeviceCallback;
  SDL_AudioSpec have{};
  // The sound libraries below SDL report a missing card on stderr in many
  // lines of their own; the player's one-line notice says it instead.
  const int saved_stderr = dup(STDERR_FILENO);
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_stderr >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
  audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (saved_stderr >= 0) {
    dup2(saved_stderr, STDERR_FILENO);
    close(saved_stderr);
  }
  if (null_fd >= 0) close(null_fd);
  if (audio.device == 0) {
    Notice(SDL_GetError());
    return;
  }
  audio.device_frames = have.samples;
}

}  // namespace

void AudioOpen(const MusicFormat& format, bool use_device) {
  audio.format = format;
  audio.use_device = use_device;
}

void AudioPlay(std::vector<int16_t> lead_in, AudioListener listener, void* context) {
  if (audio.use_device && !audio.device_tried) {
    audio.device_tried = true;
    OpenDevice(audio.format);
  }
  audio.lead_in = std::move(lead_in);
  audio.lead_in_at = 0;
  audio.listener = listener;
  audio.listener_context = context;
  AudioClock clock;
  {
    std::lock_guard guard(audio.lock);
    audio.start = Clock::now();
    audio.callback_time = audio.start;
    audio.callback_first = 0;
    audio.delivered = 0;
    audio.heard = 0;
    clock = ClockNow();
  }
  Tell(clock);
  audio.playing = true;
  if (audio.device != 0) {
    SDL_PauseAudioDevice(audio.device, 0);
  } else {
    StartSilentClock();
  }
}

uint64_t AudioHeardFrames() {
  std::lock_guard guard(audio.lock);
  return HeardAt(Clock::now());
}

void AudioHold(bool hold) {
  if (hold == audio.held || !audio.playing) return;
  audio.held = hold;
  if (hold) {
    if (audio.device != 0) {
      SDL_PauseAudioDevice(audio.device, 1);
    } else {
      StopSilentClock();
    }
    AudioClock clock;
    {
      std::lock_guard guard(audio.lock);
      audio.held_since = Clock::now();
      clock = {MonotonicMicros(audio.held_since), static_cast<int64_t>(HeardAt(audio.held_since)), audio.delivered, true};
    }
    Tell(clock);
    return;
  }
  AudioClock clock;
  {
    // The clocks that say which frame is heard skip the time the sound stood still.
    std::lock_guard guard(audio.lock);
    const Clock::duration held = Clock::now() - audio.held_since;
    audio.start += held;
    audio.callback_time += held;
    clock = ClockNow();
  }
  Tell(clock);
  if (audio.device != 0) {
    SDL_PauseAudioDevice(audio.device, 0);
  } else {
    StartSilentClock();
  }
}

void AudioPause() {
  audio.held = false;
  audio.playing = false;
  StopSilentClock();
  if (audio.device != 0) SDL_PauseAudioDevice(audio.device, 1);
  audio.listener = nullptr;
}

void AudioClose() {
  AudioPause();
  if (audio.device != 0) {
    SDL_CloseAudioDevice(audio.device);
    audio.device = 0;
  }
}
