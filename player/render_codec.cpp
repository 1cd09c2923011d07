// The render's codecs, sizes and picture filters: what each encoder is told,
// how the picture is scaled into its 4:3 box, and what the file will weigh.
#include <algorithm>
#include <array>

#include "platform/even_size.h"
#include "player/render_local.h"

namespace {

constexpr std::array<std::string_view, 10> X26X_PRESETS = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                                           "medium",    "slow",      "slower",   "veryslow", "placebo"};
constexpr std::array<std::string_view, 14> SVT_PRESETS = {"0", "1", "2",  "3",  "4",  "5",  "6",
                                                          "7", "8", "9", "10", "11", "12", "13"};

constexpr std::array<CodecInfo, 3> CODECS = {{
    {VideoCodec::H264, "h264", "libx264", 18, 51, "veryfast", X26X_PRESETS},
    {VideoCodec::H265, "h265", "libx265", 20, 51, "veryfast", X26X_PRESETS},
    {VideoCodec::Av1, "av1", "libsvtav1", 30, 63, "8", SVT_PRESETS},
}};

// The sizes of --size that name a 16:9 screen; the picture keeps 4:3 inside.
struct SizePreset {
  std::string_view name;
  RenderSize size;
};
constexpr std::array<SizePreset, 3> SIZE_PRESETS = {{
    {"1080p", {1920, 1080}},
    {"1440p", {2560, 1440}},
    {"4k", {3840, 2160}},
}};

// Bytes a frame takes at least, per thousand pixels, from whole-show renders
// (H.264 at CRF 18: 0.0085 bytes a pixel and frame at 960x720) with room
// to spare: the check refuses only what cannot fit.
constexpr uint64_t LOSSY_BYTES_PER_KILOPIXEL = 4;
constexpr uint64_t LOSSLESS_BYTES_PER_KILOPIXEL = 40;

int Even(int value) { return value / 2 * 2; }

// The colour tags of the file, as the pictures were made: RGB from sRGB
// pictures (full range), or YUV by ffmpeg's default BT.601 matrix in TV range.
std::vector<std::string> ColourTags(bool rgb) {
  return {"-color_primaries", "bt709",         "-color_trc",   "iec61966-2-1",
          "-colorspace",      rgb ? "rgb" : "smpte170m", "-color_range", rgb ? "pc" : "tv"};
}

}  // namespace

const CodecInfo& CodecOf(VideoCodec codec) {
  for (const CodecInfo& c : CODECS) {
    if (c.codec == codec) return c;
  }
  return CODECS[0];
}

const CodecInfo* CodecNamed(std::string_view name) {
  for (const CodecInfo& c : CODECS) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::span<const CodecInfo> Codecs() { return CODECS; }

std::optional<RenderSize> ParseRenderSize(std::string_view text) {
  for (const SizePreset& p : SIZE_PRESETS) {
    if (p.name == text) return p.size;
  }
  const auto size = ParseEvenSize(text, MAX_RENDER_WIDTH, MAX_RENDER_HEIGHT);
  if (!size) return std::nullopt;
  return RenderSize{size->width, size->height};
}

RenderSize PictureBox(RenderSize size, bool stretch) {
  if (stretch) return size;
  const int64_t w = size.width;
  const int64_t h = size.height;
  if (w * 3 > h * 4) return {std::max(2, Even(static_cast<int>((h * 4 + 1) / 3))), size.height};
  if (w * 3 < h * 4) return {size.width, std::max(2, Even(static_cast<int>((w * 3 + 2) / 4)))};
  return size;
}

bool RgbVideo(const RenderSettings& settings) { return settings.lossless; }

std::vector<std::string> VideoCodecArguments(const RenderSettings& settings, bool matroska) {
  std::vector<std::string> args;
  if (settings.lossless) {
    args = matroska ? std::vector<std::string>{"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0"}
                    : std::vector<std::string>{"-c:v", "libx264rgb", "-preset", "veryfast", "-qp", "0", "-pix_fmt", "bgr0"};
  } else {
    const CodecInfo& codec = CodecOf(settings.codec);
    const std::string preset = settings.preset.empty() ? std::string(codec.default_preset) : settings.preset;
    const int crf = settings.crf < 0 ? codec.default_crf : settings.crf;
    args = {"-c:v", std::string(codec.encoder), "-preset", preset};
    switch (settings.codec) {
      case VideoCodec::H264:
        // The default preset's motion search made cheaper still: the pictures move little.
        if (settings.preset.empty()) args.insert(args.end(), {"-x264-params", "me=dia"});
        break;
      case VideoCodec::H265:
        args.insert(args.end(), {"-x265-params", "log-level=error:pools=none:frame-threads=1"});
        if (!matroska) args.insert(args.end(), {"-tag:v", "hvc1"});
        break;
      case VideoCodec::Av1:
        args.insert(args.end(), {"-svtav1-params", "lp=1"});
        break;
    }
    args.insert(args.end(), {"-crf", std::to_string(crf), "-pix_fmt", settings.chroma444 ? "yuv444p" : "yuv420p"});
  }
  args.insert(args.end(), {"-threads", "1"});
  const std::vector<std::string> tags = ColourTags(RgbVideo(settings));
  args.insert(args.end(), tags.begin(), tags.end());
  return args;
}

std::vector<std::string> AudioCodecArguments(const RenderSettings& settings, bool matroska) {
  if (!settings.lossless) return {"-c:a", "aac", "-b:a", "192k"};
  return {"-c:a", matroska ? "flac" : "alac"};
}

std::string AudioExtension(const RenderSettings& settings, bool matroska) {
  if (!settings.lossless) return "m4a";
  return matroska ? "flac" : "m4a";
}

uint64_t EstimatedBytes(const RenderSettings& settings, uint64_t frames) {
  const uint64_t kilopixels = static_cast<uint64_t>(settings.size.width) * settings.size.height / 1000;
  return frames * kilopixels * (settings.lossless ? LOSSLESS_BYTES_PER_KILOPIXEL : LOSSY_BYTES_PER_KILOPIXEL) / 1000;
}

bool RenderKeepsRefresh(uint64_t refresh, int fps) { return fps == static_cast<int>(REFRESH_HZ) || refresh % 7 != 6; }

std::string RenderScaleFilter(int width, int height, RenderSize size, bool rgb) {
  const std::string target = std::to_string(size.width) + ":" + std::to_string(size.height);
  if (size.width % width == 0 && size.height % height == 0) return "scale=" + target + ":flags=neighbor";
  const int up_x = (size.width + width - 1) / width;
  const int up_y = (size.height + height - 1) / height;
  // ffmpeg's area scaler is about five times faster on planar YUV than on
  // packed RGB; the colours are converted once, at the picture's own size.
  std::string chain = rgb ? "" : "format=yuv444p,";
  if (up_x > 1 || up_y > 1) {
    chain += "scale=" + std::to_string(width * up_x) + ":" + std::to_string(height * up_y) + ":flags=neighbor,";
  }
  return chain + "scale=" + target + ":flags=area";
}

std::string RenderFrameFilter(int width, int height, const RenderSettings& settings, bool rgb) {
  const RenderSize box = PictureBox(settings.size, settings.stretch);
  std::string chain = RenderScaleFilter(width, height, box, rgb);
  if (box.width == settings.size.width && box.height == settings.size.height) return chain;
  const int x = Even((settings.size.width - box.width) / 2);
  const int y = Even((settings.size.height - box.height) / 2);
  return chain + ",pad=" + std::to_string(settings.size.width) + ":" + std::to_string(settings.size.height) + ":" +
         std::to_string(x) + ":" + std::to_string(y) + ":color=black";
}
