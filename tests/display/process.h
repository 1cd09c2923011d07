// Running programs from the display tests: the test program under a backend,
// tmux, Xvfb, ffprobe. Children get an argument vector (no shell), extra
// environment settings, optional output files and one extra descriptor.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace display_test {

struct Launch {
  std::vector<std::string> argv;
  std::vector<std::string> env;  // "NAME=value", added to (or replacing in) this process's environment
  std::string cwd;
  std::string stdout_path;       // empty: inherit
  std::string stderr_path;
  int extra_fd = -1;             // passed on as the same number
};

inline bool SameName(const std::string& a, const std::string& b) {
  const size_t eq = a.find('=');
  return eq != std::string::npos && b.compare(0, eq + 1, a, 0, eq + 1) == 0;
}

inline pid_t Spawn(const Launch& l) {
  std::vector<std::string> env = l.env;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string& mine : l.env) replaced = replaced || SameName(mine, *e);
    if (!replaced) env.emplace_back(*e);
  }
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!l.cwd.empty() && chdir(l.cwd.c_str()) != 0) _exit(126);
  auto redirect = [](const std::string& path, int fd) {
    if (path.empty()) return;
    const int f = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (f >= 0) dup2(f, fd);
  };
  redirect(l.stdout_path, STDOUT_FILENO);
  redirect(l.stderr_path, STDERR_FILENO);
  if (l.extra_fd >= 0) fcntl(l.extra_fd, F_SETFD, 0);
  std::vector<char*> argv;
  for (const std::string& a : l.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

// Exit code of the child, 128 + signal when a signal ended it, -1 when it was
// still running after the deadline (it is then killed).
inline int WaitExit(pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a command to its end and returns its standard output.
inline std::string Output(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                          int* exit_code = nullptr) {
  char name[] = "/tmp/kav-display-out-XXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  const int code = WaitExit(Spawn(Launch{argv, env, {}, name, "/dev/null"}), 60);
  if (exit_code) *exit_code = code;
  const std::string out = ReadFile(name);
  unlink(name);
  return out;
}

// Polls a condition every 50 ms until it holds or the deadline passes.
inline bool WaitFor(const std::function<bool()>& condition, int seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

inline bool ToolPresent(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// A virtual X server of its own: its pid, and its display name in `display`
// (empty when it did not start within `seconds`).
inline pid_t StartXvfb(std::string& display, const std::vector<std::string>& options = {}, int seconds = 20) {
  int ends[2];
  display.clear();
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  // -noreset: the server would otherwise reset whenever its last client
  // (an xdotool run) leaves, refusing a program that connects just then.
  std::vector<std::string> xvfb = {"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp", "-noreset"};
  xvfb.insert(xvfb.end(), options.begin(), options.end());
  const pid_t server = Spawn(Launch{xvfb, {}, {}, "/dev/null", "/dev/null", ends[1]});
  close(ends[1]);
  pollfd p{ends[0], POLLIN, 0};
  char number[16] = {};
  if (poll(&p, 1, seconds * 1000) == 1) {
    const ssize_t n = read(ends[0], number, sizeof number - 1);
    if (n > 0) number[n] = 0;
  }
  close(ends[0]);
  if (number[0] != 0) display = std::string(":") + std::to_string(std::atoi(number));
  return server;
}

#ifdef KAV_SHOW_DIR
// The built show's programs and data files, linked into `dir`.
inline void LinkShowFiles(const std::string& dir) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(KAV_SHOW_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("kav.") || name.starts_with("KAV.") || name == "tonvex") {
      fs::create_symlink(entry.path(), fs::path(dir) / name);
    }
  }
}
#endif

// A fresh directory under /tmp, removed by the destructor.
struct TempDir {
  std::string path;
  TempDir() {
    char name[] = "/tmp/kav-display-XXXXXX";
    path = mkdtemp(name) ? name : "/tmp";
  }
  ~TempDir() {
    std::error_code ignored;
    if (path.rfind("/tmp/kav-display-", 0) == 0) std::filesystem::remove_all(path, ignored);
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
};

}  // namespace display_test
