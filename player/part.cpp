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
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "link/environment.h"
#include "link/futex.h"
#include "link/page.h"
#include "link/page_file.h"
#include "player/audio.h"
#include "player/render.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Real time: a part that has not mapped the page by then gets its music anyway.
constexpr auto ATTACH_WAIT = std::chrono::milliseconds(2000);
constexpr uint32_t ATTACH_POLL_MS = 10;
constexpr uint64_t REAL_IDLE_US = 1000000;  // real time: the longest sleep (signals wake it before)
constexpr uint32_t VIRTUAL_POLL_MS = 20;  // lockstep: how often a silent part is checked for exit
constexpr uint32_t PAUSED_POLL_MS = 100;  // how often a paused part is checked for exit
constexpr auto CHILD_GRACE = std::chrono::milliseconds(1000);
constexpr size_t MIX_BLOCK_FRAMES = 4096;
constexpr uint64_t LEAD_US = 2000000;     // lockstep: how far the player mixes ahead of the part

volatile sig_atomic_t stop_signal = 0;

// Real time: the wake word of the running part's page. The part's end
// (SIGCHLD) and a stop signal wake the player through it at once, whichever
// thread the signal reaches.
std::atomic<uint32_t*> signal_wake{nullptr};

void WakeOnSignal() {
  uint32_t* word = signal_wake.load();
  if (word == nullptr) return;
  Shared(*word).fetch_add(1);
  FutexWake(*word);
}

void OnChildSignal(int) {
  const int saved_errno = errno;
  WakeOnSignal();
  errno = saved_errno;
}

struct Page {
  int fd = -1;  // handed down to the part; closed once it runs
  uint8_t* base = nullptr;
};

void Report(const PartSetup& s, const std::string& what) {
  std::fprintf(stderr, "tonvex: launch line %d (%s with %s): %s\n", s.line->line_number, s.line->program.c_str(),
               s.line->module.c_str(), what.c_str());
}

bool PageCreate(Page& page, std::string& error) {
  page.fd = CreatePageFile();
  void* base = page.fd < 0 ? MAP_FAILED : mmap(nullptr, PLAYER_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, page.fd, 0);
  if (base == MAP_FAILED) {
    error = std::string("cannot create the player's page: ") + std::strerror(errno);
    if (page.fd >= 0) close(page.fd);
    page.fd = -1;
    return false;
  }
  page.base = static_cast<uint8_t*>(base);
  InitPlayerPage(page.base, PLAYER_SEGMENT, static_cast<uint32_t>(getpid()));
  return true;
}

void PageClose(Page& page) {
  if (page.fd >= 0) close(page.fd);
  page.fd = -1;
}

void PageDestroy(Page& page) {
  PageClose(page);
  if (page.base != nullptr) munmap(page.base, PLAYER_PAGE_SIZE);
  page.base = nullptr;
}

bool Repeats(uint8_t* page) {
  return RecordByte(page, RECORD_CONTROL).load(std::memory_order_relaxed) == CONTROL_REPEAT;
}

// The entry calls with 0 since the player last looked, with the tick and
// position of the record as the part left it (it brings the record to its
// moment before each call).
void ReportEntryCalls(const PartSetup& s, uint8_t* page, uint32_t& reported) {
  const uint32_t calls = Shared(SyncOf(page).entry_calls).load();
  if (calls != reported && s.verbose) {
    std::fprintf(stderr, "tonvex: %s called the entry with 0 at order %u row %u, tick %d\n", s.line->program.c_str(),
                 RecordByte(page, RECORD_SONG_ORDER).load(), RecordByte(page, RECORD_SONG_ROW).load(),
                 TickCountOf(page).load());
  }
  reported = calls;
}

bool Reap(pid_t pid, int& status) { return waitpid(pid, &status, WNOHANG) == pid; }

// Waits for a part that is exiting; false when the player is told to stop first.
bool AwaitExit(pid_t pid, int& status) {
  while (waitpid(pid, &status, 0) != pid) {
    if (errno != EINTR || StopSignal() != 0) return false;
  }
  return true;
}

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
  const char* display = std::getenv(ENV_DISPLAY);
  return display != nullptr && (std::string_view(display) == "capture" || std::string_view(display) == "none");
}

bool Dropped(std::string_view entry, const PartSetup& s) {
  const std::string_view name = entry.substr(0, entry.find('='));
  if (name == ENV_PLAYER_FD || name == ENV_TIME_START_US || name == ENV_START) return true;
  if (name == ENV_KEYS) return s.virtual_time;
  if (name == ENV_DISPLAY) return !KeepsDisplay(s);
  return s.capture && name.starts_with(ENV_CAPTURE_PREFIX);
}

std::vector<std::string> ChildEnvironment(const PartSetup& s, const Page& page) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!Dropped(*e, s)) env.emplace_back(*e);
  }
  env.push_back(std::string(ENV_PLAYER_FD) + "=" + std::to_string(page.fd));
  env.push_back(std::string(ENV_TIME_START_US) + "=" + std::to_string(s.start_us));
  if (s.capture) {
    env.push_back(std::string(ENV_DISPLAY) + "=capture");
    env.push_back(std::string(ENV_CAPTURE_NATIVE_FD) + "=" + std::to_string(s.video_fd));
  } else if (!KeepsDisplay(s)) {
    env.push_back(std::string(ENV_DISPLAY) + "=none");
  }
  if (!s.keys.empty()) env.push_back(std::string(ENV_KEYS) + "=" + s.keys);
  if (!s.start.empty()) env.push_back(std::string(ENV_START) + "=" + s.start);
  return env;
}

pid_t Spawn(const PartSetup& s, std::vector<std::string>& env, int page_fd) {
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
    if (s.quiet) {
      const int nowhere = open("/dev/null", O_WRONLY);
      if (nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0) _exit(127);
      close(nowhere);
    }
    if (s.video_fd >= 0) fcntl(s.video_fd, F_SETFD, 0);
    fcntl(page_fd, F_SETFD, 0);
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

// Where a leg of the part's run begins (the part starts in one time base and
// may switch, docs/player.md): the part's clock then, the frame of its sound
// heard (real time) or due (lockstep) at that moment, and what goes on into
// the next leg: the sound from `frame` on that is mixed already and its
// positions (into real time it plays first; into lockstep it has been handed
// to the device and is not heard again).
struct Leg {
  uint64_t us = 0;
  uint64_t frame = 0;
  uint64_t ticks = 0;                  // ticks added to the record so far
  uint32_t entry_calls = 0;            // entry calls reported so far
  std::vector<int16_t> lead_in;        // into real time: sound mixed already, from `frame` on
  uint64_t lead_frames = 0;            // the frames mixed already, from `frame` on
  std::vector<PositionMark> marks;     // their changes of position (into lockstep: the first at `frame`)
};

enum class LegEnd : uint8_t { Exited, Switched, Stopped };

bool Switched(PlayerSync& sync) {
  return Shared(sync.time_switches).load(std::memory_order_acquire) !=
         Shared(sync.switches_answered).load(std::memory_order_relaxed);
}

// Real time: the positions of the sound from frame `from` up to `to`: the one
// at `from` (returned) and each change after it, into `changes` (at most
// `most`; `to` comes down to the first change left out): from the marks a
// lockstep leg left while its sound plays, then the music's own.
SongPosition PositionsFrom(const Leg& leg, SongPosition before, uint64_t from, uint64_t& to,
                           std::vector<PositionMark>& changes, size_t most, std::vector<FrameStart>& scratch) {
  SongPosition at = before;
  changes.clear();
  const auto take = [&](uint64_t frame, SongPosition p) {
    if (frame <= from) {
      at = p;
      return;
    }
    if (frame >= to) return;
    const SongPosition last = changes.empty() ? at : SongPosition{changes.back().order, changes.back().row};
    if (p == last) return;
    if (changes.size() == most) {
      to = frame;
      return;
    }
    changes.push_back({frame, p.order, p.row});
  };
  const uint64_t lead_end = leg.frame + leg.lead_frames;
  for (const PositionMark& m : leg.marks) {
    if (m.frame < lead_end) take(m.frame, {m.order, m.row});
  }
  const uint64_t music_from = std::max(from, lead_end);
  if (music_from < to) {
    take(music_from, MusicPositionsAfter(music_from, scratch));
    for (const FrameStart& f : scratch) take(f.frame, f.position);
  }
  return at;
}

// With --verbose, once a minute of sound heard: how far the position a part
// reads strays from the sound. At each new sound clock, the frame the clock
// before had brought a part to by then against the frame the new one says is
// heard: behind on average and at most, ahead at most (the record then stands
// until the sound is there); and how the sound keeps pace with the wall clock.
struct SyncReport {
  Clock::time_point start = Clock::now();
  uint64_t worst_behind = 0;  // frames
  uint64_t worst_ahead = 0;   // frames
  uint64_t behind_sum = 0;    // frames
  uint64_t clocks = 0;
  uint64_t next_minute = 1;
};

void NoteSync(const PartSetup& s, const SoundClock& told, const SoundClock& now_told, int64_t now_us, SyncReport& r) {
  const uint32_t rate = s.format.rate_hz;
  const uint64_t read = HeardFrame(told, rate, now_us, 0);
  const uint64_t heard = HeardFrame(now_told, rate, now_us, 0);
  if (read < heard) {
    r.worst_behind = std::max(r.worst_behind, heard - read);
    r.behind_sum += heard - read;
  } else {
    r.worst_ahead = std::max(r.worst_ahead, read - heard);
  }
  ++r.clocks;
  if (heard - now_told.floor < r.next_minute * 60 * rate) return;
  const double wall_s = std::chrono::duration<double>(Clock::now() - r.start).count();
  const double ms_per_frame = 1000.0 / rate;
  const double mean_behind = static_cast<double>(r.behind_sum) / static_cast<double>(r.clocks);
  std::fprintf(stderr,
               "tonvex: %s after %.3f s of sound: wall clock %.3f s, position given %.2f ms behind on average, "
               "at most %.2f ms behind, at most %.2f ms ahead\n",
               s.line->program.c_str(), static_cast<double>(heard - now_told.floor) / rate, wall_s,
               mean_behind * ms_per_frame, static_cast<double>(r.worst_behind) * ms_per_frame,
               static_cast<double>(r.worst_ahead) * ms_per_frame);
  r.worst_behind = r.worst_ahead = r.behind_sum = r.clocks = 0;
  ++r.next_minute;
}

// Until the sound starts it stands at the leg's first frame, where the record is.
SoundClock StandingAtLeg(const Leg& leg, SongPosition at) {
  return {.stands = 1, .frame = static_cast<int64_t>(leg.frame), .mixed = leg.frame, .from = leg.frame,
          .floor = leg.frame, .floor_us = leg.us, .order = at.order, .row = at.row};
}

// Real time: what the output's listener needs to tell the part where the sound stands.
struct Hearing {
  const PartSetup* s = nullptr;
  uint8_t* page = nullptr;
  const Leg* leg = nullptr;
  SongPosition before{};  // the record's position when the leg began
  SoundClock told{};      // the sound clock last told the part
  SyncReport report;
  std::vector<PositionMark> changes;
  std::vector<FrameStart> scratch;
};

// The positions the music keeps, from a second before the sound heard: a
// switch out of real time looks up the position of the moment the part saw.
constexpr uint64_t KEPT_MARKS_S = 1;

// The output tells where its sound stands (on its thread, or on the player's
// while it does not run): the control byte goes to the music before it mixes
// on, and the part gets the sound clock with the positions up to the sound
// mixed, by which it brings the record to the sound whenever it reads it.
void Hear(void* context, const AudioClock& clock) {
  Hearing& h = *static_cast<Hearing*>(context);
  const PartSetup& s = *h.s;
  const Leg& leg = *h.leg;
  const uint32_t rate = s.format.rate_hz;
  MusicSetRepeat(Repeats(h.page));
  SoundClock told;
  told.stands = clock.stands ? 1 : 0;
  told.at_us = clock.at_us;
  told.frame = static_cast<int64_t>(leg.frame) + clock.frame;
  told.mixed = leg.frame + clock.mixed;
  told.floor = leg.frame;
  told.floor_us = leg.us;
  const int64_t now_us = MonotonicMicros();
  told.from = HeardFrame(told, rate, now_us, h.told.from);
  const SongPosition at = PositionsFrom(leg, h.before, told.from, told.mixed, h.changes, MARK_RING, h.scratch);
  told.order = at.order;
  told.row = at.row;
  if (s.verbose && told.stands == 0 && h.told.stands == 0) NoteSync(s, h.told, told, now_us, h.report);
  WriteSoundClock(SyncOf(h.page), told, h.changes);
  h.told = told;
  if (told.from > KEPT_MARKS_S * rate) MusicPositionAt(told.from - KEPT_MARKS_S * rate);
}

// Real time: the output's sound drives ticks and position. The part brings
// the record to the sound clock the output's listener (Hear) sets whenever it
// moves on. The player's thread sleeps until the part asks something, pauses,
// switches its time base or ends (a part killed wakes it by SIGCHLD).
LegEnd RunRealTime(const PartSetup& s, uint8_t* page, pid_t pid, int& status, Leg& leg) {
  PlayerSync& sync = SyncOf(page);
  Hearing hearing;
  hearing.s = &s;
  hearing.page = page;
  hearing.leg = &leg;
  hearing.before = {RecordByte(page, RECORD_SONG_ORDER).load(), RecordByte(page, RECORD_SONG_ROW).load()};
  hearing.told = StandingAtLeg(leg, hearing.before);
  WriteSoundClock(sync, hearing.told, {});
  uint32_t entry_calls = leg.entry_calls;
  if (MusicWrapHeld()) {
    MusicSetRepeat(Repeats(page));
    MusicResolveWrap();
  }
  MusicHoldWraps(false);
  if (Switched(sync)) {
    // The part went over to real time before lockstep began: it starts here.
    Shared(sync.mode).store(static_cast<uint32_t>(PlayerMode::RealTime));
    Shared(sync.switches_answered).store(Shared(sync.time_switches).load(), std::memory_order_release);
    Shared(sync.progress_seq).fetch_add(1, std::memory_order_release);
    FutexWake(sync.progress_seq);
  }
  LegEnd end = LegEnd::Stopped;
  MusicSetRepeat(Repeats(page));
  AudioPlay(std::move(leg.lead_in), Hear, &hearing);
  leg.lead_in.clear();
  // The part's end wakes the player's sleep below (SA_RESTART: other waits go on).
  struct sigaction on_child {};
  struct sigaction before_child {};
  on_child.sa_handler = OnChildSignal;
  on_child.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigemptyset(&on_child.sa_mask);
  signal_wake.store(&sync.wake_seq);
  sigaction(SIGCHLD, &on_child, &before_child);
  while (StopSignal() == 0) {
    // Read before the looks below: a signal after them changes it, so the sleep does not begin.
    const uint32_t wake = Shared(sync.wake_seq).load();
    ReportEntryCalls(s, page, entry_calls);
    if (Shared(sync.paused).load(std::memory_order_acquire) != 0) {
      // The part's window is paused: the sound stands still until it goes on.
      AudioHold(true);
      FutexWait(sync.paused, 1, PAUSED_POLL_MS);
      if (Reap(pid, status)) {
        end = LegEnd::Exited;
        break;
      }
      continue;
    }
    AudioHold(false);
    // A virtual-time part that attached late is answered at once.
    const uint32_t seq = Shared(sync.request_seq).load(std::memory_order_acquire);
    if (seq != Shared(sync.answer_seq).load()) {
      Shared(sync.answer_seq).store(seq, std::memory_order_release);
      FutexWake(sync.answer_seq);
    }
    if (Shared(sync.leaving).load() != 0) {
      end = AwaitExit(pid, status) ? LegEnd::Exited : LegEnd::Stopped;
      break;
    }
    if (Reap(pid, status)) {
      end = LegEnd::Exited;
      break;
    }
    if (Switched(sync)) {
      end = LegEnd::Switched;
      break;
    }
    Shared(sync.player_waiting).store(1);
    if (Shared(sync.request_seq).load() == seq && Shared(sync.leaving).load() == 0 && !Switched(sync) &&
        Shared(sync.paused).load() == 0 && StopSignal() == 0) {
      FutexWaitMicros(sync.wake_seq, wake, REAL_IDLE_US);
    }
    Shared(sync.player_waiting).store(0);
  }
  sigaction(SIGCHLD, &before_child, nullptr);
  signal_wake.store(nullptr);
  const uint64_t heard = AudioHeardFrames();
  AudioPause();
  ReportEntryCalls(s, page, entry_calls);
  leg.entry_calls = entry_calls;
  if (end == LegEnd::Switched) {
    // Lockstep goes on from the part's clock at the switch and the frame its
    // record had come to then, with the ticks due there and the positions of
    // the sound mixed past it (handed to the device, not heard again).
    const uint64_t rendered = MusicRendered();
    const uint64_t frame = std::clamp<uint64_t>(Shared(sync.switch_frame).load(), leg.frame, rendered);
    uint64_t to = rendered;
    std::vector<PositionMark> changes;
    const SongPosition at = PositionsFrom(leg, hearing.before, frame, to, changes, SIZE_MAX, hearing.scratch);
    leg.marks.assign(1, PositionMark{frame, at.order, at.row});
    leg.marks.insert(leg.marks.end(), changes.begin(), changes.end());
    leg.us = Shared(sync.switch_us).load();
    leg.frame = frame;
    leg.ticks = TicksAt(frame, s.format.rate_hz);
    leg.lead_frames = rendered - frame;
  } else {
    leg.us += heard * 1000000u / s.format.rate_hz;
  }
  return end;
}

// Virtual time: the player mixes ahead of the part's clock, at most
// LEAD_FRAMES, and hands the part the song positions of what it mixed as
// marks; the part brings the record to its own moment whenever it reads or
// writes it. The part waits for the player only when the player has not yet
// mixed the moment it reads, and asks it only when an entry call is to be
// reported or the song's end needs the control byte of that moment. The sound
// goes to the WAV file as the part's clock passes it.
struct Lockstep {
  const PartSetup* s = nullptr;
  uint8_t* page = nullptr;
  size_t channels = 2;
  uint64_t first_frame = 0;       // of the show, where the part's clock starts
  uint64_t clock_us = 0;          // the part's clock as last seen
  uint64_t written = 0;           // frames handed to the WAV file
  std::vector<int16_t> ahead;     // frames mixed past `written`, from sample ahead_at on
  size_t ahead_at = 0;            // samples at the front already handed on (dropped in bulk)
  SongPosition marked{};          // the position of the last mark
  uint32_t entry_calls = 0;
  // After a real-time leg: the marks of the sound mixed then that wait for
  // room in the ring (nothing is mixed before they are in).
  std::vector<PositionMark> carried;
};

PlayerSync& SyncIn(Lockstep& l) { return SyncOf(l.page); }

uint64_t ClockFrame(const Lockstep& l, uint64_t us) {
  return FramesAt(std::max(us, l.s->start_us), l.s->format.rate_hz) - l.first_frame;
}

void AddMark(Lockstep& l, uint64_t frame, SongPosition position) {
  PlayerSync& sync = SyncIn(l);
  const uint32_t tail = Shared(sync.mark_tail).load(std::memory_order_relaxed);
  sync.marks[tail % MARK_RING] = {frame, position.order, position.row};
  Shared(sync.mark_tail).store(tail + 1, std::memory_order_release);
  l.marked = position;
}

bool RingFull(Lockstep& l) {
  PlayerSync& sync = SyncIn(l);
  return Shared(sync.mark_tail).load(std::memory_order_relaxed) - Shared(sync.mark_head).load(std::memory_order_acquire) >=
         MARK_RING;
}

// A mark of the sound mixed in real time: into the ring behind those waiting.
void Carry(Lockstep& l, const PositionMark& mark) {
  l.carried.push_back(mark);
  l.marked = {mark.order, mark.row};
}

// Moves waiting marks into the ring as far as it has room; true if any moved.
bool MoveCarried(Lockstep& l) {
  size_t moved = 0;
  while (moved < l.carried.size() && !RingFull(l)) {
    const PositionMark& mark = l.carried[moved++];
    AddMark(l, mark.frame, {mark.order, mark.row});
  }
  l.carried.erase(l.carried.begin(), l.carried.begin() + static_cast<std::ptrdiff_t>(moved));
  return moved != 0;
}

// What the part may now rely on: every position change up to `covered`.
void PublishProgress(Lockstep& l) {
  PlayerSync& sync = SyncIn(l);
  const uint64_t rendered = MusicRendered();
  const uint64_t frame_end = MusicFrameEnd();
  uint64_t covered = frame_end == UINT64_MAX ? UINT64_MAX : rendered;
  if (MusicWrapHeld()) {
    covered = rendered - 1;  // the frame at `rendered` waits for the control byte
    Shared(sync.decide_us).store(MomentOfFrame(l.first_frame + rendered, l.s->format.rate_hz));
  } else {
    Shared(sync.decide_us).store(NEVER_US);
  }
  if (!l.carried.empty()) covered = std::min(covered, l.carried.front().frame - 1);
  Shared(sync.covered).store(covered, std::memory_order_release);
  Shared(sync.progress_seq).fetch_add(1, std::memory_order_release);
  if (Shared(sync.part_waiting).load() != 0) FutexWake(sync.progress_seq);
}

// A mark for the libxmp frame begun where the mixing stands, if its position is new.
void MarkPosition(Lockstep& l) {
  const uint64_t rendered = MusicRendered();
  const SongPosition position = MusicPositionAt(rendered);
  if (!(position == l.marked)) AddMark(l, rendered, position);
}

// Mixes one libxmp frame (or a block of silence after the song) and marks a
// new position; false when there is nothing to mix before the part moves on.
bool MixStep(Lockstep& l, uint64_t until) {
  const uint64_t rendered = MusicRendered();
  if (MusicWrapHeld() || rendered >= until || RingFull(l) || !l.carried.empty()) return false;
  const uint64_t frame_end = MusicFrameEnd();
  const uint64_t frames = std::min<uint64_t>(frame_end == UINT64_MAX ? MIX_BLOCK_FRAMES : frame_end - rendered, until - rendered);
  const size_t at = l.ahead.size();
  l.ahead.resize(at + frames * l.channels);
  const std::span<int16_t> out(l.ahead.data() + at, frames * l.channels);
  MusicRender(out);  // no frames at first: begins the song's first frame
  if (l.s->silence) std::fill(out.begin(), out.end(), int16_t{0});
  MarkPosition(l);
  return true;
}

// The frames of the sound from frame `written` that belong to the output: a
// part with a start inside the show says where its output began; nothing
// before that is written. (It says so at the refresh it begins with, before its
// clock moves past it, so no frame after the start is handed on unseen.)
std::span<const int16_t> OutputPart(const Lockstep& l, std::span<const int16_t> sound) {
  if (l.s->start.empty()) return sound;
  PlayerSync& sync = SyncOf(l.page);
  if (Shared(sync.output_started).load(std::memory_order_acquire) == 0) return {};
  const uint64_t begin = FramesAt(Shared(sync.output_us).load(), l.s->format.rate_hz) - l.first_frame;
  if (begin <= l.written) return sound;
  const uint64_t skip = std::min<uint64_t>(begin - l.written, sound.size() / l.channels);
  return sound.subspan(static_cast<size_t>(skip) * l.channels);
}

// Hands the WAV file the sound up to the part's clock.
void WriteUpTo(Lockstep& l, uint64_t frame) {
  const uint64_t rendered = MusicRendered();
  const uint64_t upto = std::min(frame, rendered);
  if (upto <= l.written) return;
  const size_t samples = static_cast<size_t>(upto - l.written) * l.channels;
  const std::span<const int16_t> sound(l.ahead.data() + l.ahead_at, samples);
  if (l.s->wav != nullptr) WavAppend(*l.s->wav, OutputPart(l, sound));
  l.ahead_at += samples;
  if (l.ahead_at * 2 >= l.ahead.size()) {
    l.ahead.erase(l.ahead.begin(), l.ahead.begin() + static_cast<std::ptrdiff_t>(l.ahead_at));
    l.ahead_at = 0;
  }
  l.written = upto;
}

// The control byte decides a held start-over once the part's clock is there.
void Decide(Lockstep& l) {
  if (!MusicWrapHeld() || ClockFrame(l, l.clock_us) < MusicRendered()) return;
  MusicSetRepeat(Repeats(l.page));
  MusicResolveWrap();
  MarkPosition(l);
  PublishProgress(l);
}

void Answer(Lockstep& l, uint32_t seq) {
  PlayerSync& sync = SyncIn(l);
  l.clock_us = std::max(l.clock_us, Shared(sync.request_us).load());
  Decide(l);
  const uint32_t calls = Shared(sync.entry_calls).load();
  if (calls != l.entry_calls && l.s->capture) RenderSceneStarts(calls);
  if (calls != l.entry_calls && l.s->verbose) {
    // The part brought the record to its clock before it asked.
    std::fprintf(stderr, "tonvex: %s called the entry with 0 at order %u row %u, tick %d\n", l.s->line->program.c_str(),
                 RecordByte(l.page, RECORD_SONG_ORDER).load(), RecordByte(l.page, RECORD_SONG_ROW).load(),
                 TickCountOf(l.page).load());
  }
  l.entry_calls = calls;
  Shared(sync.answer_seq).store(seq, std::memory_order_release);
  FutexWake(sync.answer_seq);
}

// The part is gone: the sound up to its last moment, nothing after.
void Finish(Lockstep& l) {
  l.clock_us = std::max(l.clock_us, Shared(SyncIn(l).clock_us).load());
  const uint64_t last = ClockFrame(l, l.clock_us);
  PlayerSync& sync = SyncIn(l);
  do {
    Decide(l);
    // No one takes the marks any more.
    Shared(sync.mark_head).store(Shared(sync.mark_tail).load());
    MoveCarried(l);
  } while (MixStep(l, last) || !l.carried.empty());
  WriteUpTo(l, last);
}

// Going into lockstep after a real-time leg: the frame numbering goes on from
// the frame the part's record had come to, the ticks from those added, the
// marks from the position there, through the sound mixed in real time.
void ResumeLockstep(Lockstep& l, const Leg& leg) {
  PlayerSync& sync = SyncIn(l);
  Shared(sync.first_frame).store(l.first_frame);
  Shared(sync.ticks_base).store(leg.ticks);
  Shared(sync.mark_head).store(Shared(sync.mark_tail).load());
  l.marked = {UINT8_MAX, UINT8_MAX};  // the position at the switch is marked anew
  for (const PositionMark& mark : leg.marks) Carry(l, mark);
  const uint64_t rendered = MusicRendered();
  const SongPosition position = MusicPositionAt(rendered);
  if (!(position == l.marked)) Carry(l, {rendered, position.order, position.row});
  MoveCarried(l);
  Shared(sync.mode).store(static_cast<uint32_t>(PlayerMode::Lockstep));
}

LegEnd RunLockstep(const PartSetup& s, uint8_t* page, pid_t pid, int& status, Leg& leg, PartResult& result) {
  Lockstep l;
  l.s = &s;
  l.page = page;
  l.channels = static_cast<size_t>(s.format.channels);
  // Frame `leg.frame` at the part's moment `leg.us`; should the music have run
  // ahead of that moment (the device's buffer after a real-time leg), the
  // record waits at the switch until the part's clock catches up.
  const uint64_t at_leg = FramesAt(leg.us, s.format.rate_hz);
  l.first_frame = at_leg > leg.frame ? at_leg - leg.frame : 0;
  l.clock_us = leg.us;
  l.written = leg.frame;
  // The sound mixed past that frame in real time went to the device: silence here.
  l.ahead.assign(static_cast<size_t>(MusicRendered() - std::min(MusicRendered(), leg.frame)) * l.channels, 0);
  l.entry_calls = leg.entry_calls;
  PlayerSync& sync = SyncOf(page);
  MusicHoldWraps(true);
  if (Switched(sync)) {
    ResumeLockstep(l, leg);
    Shared(sync.switches_answered).store(Shared(sync.time_switches).load(), std::memory_order_release);
    PublishProgress(l);
  }
  const uint64_t lead = FramesAt(LEAD_US, s.format.rate_hz);
  uint32_t answered = Shared(sync.answer_seq).load();
  bool exited = false;
  bool switched = false;
  while (StopSignal() == 0) {
    const uint32_t seq = Shared(sync.request_seq).load(std::memory_order_acquire);
    if (seq != answered) {
      Answer(l, seq);
      answered = seq;
    }
    l.clock_us = std::max(l.clock_us, Shared(sync.clock_us).load());
    if (Shared(sync.leaving).load() != 0) {
      // The part has said its last moment: it is exiting.
      exited = AwaitExit(pid, status);
      break;
    }
    if (Switched(sync)) {
      switched = true;
      break;
    }
    WriteUpTo(l, ClockFrame(l, l.clock_us));
    if (MoveCarried(l)) PublishProgress(l);
    const uint64_t until = ClockFrame(l, l.clock_us) + lead;
    if (MixStep(l, until)) {
      PublishProgress(l);
      continue;
    }
    // Nothing to mix: sleep until the part's clock has used up half the lead,
    // or until the part asks (a held start-over, a full ring of marks).
    const uint64_t rendered = MusicRendered();
    const bool lead_reached = !MusicWrapHeld() && !RingFull(l) && l.carried.empty();
    const uint64_t wake_us =
        lead_reached ? MomentOfFrame(l.first_frame + rendered - lead / 2, s.format.rate_hz) : NEVER_US;
    Shared(sync.wake_us).store(wake_us);
    const uint32_t wake = Shared(sync.wake_seq).load();
    Shared(sync.player_waiting).store(1);
    if (Shared(sync.request_seq).load() == seq && Shared(sync.leaving).load() == 0 &&
        Shared(sync.clock_us).load() < wake_us && !Switched(sync)) {
      if (Reap(pid, status)) {
        exited = true;
        break;
      }
      FutexWait(sync.wake_seq, wake, VIRTUAL_POLL_MS);
    }
    Shared(sync.player_waiting).store(0);
  }
  if (exited) Finish(l);
  result.handshakes = Shared(sync.handshakes).load();  // the part counts its waits and questions
  if (switched) {
    // Real time goes on from the switch: the sound mixed ahead of it plays
    // first, with the positions the part has not taken yet.
    leg.us = Shared(sync.switch_us).load();
    leg.frame = ClockFrame(l, leg.us);
    WriteUpTo(l, leg.frame);
    leg.ticks = TicksAt(leg.frame, s.format.rate_hz);
    leg.entry_calls = l.entry_calls;
    leg.lead_in.assign(l.ahead.begin() + static_cast<std::ptrdiff_t>(l.ahead_at), l.ahead.end());
    leg.lead_frames = leg.lead_in.size() / l.channels;
    leg.marks.clear();
    for (uint32_t i = Shared(sync.mark_head).load(); i != Shared(sync.mark_tail).load(); ++i) {
      leg.marks.push_back(sync.marks[i % MARK_RING]);
    }
    leg.marks.insert(leg.marks.end(), l.carried.begin(), l.carried.end());
    // The part reads the sound clock as soon as it hears the answer.
    WriteSoundClock(sync, StandingAtLeg(leg, {RecordByte(page, RECORD_SONG_ORDER).load(), RecordByte(page, RECORD_SONG_ROW).load()}), {});
    Shared(sync.mode).store(static_cast<uint32_t>(PlayerMode::RealTime));
    Shared(sync.switches_answered).store(Shared(sync.time_switches).load(), std::memory_order_release);
    Shared(sync.progress_seq).fetch_add(1, std::memory_order_release);
    FutexWake(sync.progress_seq);
    return LegEnd::Switched;
  }
  leg.us = l.clock_us;
  return exited ? LegEnd::Exited : LegEnd::Stopped;
}

// For the whole-show bench: how often the part had to meet the player.
void ReportLockstep(const PartSetup& s, const PartResult& r) {
  const uint64_t refreshes = (r.end_us - s.start_us) * 70 / 1000000;
  std::fprintf(stderr, "tonvex: lockstep: %s: %u round trips over %llu refreshes\n", s.line->program.c_str(), r.handshakes,
               static_cast<unsigned long long>(refreshes));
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

void RequestStop(int signal_number) {
  stop_signal = signal_number;
  WakeOnSignal();
}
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
  PlayerSync& sync = SyncOf(page.base);
  sync.rate_hz = s.format.rate_hz;
  sync.first_frame = FramesAt(s.start_us, s.format.rate_hz);
  std::vector<std::string> env = ChildEnvironment(s, page);
  const pid_t pid = Spawn(s, env, page.fd);
  // The part holds the page's file now: no name and no descriptor of it are left here.
  PageClose(page);
  if (pid < 0) {
    Report(s, std::string("cannot start a process: ") + std::strerror(errno));
    PageDestroy(page);
    MusicStop();
    return result;
  }
  int status = 0;
  bool exited = WaitAttach(s, sync, pid, status);
  const bool attached = Shared(sync.attach_seq).load() != 0;
  if (!exited && StopSignal() == 0) {
    const bool lockstep = attached && Shared(sync.time_base).load() == static_cast<uint32_t>(PartTimeBase::VirtualTime);
    Leg leg;
    leg.us = s.start_us;
    if (!lockstep) WriteSoundClock(sync, StandingAtLeg(leg, {}), {});
    Shared(sync.mode).store(static_cast<uint32_t>(lockstep ? PlayerMode::Lockstep : PlayerMode::RealTime));
    Shared(sync.progress_seq).fetch_add(1);
    FutexWake(sync.progress_seq);
    LegEnd end = LegEnd::Switched;
    while (end == LegEnd::Switched && StopSignal() == 0) {
      const bool virtual_leg = Shared(sync.time_base).load() == static_cast<uint32_t>(PartTimeBase::VirtualTime);
      end = attached && virtual_leg ? RunLockstep(s, page.base, pid, status, leg, result)
                                    : RunRealTime(s, page.base, pid, status, leg);
    }
    exited = end == LegEnd::Exited;
    result.end_us = leg.us;
    if (lockstep && std::getenv(ENV_LOCKSTEP_STATS) != nullptr) ReportLockstep(s, result);
  }
  if (!exited) {
    EndChild(pid, status);
    result.stopped = true;
  }
  const bool asked = Shared(sync.detect_calls).load() != 0;
  result.output_started = s.start.empty() || Shared(sync.output_started).load() != 0;
  MusicStop();
  PageDestroy(page);
  result.quit = !result.stopped && WIFEXITED(status) && WEXITSTATUS(status) == EXIT_VIEWER_QUIT;
  if (result.stopped) {
    Report(s, "ended: the player was stopped");
  } else if (result.quit) {
    // The user ended the show: nothing went wrong, and the launch list ends here.
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Report(s, ExitText(status) + "; music stopped" + (asked ? "" : " (it never asked for the player)"));
  } else if (!asked) {
    Report(s, "never asked for the player; music stopped");
  } else {
    result.ok = true;
  }
  return result;
}
