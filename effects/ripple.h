// The ripple surface: a field of 128x128 points seen from above, rising and
// falling in rings that run in toward the centre, each point a 2x2 block
// coloured by its slope. A mask from kav.007 is pressed into the water as the
// song goes on, rises through the field, and fades out before the palette
// fades to black. Only the 160x160 window in the middle of the screen is shown.
// The waves, the mask and Darken move once per frame; the palette fade counts
// player ticks; the song position starts and ends every phase.
#pragma once

#include <array>
#include <cstdint>
#include <span>

inline constexpr int RIPPLE_FIELD = 128;  // points per row and column
inline constexpr int RIPPLE_CENTRE = 64;  // the row and column of the centre point
inline constexpr uint32_t DISTANCE_ENTRIES = RIPPLE_FIELD * RIPPLE_FIELD;
inline constexpr uint32_t DISTANCE_FILE_BYTES = 32758;  // all but the last five entries
inline constexpr uint32_t WAVE_ENTRIES = 2000;
inline constexpr uint32_t MASK_BYTES = 65536;
inline constexpr uint32_t MASK_FILE_BYTES = 65535;
inline constexpr uint16_t RIPPLE_PHASE_STEP = 20;  // bytes of WaveTable a frame
inline constexpr uint16_t RIPPLE_PHASE_WRAP = 600;
inline constexpr uint16_t MASK_ROWS = 512;  // how far the mask rises
// The largest DistanceTable entry that keeps (entry + RipplePhase) / 2 inside
// WaveTable; entries must also be even (byte offsets of words).
inline constexpr uint16_t DISTANCE_LIMIT = 3418;

struct RippleState {
  // Heap buffers of the running effect (GetMem at the start, FreeMem at the
  // end), beside the toolkit's Frame.FrameBuffer, which is cleared after every frame.
  uint16_t* DistanceTable = nullptr;    // [row * 128 + col]: byte offsets into WaveTable
  uint16_t* WaveTable = nullptr;        // heights 21..581, period 300 entries
  uint8_t* MaskImage = nullptr;         // 128 bytes a row; non-zero darkens the point
  std::array<int16_t, RIPPLE_FIELD> SpreadTable = {};  // (i - 64) * 400
  std::array<uint16_t, 200> RowStart = {};             // y * 320
  std::array<uint16_t, RIPPLE_FIELD> PrevRowHeight = {};  // heights of the row drawn before, kept across frames
  std::array<uint8_t, 768> Palette = {};                  // kav.006's triplets, 8-bit, in file order
  uint16_t RipplePhase = 0;  // byte offset into WaveTable, 0..580 in steps of 20
  uint8_t Darken = 0;        // subtracted from the colour of masked points
  uint16_t MaskRow = 0;      // mask rows risen, 0..512
  uint16_t MaskShift = 0;    // MaskRow * 128 in 16 bits: 512 rows give 0 again
  bool Rising = false;
  bool Fading = false;
  uint8_t SongOrder = 0, SongRow = 0;  // read every frame
};
extern RippleState Ripple;

// The show sequencer, at once when order 17 is reached with the second picture
// still up. Sets mode 13h itself; returns when the song has passed order 20,
// leaving the palette faded toward black, and frees its buffers.
void RippleEffect();

// The steps of the effect, for its frame loop and the tests.
// Start: mode 13h, buffers, the palette and mask and distance files, the tables.
void StartRipple();
// kav.006 into Ripple.Palette (its 32-byte header skipped), and DAC colour i
// from the file's triplet 255 - i, 8-bit components to 6 bits.
void LoadRipplePalette();
// kav.007 into the MASK_BYTES of Ripple.MaskImage: 65535 bytes of it, the rest 0.
void LoadMask();
// SpreadTable, RowStart and WaveTable (Ripple.WaveTable must be allocated).
void FillRippleTables();
// Reads the distance table file over the computed table; an entry that is odd
// or above DISTANCE_LIMIT is computed again, so no height lies outside WaveTable.
void LoadDistanceTable();
// The computed distance of point (row, col): 2 * nearest(8 * distance from the centre).
uint16_t DistanceEntry(int row, int col);
// The frame's height of point (row, col): the WaveTable word at byte offset
// DistanceTable entry + RipplePhase.
uint16_t RippleHeight(int row, int col);
// Frame step 2: the phase moves 20 bytes on, 600 wrapping to 0.
void AdvanceRipplePhase();
// Frame steps 4 to 9 for the song position just read: Darken, Fading, the
// palette fade by TimeStep once Darken is 0, Rising and the mask's rise.
void FollowRippleSong(int32_t time_step);
// Frame step 10: the field into Frame.FrameBuffer, rows 127 down to 1, columns 127
// down to 0; row 127 and column 0 only prime the heights.
void DrawRippleField();
// Frame steps 11 and 12: the 160x160 window to the screen, the frame cleared.
void ShowRippleWindow();
// End: frees the four buffers.
void EndRipple();
