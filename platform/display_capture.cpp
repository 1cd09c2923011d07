// The capture backend: headless, in virtual time. Chosen refreshes are written
// as PNG files (KAV_CAPTURE_PNG=<dir>, KAV_CAPTURE_FRAMES=<list>), and a hash of
// every refresh's picture can be logged (KAV_CAPTURE_HASHES=<file>) so that two
// runs can be compared frame by frame. Video output (capture_video.cpp) sees
// every refresh too.
#include <array>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "capture_video_local.h"
#include "display_local.h"
#include "dos.h"
#include "pc.h"
#include "platform_local.h"
#include "png_file.h"
#include "present.h"

#include "link/environment.h"

namespace {

constexpr int CAPTURE_FAILED_EXIT = 3;  // as the player's when its output cannot be written

// Refreshes first..last (inclusive) every step; last = UINT64_MAX for "to the end".
struct FrameRange {
  uint64_t first = 0;
  uint64_t last = 0;
  uint64_t step = 1;
};

struct CaptureState {
  std::string png_dir{};
  std::vector<FrameRange> frames{};  // empty: every refresh
  FILE* hashes = nullptr;
  // Sized for the largest picture. A smaller one fills the front of the array with its rows packed
  // at their own width.
  std::array<uint32_t, MAX_PICTURE_WIDTH * MAX_PICTURE_HEIGHT> picture{};
};
CaptureState capture = {};

// The whole text must be a decimal number: from_chars stops at the first other character, so the
// end check refuses "12x", and ec refuses a value too large for 64 bits.
bool ParseUint(std::string_view text, uint64_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Cuts off the step first, then splits at the dash. "100-200/50" gives 100, 150 and 200; "100-"
// runs to the end with step 1.
bool ParseRange(std::string_view item, FrameRange& r) {
  const size_t slash = item.find('/');
  if (slash != std::string_view::npos) {
    // Wanted takes a remainder by the step, so zero must not get through.
    if (!ParseUint(item.substr(slash + 1), r.step) || r.step == 0) return false;
    item = item.substr(0, slash);
  }
  const size_t dash = item.find('-');
  if (dash == std::string_view::npos) {
    if (!ParseUint(item, r.first)) return false;
    // A lone number means just that refresh, but with a step it is open-ended: "10/5" gives 10,
    // 15, 20 and so on.
    r.last = slash == std::string_view::npos ? r.first : UINT64_MAX;
    return true;
  }
  if (!ParseUint(item.substr(0, dash), r.first)) return false;
  const std::string_view last = item.substr(dash + 1);
  if (last.empty()) {
    r.last = UINT64_MAX;
    return true;
  }
  return ParseUint(last, r.last) && r.last >= r.first;
}

void ParseFrames(std::string_view list) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    // Stray commas are harmless: "5,,8," gives two ranges and no message.
    if (item.empty()) continue;
    FrameRange r;
    if (ParseRange(item, r)) {
      capture.frames.push_back(r);
    } else {
      PlatformMessage("KAV_CAPTURE_FRAMES: cannot read \"" + std::string(item) +
                      "\" (expected N, A-B, A-B/S or A-/S); skipped");
    }
  }
}

bool Wanted(uint64_t refresh) {
  if (capture.frames.empty()) return true;
  for (const FrameRange& r : capture.frames) {
    // The test against first comes before the subtraction, which would wrap for an earlier
    // refresh. For 10-20/5, refresh 15 gives 5 % 5 = 0 and is taken; 17 gives 2 and is not.
    if (refresh >= r.first && refresh <= r.last && (refresh - r.first) % r.step == 0) return true;
  }
  return false;
}

bool CaptureOpen(ProgramKind) {
  capture.png_dir = GetEnv("KAV_CAPTURE_PNG").value_or("");
  capture.frames.clear();
  ParseFrames(GetEnv("KAV_CAPTURE_FRAMES").value_or(""));
  capture.hashes = OpenHashLog();
  CaptureVideoOpen();
  return true;
}

void CapturePresent(uint64_t refresh) {
  CaptureVideoFrame(refresh);
  const bool png = !capture.png_dir.empty() && Wanted(refresh);
  if (!png && !capture.hashes) return;
  const PictureSize size = CurrentPictureSize();
  const std::span<uint32_t> pixels(capture.picture.data(), static_cast<size_t>(size.width * size.height));
  RenderPicture(pixels);
  if (capture.hashes) LogPictureHash(capture.hashes, refresh, size, pixels);
  if (png) {
    char name[32];
    std::snprintf(name, sizeof name, "/refresh-%06llu.png", static_cast<unsigned long long>(refresh));
    const std::string path = capture.png_dir + name;
    if (!WritePng(path.c_str(), pixels, size.width, size.height)) {
      // A capture that misses its pictures is no capture: the program stops.
      PlatformMessage("KAV_CAPTURE_PNG: cannot write " + path + " (is " + capture.png_dir + " a folder?)");
      capture.png_dir.clear();
      Halt(CAPTURE_FAILED_EXIT);
    }
  }
}

void CapturePoll() {}

void CaptureWriteStdout(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void CaptureClose() {
  CaptureVideoClose();
  CloseHashLog(capture.hashes);
  std::fflush(stdout);
}

}  // namespace

FILE* OpenHashLog() {
  const std::string hash_file = GetEnv(ENV_CAPTURE_HASHES).value_or("");
  if (hash_file.empty()) return nullptr;
  // Under the player each part adds its refreshes to the one file the
  // player emptied at the show's start; a program alone starts it anew.
  FILE* log = std::fopen(hash_file.c_str(), GetEnv(ENV_PLAYER_FD) ? "a" : "w");
  if (!log) PlatformMessage(std::string(ENV_CAPTURE_HASHES) + ": cannot write " + hash_file);
  return log;
}

uint64_t LogPictureHash(FILE* log, uint64_t refresh, PictureSize size, std::span<const uint32_t> pixels) {
  const uint64_t hash = HashPicture(pixels);
  std::fprintf(log, "%06llu %dx%d %016llx\n", static_cast<unsigned long long>(refresh), size.width, size.height,
               static_cast<unsigned long long>(hash));
  return hash;
}

void CloseHashLog(FILE*& log) {
  if (log) std::fclose(log);
  log = nullptr;
}

const DisplayBackend kDisplayCapture = {"capture", CaptureOpen, CapturePresent, CapturePoll, CaptureWriteStdout,
                                        CaptureClose};
