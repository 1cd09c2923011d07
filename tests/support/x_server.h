// A virtual X server of the caller's own: Xvfb on a display number no server
// seems to use, known to be this server by the process at the other end of a
// connection to it. The window tests start theirs here, and so does
// kav_xvfb, the same for scripts (tools/soak.sh, bench/realtime_cpu.sh).
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct XServer {
  pid_t pid = -1;
  std::string display;        // ":N"
  Display* client = nullptr;  // the caller's connection, made once the server took clients
};

// Starts Xvfb (-nolisten tcp -noreset, then `options`), its standard error to
// `err_path`, and connects to it. A number whose connection leads to another
// server (one that holds the number's abstract socket, started by someone who
// does not share this /tmp) is given up for the next, five at most. No client
// (and no server left running) when none took one within `wait_s` seconds.
XServer StartXServer(const std::vector<std::string>& options, const std::string& err_path, int wait_s);

// Closes the connection and ends the server.
void StopXServer(XServer& server, int wait_s);
