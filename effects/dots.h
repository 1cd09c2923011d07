// The flying dots: 3000 dots fly through 100 depth layers toward the eye, a
// layer a frame, and start again at layer 99 when they pass layer 0. Each dot
// is drawn in the colour of its layer (bright near, dim far) at a point of
// kav.009's table plus a wobble that drifts from frame to frame, so the whole
// stream sways. Shown in a 280x180 window; fades to black from order 22 row
// 51 by player ticks and ends when the song passes order 22.
#pragma once

#include <array>
#include <cstdint>
#include <span>

inline constexpr uint32_t DOTS_FRAME_BYTES = 65280;  // 204 rows of 320
inline constexpr uint16_t DOTS_ORIGIN = 640;         // frame offset 0 is two rows in
inline constexpr uint32_t POINT_ENTRIES = 20000;
inline constexpr uint32_t POINT_BYTES = POINT_ENTRIES * 2;
inline constexpr int DOT_ROWS = 30;
inline constexpr int DOTS_PER_ROW = 100;
inline constexpr int RANDOM_DOTS_PER_ROW = 50;  // dots 50..99 of a row start at slot 0, layer 0
inline constexpr int DOT_COUNT = DOT_ROWS * DOTS_PER_ROW;
inline constexpr uint32_t DOT_TABLE_BYTES = 10000;
inline constexpr int SLOTS = 200;
inline constexpr int LAYERS = 100;
inline constexpr int WOBBLE_ENTRIES = 1001;
inline constexpr uint32_t WOBBLE_BYTES = 2048;
inline constexpr uint16_t WOBBLE_PHASE_STEP = 2;
inline constexpr uint16_t WOBBLE_PHASE_WRAP = 500;

struct Dot {
  uint8_t Slot = 0;   // 0..199 within its layer
  uint8_t Layer = 0;  // 0..99, also the dot's colour
};
static_assert(sizeof(Dot) == 2);

struct DotsState {
  // Heap buffers (GetMem in DotsPrepare, FreeMem at the end of DotsEffect).
  uint8_t* FrameBuffer = nullptr;  // DOTS_FRAME_BYTES, addressed from DOTS_ORIGIN
  uint16_t* PointTable = nullptr;  // frame offsets y * 320 + x, from kav.009
  Dot* DotTable = nullptr;         // DOT_ROWS x DOTS_PER_ROW dots, row-major
  int16_t* WobbleTable = nullptr;  // WOBBLE_ENTRIES frame offsets, up to 10 rows and 20 columns
  uint32_t PointsRead = 0;         // PointTable entries kav.009 supplied
  std::array<uint16_t, LAYERS + 3> LayerStart = {};  // i * 200 + 500: first PointTable index of layer i
  uint16_t WobblePhase = 0;  // 0..498 in steps of 2; zero at program start, never reset
  uint8_t SongOrder = 0, SongRow = 0;  // read at the end of every frame
};
extern DotsState Dots;

// The show sequencer, right after RippleEffect: allocates and fills the
// tables; draws nothing (the screen still shows the ripple surface).
void DotsPrepare();
// The show sequencer, right after DotsPrepare. Sets mode 13h itself; returns
// after the frame in which the song has passed order 22, leaving the palette
// faded toward black, and frees the tables.
void DotsEffect();

// The steps of the effect, for its frame loop and the tests.
// Reads kav.009 into PointTable and counts the entries it supplied.
void LoadPointTable();
// Colours 1..255: red = green = 32 - k/4, blue = 63 - k/2, as bytes (the DAC
// keeps 6 bits, so the dim end wraps; only 0..99 are drawn).
void WriteDotsPalette();
// Every dot a layer nearer; layer 0 goes back to 99.
void MoveDots();
// Every dot in table order into the frame at its point plus the layer's
// wobble, in its layer's colour; a later dot overwrites an earlier one. A dot
// whose point kav.009 did not supply, or whose offset lies outside the frame,
// is not drawn.
void DrawDots();
// The frame buffer index a dot of (layer, slot) is drawn at, or -1 when it is not drawn.
int32_t DotIndex(int layer, int slot);
// The 280x180 window to the screen, then the frame cleared.
void ShowDotsWindow();
// The wobble drifts two entries on; 500 becomes 0.
void AdvanceWobble();
// The end of DotsEffect: frees the four tables, each at the size it was allocated with.
void EndDots();
