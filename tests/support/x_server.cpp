#include "tests/support/x_server.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace {

constexpr int ATTEMPTS = 5;

// The process at the other end of an X connection (a local socket).
pid_t ServerPid(Display* display) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(ConnectionNumber(display), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.pid : -1;
}

// A display number from 100 on, by this process and the servers it has
// started, that has no lock file, no socket file and no abstract socket of a
// server (a number is not used twice by one process, whose servers end
// while the next starts).
int UnusedDisplayNumber() {
  static int started = 0;
  const std::string sockets = ReadFile("/proc/net/unix");
  ++started;
  for (int k = 0;; ++k) {
    const int n = 100 + (getpid() * 7 + started * 13 + k) % 800;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
    const bool used = std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                      std::filesystem::exists(name) || sockets.find("@" + name + "\n") != std::string::npos;
    if (!used) return n;
  }
}

// One number: the server and the connection to it, or no client.
XServer TryServer(const std::vector<std::string>& options, const std::string& err_path, int wait_s) {
  XServer s;
  s.display = ":" + std::to_string(UnusedDisplayNumber());
  // -noreset: the server would otherwise reset whenever its last client
  // leaves, refusing one that connects just then.
  std::vector<std::string> argv = {"Xvfb", s.display, "-nolisten", "tcp", "-noreset"};
  argv.insert(argv.end(), options.begin(), options.end());
  s.pid = StartProcess({.argv = argv, .out_path = "/dev/null", .err_path = err_path});
  int status = 0;
  WaitUntil([&] {
    s.client = XOpenDisplay(s.display.c_str());
    if (s.client == nullptr && waitpid(s.pid, &status, WNOHANG) == s.pid) s.pid = -1;  // it ended
    return s.client != nullptr || s.pid < 0;
  }, wait_s);
  if (s.client != nullptr && ServerPid(s.client) == s.pid) return s;
  StopXServer(s, wait_s);
  return s;
}

}  // namespace

XServer StartXServer(const std::vector<std::string>& options, const std::string& err_path, int wait_s) {
  XServer s;
  for (int attempt = 0; attempt < ATTEMPTS && s.client == nullptr; ++attempt) s = TryServer(options, err_path, wait_s);
  return s;
}

void StopXServer(XServer& server, int wait_s) {
  if (server.client != nullptr) XCloseDisplay(server.client);
  server.client = nullptr;
  if (server.pid > 0) {
    kill(server.pid, SIGTERM);
    WaitProcess(server.pid, wait_s);
  }
  server.pid = -1;
}
