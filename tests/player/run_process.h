// Running the player (or a script) as a child process in a test directory.
#pragma once

#include <string>
#include <vector>

struct ProcessRun {
  int exit_code = -1;  // 128 + signal when it was killed
  std::string out;
  std::string err;
};

// Runs argv[0] (a path) in `dir` with this process's environment, minus the
// names in `unset`, plus `extra` ("NAME=value"); standard input is /dev/null.
ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& dir,
                      const std::vector<std::string>& extra = {}, const std::vector<std::string>& unset = {});

// A fresh directory under the temporary directory; removed by RemoveTree.
std::string MakeTempDir(const std::string& prefix);
void RemoveTree(const std::string& dir);
// Entries of /dev/shm whose names start with `prefix`.
std::vector<std::string> SharedMemoryNames(const std::string& prefix);
