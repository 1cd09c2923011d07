#include "effects/title.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "effects/real.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/timebase.h"
#include "platform/video.h"
#include "platform/viewer.h"
#include "schedule/schedule.h"
#include "show/datafile.h"
#include "show/player_link.h"

TitleState title = {};

namespace {

constexpr std::array<TitleVertex, TITLE_VERTICES> MODEL = {{
    {0, 53, 0},
    {15, 23, 47},
    {-40, 23, 30},
    {-40, 23, -30},
    {15, 23, -47},
    {50, 23, 0},
    {0, -53, 0},
    {40, -23, 29},
    {-15, -23, 47},
    {-50, -23, 0},
    {-15, -23, -47},
    {40, -23, -29},
}};

constexpr std::array<std::array<uint8_t, 3>, TITLE_FACES> FACES = {{
    {0, 1, 2},  {0, 2, 3},  {0, 3, 4},  {0, 4, 5},  {0, 5, 1},  {8, 7, 6},   {9, 8, 6},
    {10, 9, 6}, {11, 10, 6}, {7, 11, 6}, {1, 8, 2},  {2, 9, 3},  {3, 10, 4},  {4, 11, 5},
    {5, 7, 1},  {8, 1, 7},  {9, 2, 8},  {10, 3, 9}, {11, 4, 10}, {7, 5, 11},
}};

// The lower-case letters and "_" select extra glyphs of the font, not letters.
constexpr std::array<std::string_view, TITLE_LINE_COUNT> LINES = {
    "     AN VELDAN     ", "   CONTRIBUTION    ", "      FOR THE      ", "      QBZN b_      ",
    "   COMPETITION     ", "                   ", "  CODED BYg        ", "  ROQe    TALVINO  ",
    "  GFX BYg  BRUM    ", " MUSIC BYg OSWINK  ", "                   ", "                   ",
    "                   ", "                   ",
};

constexpr uint8_t GLYPH_COUNT = 40;
constexpr bool EveryLineDrawable() {
  for (std::string_view line : LINES) {
    if (line.size() != TITLE_LINE_CHARS) return false;
    for (char c : line) {
      if (TitleGlyph(c) >= GLYPH_COUNT) return false;
    }
  }
  return true;
}
static_assert(EveryLineDrawable(), "every title line has 19 characters with existing glyphs");

// The solid's width factor in percent, by Collapse.
constexpr std::array<int16_t, SQUASH_ENTRIES> SQUASH_TABLE = {
    100, 95, 90, 85, 80, 75, 70, 60, 50, 40, 30, 25, 20, 18, 15, 13, 12, 11, 10, 10, 9, 9, 9, 9, 8, 8,
    8,   8,  8,  8,  7,  7,  7,  7,  7,  7,  6,  6,  6,  6,  6,  6,  5,  5,  5,  5,  5, 5, 5, 5, 5,
};

// Glyph rows from the middle outward: a text line opens and closes from its middle.
constexpr uint16_t GLYPH_ROWS = 32;
constexpr std::array<uint8_t, GLYPH_ROWS> ROW_ORDER = {15, 16, 14, 17, 13, 18, 12, 19, 11, 20, 10, 21, 9, 22, 8,  23,
                                               7,  24, 6,  25, 5,  26, 4,  27, 3,  28, 2,  29, 1, 30, 0, 31};

// The timeline, in player ticks.
constexpr int32_t DIM_AFTER = 200;         // the picture dims while above this ...
constexpr int32_t DIM_BEFORE = 500;        // ... and below this
constexpr int32_t TEXT_FROM = 800;         // text over the flames from here ...
constexpr int32_t TEXT_UNTIL = 1800;       // ... to here, where the picture returns
constexpr int32_t COLLAPSE_AFTER = 1750;   // the solid is squeezed away
constexpr int32_t TEXT_SLOT_TICKS = 100;   // one line per slot
constexpr int16_t COLLAPSE_HIDDEN = 20;    // from here the solid is neither projected nor drawn
constexpr int32_t TURN_AFTER_TICKS = 2;    // a turn step needs more ticks than this
constexpr int16_t FULL_TURN = 360;
constexpr int16_t QUARTER_TURN = 90;       // cos(a) = sin(a + 90)

constexpr uint16_t HEAT_LIMIT = 200;
constexpr uint16_t FLAME_RANDOM_RANGE = 70;
constexpr uint16_t FLAME_BASE = 40;
constexpr uint16_t MIN_VIEW_DISTANCE = 390;
constexpr int16_t VIEW_DISTANCE_BASE = 500;
constexpr int32_t SCREEN_CENTRE_X = 160;
constexpr int32_t SCREEN_CENTRE_Y = 100;
constexpr int32_t WIDTH_SCALE = 5;  // times the squash percentage
constexpr int32_t HEIGHT_SCALE = 410;

constexpr uint8_t FIRE_SHOWN_FROM = 76;  // flame pixels this hot cover the picture
constexpr uint32_t FILTER_LAST_ROW = 169;
constexpr uint32_t FILTER_FIRST_COLUMN = 78;
constexpr uint32_t FILTER_LAST_COLUMN = 241;
constexpr int FILTER_COLD_BELOW = 35;
constexpr uint8_t FILTER_GROUND = 38;
constexpr uint32_t FILTER_COLUMNS = FILTER_LAST_COLUMN - FILTER_FIRST_COLUMN + 1;
// The columns in whole 32-pixel steps and the rest, filtered apart: so even the
// compiler's cheapest vectorisation (whole vector steps only) takes the wide part.
constexpr uint32_t FILTER_WIDE_COLUMNS = FILTER_COLUMNS / 32 * 32;
constexpr int FILTER_COOLING = 2;

constexpr uint32_t TEXT_BAND_FIRST = 14 * TITLE_ROW_BYTES;  // layer rows 14..45 hold the glyph rows
constexpr uint32_t TEXT_BAND_END = 46 * TITLE_ROW_BYTES;
constexpr uint32_t TEXT_OVERLAY_BYTES = 60 * TITLE_ROW_BYTES;  // layer rows 0..59 ...
constexpr uint32_t TEXT_SCREEN_OFFSET = 70 * TITLE_ROW_BYTES;  // ... to screen rows 70..129
constexpr uint32_t GLYPH_WIDTH = 16;
constexpr uint32_t FONT_ROW_BYTES = 640;
constexpr uint16_t TEXT_OPEN_PHASES = 5;    // phases 0..4 open the line 8 rows each
constexpr uint16_t TEXT_CLOSE_PHASE = 28;   // phases 28..32 close it
constexpr uint16_t TEXT_LAST_PHASE = 32;
constexpr uint16_t ROWS_PER_PHASE = 8;
constexpr uint16_t LAST_TEXT_LINE = TITLE_LINE_COUNT - 1;

constexpr uint32_t BACKDROP_COLOUR_BYTES = 96;  // colours 0..31
constexpr int16_t BACKDROP_FULL = 127;
constexpr int16_t BACKDROP_DIMMEST = 3;
constexpr int16_t BACKDROP_BRIGHTEST = 125;
constexpr int16_t BACKDROP_STEP = 2;
constexpr uint32_t OPENING_FADE_STEP_MS = 10;
constexpr uint32_t OPENING_HOLD_MS = 2000;

constexpr uint32_t PICTURE_HEADER = 32;
constexpr uint32_t FONT_FILE_COLOUR_BYTES = 24;  // kav.021 has 8 colours
constexpr uint8_t FONT_FIRST_COLOUR = 208;
constexpr uint8_t TEXT_COLOUR = 211;

void WriteBackdropColours() {
  PortOut8(DAC_WRITE_INDEX, 0);
  for (uint32_t i = 0; i < BACKDROP_COLOUR_BYTES; ++i) {
    PortOut8(DAC_DATA, static_cast<uint8_t>(title.TitlePalette[i] * title.BackdropLevel >> 7));
  }
}

void FadeInBackdrop() {
  for (uint32_t level = 0; level <= 100; ++level) {
    PortOut8(DAC_WRITE_INDEX, 0);
    for (uint32_t i = 0; i < BACKDROP_COLOUR_BYTES; ++i) {
      PortOut8(DAC_DATA, static_cast<uint8_t>(title.TitlePalette[i] * level / 100));
    }
    Delay(OPENING_FADE_STEP_MS);
  }
}

// Steps 1..3 of a frame: the tick delta, one degree of tilt per tick, one
// degree of turn per frame in which at least three ticks have gathered.
void AdvanceTitleClock() {
  title.TitlePrev = title.TitleNow;
  title.TitleNow = GetPlayerTimer();
  title.TitleDelta = title.TitleNow - title.TitlePrev;
  title.TiltAngle = static_cast<int16_t>(title.TiltAngle + title.TitleDelta);  // 16-bit
  if (title.TiltAngle > FULL_TURN) title.TiltAngle = static_cast<int16_t>(title.TiltAngle - FULL_TURN);
  title.TurnAcc += title.TitleDelta;
  if (title.TurnAcc > TURN_AFTER_TICKS) {
    title.TurnAngle = static_cast<int16_t>(title.TurnAngle + 1);
    title.TurnAcc = 0;
  }
  if (title.TurnAngle > FULL_TURN) title.TurnAngle = static_cast<int16_t>(title.TurnAngle - FULL_TURN);
}

// Steps 5 and 6: Collapse grows by one per three ticks and Heat by one per
// two. Frames come faster than that (one a refresh, a tick or less apart), so
// the ticks that the division leaves over are kept for the next frame instead
// of being dropped; otherwise neither would ever grow. The low 16 bits of the
// quotients are added.
void UpdateCollapseAndHeat() {
  if (title.TitleNow > COLLAPSE_AFTER) title.Collapsing = true;
  if (title.Collapsing) {
    title.CollapseTicks += title.TitleDelta;
    title.Collapse = static_cast<int16_t>(title.Collapse + static_cast<int16_t>(title.CollapseTicks / 3));
    title.CollapseTicks %= 3;
  }
  if (title.Heat < HEAT_LIMIT) {
    title.HeatTicks += title.TitleDelta;
    title.Heat = static_cast<uint16_t>(title.Heat + static_cast<uint16_t>(title.HeatTicks / 2));  // may pass 200 once
    title.HeatTicks %= 2;
  } else {
    title.Heat = HEAT_LIMIT;
  }
}

void RenewFlameColours() {
  for (uint8_t& colour : title.FlameColours) {
    colour = static_cast<uint8_t>(Random(FLAME_RANDOM_RANGE) + (title.Heat >> 1) + FLAME_BASE);
  }
}

// The solid flies in along 500 + 256 cos(tilt) until it first comes nearer
// than 390, and stays there.
void UpdateViewDistance() {
  if (title.ViewDistance > MIN_VIEW_DISTANCE) {
    title.ViewDistance = static_cast<uint16_t>(TitleSine(title.TiltAngle + QUARTER_TURN) + VIEW_DISTANCE_BASE);
  }
  if (title.ViewDistance < MIN_VIEW_DISTANCE) title.ViewDistance = MIN_VIEW_DISTANCE;
}

void DrawTitleEdges() {
  for (const auto& face : title.TitleFaces) {
    DrawFaceEdges(title.TitleProjected[face[0]], title.TitleProjected[face[1]], title.TitleProjected[face[2]]);
  }
}

// The picture dims by frames between ticks 200 and 500 and brightens by frames
// after tick 1800.
void UpdateBackdropLevel() {
  if (title.TitleNow > DIM_AFTER && title.TitleNow < DIM_BEFORE && title.BackdropLevel > BACKDROP_DIMMEST) {
    title.BackdropLevel = static_cast<int16_t>(title.BackdropLevel - BACKDROP_STEP);
    WriteBackdropColours();
  }
  if (title.TitleNow > TEXT_UNTIL && title.BackdropLevel < BACKDROP_BRIGHTEST) {
    title.BackdropLevel = static_cast<int16_t>(title.BackdropLevel + BACKDROP_STEP);
    WriteBackdropColours();
  }
}

// The picture with the flame pixels hot enough over it, in one pass: the same
// bytes as copying the picture and then the hot pixels. The output is a buffer
// of its own (__restrict): the compiler may take sixteen pixels a step.
void CoverWithFlames(uint8_t* __restrict out, const uint8_t* picture, const uint8_t* fire) {
  for (uint32_t i = 0; i < TITLE_SCREEN_BYTES; ++i) {
    const uint8_t flame = fire[i], under = picture[i];
    out[i] = flame >= FIRE_SHOWN_FROM ? flame : under;
  }
}

// The text layer's rows 0..59 over the flames, transparent pixels showing them.
void CoverWithText(uint8_t* __restrict out, const uint8_t* text, const uint8_t* fire) {
  for (uint32_t i = 0; i < TEXT_OVERLAY_BYTES; ++i) {
    const uint8_t letter = text[i], under = fire[i];
    out[i] = letter != TEXT_TRANSPARENT ? letter : under;
  }
}

// Step 12. At exactly tick 1800 nothing is drawn: the screen keeps the last frame.
void ComposeTitleFrame() {
  if (title.TitleNow == TEXT_UNTIL) return;
  if (title.TitleNow < TEXT_FROM || title.TitleNow > TEXT_UNTIL) {
    CoverWithFlames(title.ComposeBuffer, title.Backdrop, title.FireBuffer);
  } else {
    TextStep();
    std::memcpy(title.ComposeBuffer, title.FireBuffer, TITLE_SCREEN_BYTES);
    CoverWithText(title.ComposeBuffer + TEXT_SCREEN_OFFSET, title.TextLayer, title.FireBuffer + TEXT_SCREEN_OFFSET);
  }
  VideoWriteBlock(0, std::span<const uint8_t>(title.ComposeBuffer, TITLE_SCREEN_BYTES));
}

void PutFlamePixel(int32_t x, int32_t y, uint8_t colour) {
  const int32_t offset = y * static_cast<int32_t>(TITLE_ROW_BYTES) + x;
  if (offset >= 0 && offset < static_cast<int32_t>(TITLE_SCREEN_BYTES)) title.FireBuffer[offset] = colour;
}

// Pixels from..to-1 of a filter row: each from itself and three pixels of
// the rows below, which the filter has not reached yet.
void FilterColumns(uint8_t* row, uint32_t from, uint32_t to) {
  const uint8_t* below = row + TITLE_ROW_BYTES;
  const uint8_t* below_left = row + 2 * TITLE_ROW_BYTES - 1;
  for (uint32_t x = from; x < to; ++x) {
    const auto sum = static_cast<uint16_t>(uint16_t{row[x]} + below[x] + below[x + 1] + below_left[x]);
    const auto a = static_cast<uint8_t>(sum >> 2);
    row[x] = a < FILTER_COLD_BELOW ? FILTER_GROUND : static_cast<uint8_t>(a - FILTER_COOLING);
  }
}

int32_t StepToward(int32_t from, int32_t to) { return (to > from) - (to < from); }

}  // namespace

void SetDacColour(uint8_t number, uint8_t red, uint8_t green, uint8_t blue) {
  PortOut8(DAC_WRITE_INDEX, number);
  PortOut8(DAC_DATA, red);
  PortOut8(DAC_DATA, green);
  PortOut8(DAC_DATA, blue);
}

void LoadBackdrop(std::string_view file_name, std::span<uint8_t, TITLE_SCREEN_BYTES> destination) {
  DosFile file;
  OpenDataFile(file, file_name);
  BlockRead(file, title.TitlePalette.data(), PICTURE_HEADER);  // overwritten next
  BlockRead(file, title.TitlePalette.data(), static_cast<uint32_t>(title.TitlePalette.size()));
  std::fill(destination.begin(), destination.end(), uint8_t{0});
  BlockRead(file, destination.data(), TITLE_SCREEN_BYTES);
  for (uint32_t i = 0; i < BACKDROP_COLOUR_BYTES; ++i) title.TitlePalette[i] = static_cast<uint8_t>(title.TitlePalette[i] >> 2);
  FileClose(file);
}

// The file holds 8 colours but 16 are programmed from 208 on: colours 216..218
// take header bytes 24..31 of the file, the rest stay 0.
void LoadTitleFont(std::string_view file_name, std::span<uint8_t, TITLE_FONT_BYTES> destination) {
  DosFile file;
  OpenDataFile(file, file_name);
  std::array<uint8_t, 48> colours{};
  BlockRead(file, colours.data(), PICTURE_HEADER);
  BlockRead(file, colours.data(), FONT_FILE_COLOUR_BYTES);
  std::fill(destination.begin(), destination.end(), uint8_t{0});
  BlockRead(file, destination.data(), TITLE_FONT_BYTES);
  PortOut8(DAC_WRITE_INDEX, FONT_FIRST_COLOUR);
  for (uint8_t v : colours) PortOut8(DAC_DATA, static_cast<uint8_t>(v >> 2));
  for (uint8_t& pixel : destination) pixel = static_cast<uint8_t>(pixel + FONT_FIRST_COLOUR);  // mod 256
  SetDacColour(TEXT_COLOUR, 23, 31, 41);
  FileClose(file);
}

void AllocateTitleBuffers() {
  title.FireBuffer = GetMem(TITLE_SCREEN_BYTES);
  title.ComposeBuffer = GetMem(TITLE_SCREEN_BYTES);
  title.Backdrop = GetMem(TITLE_SCREEN_BYTES);
  title.TextLayer = GetMem(TEXT_LAYER_BYTES);
  title.TitleFont = GetMem(TITLE_FONT_BYTES);
  std::memset(title.TextLayer, TEXT_TRANSPARENT, TEXT_LAYER_BYTES);
}

void FreeTitleBuffers() {
  FreeMem(title.TitleFont, TITLE_FONT_BYTES);
  FreeMem(title.TextLayer, TEXT_LAYER_BYTES);
  FreeMem(title.Backdrop, TITLE_SCREEN_BYTES);
  FreeMem(title.ComposeBuffer, TITLE_SCREEN_BYTES);
  FreeMem(title.FireBuffer, TITLE_SCREEN_BYTES);
  title.TitleFont = title.TextLayer = title.Backdrop = title.ComposeBuffer = title.FireBuffer = nullptr;
}

void BuildTitleSines() {
  for (uint32_t i = 0; i < TITLE_SINE_ENTRIES; ++i) {
    title.TitleSines[i] = static_cast<int16_t>(RealNearest(RealSin(Real(i) * REAL_PI / 180) * 256));
  }
}

void FillTitleModel() {
  title.TitleModel = MODEL;
  title.TitleFaces = FACES;
}

// Later ranges overwrite the first colour of earlier ones: 96 ends as
// (0, 0, 16) and 128 as (63, 32, 0).
void ProgramTitleColours() {
  for (uint32_t i = 0; i <= 32; ++i) SetDacColour(static_cast<uint8_t>(i), 0, 0, 0);
  for (uint32_t i = 33; i <= 96; ++i) SetDacColour(static_cast<uint8_t>(i), 0, 0, static_cast<uint8_t>((i - 32) / 5));
  for (uint32_t i = 96; i <= 128; ++i) {
    const uint32_t j = i - 96;
    SetDacColour(static_cast<uint8_t>(i), static_cast<uint8_t>(2 * j), static_cast<uint8_t>(j),
                 static_cast<uint8_t>(16 - j / 2));
  }
  for (uint32_t i = 128; i <= 191; ++i) {
    const uint32_t j = i - 128;
    SetDacColour(static_cast<uint8_t>(i), 63, static_cast<uint8_t>(32 + j / 2), static_cast<uint8_t>(j / 2));
  }
  for (uint32_t i = 192; i <= 207; ++i) SetDacColour(static_cast<uint8_t>(i), 63, 63, 32);
}

// The angles stay within 0..450 while the ticks advance normally; an index
// outside the table (a tick counter that jumped or ran backwards) reads the
// entry of the same angle within one turn instead of memory past the table.
int16_t TitleSine(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(TITLE_SINE_ENTRIES)) index = (index % FULL_TURN + FULL_TURN) % FULL_TURN;
  return title.TitleSines[static_cast<size_t>(index)];
}

// Products and sums in 16 bits (wrapping), /256 as an arithmetic shift.
void RotateTitleModel() {
  const int32_t ca = TitleSine(title.TiltAngle + QUARTER_TURN), sa = TitleSine(title.TiltAngle);
  const int32_t cb = TitleSine(title.TurnAngle + QUARTER_TURN), sb = TitleSine(title.TurnAngle);
  for (size_t i = 0; i < TITLE_VERTICES; ++i) {
    const TitleVertex v = title.TitleModel[i];
    const auto y1 = static_cast<int16_t>(static_cast<int16_t>(v.y * ca - v.z * sa) >> 8);
    const auto z1 = static_cast<int16_t>(static_cast<int16_t>(v.y * sa + v.z * ca) >> 8);
    const int16_t x1 = v.x;
    const auto z2 = static_cast<int16_t>(static_cast<int16_t>(z1 * cb - x1 * sb) >> 8);
    const auto x2 = static_cast<int16_t>(static_cast<int16_t>(z1 * sb + x1 * cb) >> 8);
    title.TitleRotated[i] = {x2, y1, z2};
  }
}

// Divisions truncate toward zero. Collapse indexes the squash table only while
// it is below 20; the clamp keeps a wrapped (negative) count inside it.
void ProjectTitleModel() {
  const int32_t squash = SQUASH_TABLE[static_cast<size_t>(std::clamp<int32_t>(title.Collapse, 0, SQUASH_ENTRIES - 1))];
  for (size_t i = 0; i < TITLE_VERTICES; ++i) {
    const TitleVertex v = title.TitleRotated[i];
    const int32_t d = v.z + static_cast<int32_t>(title.ViewDistance);
    title.TitleProjected[i] = {static_cast<int16_t>(SCREEN_CENTRE_X + WIDTH_SCALE * v.x * squash / d),
                               static_cast<int16_t>(SCREEN_CENTRE_Y - HEIGHT_SCALE * v.y / d)};
  }
}

void DrawFaceEdges(TitlePoint p0, TitlePoint p1, TitlePoint p2) {
  // Twice the signed area, in 16-bit arithmetic: negative for a face turned away.
  const auto s = static_cast<int16_t>((p0.y - p1.y) * p2.x + (p2.y - p0.y) * p1.x + (p1.y - p2.y) * p0.x);
  if (s < 0) return;
  const std::array<TitlePoint, 3> p = {p0, p1, p2};
  size_t m = 0;
  for (size_t k = 1; k < 3; ++k) {
    if (p[k].y > p[m].y) m = k;  // the first of equal lowest corners
  }
  DrawFlameLine(p[m], p[(m + 1) % 3]);
  DrawFlameLine(p[(m + 1) % 3], p[(m + 2) % 3]);
  DrawFlameLine(p[(m + 2) % 3], p[m]);
}

void DrawFlameLine(TitlePoint a, TitlePoint b) {
  PutFlamePixel(a.x, a.y, FLAME_START_COLOUR);
  const auto dx = static_cast<uint16_t>(std::abs(b.x - a.x));
  const auto dy = static_cast<uint16_t>(std::abs(b.y - a.y));
  const bool x_long = dx >= dy;
  const uint16_t longer = x_long ? dx : dy;
  const uint16_t shorter = x_long ? dy : dx;
  if (longer == 0) return;
  const int32_t step_x = StepToward(a.x, b.x), step_y = StepToward(a.y, b.y);
  int32_t x = a.x, y = a.y;
  auto err = static_cast<uint16_t>(longer / 2);
  for (uint32_t k = 0; k < longer; ++k) {
    const uint32_t sum = uint32_t{err} + shorter;
    if (sum >= longer || sum > 0xFFFF) {  // a 16-bit carry counts as reaching the long side
      err = static_cast<uint16_t>(sum - longer);
      x += step_x;
      y += step_y;
    } else {
      err = static_cast<uint16_t>(sum);
      if (x_long) {
        x += step_x;
      } else {
        y += step_y;
      }
    }
    // Lines on the screen are at most 320 steps; a longer one keeps the last colour.
    PutFlamePixel(x, y, title.FlameColours[std::min<uint32_t>(k, FLAME_COLOUR_COUNT - 1)]);
  }
}

// In place, top to bottom: each pixel from itself and three pixels below, so
// the heat rises and cools by 2 a row.
void FlameFilter() {
  for (uint32_t y = 0; y <= FILTER_LAST_ROW; ++y) {
    uint8_t* row = title.FireBuffer + y * TITLE_ROW_BYTES + FILTER_FIRST_COLUMN;
    FilterColumns(row, 0, FILTER_WIDE_COLUMNS);
    FilterColumns(row, FILTER_WIDE_COLUMNS, FILTER_COLUMNS);
  }
}

void TextStep() {
  const int32_t t = title.TitleNow - TEXT_FROM;
  title.TextLine = static_cast<uint16_t>(std::min<int32_t>(t / TEXT_SLOT_TICKS, LAST_TEXT_LINE));
  title.TextPhase = static_cast<uint16_t>(std::min<int32_t>((t - TEXT_SLOT_TICKS * title.TextLine) >> 1, TEXT_LAST_PHASE));
  std::memset(title.TextLayer + TEXT_BAND_FIRST, TEXT_TRANSPARENT, TEXT_BAND_END - TEXT_BAND_FIRST);
  if (title.TextPhase < TEXT_CLOSE_PHASE) {
    const auto rows = static_cast<uint16_t>(title.TextPhase < TEXT_OPEN_PHASES ? ROWS_PER_PHASE * title.TextPhase : GLYPH_ROWS);
    for (uint16_t i = 0; i < rows; ++i) DrawTextRow(ROW_ORDER[i]);
  } else {
    const int rows = GLYPH_ROWS - ROWS_PER_PHASE * (title.TextPhase - TEXT_CLOSE_PHASE);
    for (int i = rows; i >= 1; --i) DrawTextRow(ROW_ORDER[static_cast<size_t>(i - 1)]);
  }
}

void DrawTextRow(uint8_t row) {
  const std::string_view line = title.TitleLines[title.TextLine];
  for (uint32_t i = 0; i < TITLE_LINE_CHARS; ++i) {
    const uint32_t glyph = TitleGlyph(line[i]);
    std::memcpy(title.TextLayer + TEXT_BAND_FIRST + TITLE_ROW_BYTES * row + GLYPH_WIDTH * i,
                title.TitleFont + FONT_ROW_BYTES * row + GLYPH_WIDTH * glyph, GLYPH_WIDTH);
  }
}

bool TitleFrame() {
  AdvanceTitleClock();
  RotateTitleModel();
  if (title.Collapse < COLLAPSE_HIDDEN) ProjectTitleModel();
  UpdateCollapseAndHeat();
  RenewFlameColours();
  UpdateViewDistance();
  if (title.Collapse < COLLAPSE_HIDDEN) DrawTitleEdges();
  FlameFilter();
  UpdateBackdropLevel();
  ComposeTitleFrame();
  WaitRefresh();
  uint8_t order = 0, row = 0;
  GetSongPosition(order, row);
  return SongReached(order, row, StepUntil(ShowStepId::Title));
}

void StoreTitleLines() { title.TitleLines = LINES; }

void TitleStart() {
  AllocateTitleBuffers();
  LoadBackdrop("kav.020", std::span<uint8_t, TITLE_SCREEN_BYTES>(title.Backdrop, TITLE_SCREEN_BYTES));
  title.TitleModel = {};
  title.TitleRotated = {};
  title.TitleProjected = {};
  std::memset(title.FireBuffer, 0, TITLE_SCREEN_BYTES);
  StoreTitleLines();
  Randomize();
  BuildTitleSines();
  ProgramTitleColours();
  LoadTitleFont("kav.021", std::span<uint8_t, TITLE_FONT_BYTES>(title.TitleFont, TITLE_FONT_BYTES));
  FillTitleModel();
  CallPlayerEntry();
  title.TiltAngle = 0;
  title.TurnAngle = 0;
  title.Collapse = 0;
  VideoWriteBlock(0, std::span<const uint8_t>(title.Backdrop, TITLE_SCREEN_BYTES));  // colours 0..31 still black
  FadeInBackdrop();
  Delay(OPENING_HOLD_MS);
  title.BackdropLevel = BACKDROP_FULL;
  title.Collapsing = false;
  SetPlayerTimer(0);
  title.TitleNow = 0;
  title.TurnAcc = 0;
  title.CollapseTicks = 0;
  title.HeatTicks = 0;
}

void TitleScreen() {
  TitleStart();
  while (!TitleFrame()) {
  }
  ViewerMark("wait order 5");
  FreeTitleBuffers();
}
