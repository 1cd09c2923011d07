// The steps the main part's sequencer takes between effects: mode sets and the
// busy waits for song positions. The sequence itself is in mainpart.cpp.
#pragma once

#include <cstdint>

#include "schedule/schedule.h"

struct SequencerState {
  uint8_t CurOrder = 0;  // the song position last read
  uint8_t CurRow = 0;
};
extern SequencerState sequencer;

// The last row of a pattern: waiting past (order, LAST_ROW) waits for order + 1.
inline constexpr uint8_t LAST_ROW = 255;

// The steps before the first effect: the speaker off, an empty line and the
// start message, DetectPlayer; with the player, its entry call, the control
// byte 255 and mode 13h, and true. Without it the refusal line follows and the
// result is false, with the video mode left as it was (the caller exits with 1).
bool StartShow();
// Busy-waits until the song is past (order, row): CurOrder > order, or
// CurOrder = order and CurRow > row, compared as unsigned 8-bit values. The
// position is read at least once and then again at once, with no delay.
void WaitForSongPast(uint8_t order, uint8_t row);
// The same wait until the song has reached `cue`: past the position just
// before it. The start of the song, 0:00, is reached at the first reading.
void WaitForSong(SongCue cue);
// BIOS mode set (INT 10h AH=00h).
void SetVideoMode(uint8_t mode);
// Mode 12h, then write mode 2 (read mode 0): what the picture loader expects.
void SetPictureMode();
// The coprocessor build's start-up check: without an x87 it writes "Numeric
// co-processor required" CR LF and ends the program with exit code 255.
void RequireCoprocessor();
