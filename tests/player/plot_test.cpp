// The picture of the show (kav_timeline --plot) from a small timeline: scenes
// as bands of their own colour, marks at their times, a louder order with a
// taller bar, and the marks file read or refused line by line.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tools/timeline/plot.h"

namespace {

using namespace kav::timeline;

uint32_t At(const Picture& p, int x, int y) { return p.rgb[static_cast<size_t>(y * p.width + x)]; }

// 100 refreshes: scene a, b, then a again in the end part; orders 0 and 1.
PlotInput SmallShow() {
  PlotInput in;
  for (uint64_t r = 0; r < 100; ++r) {
    TimelineRow row;
    row.refresh = r;
    row.time_us = (r * 1000000 + 69) / 70;
    row.part = r < 80 ? "main" : "end";
    row.scene = r < 40 ? "a" : r < 80 ? "b" : "a";
    row.order = r < 50 ? 0 : 1;
    in.rows.push_back(row);
  }
  in.marks = {{in.rows[10].time_us, "main", "entry"}, {in.rows[40].time_us, "main", "wait order 1"}};
  in.levels = {{"main", 0, -40.0}, {"main", 1, -6.0}, {"end", 1, -200.0}};
  return in;
}

int Column(const PlotInput& in, size_t refresh) { return PlotColumn(in, in.rows[refresh].time_us); }

TEST(ShowPlot, ScenesAreBandsOfTheirOwnColourMarksSitAtTheirTimes) {
  const PlotInput in = SmallShow();
  const Picture p = DrawShow(in);
  ASSERT_GT(p.width, 0);
  ASSERT_EQ(p.rgb.size(), static_cast<size_t>(p.width * p.height));
  const uint32_t a = At(p, Column(in, 20), PLOT_SCENE_ROW);
  const uint32_t b = At(p, Column(in, 60), PLOT_SCENE_ROW);
  EXPECT_NE(a, b);
  EXPECT_EQ(At(p, Column(in, 90), PLOT_SCENE_ROW), a) << "a scene keeps its colour";
  EXPECT_EQ(At(p, Column(in, 39) - 2, PLOT_SCENE_ROW), a);
  EXPECT_EQ(At(p, Column(in, 40) + 2, PLOT_SCENE_ROW), b) << "b begins at its first refresh";
  // The marks: a line of its own colour through the scenes at each mark's time.
  const uint32_t entry = At(p, Column(in, 10), PLOT_SCENE_ROW);
  const uint32_t wait = At(p, Column(in, 40), PLOT_SCENE_ROW + 10);
  EXPECT_NE(entry, a);
  EXPECT_NE(wait, b);
  EXPECT_NE(entry, wait);
  EXPECT_EQ(At(p, Column(in, 10) + 20, PLOT_SCENE_ROW), a) << "nothing marked beside it";
}

TEST(ShowPlot, ALouderOrderHasATallerBarAndAnEmptyTimelineNoPicture) {
  const PlotInput in = SmallShow();
  const Picture p = DrawShow(in);
  const uint32_t level = At(p, Column(in, 65), PLOT_LEVEL_BOTTOM_ROW);
  const auto bar = [&](size_t refresh) {
    const int x = Column(in, refresh);
    int h = 0;
    while (At(p, x, PLOT_LEVEL_BOTTOM_ROW - h) == level) ++h;
    return h;
  };
  EXPECT_GT(bar(25), 0);
  EXPECT_GT(bar(65), bar(25) * 3) << "-6 dB against -40 dB";
  EXPECT_EQ(bar(90), 0) << "a silent order";
  EXPECT_TRUE(DrawShow(PlotInput{}).rgb.empty());
}

// Pixels of `colour` in the rectangle [x0, x1) x [y0, y1).
int Count(const Picture& p, int x0, int x1, int y0, int y1, uint32_t colour) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += At(p, x, y) == colour;
  }
  return n;
}

// A scene too short for its name has it on the row below; a wait's mark
// names its song position; a line divides the two parts' songs.
TEST(ShowPlot, ShortScenesWaitsAndTheSongsDividerAreLabelled) {
  PlotInput in = SmallShow();
  for (size_t r = 40; r < 42; ++r) in.rows[r].scene = "picture2";  // two refreshes: no room for its name
  const Picture p = DrawShow(in);
  constexpr uint32_t INK = 0x202020;
  const int short_scene = Column(in, 40);
  EXPECT_GT(Count(p, short_scene, short_scene + 8 * 8, PLOT_SHORT_SCENE_ROW, PLOT_SHORT_SCENE_ROW + 16, INK), 0)
      << "the short scene's name";
  EXPECT_EQ(Count(p, Column(in, 10), Column(in, 30), PLOT_SHORT_SCENE_ROW, PLOT_SHORT_SCENE_ROW + 16, INK), 0)
      << "a scene with room for its name has it in the band";
  const int wait = Column(in, 40);
  const uint32_t wait_colour = At(p, wait, PLOT_SCENE_ROW + 10);
  EXPECT_GT(Count(p, wait + 10, wait + 18, PLOT_MARK_ROW - 8, PLOT_MARK_ROW + 8, wait_colour), 0)
      << "W1: the order waited for after the W";
  const int divider = Column(in, 80);
  EXPECT_EQ(At(p, divider, PLOT_LEVEL_BOTTOM_ROW - 1), INK);
  EXPECT_NE(At(p, divider + 40, PLOT_LEVEL_BOTTOM_ROW - 1), INK);
  EXPECT_EQ(At(p, Column(in, 60), PLOT_LEVEL_BOTTOM_ROW - 80), At(p, Column(in, 60) + 4, PLOT_LEVEL_BOTTOM_ROW - 80))
      << "no divider inside a part";
}

TEST(ShowPlot, MarksAreReadAndABadLineIsNamed) {
  std::vector<ShowMark> marks;
  std::string error;
  ASSERT_TRUE(ParseMarks("0,main,,0,0,entry\n41714286,main,title,5,0,wait order 5\n\n", marks, error)) << error;
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[1].time_us, 41714286u);
  EXPECT_EQ(marks[1].mark, "wait order 5");
  for (const char* bad : {"x,main,title,0,0,entry\n", "0,main,title,0,0\n", "0,main,title,0,0,\n"}) {
    EXPECT_FALSE(ParseMarks(std::string("0,main,,0,0,entry\n") + bad, marks, error)) << bad;
    EXPECT_NE(error.find("line 2"), std::string::npos) << bad << error;
  }
}

}  // namespace
