// The show with one data file damaged at a time: the file missing, or cut to
// half its size. The part that reads it runs under the player in virtual
// time (tonvex --wav, no sound device, no display) and either plays to its
// end or stops with the run-time error of its picture loader; it never
// crashes, never trips a sanitizer and never hangs (the run has a bound).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/process.h"
#include "tests/support/show_folder.h"

namespace {

namespace fs = std::filesystem;

// Longer than a whole part takes in the slowest (sanitizer) build.
constexpr const char* RUN_BOUND_S = "600";

enum class Damage { Missing, Half };
enum class Part { Main, End };
// What the part may do: play to its end (0) or stop with one of these
// run-time errors.
struct Outcome {
  std::array<int, 2> codes = {0, 0};
  bool Allows(int code) const { return code == codes[0] || code == codes[1]; }
};

struct FaultCase {
  const char* file;
  Part part;
  Damage damage;
  Outcome outcome;
};
std::string Name(const FaultCase& c);
void PrintTo(const FaultCase& c, std::ostream* os) { *os << Name(c); }

constexpr std::array<const char*, 15> DATA_FILES = {"kav.006", "kav.007", "kav.008", "kav.009", "kav.010", "kav.011",
                                                    "kav.020", "kav.021", "kav.025", "kav.026", "kav.027", "kav.028",
                                                    "kav.030", "kav.031", "kav.032"};

std::string Name(const FaultCase& c) {
  std::string n = std::string(c.file) + (c.damage == Damage::Missing ? "_missing" : "_half");
  for (char& ch : n)
    if (ch == '.') ch = '_';
  return n;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class DamagedShow : public ::testing::TestWithParam<FaultCase> {
 protected:
  // The show folder's programs, music and data files, one file damaged.
  void Prepare(const FaultCase& c) const {
    for (const char* program : {"tonvex", "KAV.051", "KAV.052"}) show_.Link(program);
    for (const char* music : {"KAV.003", "KAV.004"}) show_.Link(music);
    for (const char* file : DATA_FILES) {
      if (std::string(file) != c.file) {
        show_.Link(file);
      } else if (c.damage == Damage::Half) {
        const fs::path to = show_.File(file);
        fs::copy_file(BuiltShow() / file, to);
        fs::resize_file(to, fs::file_size(to) / 2);
      }
    }
    show_.WriteLaunchList({"/d:Silence", c.part == Part::Main ? "  KAV.003 /sh:KAV.051" : "  KAV.004 /sh:KAV.052"});
  }

  const ShowFolder show_{"kav_robust_show_" + Name(GetParam())};
};

TEST_P(DamagedShow, PlaysToItsEndOrStopsWithItsRunTimeError) {
  const FaultCase& c = GetParam();
  Prepare(c);
  const ProcessRun run =
      RunProcess({.argv = {"/usr/bin/timeout", "-s", "KILL", RUN_BOUND_S, "./tonvex", "--wav", "show.wav", "SNX.PRM"},
                  .dir = show_.path,
                  .env = {"KAV_DISPLAY=none"},
                  .unset = {"KAV_*"}});
  const std::string all = run.out + run.err;
  EXPECT_FALSE(Contains(all, "Sanitizer")) << all;
  EXPECT_FALSE(Contains(all, "runtime error:")) << all;
  EXPECT_FALSE(Contains(all, "signal")) << all;
  ASSERT_NE(run.exit_code, 137) << "the run did not end within its bound";
  if (run.exit_code == 0) {
    EXPECT_TRUE(c.outcome.Allows(0)) << "the part should have stopped\n" << all;
  } else {
    EXPECT_EQ(run.exit_code, 11) << "the part's failure is reported as the first launch line's\n" << all;
    int code = 0;
    const size_t at = run.out.find("Runtime error ");
    if (at != std::string::npos) code = std::atoi(run.out.c_str() + at + 14);
    EXPECT_TRUE(code != 0 && c.outcome.Allows(code)) << all;
    EXPECT_TRUE(Contains(run.err, "exited with code " + std::to_string(code))) << all;
  }
  if (c.damage == Damage::Missing) {
    EXPECT_TRUE(Contains(run.err, c.file)) << "the missing file is named\n" << all;
  }
}

// The pictures stop their part: a file that never opened leaves code 103
// pending after the main part's fade-in; the end part stops at once after
// the open, with the system's 2. A picture cut short ends on a short chunk
// (100), unless a code an earlier effect left pending took the place of the
// first chunk's read, so that the reads end on a whole chunk and the part goes
// on. The end part's font leaves its code pending for the final picture's
// loader, which stops the part with it. Every other file plays on with what
// it delivered.
std::vector<FaultCase> Cases() {
  std::vector<FaultCase> cases;
  for (const char* file : DATA_FILES) {
    const std::string f = file;
    const Part part = f == "kav.027" || f == "kav.028" ? Part::End : Part::Main;
    Outcome missing{}, half{};
    if (f == "kav.025" || f == "kav.026") {
      missing = {{IO_NOT_OPEN, IO_NOT_OPEN}};
      half = {{IO_SHORT_READ, 0}};
    } else if (f == "kav.027") {
      missing = {{IO_FILE_NOT_FOUND, IO_FILE_NOT_FOUND}};
      half = {{IO_SHORT_READ, IO_SHORT_READ}};
    } else if (f == "kav.028") {
      missing = {{IO_NOT_OPEN, IO_NOT_OPEN}};
      half = {{IO_SHORT_READ, IO_SHORT_READ}};
    }
    cases.push_back({file, part, Damage::Missing, missing});
    cases.push_back({file, part, Damage::Half, half});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EachFile, DamagedShow, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FaultCase>& param) { return Name(param.param); });

}  // namespace
