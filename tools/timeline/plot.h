// A picture of the show's structure: the scenes as coloured bands over show
// time, the songs' orders under them, the music's level in each order, and
// the entry calls and the ends of the waits on song positions marked. Drawn
// from a run's timeline (tonvex --timeline) and marks (KAV_TIMELINE_MARKS),
// with the levels measured from the songs themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/timeline_csv.h"

namespace kav::timeline {

struct ShowMark {
  uint64_t time_us = 0;
  std::string part;
  std::string mark;  // "entry", "wait order 17", "wait past 10:30"
};

// Rows "time_us,part,scene,order,row,mark"; false with the line in `error`.
bool ParseMarks(const std::string& text, std::vector<ShowMark>& marks, std::string& error);

// The loudness of each order of a part's song, in dB below full scale.
struct OrderLevel {
  std::string part;
  int order = 0;
  double rms_db = -200;
};
// Measures every order of the module, played from its start once.
std::vector<OrderLevel> MeasureOrderLevels(const std::string& part, const std::vector<uint8_t>& module_bytes);

struct PlotInput {
  std::vector<TimelineRow> rows;
  std::vector<ShowMark> marks;
  std::vector<OrderLevel> levels;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
};

// Where things are in the picture: the column of a show time, and a row
// inside each band.
int PlotColumn(const PlotInput& input, uint64_t time_us);
inline constexpr int PLOT_SCENE_ROW = 44;
inline constexpr int PLOT_SHORT_SCENE_ROW = 76;  // the name of a scene too short for it
inline constexpr int PLOT_MARK_ROW = 110;
inline constexpr int PLOT_LEVEL_BOTTOM_ROW = 315;

// The picture; empty when there are no rows.
Picture DrawShow(const PlotInput& input);

}  // namespace kav::timeline
