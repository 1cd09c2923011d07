// The whole-show render. Every part sends its refreshes as native frames (the
// picture at its own size) into a pipe the player reads; the player cuts the
// stream into short segments and encodes them in parallel, one ffmpeg per
// segment, each scaling sharply to the output size; the sound it mixes in
// lockstep goes to an audio encoder as it is mixed. At the end the segments are
// joined without re-encoding and put with the sound into the output file.
// Temporaries live in one directory under the system's temporary directory and
// are removed in every case.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "player/music.h"
#include "player/prm.h"
#include "player/wav.h"
#include "platform/timebase.h"

inline constexpr int MAX_RENDER_WIDTH = 3840;
inline constexpr int MAX_RENDER_HEIGHT = 2880;

struct RenderSize {
  int width = 960;
  int height = 720;
};

struct RenderSettings {
  RenderSize size{};
  int fps = static_cast<int>(REFRESH_HZ);  // REFRESH_HZ, or 60: one refresh of every seven is left out
  bool lossless = false;                    // FFV1 in .mkv, H.264 at qp 0 in .mp4
};

// "WxH", both even, 2..MAX_RENDER_WIDTH by 2..MAX_RENDER_HEIGHT (the --size option).
std::optional<RenderSize> ParseRenderSize(std::string_view text);

// The checks before the show runs: the container from the file name, the
// output folder writable, ffmpeg and its encoders there. False with a message.
bool RenderCheck(const std::string& output, const RenderSettings& settings, std::string& error);

// Starts the encoders' side (after RenderCheck); `plan` is the launch list and
// `last_keys` the keys of its last part, for the progress estimate.
bool RenderBegin(const std::string& output, const RenderSettings& settings, const MusicFormat& format,
                 std::span<const LaunchLine> plan, std::string_view last_keys, std::string& error);
// The write end of the frame pipe, inherited by the parts.
int RenderVideoFd();
WavFile* RenderWav();
// The player starts launch line `index` (0-based) / a part calls the entry
// (its `calls`-th call): shown in the progress line.
void RenderPartStarts(size_t index);
void RenderSceneStarts(uint32_t calls);
// Ends the video, joins the segments, muxes them with the sound into the output file.
bool RenderFinish(std::string& error);
// Stops the encoders and removes the temporaries (player stopped).
void RenderAbort();

// Which refreshes a video of `fps` frames a second shows: all at the refresh
// rate; at 60, six of every seven (refresh n is left out when n % 7 == 6).
bool RenderKeepsRefresh(uint64_t refresh, int fps);
// The ffmpeg filter that scales a picture of width x height to `size`: exact
// nearest neighbour for integer multiples, else nearest neighbour up to the
// next integer multiple on each side, then area down; in RGB when `rgb`, else
// through 4:4:4 YUV.
std::string RenderScaleFilter(int width, int height, RenderSize size, bool rgb);
