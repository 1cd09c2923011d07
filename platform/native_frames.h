// The capture backend's stream of native frames (KAV_CAPTURE_NATIVE_FD=<fd>):
// for every refresh one header (the picture's size and the show's refresh it
// belongs to) and the picture at its own size, as the
// player's render reads it. The pixels are the 0x00RRGGBB words of the
// picture, rows from the top, stored little-endian: bytes B, G, R, 0 (ffmpeg's
// bgr0).
#pragma once

#include <cstdint>

inline constexpr uint32_t NATIVE_FRAME_MAGIC = 0x4B415646;  // "FVAK" in memory

struct NativeFrameHeader {
  uint32_t magic = NATIVE_FRAME_MAGIC;
  uint16_t width = 0;
  uint16_t height = 0;
  uint64_t refresh = 0;  // counted from the show's beginning, as RefreshNumber()
};
static_assert(sizeof(NativeFrameHeader) == 16);

inline constexpr int NATIVE_PIXEL_BYTES = 4;
