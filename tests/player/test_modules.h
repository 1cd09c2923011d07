// Small modules for the player's tests, made with the show's XM encoder: every
// order is one pattern whose row 0 strikes a short square-wave burst, the rest
// is silence, so the sound's onsets mark the starts of the orders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestSong {
  int orders = 3;
  int rows = 8;    // rows per pattern
  int speed = 3;   // libxmp frames per row; at 125 BPM a frame is 20 ms
};

std::vector<uint8_t> MakeTestModule(const TestSong& song);
// Row length in microseconds at 125 BPM.
inline uint64_t RowMicros(const TestSong& song) { return static_cast<uint64_t>(song.speed) * 20000; }
