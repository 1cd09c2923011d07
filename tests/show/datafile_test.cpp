// Opening data files: a file that cannot be opened is named on standard error
// only, and the pending code is the one the open left.
#include <gtest/gtest.h>

#include "show/datafile.h"
#include "show_fixture.h"

namespace {

TEST_F(ShowTest, MissingDataFileIsNamedOnStandardErrorWithItsCode) {
  const std::string screen_before(reinterpret_cast<const char*>(TextMemory().data()), 160);
  DosFile f;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  OpenDataFile(f, "kav.099");
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(f.is_open);
  EXPECT_EQ(IoPending(), IO_FILE_NOT_FOUND);
  EXPECT_EQ(err, "cannot open data file kav.099 (DOS error 2)\n");
  EXPECT_EQ(out, "");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(TextMemory().data()), 160), screen_before);
}

TEST_F(ShowTest, PresentDataFileOpensSilently) {
  WriteFile("kav.099", {1, 2, 3});
  DosFile f;
  ::testing::internal::CaptureStderr();
  OpenDataFile(f, "kav.099");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(f.is_open);
  EXPECT_EQ(IoPending(), 0);
  FileClose(f);
}

}  // namespace
