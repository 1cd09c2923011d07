// The setup on a disk it cannot write to: a full disk and a read-only one,
// each a small memory file system mounted over the test's folder. The setup
// says it needs disk space and stops; an SNX.CFG that was there is left
// whole, and nothing half-written stays behind. Needs the right to mount
// (root); skipped without it.
#include <sys/mount.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/setup/setup_run.h"

namespace {

constexpr const char* SMALL_DISK = "size=64k";
const std::string RECORD = {'\x03', '\x80', '\x3E', '\x20', '\x02', '\x07', '\x00', '\x01', '\x00'};
const std::string NO_SPACE = "I need at least 2 clusters of disk space to run the demo.";

enum class Disk { Roomy, Full, ReadOnly };

struct DiskCase {
  const char* name;
  Disk disk;
  bool settings;  // an SNX.CFG from an earlier run is there
  std::vector<std::string> args;
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

class SetupOnSmallDisk : public SetupProgram, public ::testing::WithParamInterface<DiskCase> {
 protected:
  void TearDown() override {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    SetupProgram::TearDown();
  }
  // A fresh small file system over the folder, holding the notes file (and
  // the settings) as the folder did.
  bool Mount() {
    const std::string notes = ReadFile(dir_ / "SNX.NFO");
    if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, SMALL_DISK) != 0) return false;
    mounted_ = true;
    std::ofstream(dir_ / "SNX.NFO", std::ios::binary) << notes;
    return true;
  }
  void Fill() const {
    std::ofstream filler(dir_ / "FILLER", std::ios::binary);
    const std::array<char, 4096> block{};
    while (filler.write(block.data(), block.size())) filler.flush();
  }
  bool MakeReadOnly() const { return mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, SMALL_DISK) == 0; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  bool mounted_ = false;
};

TEST_P(SetupOnSmallDisk, StopsWithItsMessageAndLeavesTheSettingsWhole) {
  const DiskCase& c = GetParam();
  if (!Mount()) GTEST_SKIP() << "no right to mount a file system here";
  if (c.settings) std::ofstream(dir_ / "SNX.CFG", std::ios::binary) << RECORD;
  if (c.disk == Disk::Full) Fill();
  if (c.disk == Disk::ReadOnly) {
    ASSERT_TRUE(MakeReadOnly());
  }
  const std::set<std::string> before = Names();

  const ProcessRun run = Run(c.args, "");

  if (c.disk == Disk::Roomy) {
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_NE(ReadFile(dir_ / "SNX.PRM").find("/d:DMA-SB-Mono"), std::string::npos);
    std::set<std::string> expected = before;
    expected.insert("SNX.PRM");
    EXPECT_EQ(Names(), expected) << "no temporary file stays";
  } else {
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_NE(run.out.find(NO_SPACE), std::string::npos) << run.out;
    EXPECT_EQ(Names(), before) << "nothing is left half-written";
  }
  if (c.settings) {
    EXPECT_EQ(ReadFile(dir_ / "SNX.CFG"), RECORD);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Disks, SetupOnSmallDisk,
    ::testing::Values(DiskCase{"RoomyWithSettings", Disk::Roomy, true, {"x"}},
                      DiskCase{"FullWithSettings", Disk::Full, true, {"x"}},
                      DiskCase{"FullFirstRun", Disk::Full, false, {}},
                      DiskCase{"ReadOnlyWithSettings", Disk::ReadOnly, true, {"x"}},
                      DiskCase{"ReadOnlyFirstRun", Disk::ReadOnly, false, {}}),
    [](const ::testing::TestParamInfo<DiskCase>& param) { return std::string(param.param.name); });

}  // namespace
