// The end part as the player runs it: the real program in a scratch folder
// with the show's data files, in virtual time, keys from a script.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/test_folder.h"

namespace {

namespace fs = std::filesystem;

struct PartRun {
  int exit_code = -1;
  std::string out;
};

class EndpartProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshTestFolder("kav_endpart");
    for (const char* name : {"kav.027", "kav.028"}) fs::copy_file(fs::path(KAV_SHOW_DIR) / name, dir_ / name);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Truncate(const char* name) const {
    const fs::path p = dir_ / name;
    fs::resize_file(p, fs::file_size(p) / 2);
  }

  PartRun Start(const std::string& keys) const {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      if (chdir(dir_.c_str()) != 0) _exit(200);
      unsetenv("KAV_PLAYER_FD");
      setenv("KAV_DISPLAY", "none", 1);
      setenv("KAV_KEYS", keys.c_str(), 1);
      alarm(120);  // waiting for ever for a key is a failure, not a hung suite
      execl(ENDPART_PROGRAM, ENDPART_PROGRAM, static_cast<char*>(nullptr));
      _exit(201);
    }
    close(fds[1]);
    PartRun run;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
  }

  fs::path dir_;
};

constexpr const char* FAREWELL = "E-mail address :   veldan@example.org";

// The scroll lasts 70 lines x 16 frames at 70 Hz (16 s); the picture's fade-in
// half a second more. Escape at 1 s ends the scroll; at 25 s it ends the wait
// at the final picture.
struct Case {
  const char* name;
  const char* keys;
  const char* damaged;   // nullptr, or a file removed ("-kav.027") or halved ("/kav.028")
  int exit_code;
  bool farewell;
  const char* message;   // expected in standard output, or nullptr
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EndpartCases : public EndpartProgram, public ::testing::WithParamInterface<Case> {};

TEST_P(EndpartCases, EndsAsThePartSays) {
  const Case& c = GetParam();
  if (c.damaged != nullptr) {
    const std::string name = c.damaged + 1;
    if (c.damaged[0] == '-') {
      fs::remove(dir_ / name);
    } else {
      Truncate(name.c_str());
    }
  }
  const PartRun run = Start(c.keys);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
  EXPECT_EQ(run.out.find(FAREWELL) != std::string::npos, c.farewell) << run.out;
  if (c.message != nullptr) {
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endpart, EndpartCases,
    ::testing::Values(
        Case{"FullRun", "25000:Esc", nullptr, 0, true, nullptr},
        Case{"EscapeDuringScrollSkipsThePicture", "1000:hold:Esc:300", nullptr, 0, true, nullptr},
        Case{"MissingPicture", "25000:Esc", "-kav.027", 2, false, "Runtime error 2 at "},
        Case{"MissingFont", "25000:Esc", "-kav.028", 103, false, "Runtime error 103 at "},
        Case{"ShortFont", "25000:Esc", "/kav.028", 100, false, "Runtime error 100 at "},
        Case{"MissingFontWithEscapeKeepsTheCodeAndSkipsTheFarewell", "1000:hold:Esc:300", "-kav.028", 0, false,
             nullptr}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST_F(EndpartProgram, SameRunSameOutput) {
  const PartRun a = Start("25000:Esc");
  const PartRun b = Start("25000:Esc");
  EXPECT_EQ(a.exit_code, 0);
  EXPECT_EQ(a.out, b.out);
}

}  // namespace
