// The main part's programs as the user would start them by hand, without the
// player: their start-up checks, messages and exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

// Runs a show program in virtual time with no display and no player.
ProcessRun RunShowProgram(const std::string& program, const std::string& machine) {
  std::vector<std::string> settings = {"KAV_DISPLAY=none"};
  if (!machine.empty()) settings.push_back("KAV_MACHINE=" + machine);
  // A program that waits for ever fails the test instead of hanging it.
  return RunProcess(
      {.argv = {std::string(KAV_SHOW_DIR) + "/" + program}, .env = settings, .unset = {"KAV_*"}, .limit_s = 60});
}

// The programs write DOS's CR LF; the host's standard output gets a plain LF.
const std::string NO_PLAYER_OUTPUT = "\nInitializing demonstration...\nType (KAV.BAT to start demo!\n";
const std::string NO_COPROCESSOR_OUTPUT = "Numeric co-processor required\n";

struct Case {
  const char* name;
  const char* program;
  const char* machine;
  const std::string* out;
  int exit_code;
};

class MainpartProgramTest : public ::testing::TestWithParam<Case> {};

TEST_P(MainpartProgramTest, RefusesWithItsMessageAndExitCode) {
  const Case& c = GetParam();
  const ProcessRun run = RunShowProgram(c.program, c.machine);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.out, *c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Builds, MainpartProgramTest,
    ::testing::Values(Case{"hardware_reals_without_player", "KAV.051", "", &NO_PLAYER_OUTPUT, 1},
                      Case{"software_reals_without_player", "KAV.001", "", &NO_PLAYER_OUTPUT, 1},
                      Case{"hardware_reals_without_coprocessor", "KAV.051", "nofpu", &NO_COPROCESSOR_OUTPUT, 255},
                      Case{"software_reals_need_no_coprocessor", "KAV.001", "nofpu", &NO_PLAYER_OUTPUT, 1}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
