// The viewer's texts the player reads: where a start is (--start WHERE,
// KAV_START) and the per-refresh timeline (--timeline, --scenes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/start_target.h"
#include "player/timeline_csv.h"
#include "schedule/scenes.h"

namespace {

TEST(StartTarget, SceneNamesAndSongPositionsAreReadEverythingElseRefused) {
  struct Case {
    const char* text;
    bool ok;
    bool by_scene;
    int order, row;
    const char* part = "main";  // whose song the position is of
  };
  // Order and row each run from 0 to 255, and leading zeros are accepted, so "007:01" is 7:1. A
  // missing row means 0, so "17" is 17:0, but a colon with nothing after it is refused. Names must
  // match in case: "Ripple" and "End:1:2" both fail.
  const Case cases[] = {
      {"ripple", true, true, 0, 0},   {"picture2", true, true, 0, 0}, {"17", true, false, 17, 0},
      {"17:5", true, false, 17, 5},   {"0:0", true, false, 0, 0},     {"255:255", true, false, 255, 255},
      {"007:01", true, false, 7, 1},  {"256", false, false, 0, 0},    {"17:256", false, false, 0, 0},
      {"17:", false, false, 0, 0},    {":5", false, false, 0, 0},     {"", false, false, 0, 0},
      {"Ripple", false, false, 0, 0}, {"rip ple", false, false, 0, 0}, {"-1", false, false, 0, 0},
      {"1x", false, false, 0, 0},     {"17:5:1", false, false, 0, 0}, {"1000", false, false, 0, 0},
      // A position of a part's song named by the part (the --scenes table's form).
      {"end:01:42", true, false, 1, 42, "end"}, {"end:1", true, false, 1, 0, "end"},
      {"main:17:5", true, false, 17, 5, "main"}, {"end:", false, false, 0, 0},
      {"end:1:", false, false, 0, 0},           {"end::1", false, false, 0, 0},
      {"end:1:2:3", false, false, 0, 0},        {"End:1:2", false, false, 0, 0},
      {"credits:1", false, false, 0, 0},        {"end:x", false, false, 0, 0},
      {"end:256", false, false, 0, 0},          {"1:end", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    StartTarget t;
    ASSERT_EQ(ParseStartTarget(c.text, t), c.ok) << '"' << c.text << '"';
    // For refused text only the return value is checked; what is left in t is not part of the
    // test.
    if (!c.ok) continue;
    EXPECT_EQ(t.by_scene, c.by_scene) << c.text;
    // A scene start is compared by name alone, so the zeros in the scene rows of the table are
    // only fillers.
    if (c.by_scene) {
      EXPECT_EQ(t.scene, c.text);
    } else {
      EXPECT_EQ(t.order, c.order) << c.text;
      EXPECT_EQ(t.row, c.row) << c.text;
      EXPECT_EQ(t.part, c.part) << c.text;
    }
  }
}

// A position is reached in its own part only, at it or any later position.
TEST(StartTarget, APositionIsReachedInItsPartAtItOrLater) {
  struct Case {
    const char* target;
    const char* part;
    int order, row;
    bool reached;
  };
  // A target without a part belongs to "main", so "1:42" is not reached at 1:42 of "end". The
  // order is compared before the row: "end:1:42" is reached at 2:0 although row 0 is below 42, but
  // not at 1:41. "final" parses as a scene name, and the position given does not reach it.
  const Case cases[] = {
      {"1:42", "main", 1, 42, true},  {"1:42", "end", 1, 42, false},    {"end:1:42", "end", 1, 42, true},
      {"end:1:42", "end", 1, 41, false}, {"end:1:42", "end", 2, 0, true}, {"end:1:42", "main", 25, 0, false},
      {"final", "end", 1, 42, false},
  };
  for (const Case& c : cases) {
    StartTarget t;
    ASSERT_TRUE(ParseStartTarget(c.target, t)) << c.target;
    EXPECT_EQ(PositionReached(t, c.part, static_cast<uint8_t>(c.order), static_cast<uint8_t>(c.row)), c.reached)
        << c.target << " in " << c.part << " at " << c.order << ":" << c.row;
  }
}

TEST(StartTarget, EveryShowSceneIsAStartAndKnownByItsName) {
  // The loop must bind by reference: the lookup below is compared with the address of the table's
  // own entry, which a copy would not have.
  for (const ShowScene& s : SHOW_SCENES) {
    StartTarget t;
    EXPECT_TRUE(ParseStartTarget(s.name, t) && t.by_scene) << s.name;
    // Comparing pointers also requires the names to be unique, since one name cannot lead to two
    // entries.
    EXPECT_EQ(SceneNamed(s.name), &s);
  }
  EXPECT_EQ(SceneNamed("nothing"), nullptr);
  EXPECT_EQ(SceneNamed(""), nullptr) << "a step inside a scene names none";
}

// Where --start at a song position lands in each scene: the scene's first
// row when the song comes to a new position there or its part begins there,
// else the scene's first row past the position played before it.
TEST(Timeline, APositionStartLandsInsideEachScene) {
  const std::string text = std::string(TIMELINE_HEADER) +
                           "\n"
                           "0,0,main,title,0,0,0\n"
                           "1,1,main,title,4,63,0\n"
                           "2,2,main,object,4,63,0\n"   // the song reached 4:63 in the title
                           "3,3,main,object,5,0,0\n"
                           "4,4,main,ripple,5,1,0\n"    // a new position with the scene
                           "5,5,main,dots,5,1,0\n"      // the song does not move on in the scene
                           "6,6,end,credits,0,0,0\n"    // a part's first row
                           "7,7,end,credits,0,1,0\n";
  std::vector<TimelineRow> rows;
  std::string error;
  ASSERT_TRUE(ParseTimeline(text, rows, error)) << error;
  const std::vector<TimelineRow> entries = ScenePositionEntries(rows);
  const std::vector<TimelineRow> starts = SceneStarts(rows);
  // Both lists hold one row per scene in the same order, which lets the loop below pair them by
  // index.
  ASSERT_EQ(entries.size(), starts.size());
  // Title lands on refresh 0, where its part begins. Object starts at refresh 2, but 4:63 was
  // already reached in title, so it lands on 3 with 5:0. Ripple brings 5:1 itself and lands on 4.
  // Dots never gets past 5:1 and falls back to its first row, 5. Credits begins a new part at 6,
  // so its 0:0 counts as new although it is lower than 5:1.
  const std::vector<uint64_t> landing = {0, 3, 4, 5, 6};
  ASSERT_EQ(entries.size(), landing.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].refresh, landing[i]) << starts[i].scene;
    EXPECT_EQ(entries[i].scene, starts[i].scene);
  }
}

TEST(Timeline, RowsAreReadAndEachSceneStartsAtItsFirstRow) {
  // The first data row ends in CR LF and an empty line stands before the last one; neither may
  // cause an error or add a row.
  const std::string text = std::string(TIMELINE_HEADER) +
                           "\n"
                           "0,0,main,title,0,0,0\r\n"
                           "1,14286,main,title,0,0,1\n"
                           "2,28572,main,object,5,0,0\n"
                           "3,42858,main,object,5,1,2\n"
                           "\n"
                           "4,57143,end,credits,0,0,-3\n";
  std::vector<TimelineRow> rows;
  std::string error;
  ASSERT_TRUE(ParseTimeline(text, rows, error)) << error;
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3].refresh, 3u);
  EXPECT_EQ(rows[3].time_us, 42858u);
  EXPECT_EQ(rows[3].row, 1);
  EXPECT_EQ(rows[4].tick, -3) << "a part may set the ticks to anything";
  const std::vector<TimelineRow> starts = SceneStarts(rows);
  // A new scene name opens each start: refreshes 0, 2 and 4 here, while rows 1 and 3 continue the
  // scene before them.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0].scene, "title");
  EXPECT_EQ(starts[1].scene, "object");
  EXPECT_EQ(starts[1].refresh, 2u);
  EXPECT_EQ(starts[2].part, "end");
}

TEST(Timeline, AMissingHeaderOrABadRowIsNamedByItsLine) {
  const std::string h = std::string(TIMELINE_HEADER) + "\n";
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"", "empty"},
      {"refresh,time_us\n0,0,main,title,0,0,0\n", "line 1: expected the header"},
      {h + "0,0,main,title,0,0\n", "line 2"},
      {h + "0,0,main,title,0,0,0,9\n", "line 2"},
      {h + "0,0,main,title,0,0,0\nx,0,main,title,0,0,0\n", "line 3"},
      {h + "0,0,,title,0,0,0\n", "line 2"},
      {h + "0,-5,main,title,0,0,0\n", "line 2"},
      {h + "0,0,main,title,0,0,99999999999999999999\n", "line 2"},
  };
  for (const Case& c : cases) {
    std::vector<TimelineRow> rows;
    std::string error;
    EXPECT_FALSE(ParseTimeline(c.text, rows, error)) << c.text;
    // Only a fragment of the message is required, so its wording may change as long as the line
    // number stays.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(Timeline, ShowTimesReadAsMinutesSecondsMilliseconds) {
  // The input is in microseconds: 141814286 is 141 s and 814 ms, which gives 2:21.814. Minutes are
  // not padded, seconds take two digits and milliseconds three.
  EXPECT_EQ(ShowTimeText(0), "0:00.000");
  EXPECT_EQ(ShowTimeText(141814286), "2:21.814");
  EXPECT_EQ(ShowTimeText(600000000), "10:00.000");
}

}  // namespace
