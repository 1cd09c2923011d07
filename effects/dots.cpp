/*
 * Moves a cloud of dots through numbered layers and draws it with a travelling wobble. DotsPrepare
 * must run first: it allocates the buffers in the shared Dots state and fills the tables.
 * DotsEffect then loops until the song reaches its end cue, and EndDots frees everything, so
 * another run needs another DotsPrepare. In each frame a dot steps one layer down, its layer and
 * slot select a screen offset from the point table, the wobble shifts it, and the buffer is copied
 * to video memory and cleared.
 */
#include "effects/dots.h"

#include <algorithm>

#include "effects/palette_fade.h"
#include "effects/real.h"
#include "effects/toolkit.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/timebase.h"
#include "platform/video.h"
#include "schedule/schedule.h"
#include "show/datafile.h"
#include "show/player_link.h"

DotsState Dots = {};

namespace {

constexpr uint8_t MODE_320X200X256 = 0x13;
constexpr int FIRST_LAYER_INDEX = 500;  // PointTable entries before it belong to no layer
constexpr int WOBBLE_PERIOD = 250;
constexpr int WOBBLE_ROWS = 10, WOBBLE_COLUMNS = 20;
constexpr int WINDOW_LEFT = 20, WINDOW_TOP = 10, WINDOW_WIDTH = 280, WINDOW_HEIGHT = 180;
constexpr SongCue SONG_END = StepUntil(ShowStepId::FlyingDots);

std::span<uint8_t, DOTS_FRAME_BYTES> DotsFrame() {
  return std::span<uint8_t, DOTS_FRAME_BYTES>(Dots.FrameBuffer, DOTS_FRAME_BYTES);
}
std::span<Dot, DOT_COUNT> DotList() { return std::span<Dot, DOT_COUNT>(Dots.DotTable, DOT_COUNT); }

// 320 nearest(10 sin(2 pi i / 250)) + nearest(20 sin(3 pi i / 250)).
void FillWobbleTable() {
  for (int i = 0; i < WOBBLE_ENTRIES; ++i) {
    const Real rows = RealSin(Real(2) * REAL_PI * i / WOBBLE_PERIOD) * WOBBLE_ROWS;
    const Real columns = RealSin(Real(3) * REAL_PI * i / WOBBLE_PERIOD) * WOBBLE_COLUMNS;
    // Both offsets are rounded before they are combined, so a fraction of a row never turns into
    // columns. Entry 125 is 0 rows and -20 columns, stored as -20. The pair of sines repeats after
    // 500 entries: two row cycles, three column cycles.
    Dots.WobbleTable[i] = static_cast<int16_t>(SCREEN_WIDTH * RealNearest(rows) + RealNearest(columns));
  }
}

// Rows 0..29, dots 0..49: a random slot, then a random layer; the rest stay 0.
void ScatterDots() {
  std::fill_n(reinterpret_cast<uint8_t*>(Dots.DotTable), DOT_TABLE_BYTES, uint8_t{0});
  for (int row = 0; row < DOT_ROWS; ++row) {
    for (int i = 0; i < RANDOM_DOTS_PER_ROW; ++i) {
      Dot& dot = Dots.DotTable[row * DOTS_PER_ROW + i];
      dot.Slot = static_cast<uint8_t>(Random(SLOTS));
      dot.Layer = static_cast<uint8_t>(Random(LAYERS));
    }
  }
}

}  // namespace

void LoadPointTable() {
  DosFile file;
  OpenDataFile(file, "kav.009");
  // BlockRead counts bytes, and halving gives the 16-bit entries that DotIndex checks against.
  Dots.PointsRead = BlockRead(file, Dots.PointTable, POINT_BYTES) / 2;
  FileClose(file);
}

void DotsPrepare() {
  Randomize();
  Dots.FrameBuffer = GetMem(DOTS_FRAME_BYTES);
  Dots.PointTable = reinterpret_cast<uint16_t*>(GetMem(POINT_BYTES));
  Dots.WobbleTable = reinterpret_cast<int16_t*>(GetMem(WOBBLE_BYTES));
  Dots.DotTable = reinterpret_cast<Dot*>(GetMem(DOT_TABLE_BYTES));
  std::ranges::fill(DotsFrame(), uint8_t{0});
  for (size_t i = 0; i < Dots.LayerStart.size(); ++i) {
    Dots.LayerStart[i] = static_cast<uint16_t>(i * SLOTS + FIRST_LAYER_INDEX);
  }
  LoadPointTable();
  ScatterDots();
  FillWobbleTable();
}

void WriteDotsPalette() {
  // The DAC moves to the next colour after three data bytes, so one index write covers colours 1
  // to 255. Low layers are the brightest: colour 1 is 32, 32, 63.
  PortOut8(DAC_WRITE_INDEX, 1);
  for (int k = 1; k <= 255; ++k) {
    const auto grey = static_cast<uint8_t>(32 - k / 4);  // below 0 wraps, as the DAC keeps 6 bits
    PortOut8(DAC_DATA, grey);
    PortOut8(DAC_DATA, grey);
    PortOut8(DAC_DATA, static_cast<uint8_t>(63 - k / 2));
  }
}

void MoveDots() {
  // The slot stays the same, so a dot follows one slot through the layers and re-enters at the
  // highest.
  for (Dot& dot : DotList()) dot.Layer = dot.Layer == 0 ? static_cast<uint8_t>(LAYERS - 1) : static_cast<uint8_t>(dot.Layer - 1);
}

int32_t DotIndex(int layer, int slot) {
  const uint32_t point = Dots.LayerStart[layer] + static_cast<uint32_t>(slot);
  if (point >= Dots.PointsRead) return -1;  // beyond what kav.009 supplied: layers 97 (slot 100 on) to 99
  const auto offset = static_cast<uint16_t>(Dots.PointTable[point] + Dots.WobbleTable[layer + Dots.WobblePhase]);
  // Both sums wrap at 16 bits, which keeps negative offsets right: point 100 with wobble -320 is
  // held as 65316, and adding DOTS_ORIGIN lands 220 bytes before it.
  const auto index = static_cast<uint16_t>(DOTS_ORIGIN + offset);  // offsets -640..64639 land inside
  return index < DOTS_FRAME_BYTES ? index : -1;
}

void DrawDots() {
  for (const Dot& dot : DotList()) {
    const int32_t index = DotIndex(dot.Layer, dot.Slot);
    // The layer number is also the colour. Later dots overwrite earlier ones without a depth test,
    // and layer 0 writes the background value.
    if (index >= 0) Dots.FrameBuffer[index] = dot.Layer;
  }
}

void ShowDotsWindow() {
  for (int y = WINDOW_TOP; y < WINDOW_TOP + WINDOW_HEIGHT; ++y) {
    const auto offset = static_cast<uint16_t>(y * SCREEN_WIDTH + WINDOW_LEFT);
    VideoWriteBlock(offset, DotsFrame().subspan(DOTS_ORIGIN + offset, WINDOW_WIDTH));
  }
  // Clears the margins outside the window too, since dots can land there.
  std::ranges::fill(DotsFrame(), uint8_t{0});
}

void AdvanceWobble() {
  Dots.WobblePhase = static_cast<uint16_t>(Dots.WobblePhase + WOBBLE_PHASE_STEP);
  // The equality test works only while the phase hits the wrap value exactly; stepping past it
  // would take DotIndex beyond the wobble table.
  if (Dots.WobblePhase == WOBBLE_PHASE_WRAP) Dots.WobblePhase = 0;
}

void EndDots() {
  FreeMem(reinterpret_cast<uint8_t*>(Dots.DotTable), DOT_TABLE_BYTES);
  FreeMem(reinterpret_cast<uint8_t*>(Dots.WobbleTable), WOBBLE_BYTES);
  FreeMem(reinterpret_cast<uint8_t*>(Dots.PointTable), POINT_BYTES);
  FreeMem(Dots.FrameBuffer, DOTS_FRAME_BYTES);
  Dots.DotTable = nullptr;
  Dots.WobbleTable = nullptr;
  Dots.PointTable = nullptr;
  Dots.FrameBuffer = nullptr;
}

void DotsEffect() {
  Regs r;
  r.ax = MODE_320X200X256;
  Intr(0x10, r);
  WriteDotsPalette();
  SetPlayerTimer(0);
  Frame.TimeNow = 0;
  Frame.TimeAcc = 0;
  Dots.SongOrder = Dots.SongRow = 0;
  do {
    TickFrameClock();
    // Uses the song position read at the end of the previous pass. The fade receives the elapsed
    // time step, while the dots move one layer per pass however long it took.
    if (SongWithin(Dots.SongOrder, Dots.SongRow, DOTS_FADE)) FadeDacColours(1, 255, Frame.TimeStep);
    MoveDots();
    DrawDots();
    ShowDotsWindow();
    AdvanceWobble();
    WaitRefresh();
    GetSongPosition(Dots.SongOrder, Dots.SongRow);
  } while (!SongReached(Dots.SongOrder, Dots.SongRow, SONG_END));
  EndDots();
}
