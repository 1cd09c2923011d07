// The terminal closed under the setup: its tmux pane is killed while a menu
// is up. The terminal hangs up, its shell ends and the setup, in the
// terminal's foreground, gets SIGHUP: it ends at once, leaves no process
// behind, reports no fault and writes no file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/files.h"
#include "tests/tmux_pane.h"

namespace {

// Gone, or a zombie its new parent has not reaped yet.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

class SetupHangUp : public TmuxPaneTest {
 protected:
  void SetUp() override {
    TmuxPaneTest::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::copy_file(std::filesystem::path(KAV_SHOW_DIR) / "SNX.NFO", dir_ / "SNX.NFO");
  }
  std::string Screen() const { return PaneText("setup"); }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
};

TEST_F(SetupHangUp, KilledPaneEndsTheSetupWithoutFiles) {
  // The pane's shell runs the setup in its foreground; the shell the setup
  // replaces notes its pid.
  std::ofstream(dir_ / "run.sh")
      << "cd " << dir_.string() << "\n"
      << "env -u KAV_KEYS -u KAV_MACHINE -u ULTRASND -u BLASTER KAV_DISPLAY=terminal sh -c "
      << "'echo $$ > pid.txt; exec " << SETUP_PROGRAM << " > out.txt 2> err.txt'\n";
  OpenPane("setup", "sh " + (dir_ / "run.sh").string());
  // The first run's device menu is up once "No Sound" shows.
  ASSERT_TRUE(WaitUntil([&] { return Screen().find("No Sound") != std::string::npos; }, WAIT_S)) << Screen();
  pid_t pid = 0;
  std::ifstream(dir_ / "pid.txt") >> pid;
  ASSERT_GT(pid, 0);

  KillPane("setup");

  ASSERT_TRUE(WaitUntil([&] { return Ended(pid); }, WAIT_S)) << "the setup did not end after the hang-up";
  EXPECT_EQ(Names(), (std::set<std::string>{"SNX.NFO", "run.sh", "out.txt", "err.txt", "pid.txt"}));
  const std::string errors = ReadFile(dir_ / "err.txt");
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
}

}  // namespace
