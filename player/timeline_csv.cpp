/*
 * Turns the text of a per-refresh timeline into rows, picks out the rows where scenes begin and
 * formats show times. Parsing goes line by line: the first line must equal the header, each later
 * non-empty line is split at its commas and its numbers converted, and the first bad line ends the
 * parse. Both scene functions rely on the rows standing in file order and cut them where the part
 * or scene changes, so a scene that comes back later counts as a new stretch. Nothing is kept
 * between calls.
 */
#include "player/timeline_csv.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace {

constexpr size_t FIELDS = 7;

// Succeeds only when the whole field is the number: an empty field, trailing characters as in
// "12x" or a value too large for T all fail.
template <typename T>
bool Number(std::string_view s, T& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

bool ParseRow(std::string_view line, TimelineRow& row) {
  std::array<std::string_view, FIELDS> f{};
  size_t n = 0;
  for (;;) {
    if (n == FIELDS) return false;  // more fields than a row has
    const size_t comma = line.find(',');
    f[n++] = line.substr(0, comma);
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  // The part must be named, while an empty scene is accepted.
  if (n != FIELDS || f[2].empty()) return false;
  row.part = std::string(f[2]);
  row.scene = std::string(f[3]);
  return Number(f[0], row.refresh) && Number(f[1], row.time_us) && Number(f[4], row.order) &&
         Number(f[5], row.row) && Number(f[6], row.tick);
}

}  // namespace

// After a bad row `rows` still holds the ones read before it, so go by the result.
bool ParseTimeline(std::string_view text, std::vector<TimelineRow>& rows, std::string& error) {
  rows.clear();
  int line_number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line_number == 1) {
      if (line != TIMELINE_HEADER) {
        error = std::string("line 1: expected the header \"") + TIMELINE_HEADER + "\"";
        return false;
      }
      continue;
    }
    // Blank lines are skipped but counted, so the number in an error matches the file.
    if (line.empty()) continue;
    TimelineRow row;
    if (!ParseRow(line, row)) {
      error = "line " + std::to_string(line_number) + ": not a timeline row: \"" + std::string(line) + "\"";
      return false;
    }
    rows.push_back(std::move(row));
  }
  if (line_number == 0) {
    error = "empty timeline";
    return false;
  }
  return true;
}

std::vector<TimelineRow> SceneStarts(const std::vector<TimelineRow>& rows) {
  std::vector<TimelineRow> starts;
  for (const TimelineRow& r : rows) {
    if (starts.empty() || starts.back().part != r.part || starts.back().scene != r.scene) starts.push_back(r);
  }
  return starts;
}

namespace {

// Makes positions comparable as one number: 2:10 becomes 522 and 2:11 becomes 523. The order holds
// while rows stay within 0 to 255.
int PositionOf(const TimelineRow& r) { return r.order * 256 + r.row; }
bool SameScene(const TimelineRow& a, const TimelineRow& b) { return a.part == b.part && a.scene == b.scene; }

}  // namespace

std::vector<TimelineRow> ScenePositionEntries(const std::vector<TimelineRow>& rows) {
  std::vector<TimelineRow> entries;
  for (size_t first = 0; first < rows.size(); ++first) {
    if (first > 0 && SameScene(rows[first - 1], rows[first])) continue;
    size_t at = first;
    // If the scene before ended at 2:10 and this one's rows read 2:10, 2:10, 2:11, the entry is
    // the third row.
    if (first > 0 && rows[first - 1].part == rows[first].part) {
      const int before = PositionOf(rows[first - 1]);
      size_t next = first;
      while (next < rows.size() && SameScene(rows[next], rows[first]) && PositionOf(rows[next]) <= before) ++next;
      if (next < rows.size() && SameScene(rows[next], rows[first])) at = next;
    }
    entries.push_back(rows[at]);
  }
  return entries;
}

// Units are cut off, not rounded: 83456789 us gives 1:23.456. Minutes run on past 59.
std::string ShowTimeText(uint64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu.%03llu", static_cast<unsigned long long>(us / 60000000),
                static_cast<unsigned long long>(us / 1000000 % 60), static_cast<unsigned long long>(us / 1000 % 1000));
  return text;
}
