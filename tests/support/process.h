// Starting the project's programs (and tools such as tmux or ffprobe) from the
// tests: an argument vector, never a shell; the environment of the test with
// names removed and settings added; standard input from /dev/null.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct Launch {
  std::vector<std::string> argv = {};   // argv[0]: a path, or a name looked up in PATH
  std::string dir = {};                 // working directory; empty: the test's own
  std::vector<std::string> env = {};    // "NAME=value": set, replacing an inherited or earlier NAME
  std::vector<std::string> unset = {};  // inherited names removed; "KAV_*" removes every KAV_ name
  std::string out_path = {};            // StartProcess: standard output to this file (empty: inherited)
  std::string err_path = {};            // StartProcess: standard error likewise
  int keep_fd = -1;                // a descriptor the child keeps, under the same number
  int limit_s = 0;                 // the child gets SIGALRM after this many seconds (0: no limit)
};

struct ProcessRun {
  int exit_code = -1;  // 128 + the signal when one ended it; -1 when it could not start
  std::string out;
  std::string err;
};

// Starts the program and returns at once: the child's id, or -1.
pid_t StartProcess(const Launch& launch);

// Waits for a started child: its exit code, 128 + the signal that ended it,
// or -1 when it still ran after `seconds` (it is then killed and reaped).
int WaitProcess(pid_t pid, int seconds);

// Runs the program to its end, its standard output and error read back
// (out_path and err_path are not used). `watch`, when given, is called with
// the child's id and what it has written so far each time more arrives, so a
// test can act on a line as soon as the program prints it.
using RunWatch = std::function<void(pid_t pid, const ProcessRun& so_far)>;
ProcessRun RunProcess(const Launch& launch, const RunWatch& watch = {});

// Whether a program of that name is on the PATH.
bool OnPath(const std::string& name);
