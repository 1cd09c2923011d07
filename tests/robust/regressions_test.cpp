// Every input kept from fuzzing (tests/fuzz/regressions/<target>/) and every
// seed (tests/fuzz/corpus/<target>/) runs through its reader again: each once
// made a reader crash, read outside a buffer or hang, or stands for the
// ordinary files. A fault shows as a crash or a sanitizer report of this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_targets.h"
#include "tests/support/files.h"

void PrintTo(const FuzzTarget& t, std::ostream* os) { *os << t.name; }

namespace {

const std::filesystem::path FUZZ_DIR = std::filesystem::path(KAV_SOURCE_DIR) / "tests" / "fuzz";

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
  const std::string bytes = ReadFile(file);
  return {bytes.begin(), bytes.end()};
}

std::vector<std::filesystem::path> FilesOf(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

class KeptInputs : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(KeptInputs, RunWithoutFault) {
  const FuzzTarget& target = GetParam();
  size_t count = 0;
  for (const char* kind : {"regressions", "corpus"}) {
    for (const auto& file : FilesOf(FUZZ_DIR / kind / KeptInputsOf(target))) {
      SCOPED_TRACE(file.string());
      const std::vector<uint8_t> bytes = ReadBytes(file);
      target.run(bytes);
      ++count;
    }
  }
  // Also the two inputs every reader must take: nothing, and a single byte.
  const std::vector<uint8_t> none, one = {0xFF};
  target.run(none);
  target.run(one);
  RecordProperty("inputs", static_cast<int>(count));
}

size_t OpenDescriptorCount() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator{}));
}

// A fuzzer runs each target millions of times in one process: a run must give
// back every file it opened, also when the program stopped with a run-time
// error (an empty input stops most of the pictures' loaders).
TEST_P(KeptInputs, LeaveNoFileOpen) {
  const FuzzTarget& target = GetParam();
  const std::vector<uint8_t> none, one = {0xFF};
  target.run(none);  // the first run may set up what stays (the scratch folder)
  const size_t before = OpenDescriptorCount();
  for (int i = 0; i < 20; ++i) {
    target.run(none);
    target.run(one);
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
}

// In the place of the file a reader opens: a file that does not end, a
// directory or a FIFO nobody writes. Each reader reads no further than its
// format can hold and never waits: the run returns (a hang or a crash is the
// fault), and the FIFO is still there, unopened by anyone.
TEST_P(KeptInputs, TakeOddFilesInTheirPlace) {
  const FuzzTarget& target = GetParam();
  for (const InputShape shape : {InputShape::Endless, InputShape::Directory, InputShape::Fifo}) {
    SCOPED_TRACE(static_cast<int>(shape));
    ShapeInputFiles(shape);
    target.run({});
    ShapeInputFiles(InputShape::Bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, KeptInputs, ::testing::ValuesIn(FuzzTargets().begin(), FuzzTargets().end()),
                         [](const ::testing::TestParamInfo<FuzzTarget>& param) { return std::string(param.param.name); });

TEST(FuzzTargets, EachHasASeedCorpus) {
  for (const FuzzTarget& target : FuzzTargets())
    EXPECT_FALSE(FilesOf(FUZZ_DIR / "corpus" / KeptInputsOf(target)).empty()) << target.name;
}

}  // namespace
