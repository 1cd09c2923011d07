// Runs the real setup program in a scratch directory, as a user would start it,
// and reads back its exit code, its standard output and the files it left.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_folder.h"

struct SetupRun {
  int exit_code = -1;
  std::string out;  // standard output (the platform writes a line break as LF)
};

class SetupProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshTestFolder("kav_setup_run");
    std::filesystem::copy_file(std::filesystem::path(KAV_SHOW_DIR) / "SNX.NFO", dir_ / "SNX.NFO");
  }
  void TearDown() override {
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    std::filesystem::remove_all(dir_);
  }

  // Starts setup with the given parameters, environment additions and key
  // script, in virtual time without a display unless `env` chooses one.
  SetupRun Run(const std::vector<std::string>& args, const std::string& keys,
               const std::map<std::string, std::string>& env = {}) const {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name.starts_with("KAV_") || name == "ULTRASND" || name == "BLASTER") continue;
      environment.push_back(entry);
    }
    std::map<std::string, std::string> settings{{"KAV_DISPLAY", "none"}, {"KAV_KEYS", keys}};
    for (const auto& [name, value] : env) settings[name] = value;
    for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(pipe_fds[1], STDOUT_FILENO);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      if (chdir(dir_.c_str()) != 0) _exit(200);
      alarm(120);  // a run that waits for ever is a failure, not a hang of the suite
      std::vector<char*> argv{const_cast<char*>(SETUP_PROGRAM)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      execve(SETUP_PROGRAM, argv.data(), envp.data());
      _exit(201);
    }
    close(pipe_fds[1]);
    SetupRun run;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
  }

  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  std::filesystem::path dir_;
};

// A KAV_KEYS script: the keys in order, `gap_ms` apart, from `start_ms` on.
inline std::string Keys(std::initializer_list<std::string> keys, int start_ms = 1500, int gap_ms = 200) {
  std::string script;
  int at = start_ms;
  for (const std::string& k : keys) {
    if (!script.empty()) script += ",";
    script += std::to_string(at) + ":" + k;
    at += gap_ms;
  }
  return script;
}
