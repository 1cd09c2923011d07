// The two transports between the player and a part side by side: each part of
// both builds run under tonvex (a child process on a shared page) and built
// with the player inside (one process, the page in its own memory) gives the
// same refreshes, trace and sound, bit for bit.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/show_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t WAV_HEADER = 44;
constexpr char KEYS[] = "24000:Esc";  // what tonvex hands the last part of a --wav run

// A show folder of its own with one launch line; its programs are the show's,
// or the same programs built with the player inside.
struct Folder : ShowFolder {
  Folder(const std::string& prefix, const std::string& launch_line, bool solo) : ShowFolder(prefix) {
    LinkAll();
    if (solo) {
      // KAV.002 is the one end part under the software-reals list's name.
      for (const auto& [name, program] : {std::pair{"KAV.051", "KAV.051"}, std::pair{"KAV.001", "KAV.001"},
                                          std::pair{"KAV.052", "KAV.052"}, std::pair{"KAV.002", "KAV.052"}}) {
        LinkAs(name, fs::path(KAV_SOLO_DIR) / program);
      }
    }
    WriteLaunchList({"/d:DMA-SB-Stereo", "/f:44100", "/v:80", launch_line});
  }
};

struct Output {
  ProcessRun process;
  std::string hashes;
  std::string trace;
  std::string wav;
};

Output Collect(const Folder& f, ProcessRun process) {
  return {process, ReadFile(f.File("run.hashes")), ReadFile(f.File("run.trace")), ReadFile(f.File("run.wav"))};
}

std::vector<std::string> Capture(const Folder& f) {
  return {"KAV_DISPLAY=capture", "KAV_CAPTURE_HASHES=" + f.File("run.hashes"), "KAV_TRACE=" + f.File("run.trace")};
}

Output UnderTonvex(const Folder& f) {
  return Collect(f, RunProcess({.argv = {f.File("tonvex"), "--wav", f.File("run.wav"), "--render-keys", KEYS, "SNX.PRM"},
                                .dir = f.path, .env = Capture(f), .unset = {"KAV_*"}}));
}

Output InOneProcess(const Folder& f, const std::string& program, std::vector<std::string> env = {}) {
  std::vector<std::string> settings = Capture(f);
  settings.push_back(std::string("KAV_KEYS=") + KEYS);
  settings.push_back("KAV_PLAYER_WAV=" + f.File("run.wav"));
  settings.insert(settings.end(), env.begin(), env.end());
  return Collect(f, RunProcess({.argv = {f.File(program)}, .dir = f.path, .env = settings, .unset = {"KAV_*"}}));
}

struct PartCase {
  const char* program;
  const char* module;
  bool traced;  // the main part writes the trace; the end part none
};

void PrintTo(const PartCase& c, std::ostream* os) { *os << c.program << " with " << c.module; }

class InProcessTransport : public testing::TestWithParam<PartCase> {};

TEST_P(InProcessTransport, GivesTheFramesTraceAndSoundOfTheProcessTransport) {
  const PartCase& c = GetParam();
  const std::string line = std::string("  ") + c.module + " /sh:" + c.program;
  const Folder process("kav_transport_process", line, false);
  const Folder solo("kav_transport_solo", line, true);
  const Output expected = UnderTonvex(process);
  const Output got = InOneProcess(solo, c.program);
  ASSERT_EQ(expected.process.exit_code, 0) << expected.process.err;
  ASSERT_EQ(got.process.exit_code, 0) << got.process.err;
  EXPECT_EQ(got.process.err.find("kav: player:"), std::string::npos) << got.process.err;
  ASSERT_FALSE(expected.hashes.empty());
  EXPECT_TRUE(got.hashes == expected.hashes) << "the refreshes differ";
  EXPECT_EQ(expected.trace.empty(), !c.traced);
  EXPECT_EQ(got.trace, expected.trace);
  ASSERT_GT(expected.wav.size(), WAV_HEADER);
  EXPECT_EQ(got.wav.size(), expected.wav.size());
  EXPECT_TRUE(got.wav == expected.wav) << "the sound differs";
}

INSTANTIATE_TEST_SUITE_P(BothBuildsBothParts, InProcessTransport,
                         testing::Values(PartCase{"KAV.051", "KAV.003", true}, PartCase{"KAV.001", "KAV.003", true},
                                         PartCase{"KAV.052", "KAV.004", false}, PartCase{"KAV.002", "KAV.004", false}),
                         [](const testing::TestParamInfo<PartCase>& param) {
                           return std::string(param.param.program).replace(3, 1, "_");
                         });

// Without what it needs the player in the part says what was missing, and the
// part, finding no player, does not run as if it had one.
struct RefusalCase {
  const char* name;
  const char* launch_line;
  std::vector<std::string> env;
  const char* said;
};

TEST(InProcessTransport, APlayerWithoutItsLaunchLineOrModuleIsNoPlayer) {
  const RefusalCase cases[] = {
      {"no launch line", "  KAV.004 /sh:KAV.052", {}, "has no launch line for KAV.051"},
      {"no module", "  KAV.009 /sh:KAV.051", {}, "KAV.009"},
      {"no options file", "  KAV.003 /sh:KAV.051", {"KAV_PLAYER_OPTIONS=missing.prm"}, "cannot read missing.prm"},
      {"options file a folder", "  KAV.003 /sh:KAV.051", {"KAV_PLAYER_OPTIONS=."}, "cannot read .: it is a directory"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Folder solo("kav_transport_refused", c.launch_line, true);
    const Output got = InOneProcess(solo, "KAV.051", c.env);
    EXPECT_NE(got.process.exit_code, 0);
    EXPECT_NE(got.process.err.find(c.said), std::string::npos) << got.process.err;
    EXPECT_TRUE(got.hashes.empty()) << "the part showed its effects without a player";
  }
}

}  // namespace
