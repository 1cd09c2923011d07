/*
 * Writes 16-bit PCM sound to a WAV file whose header is brought up to date while the sound still
 * grows. WavCreate puts down a header for zero bytes, WavAppend adds samples behind it and
 * rewrites the header after roughly each further second of sound, and WavClose writes the final
 * sizes. The state travels in the WavFile: `data_bytes` counts the sample bytes handed over,
 * `header_bytes` the count last written in place. Once `failed` is set, appends write nothing and
 * closing returns false.
 */
#include "player/wav.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>

namespace {

constexpr uint32_t HEADER_BYTES = 44;
// The header's size fields are 32 bits wide, so header and data together must fit in UINT32_MAX.
constexpr uint32_t MAX_DATA_BYTES = UINT32_MAX - HEADER_BYTES;

void Put16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
  Put16(at, v & 0xFFFF);
  Put16(at + 2, v >> 16);
}

std::array<uint8_t, HEADER_BYTES> Header(uint32_t rate_hz, int channels, uint32_t data_bytes) {
  std::array<uint8_t, HEADER_BYTES> h{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  // One 16-bit sample per channel: stereo gives 4 bytes, hence 192000 bytes a second at 48000 Hz.
  const uint32_t block = static_cast<uint32_t>(channels) * 2;
  // The RIFF size leaves out the first 8 bytes of the file: 36 plus the data.
  Put32(&h[4], HEADER_BYTES - 8 + data_bytes);
  Put32(&h[16], 16);  // fmt chunk size
  Put16(&h[20], 1);   // PCM
  Put16(&h[22], static_cast<uint32_t>(channels));
  Put32(&h[24], rate_hz);
  Put32(&h[28], rate_hz * block);
  Put16(&h[32], block);
  Put16(&h[34], 16);
  h[36] = 'd';
  h[37] = 'a';
  h[38] = 't';
  h[39] = 'a';
  Put32(&h[40], data_bytes);
  return h;
}

}  // namespace

bool WavCreate(WavFile& wav, const std::string& path, uint32_t rate_hz, int channels) {
  // This also resets `max_data_bytes`, so a limit has to be set after the call.
  wav = {};
  wav.file = std::fopen(path.c_str(), "wb");
  if (wav.file == nullptr) return false;
  wav.rate_hz = rate_hz;
  wav.channels = channels;
  const auto h = Header(rate_hz, channels, 0);
  wav.failed = std::fwrite(h.data(), 1, h.size(), wav.file) != h.size() || std::fflush(wav.file) != 0;
  return !wav.failed;
}

void WavAppend(WavFile& wav, std::span<const int16_t> samples) {
  if (wav.data_bytes + samples.size_bytes() > wav.max_data_bytes) {
    // Sound past the limit is dropped without counting as a failure. The min keeps the unsigned
    // subtraction from wrapping when the count is already over.
    samples = samples.first(static_cast<size_t>((wav.max_data_bytes - std::min(wav.data_bytes, wav.max_data_bytes)) / sizeof(int16_t)));
  }
  if (wav.file == nullptr || wav.failed || samples.empty()) return;
  static_assert(std::endian::native == std::endian::little, "WAV samples are written as the host stores them");
  if (wav.data_bytes + samples.size_bytes() > MAX_DATA_BYTES) {
    wav.failed = true;
    return;
  }
  wav.failed = std::fwrite(samples.data(), sizeof(int16_t), samples.size(), wav.file) != samples.size();
  wav.data_bytes += samples.size_bytes();
  const uint64_t second_bytes = uint64_t{wav.rate_hz} * static_cast<uint64_t>(wav.channels) * 2;
  if (!wav.failed && wav.data_bytes - wav.header_bytes >= second_bytes && std::fflush(wav.file) == 0) {
    // The samples are in the file first: the header never says more than it holds.
    // A file that cannot be written in place (a pipe) keeps its first header.
    const auto h = Header(wav.rate_hz, wav.channels, static_cast<uint32_t>(wav.data_bytes));
    // pwrite leaves the file offset alone, so the next samples still go to the end.
    if (pwrite(fileno(wav.file), h.data(), h.size(), 0) == static_cast<ssize_t>(h.size())) {
      wav.header_bytes = wav.data_bytes;
    }
  }
}

bool WavClose(WavFile& wav) {
  if (wav.file == nullptr) return false;
  const auto h = Header(wav.rate_hz, wav.channels, static_cast<uint32_t>(wav.data_bytes));
  bool ok = !wav.failed && std::fseek(wav.file, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), wav.file) == h.size();
  // fclose stands before `ok` so that the file is closed even after an earlier error.
  ok = std::fclose(wav.file) == 0 && ok;
  wav.file = nullptr;
  return ok;
}
