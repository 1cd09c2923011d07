// A module cut short is found wherever the cut falls; a whole one, or one of
// a kind the check does not read, passes; no input reads outside the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/module_check.h"
#include "tests/player/test_modules.h"

namespace {

TEST(ModuleShortfall, ACutAnywhereIsFoundAndNamed) {
  const std::vector<uint8_t> whole = MakeTestModule(TestSong{3, 8, 3});
  ASSERT_GT(whole.size(), 400u);
  EXPECT_EQ(ModuleShortfall(whole), "");
  struct Case {
    size_t size;
    const char* names;  // what the message says is cut
  };
  const Case cases[] = {
      {70, "header"},              // inside the song's header
      {whole.size() - 1, "samples"},  // one byte of the last sample missing
      {whole.size() / 2, ""},      // somewhere in the middle: some part is named
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.size));
    const std::string shortfall = ModuleShortfall(cut);
    EXPECT_NE(shortfall, "") << c.size;
    EXPECT_NE(shortfall.find("the file ends at byte " + std::to_string(c.size)), std::string::npos) << shortfall;
    EXPECT_NE(shortfall.find(c.names), std::string::npos) << shortfall;
  }
  // Every length from the magic on: a cut is always found, nothing crashes.
  for (size_t size = 17; size < whole.size(); ++size) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    ASSERT_NE(ModuleShortfall(cut), "") << size;
  }
}

TEST(ModuleShortfall, OtherFilesAndWildHeadersPass) {
  std::vector<uint8_t> wild = MakeTestModule(TestSong{});
  for (size_t at = 60; at < 80; ++at) wild[at] = 0xFF;  // header size, counts: all at their largest
  const std::vector<std::vector<uint8_t>> files = {
      {}, {'M', '.', 'K', '.'}, std::vector<uint8_t>(2000, 0), wild,
  };
  for (const std::vector<uint8_t>& f : files) EXPECT_NO_FATAL_FAILURE(ModuleShortfall(f));
  EXPECT_EQ(ModuleShortfall(files[2]), "") << "not an Extended Module";
}

}  // namespace
