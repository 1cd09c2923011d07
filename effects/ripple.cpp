/*
 * Animates rings on water and steers them by the position of the music. StartRipple allocates the
 * buffers and fills the tables that the other steps read through Ripple and Frame, so it must come
 * first and EndRipple last. Each pass of the loop in RippleEffect moves the wave phase, turns the
 * song position into mask and fade settings, draws the field into the frame buffer and copies its
 * middle to the screen. Once the song sets Fading or Rising, it holds until the next start.
 */
#include "effects/ripple.h"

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

RippleState Ripple = {};

namespace {

constexpr uint8_t MODE_320X200X256 = 0x13;
constexpr uint32_t DISTANCE_BYTES = DISTANCE_ENTRIES * 2;
constexpr uint32_t WAVE_BYTES = WAVE_ENTRIES * 2;
constexpr uint32_t PICTURE_HEADER_BYTES = 32;
constexpr int COLOURS = 256;
// Must stay half of RIPPLE_PHASE_WRAP: the phase counts bytes and an entry takes two, so 600 bytes
// are exactly one wave and the wrap shows no jump.
constexpr int WAVE_PERIOD = 300;  // WaveTable entries
constexpr int WAVE_MIDDLE = 301, WAVE_SWING = 280;
constexpr int16_t SPREAD = 400;
// The last five points of the field are missing from the distance file; the
// effect computes rows 126 and 127, columns 123..127, itself.
constexpr int COMPUTED_FIRST_ROW = 126, COMPUTED_FIRST_COL = 123;
constexpr int WINDOW_LEFT = 81, WINDOW_TOP = 20, WINDOW_SIZE = 160;
// Song positions of the timeline.
constexpr uint8_t DARKEN_ROW_BASE = 28;  // Darken is the row less this
constexpr SongCue SONG_END = StepUntil(ShowStepId::RippleSurface);

std::span<uint16_t, DISTANCE_ENTRIES> Distances() {
  return std::span<uint16_t, DISTANCE_ENTRIES>(Ripple.DistanceTable, DISTANCE_ENTRIES);
}

}  // namespace

void LoadRipplePalette() {
  Ripple.Palette = {};
  DosFile file;
  OpenDataFile(file, "kav.006");
  std::array<uint8_t, PICTURE_HEADER_BYTES> header = {};
  BlockRead(file, header.data(), PICTURE_HEADER_BYTES);
  BlockRead(file, Ripple.Palette.data(), static_cast<uint32_t>(Ripple.Palette.size()));
  FileClose(file);
  PortOut8(DAC_WRITE_INDEX, 0);
  for (int i = 0; i < COLOURS; ++i) {
    for (int c = 0; c < 3; ++c) PortOut8(DAC_DATA, static_cast<uint8_t>(Ripple.Palette[(COLOURS - 1 - i) * 3 + c] >> 2));
  }
}

void LoadMask() {
  // Zero means an unmasked point, so bytes the file does not supply leave the water undarkened.
  std::fill_n(Ripple.MaskImage, MASK_BYTES, uint8_t{0});
  DosFile file;
  OpenDataFile(file, "kav.007");
  BlockRead(file, Ripple.MaskImage, MASK_FILE_BYTES);
  FileClose(file);
}

void FillRippleTables() {
  // Runs from -25600 to 25200, which fits 16 bits; a SPREAD above 512 would not.
  for (int i = 0; i < RIPPLE_FIELD; ++i) Ripple.SpreadTable[i] = static_cast<int16_t>((i - RIPPLE_CENTRE) * SPREAD);
  for (size_t y = 0; y < Ripple.RowStart.size(); ++y) Ripple.RowStart[y] = static_cast<uint16_t>(y * SCREEN_WIDTH);
  // The height of 301 - 280 cos(2 pi k / 300): 21 at the trough, 581 at the crest.
  for (uint32_t k = 0; k < WAVE_ENTRIES; ++k) {
    const Real angle = Real(static_cast<int32_t>(k)) * (Real(2) * REAL_PI) / WAVE_PERIOD;
    Ripple.WaveTable[k] = static_cast<uint16_t>(RealNearest(-RealCos(angle) * WAVE_SWING + WAVE_MIDDLE));
  }
}

uint16_t DistanceEntry(int row, int col) {
  // A point before the centre wraps, yet its square is right in the low word: row 0 gives 65472,
  // whose square leaves 4096, the same as 64 * 64.
  const auto dr = static_cast<uint16_t>(row - RIPPLE_CENTRE), dc = static_cast<uint16_t>(col - RIPPLE_CENTRE);
  // 16-bit unsigned: the products wrap as words (taken in 32 bits, never as int).
  const auto squares = static_cast<uint16_t>(uint32_t{dr} * dr + uint32_t{dc} * dc);
  // Doubling after rounding keeps the entry an even byte offset. Three points from the centre give
  // 3 * 8 = 24, so 48; the corner (0, 0) gives 1448, well under DISTANCE_LIMIT.
  return static_cast<uint16_t>(2 * RealNearest(RealSqrt(Real(static_cast<int32_t>(squares))) * 8));
}

void LoadDistanceTable() {
  const std::span<uint16_t, DISTANCE_ENTRIES> table = Distances();
  DosFile file;
  OpenDataFile(file, "kav.008");
  // A full read is 32758 bytes, so the loop below starts at entry 16379, which is row 127, column
  // 123.
  const uint32_t arrived = BlockRead(file, table.data(), DISTANCE_FILE_BYTES);
  FileClose(file);
  // The file lies over the computed table: the entries it does not reach are
  // computed, and one it reaches with its low byte only keeps the computed high byte.
  for (uint32_t i = arrived / 2; i < DISTANCE_ENTRIES; ++i) {
    const uint16_t computed = DistanceEntry(static_cast<int>(i / RIPPLE_FIELD), static_cast<int>(i % RIPPLE_FIELD));
    table[i] = 2 * i < arrived ? static_cast<uint16_t>((table[i] & 0x00FF) | (computed & 0xFF00)) : computed;
  }
  for (uint32_t i = 0; i < DISTANCE_ENTRIES; ++i) {
    const int row = static_cast<int>(i / RIPPLE_FIELD), col = static_cast<int>(i % RIPPLE_FIELD);
    const bool computed = row >= COMPUTED_FIRST_ROW && col >= COMPUTED_FIRST_COL;
    // The largest kept offset, 3418, plus the largest phase, 580, is 3998: word 1999, the last in
    // WaveTable.
    if (computed || table[i] % 2 != 0 || table[i] > DISTANCE_LIMIT) table[i] = DistanceEntry(row, col);
  }
}

void StartRipple() {
  Regs r;
  r.ax = MODE_320X200X256;
  Intr(0x10, r);
  Frame.FrameBuffer = GetMem(FRAME_BYTES);
  Ripple.DistanceTable = reinterpret_cast<uint16_t*>(GetMem(DISTANCE_BYTES));
  Ripple.WaveTable = reinterpret_cast<uint16_t*>(GetMem(WAVE_BYTES));
  Ripple.MaskImage = GetMem(MASK_BYTES);
  // DrawRippleField writes only its blocks, and ShowRippleWindow clears the frame only after
  // showing it, so the first frame needs this.
  std::ranges::fill(FrameBytes(), uint8_t{0});
  LoadRipplePalette();
  LoadMask();
  LoadDistanceTable();
  FillRippleTables();
  Ripple.RipplePhase = 0;
  Ripple.Darken = 0;
  Ripple.MaskRow = 0;
  Ripple.MaskShift = 0;
  Ripple.Rising = Ripple.Fading = false;
  SetPlayerTimer(0);
  Frame.TimeNow = 0;
  Frame.TimeAcc = 0;
}

void AdvanceRipplePhase() {
  Ripple.RipplePhase = static_cast<uint16_t>(Ripple.RipplePhase + RIPPLE_PHASE_STEP);
  if (Ripple.RipplePhase >= RIPPLE_PHASE_WRAP) Ripple.RipplePhase = static_cast<uint16_t>(Ripple.RipplePhase - RIPPLE_PHASE_WRAP);
}

void FollowRippleSong(int32_t time_step) {
  const uint8_t order = Ripple.SongOrder, row = Ripple.SongRow;
  if (SongWithin(order, row, RIPPLE_DARKENS)) Ripple.Darken = static_cast<uint8_t>(row - DARKEN_ROW_BASE);
  if (SongWithin(order, row, RIPPLE_FADES)) Ripple.Fading = true;
  // One step a frame: from 3, Darken reaches 0 in the third frame, and the palette fade starts in
  // that same frame.
  if (Ripple.Fading && Ripple.Darken > 0) --Ripple.Darken;
  if (Ripple.Fading && Ripple.Darken == 0) FadeDacColours(1, 255, time_step);
  if (SongReached(order, row, RIPPLE_MASK_RISES)) Ripple.Rising = true;
  if (Ripple.Rising && Ripple.MaskRow < MASK_ROWS) {
    // A growing shift reads further down the mask, so its picture moves up the field; the count
    // stops at 512, where the shift is 0 as at the start.
    ++Ripple.MaskRow;
    Ripple.MaskShift = static_cast<uint16_t>(Ripple.MaskRow * RIPPLE_FIELD);  // 512 rows wrap to 0
  }
}

void ShowRippleWindow() {
  for (int y = WINDOW_TOP; y < WINDOW_TOP + WINDOW_SIZE; ++y) {
    const auto offset = static_cast<uint16_t>(y * SCREEN_WIDTH + WINDOW_LEFT);
    VideoWriteBlock(offset, FrameBytes().subspan(offset, WINDOW_SIZE));
  }
  std::ranges::fill(FrameBytes(), uint8_t{0});
}

void EndRipple() {
  // The sizes must match those given to GetMem in StartRipple.
  FreeMem(Ripple.MaskImage, MASK_BYTES);
  FreeMem(reinterpret_cast<uint8_t*>(Ripple.WaveTable), WAVE_BYTES);
  FreeMem(reinterpret_cast<uint8_t*>(Ripple.DistanceTable), DISTANCE_BYTES);
  FreeMem(Frame.FrameBuffer, FRAME_BYTES);
  Ripple.MaskImage = nullptr;
  Ripple.WaveTable = Ripple.DistanceTable = nullptr;
  Frame.FrameBuffer = nullptr;
}

void RippleEffect() {
  StartRipple();
  do {
    TickFrameClock();
    AdvanceRipplePhase();
    GetSongPosition(Ripple.SongOrder, Ripple.SongRow);
    FollowRippleSong(Frame.TimeStep);
    DrawRippleField();
    ShowRippleWindow();
    WaitRefresh();
    // Read again after the wait, so the end test uses the current position, not the one this frame
    // was drawn for.
    GetSongPosition(Ripple.SongOrder, Ripple.SongRow);
  } while (!SongReached(Ripple.SongOrder, Ripple.SongRow, SONG_END));
  EndRipple();
}
