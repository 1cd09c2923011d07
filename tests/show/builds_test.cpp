// The two builds of the main part under the player, in virtual time without
// sound: the hardware-reals and the software-reals build must show the same
// picture at every refresh of the whole part, and both must end with 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

struct PartRun {
  int exit_code = -1;
  std::vector<std::string> hashes;  // one line per refresh: number, size, hash
};

struct PartStart {
  pid_t pid = -1;
  std::filesystem::path hashes;
};

// tonvex plays KAV.003 silently while the part runs, writing its sound to a
// scratch WAV file; the capture backend logs every refresh's picture hash.
PartStart StartPart(const std::string& program, const std::filesystem::path& scratch) {
  const auto options = scratch / ("SNX_" + program + ".PRM");
  const auto hashes = scratch / ("hashes_" + program + ".txt");
  WriteFile(options, "/d:Silence\r\n  KAV.003 /sh:" + program + "\r\n");
  const std::string wav = (scratch / ("sound_" + program + ".wav")).string();
  // A part that waits for ever fails the test instead of hanging it.
  const pid_t pid = StartProcess({.argv = {"./tonvex", "--wav", wav, options.string()},
                                  .dir = KAV_SHOW_DIR,
                                  .env = {"KAV_DISPLAY=capture", "KAV_CAPTURE_HASHES=" + hashes.string()},
                                  .unset = {"KAV_*"},
                                  .limit_s = 540});
  return {pid, hashes};
}

PartRun FinishPart(const PartStart& start) {
  PartRun run;
  run.exit_code = WaitProcess(start.pid, 600);
  run.hashes = Lines(ReadFile(start.hashes));
  return run;
}

TEST(MainpartBuilds, HardwareAndSoftwareRealsShowTheSameFrames) {
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(KAV_SHOW_DIR) / "KAV.003")) << "the music is built with the show";
  const ScratchDir folder("kav_builds");
  const std::filesystem::path scratch = folder.path;
  const PartStart hw_start = StartPart("KAV.051", scratch);  // both at once: each runs in its own virtual time
  const PartStart sw_start = StartPart("KAV.001", scratch);
  const PartRun hw = FinishPart(hw_start);
  const PartRun sw = FinishPart(sw_start);
  EXPECT_EQ(hw.exit_code, 0);
  EXPECT_EQ(sw.exit_code, 0);
  ASSERT_GT(hw.hashes.size(), 70u * 60u);  // at least a minute of the show
  ASSERT_EQ(hw.hashes.size(), sw.hashes.size());
  for (size_t i = 0; i < hw.hashes.size(); ++i) ASSERT_EQ(sw.hashes[i], hw.hashes[i]) << "first difference";
}

}  // namespace
