/*
 * Runs the contact sheet program as a separate process on the show folder and on an empty one, and
 * judges it by its exit status and the size its PNG header declares.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Width and height from a PNG's header, or 0x0 when it is none.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<unsigned char> h(24);
  in.read(reinterpret_cast<char*>(h.data()), 24);
  // A file shorter than 24 bytes fails the read; otherwise the big-endian width and height stand
  // at bytes 16 and 20.
  if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
  auto be = [&](int at) { return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 | h[at + 3]; };
  return {be(16), be(20)};
}

int RunSheet(const std::string& dir, const fs::path& out) {
  // Single quotes keep paths with spaces whole.
  const std::string cmd = std::string(CONTACT_SHEET) + " '" + dir + "' '" + out.string() + "' 2>/dev/null";
  return std::system(cmd.c_str());
}

TEST(ContactSheet, DrawsTheShowFolderAndAFolderWithoutData) {
  const fs::path tmp = fs::temp_directory_path() / ("kav_sheet_" + std::to_string(::getpid()));
  fs::create_directories(tmp / "empty");
  for (const std::string& dir : {std::string(KAV_SHOW_DIR), (tmp / "empty").string()}) {
    SCOPED_TRACE(dir);
    const fs::path out = tmp / "sheet.png";
    // Without this, the first folder's picture could pass for the second's.
    fs::remove(out);
    ASSERT_EQ(RunSheet(dir, out), 0);
    EXPECT_EQ(PngSize(out), (std::pair<uint32_t, uint32_t>{1300, 1760}));
  }
  EXPECT_NE(RunSheet(KAV_SHOW_DIR, tmp / "no" / "such" / "dir" / "sheet.png"), 0);
  fs::remove_all(tmp);
}

}  // namespace
