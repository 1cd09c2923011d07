// The per-refresh timeline of a run (tonvex --timeline, KAV_TIMELINE): one CSV
// row per refresh of the output. The player writes the header, each part
// appends its rows. Read back here for --scenes and the show's picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* TIMELINE_HEADER = "refresh,time_us,part,scene,order,row,tick";

struct TimelineRow {
  uint64_t refresh = 0;
  uint64_t time_us = 0;
  std::string part;
  std::string scene;
  int order = 0;
  int row = 0;
  int64_t tick = 0;
};

// The rows of a timeline's text; false (with the line's number in `error`)
// for a row that does not read as one, or a missing header.
bool ParseTimeline(std::string_view text, std::vector<TimelineRow>& rows, std::string& error);

// The first row of each stretch of one part and scene: where each scene starts.
std::vector<TimelineRow> SceneStarts(const std::vector<TimelineRow>& rows);

// For each scene of SceneStarts, in the same order: the row a start at a song
// position of its part (--start ORDER:ROW) lands on inside the scene. That is
// the scene's first row when the song comes to a new position there (or its
// part begins there), else the first row of the scene at which the song has
// gone past the position it played before the scene: until then the position
// is reached already in the scene before. The scene's first row when the song
// does not move on within the scene.
std::vector<TimelineRow> ScenePositionEntries(const std::vector<TimelineRow>& rows);

// Show time as m:ss.mmm.
std::string ShowTimeText(uint64_t us);
