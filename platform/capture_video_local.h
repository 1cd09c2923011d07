// Video output of the capture backend: every refresh as one rgb24 frame of a
// fixed 4:3 size, to an ffmpeg it starts itself (KAV_CAPTURE_VIDEO=<file>) and/or
// to an inherited descriptor (KAV_CAPTURE_RAW_FD=<fd>, KAV_CAPTURE_SIZE=WxH);
// and/or as a native frame at the picture's own size to the player's render
// (KAV_CAPTURE_NATIVE_FD=<fd>, native_frames.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Called by the capture backend: at open (reads the settings, starts ffmpeg),
// at every refresh, and at close (waits for ffmpeg to finish the file).
void CaptureVideoOpen();
void CaptureVideoFrame(uint64_t refresh);
void CaptureVideoClose();

struct FrameSize {
  int width = 0;
  int height = 0;
};
inline constexpr FrameSize DEFAULT_CAPTURE_SIZE = {960, 720};
inline constexpr int MAX_CAPTURE_SIDE = 4096;

// "WxH" with even sides of 2..4096; nullopt for anything else.
std::optional<FrameSize> ParseCaptureSize(std::string_view text);
// ffmpeg's arguments (after the program name) that turn rgb24 frames of size on standard input
// into an H.264 video at 70 frames a second; empty for a file name that is not
// .mp4 or .mkv.
std::vector<std::string> FfmpegArguments(std::string_view file, FrameSize size);
// Nearest-neighbour scaling: the source pixel shown at destination position i
// of n when the source has m pixels on that side (pixel centres line up).
inline int SourceIndex(int i, int n, int m) {
  return static_cast<int>((int64_t{2} * i + 1) * m / (int64_t{2} * n));
}
// Scales a picture (0x00RRGGBB) to a frame of rgb24 rows; rgb holds
// size.width * size.height * 3 bytes.
void ScaleToRgb24(std::span<const uint32_t> picture, int width, int height, FrameSize size,
                  std::span<uint8_t> rgb);
