// The whole-show render. Every part sends its refreshes as native frames (the
// picture at its own size) into a pipe the player reads; the player cuts the
// stream into short segments and encodes them in parallel, one ffmpeg per
// segment, each scaling sharply to the output size; the sound it mixes in
// lockstep goes to an audio encoder as it is mixed. At the end the segments are
// joined without re-encoding and put with the sound, the chapters and the tags
// into the output file, under a temporary name until it is complete.
// Temporaries live in one directory under the system's temporary directory and
// are removed in every case (those of a render that was killed, by the next).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "player/music.h"
#include "player/prm.h"
#include "player/timeline_csv.h"
#include "player/wav.h"
#include "platform/timebase.h"

inline constexpr int MAX_RENDER_WIDTH = 3840;
inline constexpr int MAX_RENDER_HEIGHT = 2880;

struct RenderSize {
  int width = 960;
  int height = 720;
};

enum class VideoCodec : uint8_t { H264, H265, Av1 };

struct RenderSettings {
  RenderSize size{};
  bool stretch = false;                     // fill the frame instead of a 4:3 picture in its middle
  int fps = static_cast<int>(REFRESH_HZ);  // REFRESH_HZ, or 60: one refresh of every seven is left out
  bool lossless = false;                    // FFV1 and FLAC in .mkv, RGB H.264 at qp 0 and ALAC in .mp4
  VideoCodec codec = VideoCodec::H264;
  bool chroma444 = false;                   // lossy 4:4:4 instead of 4:2:0
  int crf = -1;                             // -1: the codec's default
  std::string preset;                       // empty: the codec's default
  uint32_t audio_rate_hz = 0;               // 0: the rate the show is mixed at
  bool accept_short_modules = false;        // render a module whose end is missing
};

// What of the show the output holds: from a start to an end (a scene or a
// song position of the main part, or a length), and the poster's refresh.
struct RenderRange {
  std::string start;       // --start WHERE; empty: the beginning
  bool start_given = false;
  std::string end;         // --end WHERE; empty: the end of the show
  uint64_t duration_ms = 0;  // --duration; 0: none
  std::string poster_at;   // --poster-at WHERE; empty: the first frame
};

// The video codecs of --codec: the encoder, the quality scale and the presets.
struct CodecInfo {
  VideoCodec codec;
  std::string_view name;       // what --codec takes
  std::string_view encoder;    // ffmpeg's encoder
  int default_crf;
  int max_crf;
  std::string_view default_preset;
  std::span<const std::string_view> presets;
};
const CodecInfo& CodecOf(VideoCodec codec);
const CodecInfo* CodecNamed(std::string_view name);
std::span<const CodecInfo> Codecs();

// "WxH", both even, 2..MAX_RENDER_WIDTH by 2..MAX_RENDER_HEIGHT, or a preset
// that keeps the picture's 4:3 inside 16:9 (1080p, 1440p, 4k): the --size option.
std::optional<RenderSize> ParseRenderSize(std::string_view text);
// The 4:3 box the picture fills inside a frame of `size` (the whole frame
// when it is 4:3 already or with `stretch`).
RenderSize PictureBox(RenderSize size, bool stretch);

// The checks before the show runs: the file name and container, the output
// folder writable, ffmpeg and its encoders there, the modules whole. False
// with a message.
bool RenderCheck(const std::string& output, const RenderSettings& settings, std::span<const LaunchLine> plan,
                 std::string& error);
// The poster's file name: .png, its folder there and writable.
bool PosterCheck(const std::string& poster, std::string& error);

// The frames of the output as the unseen run before the render gave them (its
// timeline, one row per refresh of the output) and what the range makes of
// them: [first, end) of the rows, the poster's row.
struct RenderPlan {
  std::vector<TimelineRow> rows;
  size_t end = 0;       // rows kept: [0, end)
  size_t poster = 0;    // row of the poster
  uint64_t end_refresh = UINT64_MAX;  // first refresh not in the output
  bool show_fails = false;  // the unseen run failed: nothing is encoded, the show runs for its messages
};
// Applies --end, --duration and --poster-at to the rows; false with a message
// for an end or a poster the rows do not reach.
bool PlanRange(std::vector<TimelineRow> rows, const RenderRange& range, RenderPlan& plan, std::string& error);
// Frames of the video the plan gives at `fps`.
uint64_t PlannedFrames(const RenderPlan& plan, int fps);
// Bytes the video will take at least; the free space is checked against it.
uint64_t EstimatedBytes(const RenderSettings& settings, uint64_t frames);

// Starts the encoders' side (after RenderCheck): checks the free space for
// the planned frames, removes what renders that were killed left behind.
bool RenderBegin(const std::string& output, const std::string& poster, const RenderSettings& settings,
                 const MusicFormat& format, std::span<const LaunchLine> launch, RenderPlan plan, std::string& error);
// The write end of the frame pipe, inherited by the parts.
int RenderVideoFd();
WavFile* RenderWav();
// True once every frame of the output is in (the rest of the show is not needed).
bool RenderHasAll();
// The player starts launch line `index` (0-based): shown in the progress line.
void RenderPartStarts(size_t index);

enum class RenderEnd : uint8_t { Done, Failed, Stopped };
// Ends the video, joins the segments, muxes them with the sound into the
// output file; stops at once (and keeps nothing) when a stop signal comes.
RenderEnd RenderFinish(std::string& error);
// Stops the encoders and removes the temporaries and any partial output.
void RenderAbort();

// Which refreshes of the show a video of `fps` frames a second shows: all at
// the refresh rate; at 60, six of every seven (refresh n is left out when
// n % 7 == 6, n counted from the show's beginning).
bool RenderKeepsRefresh(uint64_t refresh, int fps);
// The ffmpeg filter that scales a picture of width x height to `size`: exact
// nearest neighbour for integer multiples, else nearest neighbour up to the
// next integer multiple on each side, then area down; in RGB when `rgb`, else
// through 4:4:4 YUV.
std::string RenderScaleFilter(int width, int height, RenderSize size, bool rgb);
// The whole picture chain of the render: the scaler into the picture's box,
// black bars around it when the frame is wider or taller than 4:3.
std::string RenderFrameFilter(int width, int height, const RenderSettings& settings, bool rgb);
