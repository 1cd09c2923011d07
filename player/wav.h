// A 16-bit PCM WAV file written as the audio is rendered. The header's sizes
// are brought up to date after every second of sound and at the close, so a
// run killed on the way leaves a file that says what it holds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

struct WavFile {
  std::FILE* file = nullptr;
  uint32_t rate_hz = 0;
  int channels = 0;
  uint64_t data_bytes = 0;
  uint64_t header_bytes = 0;  // the data size the header on disk says
  uint64_t max_data_bytes = UINT64_MAX;  // the sound ends here (a render's end); later samples are left out
  bool failed = false;  // a write failed; the file is incomplete
};

bool WavCreate(WavFile& wav, const std::string& path, uint32_t rate_hz, int channels);
void WavAppend(WavFile& wav, std::span<const int16_t> samples);
// Writes the final sizes and closes; false when any write failed.
bool WavClose(WavFile& wav);
