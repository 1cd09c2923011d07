// A 16-bit PCM WAV file written as the audio is rendered; the header's sizes
// are filled in when it is closed.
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
  bool failed = false;  // a write failed; the file is incomplete
};

bool WavCreate(WavFile& wav, const std::string& path, uint32_t rate_hz, int channels);
void WavAppend(WavFile& wav, std::span<const int16_t> samples);
// Writes the final sizes and closes; false when any write failed.
bool WavClose(WavFile& wav);
