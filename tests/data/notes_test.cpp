#include <gtest/gtest.h>

#include <string>

#include "assets/data/notes_gen.h"
#include "notes_size.h"
#include "tests/data/data_fixture.h"

namespace {

TEST(Notes, LineEndsBecomeCrLf) {
  const struct {
    const char* source;
    const char* nfo;
  } cases[] = {
      {"", ""},
      {"a", "a\r\n"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb\r\n"},
      {"\n\n", "\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeNotesFile(c.source), c.nfo) << c.source;
}

// SNX.NFO as shipped: the size the setup expects, CR LF line ends only, at
// most 198 lines of at most 80 characters, no end-of-file mark inside.
TEST(Notes, ShippedFileFitsTheViewer) {
  const auto f = ShowFile("SNX.NFO");
  ASSERT_EQ(f.size(), NOTES_FILE_SIZE);
  std::size_t lines = 0, length = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    const char c = static_cast<char>(f[i]);
    ASSERT_NE(c, '\x1A');
    ASSERT_NE(c, '\t');
    if (c == '\r') {
      ASSERT_TRUE(i + 1 < f.size() && f[i + 1] == '\n') << "bare CR at " << i;
      ++lines;
      EXPECT_LE(length, NOTES_MAX_LINE_CHARS) << "line " << lines;
      length = 0;
      ++i;
      continue;
    }
    ASSERT_NE(c, '\n') << "bare LF at " << i;
    ASSERT_TRUE(c >= 32 && c < 127) << "byte " << i;
    ++length;
  }
  EXPECT_EQ(length, 0u) << "last line without CR LF";
  EXPECT_GT(lines, 40u);
  EXPECT_LE(lines, NOTES_MAX_LINES);
  // The viewer draws notes line n (from 1) in text row n + 51 of the 204 rows
  // its text memory holds.
  EXPECT_LE(lines + 51, 203u);
}

// The viewer colours a line by the column of its first character: the notes
// use headings at column 17, "label : value" lines at column 10, dashes for
// lists and text at column 4, so each of these colours appears.
TEST(Notes, UsesTheViewersColourColumns) {
  const auto f = ShowFile("SNX.NFO");
  std::string text(f.begin(), f.end());
  int headings = 0, labels = 0, bullets = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    const std::string line = text.substr(start, end - start);
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) {
      if (line[first] == '-' && first != 1) ++bullets;
      else if (first == 9) labels += line.find(':') != std::string::npos ? 1 : 0;
      else if (first == 16) ++headings;
    }
    start = end + 2;
  }
  EXPECT_GE(headings, 5);
  EXPECT_GE(labels, 10);
  EXPECT_GE(bullets, 5);
}

}  // namespace
