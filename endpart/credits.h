// The end part: a vertical credits scroller in mode 12h with a 16x32 bitmap
// font, the final picture, and the farewell line in text mode.
#pragma once

#include <cstdint>
#include <span>

#include "platform/dos.h"

inline constexpr uint32_t CREDITS_FONT_BYTES = 2560;    // 32 rows of 80 bytes, 1 bit a pixel
inline constexpr uint32_t CREDITS_TEXT_BYTES = 3200;    // 80 lines of 40 bytes (length byte + 39)
inline constexpr uint32_t SCROLL_BUFFER_BYTES = 38400;  // 480 rows of 80 bytes, 1 bit a pixel
inline constexpr uint16_t CREDITS_END_LINE = 70;

struct CreditsState {
  uint8_t* font = nullptr;    // CreditsFont
  uint8_t* text = nullptr;    // CreditsText
  uint8_t* scroll = nullptr;  // ScrollBuffer
  uint16_t glyph_row = 0;     // GlyphRow, 0..31
  uint16_t line = 0;          // CreditsLine
};
extern CreditsState credits;

// The font's reading, in two steps around the player's detection at start-up:
// opens kav.028 and reads its header and colours (38 bytes, unused); then
// reads its pixels 8 at a time, packed into CreditsFont (allocated by the
// caller), and closes the file.
void OpenCreditsFont(DosFile& f);
void PackCreditsFont(DosFile& f);
// One CreditsFont byte from 8 pixel bytes of kav.028: bit 7 for the first;
// a pixel byte that is not 0 sets its bit.
uint8_t PackPixels(std::span<const uint8_t, 8> pixels);
// Fills CreditsText lines 0..71 (length byte 39, then the characters).
void FillCreditsText();
// Glyph of a character by the credits' glyph rule.
uint8_t CreditsGlyph(uint8_t ch);
// Copies glyph row GlyphRow of line CreditsLine into ScrollBuffer row `row`.
void RenderGlyphRow(uint16_t row);
// GlyphRow := GlyphRow + 1, wrapping past 31 into the next line.
void AdvanceGlyphRow();
// One frame of the scroll: move up two rows, render two glyph rows, wait for
// the retrace, redraw the screen. Returns true when the loop should end.
bool ScrollFrame();
// The whole end part, from start-up to the farewell line; returns the exit code.
int CreditsScroller();
