#include "player/part.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/memory.h"
#include "player/audio.h"
#include "player/futex.h"
#include "player/player_page.h"
#include "player/render.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Real time: a part that has not mapped the page by then gets its music anyway.
constexpr auto ATTACH_WAIT = std::chrono::milliseconds(2000);
constexpr uint32_t ATTACH_POLL_MS = 10;
constexpr uint32_t REAL_POLL_MS = 1;      // how often the heard position is published
constexpr uint32_t VIRTUAL_POLL_MS = 20;  // lockstep: how often a silent part is checked for exit
constexpr auto CHILD_GRACE = std::chrono::milliseconds(1000);
constexpr size_t MIX_BLOCK_FRAMES = 4096;

volatile sig_atomic_t stop_signal = 0;

struct Page {
  std::string name;
  uint8_t* base = nullptr;
  bool linked = false;
};

struct Publisher {
  uint64_t ticks = 0;
  uint32_t entry_calls = 0;
};

void Report(const PartSetup& s, const std::string& what) {
  std::fprintf(stderr, "tonvex: launch line %d (%s with %s): %s\n", s.line->line_number, s.line->program.c_str(),
               s.line->module.c_str(), what.c_str());
}

bool PageCreate(Page& page, std::string& error) {
  static uint32_t serial = 0;
  page.name = "/kav-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  const int fd = shm_open(page.name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot create shared memory " + page.name + ": " + std::strerror(errno);
    return false;
  }
  page.linked = true;
  void* base = MAP_FAILED;
  if (ftruncate(fd, PLAYER_PAGE_SIZE) == 0) {
    base = mmap(nullptr, PLAYER_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  close(fd);
  if (base == MAP_FAILED) {
    error = "cannot map shared memory " + page.name + ": " + std::strerror(errno);
    shm_unlink(page.name.c_str());
    page.linked = false;
    return false;
  }
  page.base = static_cast<uint8_t*>(base);
  InitPlayerPage(page.base, PLAYER_SEGMENT, static_cast<uint32_t>(getpid()));
  return true;
}

void PageUnlink(Page& page) {
  if (page.linked) shm_unlink(page.name.c_str());
  page.linked = false;
}

void PageDestroy(Page& page) {
  PageUnlink(page);
  if (page.base != nullptr) munmap(page.base, PLAYER_PAGE_SIZE);
  page.base = nullptr;
}

bool Repeats(uint8_t* page) {
  return RecordByte(page, RECORD_CONTROL).load(std::memory_order_relaxed) == CONTROL_REPEAT;
}

void Publish(const PartSetup& s, uint8_t* page, uint64_t heard, Publisher& p) {
  const uint64_t ticks = TicksAt(heard, s.format.rate_hz);
  if (ticks > p.ticks) {
    // Added, not stored: counting goes on from whatever the part wrote.
    TickCountOf(page).fetch_add(static_cast<int32_t>(ticks - p.ticks));
    p.ticks = ticks;
  }
  const SongPosition position = MusicPositionAt(heard);
  // Row before order: a part that reads order, then row, never sees the pair
  // ahead of the sound (at worst the old order with the new row, for a moment).
  RecordByte(page, RECORD_SONG_ROW).store(position.row, std::memory_order_release);
  RecordByte(page, RECORD_SONG_ORDER).store(position.order, std::memory_order_release);
  const uint32_t calls = Shared(SyncOf(page).entry_calls).load();
  if (calls != p.entry_calls && s.verbose) {
    std::fprintf(stderr, "tonvex: %s called the entry with 0 at order %u row %u, tick %d\n", s.line->program.c_str(),
                 position.order, position.row, TickCountOf(page).load());
  }
  p.entry_calls = calls;
}

bool Reap(pid_t pid, int& status) { return waitpid(pid, &status, WNOHANG) == pid; }

void EndChild(pid_t pid, int& status) {
  kill(pid, SIGTERM);
  const Clock::time_point deadline = Clock::now() + CHILD_GRACE;
  while (!Reap(pid, status)) {
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    usleep(10000);
  }
}

// A virtual-time run without capture keeps a KAV_DISPLAY that is virtual
// already (capture or none) and replaces any other with none.
bool KeepsDisplay(const PartSetup& s) {
  if (!s.virtual_time) return true;
  if (s.capture) return false;
  const char* display = std::getenv("KAV_DISPLAY");
  return display != nullptr && (std::string_view(display) == "capture" || std::string_view(display) == "none");
}

bool Dropped(std::string_view entry, const PartSetup& s) {
  const std::string_view name = entry.substr(0, entry.find('='));
  if (name == "KAV_PLAYER_SHM" || name == "KAV_TIME_START_US") return true;
  if (name == "KAV_KEYS") return s.virtual_time;
  if (name == "KAV_DISPLAY") return !KeepsDisplay(s);
  return s.capture && name.starts_with("KAV_CAPTURE_");
}

std::vector<std::string> ChildEnvironment(const PartSetup& s, const Page& page) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!Dropped(*e, s)) env.emplace_back(*e);
  }
  env.push_back("KAV_PLAYER_SHM=" + page.name);
  env.push_back("KAV_TIME_START_US=" + std::to_string(s.start_us));
  if (s.capture) {
    env.emplace_back("KAV_DISPLAY=capture");
    env.push_back("KAV_CAPTURE_RAW_FD=" + std::to_string(s.video_fd));
    env.push_back(std::string("KAV_CAPTURE_SIZE=") + RENDER_SIZE);
  } else if (!KeepsDisplay(s)) {
    env.emplace_back("KAV_DISPLAY=none");
  }
  if (!s.keys.empty()) env.push_back("KAV_KEYS=" + s.keys);
  return env;
}

pid_t Spawn(const PartSetup& s, std::vector<std::string>& env) {
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = s.line->program;
  const std::string path = "./" + program;
  std::array<char*, 2> argv = {program.data(), nullptr};
  const std::string failure = "tonvex: cannot start " + path + "\n";
  const pid_t parent = getpid();
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  // No signal handler of the player may run in the child between fork and exec.
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    if (s.video_fd >= 0) fcntl(s.video_fd, F_SETFD, 0);
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    execve(path.c_str(), argv.data(), envp.data());
    const ssize_t ignored = write(STDERR_FILENO, failure.data(), failure.size());
    (void)ignored;
    _exit(127);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return pid;
}

bool WaitAttach(const PartSetup& s, PlayerSync& sync, pid_t pid, int& status) {
  const Clock::time_point deadline = Clock::now() + ATTACH_WAIT;
  while (Shared(sync.attach_seq).load() == 0) {
    if (Reap(pid, status)) return true;
    if (StopSignal() != 0 || (!s.virtual_time && Clock::now() >= deadline)) return false;
    FutexWait(sync.attach_seq, 0, ATTACH_POLL_MS);
  }
  return false;
}

// Real time: the device's heard frame drives ticks and position.
bool RunRealTime(const PartSetup& s, uint8_t* page, pid_t pid, int& status, PartResult& result) {
  PlayerSync& sync = SyncOf(page);
  Publisher publisher;
  bool exited = false;
  AudioPlay();
  while (!exited && StopSignal() == 0) {
    MusicSetRepeat(Repeats(page));
    Publish(s, page, AudioHeardFrames(), publisher);
    // A virtual-time part that attached late is answered at once.
    const uint32_t seq = Shared(sync.request_seq).load(std::memory_order_acquire);
    if (seq != Shared(sync.answer_seq).load()) {
      Shared(sync.answer_seq).store(seq, std::memory_order_release);
      FutexWake(sync.answer_seq);
    }
    exited = Reap(pid, status);
    if (!exited) FutexWait(sync.request_seq, seq, REAL_POLL_MS);
  }
  const uint64_t heard = AudioHeardFrames();
  AudioPause();
  result.end_us = s.start_us + heard * 1000000u / s.format.rate_hz;
  return exited;
}

// Virtual time: every request of the part mixes the sound up to its clock.
bool RunLockstep(const PartSetup& s, uint8_t* page, pid_t pid, int& status, PartResult& result) {
  PlayerSync& sync = SyncOf(page);
  const size_t channels = static_cast<size_t>(s.format.channels);
  const uint64_t first_frame = FramesAt(s.start_us, s.format.rate_hz);
  std::vector<int16_t> block(MIX_BLOCK_FRAMES * channels);
  Publisher publisher;
  uint64_t mixed = 0;
  uint64_t clock_us = s.start_us;
  uint32_t answered = 0;
  Publish(s, page, 0, publisher);
  while (StopSignal() == 0) {
    const uint32_t seq = Shared(sync.request_seq).load(std::memory_order_acquire);
    if (seq == answered) {
      if (Reap(pid, status)) break;
      FutexWait(sync.request_seq, seq, VIRTUAL_POLL_MS);
      continue;
    }
    clock_us = std::max(clock_us, Shared(sync.request_us).load());
    const uint64_t target = FramesAt(clock_us, s.format.rate_hz) - first_frame;
    MusicSetRepeat(Repeats(page));
    while (mixed < target) {
      const size_t frames = static_cast<size_t>(std::min<uint64_t>(target - mixed, MIX_BLOCK_FRAMES));
      const std::span<int16_t> out(block.data(), frames * channels);
      MusicRender(out);
      if (s.silence) std::fill(out.begin(), out.end(), int16_t{0});
      if (s.wav != nullptr) WavAppend(*s.wav, out);
      mixed += frames;
    }
    Publish(s, page, mixed, publisher);
    answered = seq;
    Shared(sync.answer_seq).store(seq, std::memory_order_release);
    FutexWake(sync.answer_seq);
  }
  result.end_us = clock_us;
  return StopSignal() == 0;
}

std::string ExitText(int status) {
  if (WIFSIGNALED(status)) {
    return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  }
  return "exited with code " + std::to_string(WEXITSTATUS(status));
}

bool Runnable(const PartSetup& s) {
  const std::string& program = s.line->program;
  if (!IsPlainFileName(program)) {
    Report(s, "refused: \"" + program + "\" is not a plain file name of the current directory");
    return false;
  }
  struct stat info {};
  const std::string path = "./" + program;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) {
    Report(s, "refused: no program file \"" + program + "\" in the current directory");
    return false;
  }
  return true;
}

}  // namespace

uint64_t FramesAt(uint64_t us, uint32_t rate_hz) {
  // Exact floor of us * rate / 1e6 without overflowing 64 bits.
  return us / 1000000u * rate_hz + us % 1000000u * rate_hz / 1000000u;
}

uint64_t TicksAt(uint64_t frames, uint32_t rate_hz) { return frames * TICKS_PER_SECOND / rate_hz; }

void RequestStop(int signal_number) { stop_signal = signal_number; }
int StopSignal() { return stop_signal; }

PartResult RunPart(const PartSetup& s) {
  PartResult result;
  result.end_us = s.start_us;
  if (!Runnable(s)) return result;
  std::string error;
  if (!MusicLoad(s.line->module, error) || !MusicStart(s.format, error)) {
    Report(s, error + "; the part is not started");
    MusicStop();
    return result;
  }
  Page page;
  if (!PageCreate(page, error)) {
    Report(s, error + "; the part is not started");
    MusicStop();
    return result;
  }
  std::vector<std::string> env = ChildEnvironment(s, page);
  const pid_t pid = Spawn(s, env);
  if (pid < 0) {
    Report(s, std::string("cannot start a process: ") + std::strerror(errno));
    PageDestroy(page);
    MusicStop();
    return result;
  }
  PlayerSync& sync = SyncOf(page.base);
  int status = 0;
  bool exited = WaitAttach(s, sync, pid, status);
  const bool attached = Shared(sync.attach_seq).load() != 0;
  // Once the part has mapped the page, its name is not needed any more.
  if (attached) PageUnlink(page);
  if (!exited && StopSignal() == 0) {
    const bool lockstep = attached && Shared(sync.time_base).load() == static_cast<uint32_t>(PartTimeBase::VirtualTime);
    exited = lockstep ? RunLockstep(s, page.base, pid, status, result) : RunRealTime(s, page.base, pid, status, result);
  }
  if (!exited) {
    EndChild(pid, status);
    result.stopped = true;
  }
  const bool asked = Shared(sync.detect_calls).load() != 0;
  MusicStop();
  PageDestroy(page);
  if (result.stopped) {
    Report(s, "ended: the player was stopped");
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Report(s, ExitText(status) + "; music stopped" + (asked ? "" : " (it never asked for the player)"));
  } else if (!asked) {
    Report(s, "never asked for the player; music stopped");
  } else {
    result.ok = true;
  }
  return result;
}
