// Inside the render: the segment encoders (render_segments.cpp) and the ffmpeg
// processes both sides start.
#pragma once

#include <sys/types.h>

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
  std::string dir;           // the segment files go here
  RenderSettings settings{};
  int encoders = 1;          // how many segments are encoded at a time
};

// Reads the frames until every writer has closed the pipe, encoding segments
// on threads of their own.
void SegmentsStart(const SegmentSetup& setup);
struct SegmentFile {
  std::string path;
  uint64_t frames = 0;
};
// Waits for the last segment; the files in order, or false with a message.
bool SegmentsFinish(std::vector<SegmentFile>& files, std::string& error);
// Stops every encoder at once (the reader ends when the pipe's writers are gone).
void SegmentsAbort();

struct SegmentCounts {
  uint64_t read = 0;     // frames of the video received so far
  uint64_t encoded = 0;  // of them, in finished segments
};
SegmentCounts SegmentsProgress();

// Starts ffmpeg with `args` (without the program name), standard input from
// `input_fd` (or /dev/null); -1 when it cannot be started.
pid_t SpawnFfmpeg(const std::vector<std::string>& args, int input_fd);
// Waits for the process; true when it exited with 0.
bool WaitFfmpeg(pid_t pid);
// ffmpeg's name for a file: one that starts with '-' would read as an option.
std::string FfmpegFileName(const std::string& path);
// The encoder's options for a segment or the whole video (codec, quality,
// one thread, so the bytes do not depend on the machine).
std::vector<std::string> VideoCodecArguments(const RenderSettings& settings);
// True when the video keeps RGB pictures (FFV1), false for YUV (H.264).
bool RgbVideo(const RenderSettings& settings);
