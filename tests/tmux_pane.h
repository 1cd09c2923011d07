// Real-time tests of text-mode programs in a terminal: a detached tmux server
// of the test's own, one pane named after the test's use, a scratch folder,
// and the screen read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/wait.h"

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
    if (!socket_.empty()) Tmux({"kill-server"});
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Runs tmux on the test's own server; its standard output.
  std::string Tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    return RunProcess({.argv = args, .limit_s = WAIT_S}).out;
  }
  // Starts `command` (tmux hands it to sh) in an 80x25 pane called `pane`.
  void OpenPane(const std::string& pane, const std::string& command) const {
    Tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", pane, command});
  }
  void SendKey(const std::string& pane, const std::string& key) const { Tmux({"send-keys", "-t", pane, key}); }
  std::string PaneText(const std::string& pane) const { return Tmux({"capture-pane", "-p", "-t", pane}); }
  void KillPane(const std::string& pane) const { Tmux({"kill-pane", "-t", pane}); }

  static constexpr int WAIT_S = 30;  // a deadline for what the pane shows, not a measurement

  std::string socket_;
  std::filesystem::path dir_;
};
