// Starting ffmpeg, for the capture's video and the player's render alike: no
// shell, standard output to /dev/null (FfmpegOutput reads it instead),
// standard error to a log or inherited,
// and in a process group of its own with default signals, so a Ctrl+C
// reaches only the program that started it, which stops its encoders itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct FfmpegLaunch {
  std::vector<std::string> args;  // after the program name and -hide_banner
  int input_fd = -1;              // standard input; -1: /dev/null (and -nostdin)
  int log_fd = -1;                // standard error; -1: this process's
  int keep_closed = -1;           // a descriptor the encoder must not hold open
};

// The encoder's process id, or -1 when it cannot be started (errno set).
pid_t FfmpegSpawn(const FfmpegLaunch& launch);
// Waits for the process; true when it exited with 0.
bool FfmpegWait(pid_t pid);
// Runs ffmpeg with `args` and returns its standard output; empty when it
// cannot run or fails.
std::string FfmpegOutput(const std::vector<std::string>& args);
// ffmpeg's name for a file: one that starts with '-' would read as an option.
std::string FfmpegFileName(const std::string& path);
