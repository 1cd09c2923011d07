// The link to the resident music player: finds it through the multiplex
// interrupt and reads and writes its state record (tick counter, song position,
// control byte). Without the player every read gives 0 and every write is dropped.
#pragma once

#include <cstdint>

// At start-up of mainpart (and endpart): asks INT 2Fh for the player.
bool DetectPlayer();
// Calls the player's published procedure with argument 0 (start of a part,
// of the title screen and of the glossy effects).
void CallPlayerEntry();
// Writes the tick counter (interrupts disabled around the two word writes).
void SetPlayerTimer(int32_t value);
// Reads the tick counter; 0 without the player.
int32_t GetPlayerTimer();
// Writes the control byte (every caller passes 255, written as -1).
void SetPlayerControl(int8_t value);
// Reads the song position now playing: order first, then row; (0, 0) without the player.
void GetSongPosition(uint8_t& order, uint8_t& row);
// The song position as GetSongPosition reads it, but without the pacing of a
// read in real time (no busy wait is counted): for the trace, which must
// change nothing the part itself reads.
void PeekSongPosition(uint8_t& order, uint8_t& row);
