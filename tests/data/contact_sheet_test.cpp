// The review tool's sheet: each picture tile shows the file it names, pixel
// for pixel in that file's palette; a folder without data gives the same
// sheet with grey tiles; an output it cannot write is an error.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/data/data_fixture.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"

namespace {

constexpr int SHEET_W = 1300;
constexpr int SHEET_H = 1760;
constexpr uint32_t MISSING = 0x6E6E6E;  // the grey of a tile whose file is not there

ProcessRun RunSheet(const std::string& dir, const std::string& out) {
  return RunProcess({.argv = {CONTACT_SHEET, dir, out}, .limit_s = 120});
}

// A picture tile: the file, its palette's size, where the sheet shows it, and
// how the show reads its pixels (the 640x480 pictures show the low four bits;
// kav.025 is drawn one 800-pixel chunk after the start of the screen).
struct Tile {
  const char* file;
  int colours;
  int x, y, width, height;
  bool low_four_bits;
  int skipped;  // pixels of the tile before the file's first
};
constexpr Tile TILES[] = {
    {"kav.025", 256, 0, 0, 640, 480, true, 800},  {"kav.026", 256, 660, 0, 640, 480, true, 0},
    {"kav.027", 16, 0, 490, 640, 480, true, 0},   {"kav.020", 256, 660, 490, 320, 200, false, 0},
    {"kav.011", 256, 980, 490, 320, 200, false, 0},
};

// The colour the tile shows at pixel k (row-major), from the file's palette.
uint32_t TileColour(const Tile& t, const std::vector<uint8_t>& file, int k) {
  const size_t pixels = 32 + 3 * static_cast<size_t>(t.colours);
  uint8_t v = k < t.skipped ? 0 : file[pixels + static_cast<size_t>(k - t.skipped)];
  if (t.low_four_bits) v &= 15;
  const size_t at = 32 + 3 * size_t{v};
  return uint32_t{file[at]} << 16 | uint32_t{file[at + 1]} << 8 | file[at + 2];
}

class ContactSheet : public ::testing::Test {
 protected:
  ScratchDir dir{"kav-sheet"};
};

TEST_F(ContactSheet, EachPictureTileIsTheFileItNames) {
  const ProcessRun run = RunSheet(KAV_SHOW_DIR, dir.File("sheet.png"));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Image sheet = ReadPng(dir.File("sheet.png"));
  ASSERT_EQ(sheet.width, SHEET_W);
  ASSERT_EQ(sheet.height, SHEET_H);
  for (const Tile& t : TILES) {
    SCOPED_TRACE(t.file);
    const std::vector<uint8_t> file = ShowFile(t.file);
    ASSERT_GE(file.size(), 32 + 3 * static_cast<size_t>(t.colours) + static_cast<size_t>(t.width * t.height - t.skipped));
    int wrong = 0;
    std::string first;
    for (int k = 0; k < t.width * t.height; ++k) {
      const int x = t.x + k % t.width, y = t.y + k / t.width;
      if (sheet.At(x, y) == TileColour(t, file, k)) continue;
      if (wrong++ == 0) first = "at " + std::to_string(x) + "," + std::to_string(y);
    }
    EXPECT_EQ(wrong, 0) << "first " << first;
  }
}

TEST_F(ContactSheet, AFolderWithoutDataGivesGreyTiles) {
  std::filesystem::create_directory(dir.File("empty"));
  const ProcessRun run = RunSheet(dir.File("empty"), dir.File("sheet.png"));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Image sheet = ReadPng(dir.File("sheet.png"));
  ASSERT_EQ(sheet.width, SHEET_W);
  ASSERT_EQ(sheet.height, SHEET_H);
  for (const Tile& t : TILES) {
    int grey = 0;
    for (int y = t.y; y < t.y + t.height; ++y) {
      for (int x = t.x; x < t.x + t.width; ++x) grey += sheet.At(x, y) == MISSING;
    }
    EXPECT_EQ(grey, t.width * t.height) << t.file;
  }
}

TEST_F(ContactSheet, AnOutputItCannotWriteIsAnError) {
  const std::string out = dir.File("no/such/dir/sheet.png");
  const ProcessRun run = RunSheet(KAV_SHOW_DIR, out);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("cannot write " + out), std::string::npos) << run.err;
  EXPECT_EQ(RunProcess({.argv = {CONTACT_SHEET}}).exit_code, 2) << "the folder and the output are needed";
}

}  // namespace
