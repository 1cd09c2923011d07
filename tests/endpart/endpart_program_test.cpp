// The end part as the player runs it: the real program in a scratch folder
// with the show's data files, in virtual time, keys from a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/process.h"
#include "tests/test_folder.h"

namespace {

namespace fs = std::filesystem;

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

  // Waiting for ever for a key is a failure, not a hung suite.
  ProcessRun Start(const std::string& keys) const {
    return RunProcess({.argv = {ENDPART_PROGRAM},
                       .dir = dir_,
                       .env = {"KAV_DISPLAY=none", "KAV_KEYS=" + keys},
                       .unset = {"KAV_PLAYER_FD"},
                       .limit_s = 120});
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
  const ProcessRun run = Start(c.keys);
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
        Case{"MissingFont", "25000:Esc", "-kav.028", IO_NOT_OPEN, false, "Runtime error 103 at "},
        Case{"ShortFont", "25000:Esc", "/kav.028", IO_SHORT_READ, false, "Runtime error 100 at "},
        Case{"MissingFontWithEscapeKeepsTheCodeAndSkipsTheFarewell", "1000:hold:Esc:300", "-kav.028", 0, false,
             nullptr}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST_F(EndpartProgram, SameRunSameOutput) {
  const ProcessRun a = Start("25000:Esc");
  const ProcessRun b = Start("25000:Esc");
  EXPECT_EQ(a.exit_code, 0);
  EXPECT_EQ(a.out, b.out);
}

}  // namespace
