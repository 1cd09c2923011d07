// The main part's programs as the user would start them by hand, without the
// player: their start-up checks, messages and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace {

struct ProgramRun {
  int exit_code = -1;
  std::string out;  // standard output
};

// Runs a show program in virtual time with no display and no player.
ProgramRun RunShowProgram(const std::string& program, const std::string& machine) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("KAV_")) environment.push_back(entry);
  }
  environment.push_back("KAV_DISPLAY=none");
  if (!machine.empty()) environment.push_back("KAV_MACHINE=" + machine);
  std::array<int, 2> fds{};
  if (pipe(fds.data()) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    alarm(60);  // a program that waits for ever fails the test instead of hanging it
    std::vector<char*> envp;
    for (std::string& s : environment) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string path = std::string(KAV_SHOW_DIR) + "/" + program;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    execve(path.c_str(), argv, envp.data());
    _exit(127);
  }
  close(fds[1]);
  ProgramRun run;
  std::array<char, 4096> buffer{};
  ssize_t n = 0;
  while ((n = read(fds[0], buffer.data(), buffer.size())) > 0) run.out.append(buffer.data(), static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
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
  const ProgramRun run = RunShowProgram(c.program, c.machine);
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
