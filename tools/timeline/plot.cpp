/*
 * Turns a run's timeline rows, marks and per-order loudness into one fixed-size RGB picture.
 * ParseMarks and MeasureOrderLevels prepare two of the three inputs; DrawShow then paints the
 * bands from top to bottom. PlotColumn maps show time to columns for the whole picture, taking its
 * range from the first and last row, so the rows must be in time order. Painting order matters,
 * because later fills cover earlier ones.
 */
#include "tools/timeline/plot.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/font.h"
#include "tools/timeline/timeline.h"

namespace kav::timeline {
namespace {

constexpr int WIDTH = 1800;
constexpr int HEIGHT = 420;
constexpr int LEFT = 96;  // the bands' names
constexpr int RIGHT = 16;
constexpr int GLYPH_W = 8;
constexpr int GLYPH_H = 16;

// Pixel rows of a band: top is inside it, bottom is the first row below it.
struct Band {
  int top;
  int bottom;
};
constexpr Band SCENES = {36, 96};
constexpr Band MARKS = {102, 120};
constexpr Band ORDERS = {126, 150};
constexpr Band LEVELS = {156, 316};
// Scene names start at row 58 (36 + 22), so row 44 shows plain band colour that the names leave
// alone.
static_assert(PLOT_SCENE_ROW > SCENES.top && PLOT_SCENE_ROW < SCENES.top + 20, "a row of the scenes above their names");
static_assert(PLOT_MARK_ROW >= MARKS.top && PLOT_MARK_ROW < MARKS.bottom);
static_assert(PLOT_LEVEL_BOTTOM_ROW == LEVELS.bottom - 1);
// A name in the band covers rows 58 to 73. The short-scene row at 76 lies below that and ends at
// 92, still inside the band, which ends at 96.
static_assert(PLOT_SHORT_SCENE_ROW >= SCENES.top + 22 + GLYPH_H && PLOT_SHORT_SCENE_ROW + GLYPH_H <= SCENES.bottom);
constexpr int AXIS = 322;
constexpr int LEGEND = 366;

constexpr double LEVEL_FLOOR_DB = -48.0;  // the bottom of the level band
constexpr int LEVEL_RATE = 11025;          // loud enough to tell the orders apart, quick to mix

constexpr uint32_t BACKGROUND = 0xFFFFFF;
constexpr uint32_t INK = 0x202020;
constexpr uint32_t GRID = 0xE4E4E4;
constexpr uint32_t ENTRY = 0xC02020;
constexpr uint32_t WAIT = 0x2050C0;
constexpr uint32_t LEVEL = 0x30A090;
constexpr std::array<uint32_t, 12> SCENE_COLOURS = {
    0xF2C14E, 0xF78154, 0x9BC1BC, 0x5D93B8, 0xB4D2A0, 0x4D9078,
    0xC9A0DC, 0xE58F9E, 0xA0A8D8, 0xD8C8A0, 0x8FB8E0, 0xB0B0B0,
};
constexpr std::array<uint32_t, 2> ORDER_SHADES = {0xD0D0D0, 0xB8B8B8};

struct Canvas {
  Picture p;
  // Half-open in both directions and clipped to the picture. Text and Label draw through here, so
  // a label that runs over an edge is cut instead of writing outside rgb.
  void Fill(int x0, int y0, int x1, int y1, uint32_t colour) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, p.width);
    y1 = std::min(y1, p.height);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) p.rgb[static_cast<size_t>(y * p.width + x)] = colour;
    }
  }
  void Text(int x, int y, std::string_view text, uint32_t colour) {
    for (const char c : text) {
      // char may be signed, so the cast keeps bytes above 127 from becoming negative indices.
      const auto& glyph = kFont8x16[static_cast<uint8_t>(c)];
      for (int gy = 0; gy < GLYPH_H; ++gy) {
        for (int gx = 0; gx < GLYPH_W; ++gx) {
          // The highest bit of a glyph row is its leftmost pixel.
          if ((glyph[static_cast<size_t>(gy)] & (0x80 >> gx)) != 0) Fill(x + gx, y + gy, x + gx + 1, y + gy + 1, colour);
        }
      }
      x += GLYPH_W;
    }
  }
  // Text centred in [x0, x1) when it fits; false when it does not.
  bool Label(int x0, int x1, int y, std::string_view text, uint32_t colour) {
    const int w = static_cast<int>(text.size()) * GLYPH_W;
    // The 4 spare pixels leave a margin around the name: a six-letter name is 48 pixels wide and
    // needs a span of at least 52.
    if (w + 4 > x1 - x0) return false;
    Text(x0 + (x1 - x0 - w) / 2, y, text, colour);
    return true;
  }
};

// The song a part plays, as the divider between the songs names it.
std::string PartSong(const std::string& part) { return part + " part's song"; }

// Minutes are not wrapped into hours: 90000000 us gives "1:30".
std::string Clock(uint64_t us) {
  char text[16];
  std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(us / 60000000), static_cast<unsigned>(us / 1000000 % 60));
  return text;
}

// Colours go out in order of first appearance, and `seen` remembers them for the whole drawing, so
// a scene that returns keeps its colour. The thirteenth different scene shares the first one's
// colour.
uint32_t SceneColour(const std::string& scene, std::vector<std::string>& seen) {
  auto at = std::find(seen.begin(), seen.end(), scene);
  if (at == seen.end()) at = seen.insert(seen.end(), scene);
  return SCENE_COLOURS[static_cast<size_t>(at - seen.begin()) % SCENE_COLOURS.size()];
}

double LevelOf(const std::vector<OrderLevel>& levels, const std::string& part, int order) {
  for (const OrderLevel& l : levels) {
    if (l.part == part && l.order == order) return l.rms_db;
  }
  // An order with no measurement sits at the floor and so gets a bar of height zero.
  return LEVEL_FLOOR_DB;
}

// Runs of rows with the same key: [first, last] row indices.
template <typename Key>
std::vector<std::pair<size_t, size_t>> Runs(const std::vector<TimelineRow>& rows, Key key) {
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Only neighbouring rows are joined: a key that comes back later opens a new run.
    if (runs.empty() || key(rows[i]) != key(rows[runs.back().first])) {
      runs.push_back({i, i});
    } else {
      runs.back().second = i;
    }
  }
  return runs;
}

}  // namespace

// Empty lines are skipped but still counted, so the number in `error` matches the file. On failure
// `marks` keeps the lines read before the bad one.
bool ParseMarks(const std::string& text, std::vector<ShowMark>& marks, std::string& error) {
  marks.clear();
  size_t at = 0;
  int line_number = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    ++line_number;
    if (line.empty()) continue;
    std::array<std::string_view, 6> f{};
    size_t n = 0;
    while (n < f.size()) {
      // The sixth field takes the rest of the line, commas included. In "5000,main,title,3,0,wait
      // order 17" the mark is "wait order 17"; scene, order and row are split off but not kept.
      const size_t comma = n + 1 < f.size() ? line.find(',') : std::string_view::npos;
      f[n++] = line.substr(0, comma);
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
    }
    ShowMark m;
    const auto [ptr, ec] = std::from_chars(f[0].data(), f[0].data() + f[0].size(), m.time_us);
    // from_chars stops at the first character that is not a digit, so the pointer test is what
    // rejects a time such as "12x".
    if (n != f.size() || ec != std::errc() || ptr != f[0].data() + f[0].size() || f[5].empty()) {
      error = "line " + std::to_string(line_number) + ": not a mark: \"" + std::string(line) + "\"";
      return false;
    }
    m.part = std::string(f[1]);
    m.mark = std::string(f[5]);
    marks.push_back(std::move(m));
  }
  return true;
}

// Renders the whole song once and cuts it up at the times in the clock. Empty when the module
// cannot be loaded; orders whose row 0 never plays are left out.
std::vector<OrderLevel> MeasureOrderLevels(const std::string& part, const std::vector<uint8_t>& module_bytes) {
  std::vector<OrderLevel> levels;
  SongClock clock;
  if (!MeasureSong(module_bytes, clock, LEVEL_RATE)) return levels;
  const std::vector<int16_t> pcm = RenderStretch(module_bytes, 0.0, clock.length_s, LEVEL_RATE);
  for (int order = 0; order < clock.orders; ++order) {
    const double from = clock.At(order, 0);
    double to = clock.length_s;
    // The order lasts until the next higher order that starts later. Unreached orders (-1) and
    // ones played earlier are passed over: with order 3 at 20 s, order 4 unreached and order 5 at
    // 26 s, order 3 covers 20 to 26 s.
    for (int next = order + 1; next < clock.orders; ++next) {
      if (clock.At(next, 0) > from) {
        to = clock.At(next, 0);
        break;
      }
    }
    if (from < 0 || to <= from) continue;
    // Doubling after the cut to whole frames keeps the index even, so a stretch starts on a left
    // sample: 1.5 s is frame 16537, index 33074.
    const size_t a = std::min(pcm.size(), static_cast<size_t>(from * LEVEL_RATE) * 2);
    const size_t b = std::min(pcm.size(), static_cast<size_t>(to * LEVEL_RATE) * 2);
    const std::vector<int16_t> stretch(pcm.begin() + static_cast<ptrdiff_t>(a), pcm.begin() + static_cast<ptrdiff_t>(b));
    levels.push_back({part, order, MeasureLevels(stretch).rms_db});
  }
  return levels;
}

int PlotColumn(const PlotInput& input, uint64_t time_us) {
  if (input.rows.empty()) return LEFT;
  const uint64_t t0 = input.rows.front().time_us;
  // At least 1 us of range, so a single row or equal times do not divide by zero.
  const uint64_t t1 = std::max(input.rows.back().time_us, t0 + 1);
  // Clamped before the unsigned subtraction, which would wrap for a time before t0. The results
  // run from 96 to 1784.
  const uint64_t t = std::clamp(time_us, t0, t1);
  return LEFT + static_cast<int>(static_cast<double>(t - t0) / static_cast<double>(t1 - t0) * (WIDTH - LEFT - RIGHT));
}

Picture DrawShow(const PlotInput& input) {
  if (input.rows.empty()) return {};
  Canvas c;
  c.p.width = WIDTH;
  c.p.height = HEIGHT;
  c.p.rgb.assign(static_cast<size_t>(WIDTH * HEIGHT), BACKGROUND);
  const uint64_t t0 = input.rows.front().time_us;
  const uint64_t t1 = std::max(input.rows.back().time_us, t0 + 1);
  const auto x_of = [&](uint64_t us) { return PlotColumn(input, us); };
  // A run lasts until the next row starts. The last row has no successor and ends at its own time,
  // which is why the bands below are forced to at least one column.
  const auto end_of = [&](size_t last) {
    return last + 1 < input.rows.size() ? input.rows[last + 1].time_us : input.rows[last].time_us;
  };

  c.Text(8, 10, "KAV: the show over its music", INK);
  // Time grid and axis: every 30 s of show time.
  for (uint64_t us = (t0 + 29999999) / 30000000 * 30000000; us <= t1; us += 30000000) {
    const int x = x_of(us);
    c.Fill(x, SCENES.top, x + 1, AXIS, GRID);
    c.Fill(x, AXIS, x + 1, AXIS + 5, INK);
    c.Text(x - 16, AXIS + 8, Clock(us), INK);
  }
  c.Fill(LEFT, AXIS, WIDTH - RIGHT, AXIS + 1, INK);
  c.Text(WIDTH - RIGHT - 10 * GLYPH_W, AXIS + 26, "show time", INK);

  c.Text(8, SCENES.top + 22, "scenes", INK);
  std::vector<std::string> seen;
  std::vector<std::pair<int, std::string>> short_scenes;  // named after every band is drawn
  // The part is in the key, so a scene of the same name in the next part starts its own band.
  for (const auto& [a, b] : Runs(input.rows, [](const TimelineRow& r) { return r.part + "/" + r.scene; })) {
    const TimelineRow& r = input.rows[a];
    const int x0 = x_of(r.time_us);
    const int x1 = std::max(x_of(end_of(b)), x0 + 1);
    c.Fill(x0, SCENES.top, x1, SCENES.bottom, SceneColour(r.scene, seen));
    c.Fill(x0, SCENES.top, x0 + 1, SCENES.bottom, INK);
    if (!c.Label(x0, x1, SCENES.top + 22, r.scene, INK)) short_scenes.emplace_back(x0, r.scene);
  }
  // A scene too short for its name has it on the row below, from its start.
  for (const auto& [x, name] : short_scenes) c.Text(x + 2, PLOT_SHORT_SCENE_ROW, name, INK);

  c.Text(8, MARKS.top + 1, "marks", INK);
  for (const ShowMark& m : input.marks) {
    // PlotColumn would pin marks outside the run to the picture's edges, so they are dropped here.
    if (m.time_us < t0 || m.time_us > t1) continue;
    const int x = x_of(m.time_us);
    const bool entry = m.mark == "entry";
    const uint32_t colour = entry ? ENTRY : WAIT;
    // The line spans all bands, but the order blocks and level bars drawn later cover it where
    // they overlap.
    c.Fill(x, SCENES.top, x + 1, LEVELS.bottom, colour);
    // A wait is named by the song position it waited for ("wait order 17": W17).
    const size_t position = m.mark.find_last_of(' ');
    // With no space in the mark, find_last_of gives npos and npos + 1 is 0, so the whole mark is
    // shown after the W.
    c.Text(x + 2, MARKS.top + 1, entry ? "E" : "W" + m.mark.substr(position + 1), colour);
  }

  c.Text(8, ORDERS.top + 4, "orders", INK);
  for (const auto& [a, b] : Runs(input.rows, [](const TimelineRow& r) { return r.part + "/" + std::to_string(r.order); })) {
    const TimelineRow& r = input.rows[a];
    const int x0 = x_of(r.time_us);
    const int x1 = std::max(x_of(end_of(b)), x0 + 1);
    // Alternating shades separate neighbouring orders. The cast comes before the remainder so that
    // a negative order still gives index 0 or 1.
    c.Fill(x0, ORDERS.top, x1, ORDERS.bottom, ORDER_SHADES[static_cast<size_t>(r.order) % 2]);
    c.Label(x0, x1, ORDERS.top + 4, std::to_string(r.order), INK);
    const double db = std::clamp(LevelOf(input.levels, r.part, r.order), LEVEL_FLOOR_DB, 0.0);
    // Scales -48..0 dB to 0..160 pixels: -12 dB gives 36 / 48 * 160 = 120, a bar from row 196 down
    // to the band's bottom.
    const int h = static_cast<int>((db - LEVEL_FLOOR_DB) / -LEVEL_FLOOR_DB * (LEVELS.bottom - LEVELS.top));
    // One column is left free on each side, so an order narrower than three columns shows no bar.
    c.Fill(x0 + 1, LEVELS.bottom - h, x1 - 1, LEVELS.bottom, LEVEL);
  }
  // Where the end part's song takes over from the main part's.
  for (size_t i = 1; i < input.rows.size(); ++i) {
    if (input.rows[i].part == input.rows[i - 1].part) continue;
    const int x = x_of(input.rows[i].time_us);
    c.Fill(x - 1, ORDERS.top, x + 1, LEVELS.bottom, INK);
    c.Text(x + 4, LEVELS.top + 2, PartSong(input.rows[i].part), INK);
    // Moved left by its own width so that the earlier song's name ends 4 pixels before the
    // divider.
    c.Text(x - 4 - static_cast<int>(PartSong(input.rows[i - 1].part).size()) * GLYPH_W, LEVELS.top + 2,
           PartSong(input.rows[i - 1].part), INK);
  }
  c.Text(8, LEVELS.top, "level", INK);
  c.Text(8, LEVELS.top + 18, "0 dB", INK);
  c.Text(8, LEVELS.bottom - 16, "-48 dB", INK);
  c.Fill(LEFT - 4, LEVELS.top, LEFT, LEVELS.top + 1, INK);
  c.Fill(LEFT - 4, LEVELS.bottom - 1, LEFT, LEVELS.bottom, INK);

  c.Text(LEFT, LEGEND, "E", ENTRY);
  c.Text(LEFT + 2 * GLYPH_W, LEGEND, "a call of the player's entry (a part or scene starts)", INK);
  c.Text(LEFT, LEGEND + 20, "W", WAIT);
  c.Text(LEFT + 2 * GLYPH_W, LEGEND + 20, "a wait on a song position ends (W17: order 17)", INK);
  c.Text(LEFT + 64 * GLYPH_W, LEGEND, "level: loudness (rms) of the song in each order", INK);
  c.Text(LEFT + 64 * GLYPH_W, LEGEND + 20, "orders: the song position over show time (main part, then end part)", INK);
  return c.p;
}

}  // namespace kav::timeline
