// kav_xvfb LOG [XVFB OPTION...] — starts a virtual X server of the caller's
// own, the way the window tests do (x_server.h), and leaves it running:
// prints ":N PID" (its display and process) once it takes clients, and exits
// with 0; the server's standard error goes to LOG. Exit code 2 when no server
// could be started: what the last one said follows the message.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/x_server.h"

namespace {
constexpr int WAIT_S = 20;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kav_xvfb LOG [XVFB OPTION...]\n");
    return 2;
  }
  const std::string log = argv[1];
  XServer server = StartXServer(std::vector<std::string>(argv + 2, argv + argc), log, WAIT_S);
  if (server.client == nullptr) {
    std::fprintf(stderr, "kav_xvfb: no Xvfb of its own takes a client; the last said:\n%s", ReadFile(log).c_str());
    return 2;
  }
  XCloseDisplay(server.client);
  std::printf("%s %d\n", server.display.c_str(), static_cast<int>(server.pid));
  return 0;
}
