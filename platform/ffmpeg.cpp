/*
 * Starts ffmpeg as a child process and collects its result. Both ways of starting it share one
 * helper: FfmpegSpawn discards standard output and returns at once, while FfmpegOutput reads it
 * through a pipe until the end and then waits. A process id from FfmpegSpawn needs one FfmpegWait,
 * or the ended child stays a zombie.
 */
#include "platform/ffmpeg.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

extern char** environ;

namespace {

pid_t Spawn(const FfmpegLaunch& launch, int output_fd) {
  std::vector<std::string> all = {"ffmpeg", "-hide_banner"};
  if (launch.input_fd < 0) all.emplace_back("-nostdin");
  all.insert(all.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, which must not change from here until the spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (launch.input_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, launch.input_fd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (output_fd >= 0) {
    // The duplicate loses close-on-exec, so the pipe's end survives as the child's standard
    // output.
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (launch.log_fd >= 0) posix_spawn_file_actions_adddup2(&actions, launch.log_fd, STDERR_FILENO);
  if (launch.keep_closed >= 0) posix_spawn_file_actions_addclose(&actions, launch.keep_closed);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Ignored signals and the blocked mask would otherwise pass through exec to the child.
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, "ffmpeg", &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    // posix_spawnp returns its error instead of setting errno.
    errno = error;
    return -1;
  }
  return pid;
}

}  // namespace

pid_t FfmpegSpawn(const FfmpegLaunch& launch) { return Spawn(launch, -1); }

bool FfmpegWait(pid_t pid) {
  // waitpid would take -1, a failed spawn, as any child and could reap another one.
  if (pid <= 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string FfmpegOutput(const std::vector<std::string>& args) {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) return "";
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = Spawn({args, -1, null_fd, -1}, ends[1]);
  if (null_fd >= 0) close(null_fd);
  // While this copy of the write end stays open, the read below never meets the end.
  close(ends[1]);
  std::string text;
  if (pid > 0) {
    std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t n = read(ends[0], buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer.data(), static_cast<size_t>(n));
    }
  }
  close(ends[0]);
  // Output gathered before a failure is dropped.
  if (!FfmpegWait(pid)) return "";
  return text;
}

// For example, "-a.mp4" becomes "file:-a.mp4".
std::string FfmpegFileName(const std::string& path) { return path.starts_with('-') ? "file:" + path : path; }
