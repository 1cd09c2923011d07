/*
 * Starts a child program and hands back its exit code and output. The arguments and environment
 * are prepared first, then the process forks, the child redirects its output to two files in the
 * test directory, and the parent waits before it reads and deletes them. Files rather than pipes
 * let a child write any amount without a reader. The remaining helpers make and remove such
 * directories and list shared memory names.
 */
#include "tests/player/run_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "tests/player/test_modules.h"

extern char** environ;

namespace {

bool Unset(std::string_view entry, const std::vector<std::string>& unset) {
  // The "=" is part of the match: unsetting KAV_KEYS leaves a longer name such as KAV_KEYS_X
  // alone.
  for (const std::string& name : unset) {
    if (entry.starts_with(name + "=")) return true;
  }
  return false;
}

}  // namespace

ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& dir,
                      const std::vector<std::string>& extra, const std::vector<std::string>& unset) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!Unset(*e, unset)) env.emplace_back(*e);
  }
  // A name given here should be in `unset` too, or the inherited entry stays in front of the new
  // one.
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  // Pointers are taken once `env` is complete, as growing it would move the strings.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  const std::string out_path = dir + "/.stdout";
  const std::string err_path = dir + "/.stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execve(argp[0], argp.data(), envp.data());
    // _exit leaves the test process's copied stdio buffers unflushed.
    _exit(127);
  }
  ProcessRun run;
  int status = 0;
  // If fork or waitpid fails, exit_code stays -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  run.out = ReadText(out_path);
  run.err = ReadText(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return run;
}

std::string MakeTempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  return mkdtemp(pattern.data()) == nullptr ? std::string() : pattern;
}

void RemoveTree(const std::string& dir) {
  std::error_code ignored;
  if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

std::vector<std::string> SharedMemoryNames(const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}
