// The Gouraud triangle filler: walk the three edges from the lowest corner on
// the screen into two per-row tables (side 1 the edges that climb, side 0 from
// the first edge that descends), then fill the rows between them.
// Edges run in 10.6 fixed point and span shades in 8.8, both in 16-bit
// accumulators as the original loops keep them.
#include <algorithm>

#include "effects/toolkit.h"

RasterTables Raster = {};

namespace {

constexpr int16_t NO_BOTTOM = -1000;  // a corner must lie below this to start the walk
constexpr int16_t NO_TOP = 1000;

}  // namespace

void ScanEdge(int side, VertexRec a, VertexRec b, int16_t shade_a, int16_t shade_b) {
  if (b.SY < a.SY) {
    std::swap(a, b);
    std::swap(shade_a, shade_b);
  }
  int16_t row = Wrap16(a.SY);
  const uint16_t count = static_cast<uint16_t>(Sub32(b.SY, a.SY));
  if (count == 0) return;  // a horizontal edge
  uint16_t x = static_cast<uint16_t>(Mul32(a.SX, 64));
  uint16_t s = static_cast<uint16_t>(shade_a * 64);
  const uint16_t dx = static_cast<uint16_t>(Mul32(Sub32(b.SX, a.SX), 64) / count);
  const uint16_t ds = static_cast<uint16_t>(Mul32(shade_b - shade_a, 64) / count);
  const uint16_t base = SideBase[side];
  for (uint32_t n = 0; n < count; ++n) {
    if (row > LAST_FILL_ROW) break;  // rows below are never filled
    if (row >= FIRST_FILL_ROW) {
      Raster.EdgeX[base + row] = static_cast<uint16_t>(x >> 6);
      Raster.EdgeShade[base + row] = static_cast<uint16_t>(s >> 6);
    }
    x = static_cast<uint16_t>(x + dx);
    s = static_cast<uint16_t>(s + ds);
    row = Wrap16(row + 1);
  }
}

void FillSpans(int16_t first, int16_t end) {
  const int first_row = std::max<int>(first, FIRST_FILL_ROW);
  const int end_row = std::min<int>(end, LAST_FILL_ROW + 1);
  for (int row = first_row; row < end_row; ++row) {
    const int16_t shade_left = static_cast<int16_t>(Raster.EdgeShade[row]);
    const int16_t shade_right = static_cast<int16_t>(Raster.EdgeShade[row + SideBase[1]]);
    const int16_t x_left = static_cast<int16_t>(Raster.EdgeX[row]);
    const int16_t x_right = static_cast<int16_t>(Raster.EdgeX[row + SideBase[1]]);
    const int16_t width = Wrap16(x_right - x_left);
    if (width < 1 || x_left < 0) continue;
    const uint16_t step = static_cast<uint16_t>(((shade_right - shade_left) * 256) / width);
    uint16_t s = static_cast<uint16_t>(shade_left * 256);
    // The span is cut at the right edge of the screen; visible pixels keep their shades.
    const int visible = std::min<int>(width, SCREEN_WIDTH - x_left);
    if (visible < 1) continue;  // the span starts right of the screen
    const auto start = static_cast<size_t>(row * SCREEN_WIDTH + x_left);
    ShadeSpan(FrameBytes().subspan(start, static_cast<size_t>(visible)), s, step);
  }
}

void DrawTriangle(int16_t offset) {
  auto& corners = Raster.TriCorners;
  auto& shades = Raster.TriShades;
  for (int i = 0; i <= 3; ++i) {  // entries 3..6 repeat corners 0, 1, 2, 0
    corners[i + 3] = corners[i];
    shades[i + 3] = shades[i];
  }
  int16_t bottom = NO_BOTTOM;
  int16_t top = NO_TOP;
  int start = -1;
  for (int k = 0; k < 3; ++k) {
    if (corners[k].SY > bottom) {  // the first corner with the largest SY starts the walk
      bottom = Wrap16(corners[k].SY);
      start = k;
    }
    if (corners[k].SY < top) top = Wrap16(corners[k].SY);
  }
  if (start < 0) return;  // every corner far above the screen
  int side = 1;
  for (int k = start; k < start + 3; ++k) {
    if (corners[k + 1].SY > corners[k].SY) side = 0;  // from the first descending edge on
    ScanEdge(side, corners[k], corners[k + 1], Wrap16(shades[k] + offset), Wrap16(shades[k + 1] + offset));
  }
  top = std::max<int16_t>(top, 0);
  bottom = std::min<int16_t>(bottom, SCREEN_HEIGHT - 1);
  if (top < bottom) FillSpans(top, bottom);
}
