// The part as a process of its own: the page's file it inherits, the
// environment of the contract, its start, its end and the signals that wake
// the player meanwhile.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "link/environment.h"
#include "link/futex.h"
#include "link/page.h"
#include "link/page_file.h"
#include "player/part_local.h"

// Carries a part from its start to its wait status. PageCreate maps a shared file, SpawnPart forks
// a child that inherits its descriptor and learns its number from ChildEnvironment, and WaitAttach
// watches the page for the part's sign; Reap, AwaitExit or EndChild then collect the end into
// Child. PageClose may come only after SpawnPart, since the child needs the descriptor at the
// fork. Stop signals and SIGCHLD share one path to the sleeping player: signal_wake points at a
// word of the page, which the handlers raise and wake.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Real time: a part that has not mapped the page by then gets its music anyway.
constexpr auto ATTACH_WAIT = std::chrono::milliseconds(2000);
// Bounds each sleep in WaitAttach, because neither the child's end nor a stop changes the word it
// sleeps on.
constexpr uint32_t ATTACH_POLL_MS = 10;
constexpr auto CHILD_GRACE = std::chrono::milliseconds(1000);

// Written in a signal handler, hence the type; 0 means that no stop was asked.
volatile sig_atomic_t stop_signal = 0;

// Real time: the wake word of the running part's page. The part's end
// (SIGCHLD) and a stop signal wake the player through it at once, whichever
// thread the signal reaches.
std::atomic<uint32_t*> signal_wake{nullptr};
// The SIGCHLD action found by WakeOnChildEnd, put back when the leg is over.
struct sigaction before_child {};

// Runs inside signal handlers, so it keeps to atomics and a futex call. The word is raised before
// the wake: a player that has read the old value but is not yet asleep then finds it changed, and
// its futex wait returns at once.
void WakeOnSignal() {
  uint32_t* word = signal_wake.load();
  if (word == nullptr) return;
  Shared(*word).fetch_add(1);
  FutexWake(*word);
}

void OnChildSignal(int) {
  // The signal may land between a failed call and the look at its errno in the interrupted code.
  const int saved_errno = errno;
  WakeOnSignal();
  errno = saved_errno;
}

// A virtual-time run without capture keeps a KAV_DISPLAY that is virtual
// already (capture or none) and replaces any other with none.
bool KeepsDisplay(const PartSetup& s) {
  if (!s.virtual_time) return true;
  if (s.capture) return false;
  const char* display = std::getenv(ENV_DISPLAY);
  return display != nullptr && (std::string_view(display) == "capture" || std::string_view(display) == "none");
}

// The player's own settings of the contract are never handed on as they are.
bool Dropped(std::string_view entry, const PartSetup& s) {
  // An entry without '=' is taken whole as the name, as find then gives npos.
  const std::string_view name = entry.substr(0, entry.find('='));
  if (name == ENV_PLAYER_FD || name == ENV_TIME_START_US || name == ENV_START || name == ENV_WINDOW_FD) return true;
  if (name == ENV_KEYS) return s.virtual_time;
  if (name == ENV_DISPLAY) return !KeepsDisplay(s);
  return s.capture && name.starts_with(ENV_CAPTURE_PREFIX);
}

std::string Setting(const char* name, const std::string& value) { return std::string(name) + "=" + value; }

std::vector<std::string> ChildEnvironment(const PartSetup& s, const Page& page) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!Dropped(*e, s)) env.emplace_back(*e);
  }
  env.push_back(Setting(ENV_PLAYER_FD, std::to_string(page.fd)));
  env.push_back(Setting(ENV_TIME_START_US, std::to_string(s.start_us)));
  if (s.capture) {
    env.push_back(Setting(ENV_DISPLAY, "capture"));
    env.push_back(Setting(ENV_CAPTURE_NATIVE_FD, std::to_string(s.video_fd)));
  } else if (!KeepsDisplay(s)) {
    // Reached only in virtual time without capture, when KAV_DISPLAY was unset or was dropped
    // above.
    env.push_back(Setting(ENV_DISPLAY, "none"));
  }
  if (s.window_fd >= 0) env.push_back(Setting(ENV_WINDOW_FD, std::to_string(s.window_fd)));
  if (!s.keys.empty()) env.push_back(Setting(ENV_KEYS, s.keys));
  if (!s.start.empty()) env.push_back(Setting(ENV_START, s.start));
  return env;
}

}  // namespace

void RequestStop(int signal_number) {
  // Stored before the wake, so that the woken thread already sees the stop.
  stop_signal = signal_number;
  WakeOnSignal();
}
int StopSignal() { return stop_signal; }

bool PageCreate(Page& page, std::string& error) {
  page.fd = CreatePageFile();
  void* base = page.fd < 0 ? MAP_FAILED : mmap(nullptr, PLAYER_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, page.fd, 0);
  if (base == MAP_FAILED) {
    // The text is made before close, which may overwrite errno.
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

TerminalModes SaveTerminalModes() {
  TerminalModes modes;
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return modes;
  if (tcgetpgrp(fd) != getpgrp() || tcgetattr(fd, &modes.saved) != 0) {
    close(fd);
    return modes;
  }
  // Set only once both checks have passed: a negative fd tells RestoreTerminalModes that there is
  // nothing to put back.
  modes.fd = fd;
  return modes;
}

void RestoreTerminalModes(TerminalModes& modes) {
  if (modes.fd < 0) return;
  // Asked again because the foreground may have changed since the save; tcsetattr from a
  // background group would raise SIGTTOU and could stop the player.
  if (tcgetpgrp(modes.fd) == getpgrp()) tcsetattr(modes.fd, TCSANOW, &modes.saved);
  close(modes.fd);
  modes.fd = -1;
}

bool Runnable(const PartSetup& s) {
  const std::string& program = s.line->program;
  if (!IsPlainFileName(program)) {
    Report(s, "refused: " + QuotedSetting(program) + " is not a plain file name of the current directory");
    return false;
  }
  struct stat info {};
  const std::string path = "./" + program;
  // A directory can pass X_OK too, so the regular-file check is needed beside it.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) {
    Report(s, "refused: no program file " + QuotedSetting(program) + " in the current directory");
    return false;
  }
  if (!CarriesPartMark(path)) {
    Report(s, "refused: " + QuotedSetting(program) + " is not a part of the show");
    return false;
  }
  return true;
}

pid_t SpawnPart(const PartSetup& s, const Page& page) {
  // All strings and arrays are built before the fork: in the child of a threaded process another
  // thread's heap lock may stay held for good, so nothing there may allocate. `env` owns the text
  // envp points to and has to live until execve.
  std::vector<std::string> env = ChildEnvironment(s, page);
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
    // Had the player died before prctl took effect, no death signal would come; a changed parent
    // id shows that case.
    if (getppid() != parent) _exit(127);
    // Done while signals are still blocked, so one that is pending acts by default once the mask
    // is lifted. An ignored signal would also stay ignored across execve.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    if (s.quiet) {
      const int nowhere = open("/dev/null", O_WRONLY);
      if (nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0) _exit(127);
      close(nowhere);
    }
    // Clearing close-on-exec in the child alone lets the descriptors survive execve under the
    // numbers the environment names, and leaves the player's own flags as they were.
    if (s.video_fd >= 0) fcntl(s.video_fd, F_SETFD, 0);
    if (s.window_fd >= 0) fcntl(s.window_fd, F_SETFD, 0);
    fcntl(page.fd, F_SETFD, 0);
    sigset_t none;
    sigemptyset(&none);
    // The mask outlives execve: left full, it would keep the part from getting SIGTERM, and
    // EndChild would have to wait out its grace.
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    execve(path.c_str(), argv.data(), envp.data());
    const ssize_t ignored = write(STDERR_FILENO, failure.data(), failure.size());
    (void)ignored;
    _exit(127);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return pid;
}

// False covers three cases: the page was mapped, a stop was asked, or the real-time deadline
// passed. In virtual time there is no deadline.
bool WaitAttach(const PartSetup& s, PlayerSync& sync, Child& child) {
  const Clock::time_point deadline = Clock::now() + ATTACH_WAIT;
  while (Shared(sync.attach_seq).load() == 0) {
    if (Reap(child)) return true;
    if (StopSignal() != 0 || (!s.virtual_time && Clock::now() >= deadline)) return false;
    FutexWait(sync.attach_seq, 0, ATTACH_POLL_MS);
  }
  return false;
}

// True only once per child, since waitpid then gives up the id; a later Reap or AwaitExit on it
// returns false.
bool Reap(Child& child) { return waitpid(child.pid, &child.status, WNOHANG) == child.pid; }

bool AwaitExit(Child& child) {
  while (waitpid(child.pid, &child.status, 0) != child.pid) {
    if (errno != EINTR || StopSignal() != 0) return false;
  }
  return true;
}

void EndChild(Child& child) {
  kill(child.pid, SIGTERM);
  const Clock::time_point deadline = Clock::now() + CHILD_GRACE;
  while (!Reap(child)) {
    if (Clock::now() >= deadline) {
      // SIGKILL cannot be caught or ignored, so the wait that follows may block without a
      // deadline.
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &child.status, 0);
      return;
    }
    usleep(10000);
  }
}

std::string ExitText(int status) {
  if (WIFSIGNALED(status)) {
    return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  }
  return "exited with code " + std::to_string(WEXITSTATUS(status));
}

// A call with a word must be followed by one with nullptr before the next word; otherwise
// before_child would save this file's own handler as the one to restore. The word is set before
// the handler goes in and cleared after it is out, so SIGCHLD finds it in place.
void WakeOnChildEnd(uint32_t* word) {
  if (word == nullptr) {
    sigaction(SIGCHLD, &before_child, nullptr);
    signal_wake.store(nullptr);
    return;
  }
  // SA_RESTART: the player's other waits go on.
  struct sigaction on_child {};
  on_child.sa_handler = OnChildSignal;
  on_child.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigemptyset(&on_child.sa_mask);
  signal_wake.store(word);
  sigaction(SIGCHLD, &on_child, &before_child);
}
