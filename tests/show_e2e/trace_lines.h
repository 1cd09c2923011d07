// The main part's trace (KAV_TRACE) as the end-to-end tests read it: a line
// a step, "<microseconds> <order> <row> <step>", in the order the steps began.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

struct TraceLine {
  uint64_t us = 0;  // when the step began, on the part's clock
  int order = 0;    // the song's position then
  int row = 0;
  std::string step;
  std::string text;  // the line as written
};

// Every line of the form, in order; one that is not (no numbers in front) is
// left out, so a caller that needs every line compares the counts.
inline std::vector<TraceLine> ParseTrace(const std::string& text) {
  std::vector<TraceLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    TraceLine t;
    if (!(fields >> t.us >> t.order >> t.row)) continue;
    std::getline(fields >> std::ws, t.step);
    t.text = line;
    lines.push_back(t);
  }
  return lines;
}
