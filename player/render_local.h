// Inside the render: the segment encoders (render_segments.cpp), the codec
// settings (render_codec.cpp) and the progress line (render_progress.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/render.h"

// A segment ends after this many frames, or once its distinct pictures hold
// SEGMENT_BYTES, or where the picture size changes; each starts with a key
// frame. The cuts depend only on the frames, so every run (on any number of
// cores) makes the same segments.
inline constexpr size_t SEGMENT_FRAMES = 140;
inline constexpr size_t SEGMENT_BYTES = size_t{48} << 20;

struct SegmentSetup {
  int frames_fd = -1;        // read end of the parts' frame pipe
  int log_fd = -1;           // the encoders' messages
  std::string dir;           // the segment files go here
  RenderSettings settings{};
  bool rgb = false;          // the video keeps RGB pictures
  std::vector<std::string> codec{};  // the encoder's options
  std::string extension;     // of the segment files
  int encoders = 1;          // how many segments are encoded at a time
  uint64_t end_refresh = UINT64_MAX;   // the first refresh not in the video
  uint64_t poster_refresh = UINT64_MAX;
};

// Reads the frames until every writer has closed the pipe, encoding segments
// on threads of their own.
void SegmentsStart(const SegmentSetup& setup);
struct SegmentFile {
  std::string path;
  uint64_t frames = 0;
};
// True once the reader and every encoder are done.
bool SegmentsDone();
// Waits for the last segment; the files in order, or false with a message.
bool SegmentsFinish(std::vector<SegmentFile>& files, std::string& error);
// Stops every encoder at once (the reader ends when the pipe's writers are gone).
void SegmentsAbort();

struct SegmentCounts {
  uint64_t read = 0;     // frames of the video received so far
  uint64_t encoded = 0;  // of them, in finished segments
  uint64_t refresh = 0;  // the show's refresh of the last frame read
  bool all_in = false;   // a frame past the end has come
};
SegmentCounts SegmentsProgress();

// The poster's picture at its own size (bgr0), empty when its refresh never came.
struct PosterPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};
PosterPicture SegmentsPoster();

// The encoder's options for a segment (codec, quality, colour tags, one
// thread, so the bytes do not depend on the machine), and whether it keeps RGB.
std::vector<std::string> VideoCodecArguments(const RenderSettings& settings, bool matroska);
bool RgbVideo(const RenderSettings& settings);
// The sound's encoder: FLAC in .mkv and ALAC in .mp4 when lossless, else AAC.
std::vector<std::string> AudioCodecArguments(const RenderSettings& settings, bool matroska);
std::string AudioExtension(const RenderSettings& settings, bool matroska);

// The progress line on a terminal and the summary at the end.
struct ProgressSetup {
  std::vector<std::string> programs;  // of the launch list
  const RenderPlan* plan = nullptr;
  uint64_t total_frames = 0;
  int fps = 70;
};
void ProgressStart(const ProgressSetup& setup);
void ProgressPart(size_t index);
void ProgressStop();
// "rendered N frames (S s of show, WxH at F fps, sound R Hz) in W s, X× real time"
std::string ProgressSummary(RenderSize size, uint32_t audio_rate_hz, int channels);
// The line that fits `columns`: percentage, bar, frames, scene, speed, time left.
std::string ProgressLine(uint64_t done, uint64_t total, std::string_view scene, double wall_s, double show_s,
                         int columns);
