#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace {

std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

bool Removed(std::string_view name, const Launch& launch) {
  for (const std::string& u : launch.unset) {
    const std::string_view rule = u;
    if (rule.ends_with('*') ? name.starts_with(rule.substr(0, rule.size() - 1)) : name == rule) return true;
  }
  return false;
}

// The test's environment less the launch's unset names, then its settings in
// order, each replacing an entry of the same name before it.
std::vector<std::string> Environment(const Launch& launch) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!Removed(NameOf(*e), launch)) env.emplace_back(*e);
  }
  for (const std::string& setting : launch.env) {
    std::erase_if(env, [&](const std::string& e) { return NameOf(e) == NameOf(setting); });
    env.push_back(setting);
  }
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// In the child: the descriptor on `fd`, or the file at `path` when there is one.
void Redirect(int from, const std::string& path, int fd) {
  if (from < 0 && !path.empty()) from = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (from >= 0) dup2(from, fd);
}

// Forks and execs; `out` and `err` (>= 0) are the write ends the child's
// standard output and error go to, else the launch's paths. The pipes' other
// ends are close-on-exec.
pid_t Start(const Launch& launch, int out, int err) {
  if (launch.argv.empty()) return -1;
  std::vector<std::string> env = Environment(launch);
  std::vector<std::string> args = launch.argv;
  std::vector<char*> envp = Pointers(env);
  std::vector<char*> argp = Pointers(args);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!launch.dir.empty() && chdir(launch.dir.c_str()) != 0) _exit(126);
  const int in = open("/dev/null", O_RDONLY);
  if (in >= 0) dup2(in, STDIN_FILENO);
  Redirect(out, launch.out_path, STDOUT_FILENO);
  Redirect(err, launch.err_path, STDERR_FILENO);
  if (launch.keep_fd >= 0) fcntl(launch.keep_fd, F_SETFD, 0);
  if (launch.limit_s > 0) alarm(static_cast<unsigned>(launch.limit_s));
  execvpe(argp[0], argp.data(), envp.data());
  _exit(127);
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

pid_t StartProcess(const Launch& launch) { return Start(launch, -1, -1); }

int WaitProcess(pid_t pid, int seconds) {
  if (pid <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return ExitCode(status);
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ProcessRun RunProcess(const Launch& launch, const RunWatch& watch) {
  ProcessRun run;
  std::array<int, 2> out{-1, -1}, err{-1, -1};
  if (pipe2(out.data(), O_CLOEXEC) != 0) return run;
  if (pipe2(err.data(), O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return run;
  }
  const pid_t pid = Start(launch, out[1], err[1]);
  close(out[1]);
  close(err[1]);
  // Both pipes are read as they fill, so that a child writing much to one
  // never blocks while this side waits on the other.
  std::array<pollfd, 2> fds{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
  std::array<std::string*, 2> to{&run.out, &run.err};
  int open_pipes = 2;
  while (pid > 0 && open_pipes > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[8192];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        to[i]->append(buffer, static_cast<size_t>(n));
        if (watch) watch(pid, run);
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (const pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) run.exit_code = ExitCode(status);
  return run;
}

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}
