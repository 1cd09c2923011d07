// Real-time tests of text-mode programs in a terminal: a detached tmux server
// of the test's own, one pane named after the test's use, a scratch folder,
// and the screen read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/process.h"

// Runs a command through the shell and returns its standard output.
inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

class TmuxPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OnPath("tmux")) << "tmux is needed (tools/bootstrap.sh installs it)";
    socket_ = std::string("kav_") + ::testing::UnitTest::GetInstance()->current_test_suite()->name() + "_" +
              std::to_string(getpid());
    dir_ = std::filesystem::temp_directory_path() / socket_;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!socket_.empty()) Shell("tmux -L " + socket_ + " kill-server 2>/dev/null");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Starts `command` through sh in an 80x25 pane called `pane`.
  void OpenPane(const std::string& pane, const std::string& command) const {
    Shell("tmux -L " + socket_ + " new-session -d -x 80 -y 25 -s " + pane + " '" + command + "'");
  }
  void SendKey(const std::string& pane, const std::string& key) const {
    Shell("tmux -L " + socket_ + " send-keys -t " + pane + " " + key);
  }
  std::string PaneText(const std::string& pane) const {
    return Shell("tmux -L " + socket_ + " capture-pane -p -t " + pane + " 2>/dev/null");
  }
  void KillPane(const std::string& pane) const { Shell("tmux -L " + socket_ + " kill-pane -t " + pane); }

  // Polls until `done` holds, for at most 30 s (a deadline, not a measurement).
  template <typename Done>
  static bool WaitFor(Done done) {
    for (int i = 0; i < 300; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::string socket_;
  std::filesystem::path dir_;
};
