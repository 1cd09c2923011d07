/*
 * Plays one module at a time through a single global state and keeps track of which song position
 * belongs to which sample frame. MusicLoad and then MusicStart prepare the song; MusicRender
 * copies out what is pending of the last libxmp frame and calls NextFrame for more. Each frame
 * begun leaves a mark in a ring, which MusicPositionAt consumes and MusicPositionsAfter only
 * reads. With wraps held, a frame that starts the song over waits outside this flow until
 * MusicResolveWrap begins it or ends the song.
 */
#include "player/music.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xmp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "player/module_check.h"
#include "player/prm.h"

namespace {

struct FrameMark {
  uint64_t first_frame = 0;
  SongPosition position{};
};

// Marks live until MusicPositionAt passes them (in real time a second behind
// the sound heard); the ring drops the oldest when full.
constexpr size_t MARK_CAPACITY = 1024;

struct Music {
  xmp_context context = nullptr;
  bool loaded = false;
  bool playing = false;
  bool ended = false;
  int channels = 2;
  int loop_count = 0;
  // Points into libxmp's own buffer, which the next xmp_play_frame overwrites, so it has to be
  // used up before another frame is mixed.
  const int16_t* pending = nullptr;  // rest of the last libxmp frame
  size_t pending_samples = 0;
  bool hold_wraps = false;           // a frame that starts the song over waits for MusicResolveWrap
  bool held = false;                 // such a frame is waiting
  FrameMark held_mark{};
  const int16_t* held_buffer = nullptr;
  size_t held_samples = 0;
  uint64_t rendered = 0;
  std::array<FrameMark, MARK_CAPACITY> marks{};
  size_t mark_first = 0;
  size_t mark_count = 0;
  // Position of the last mark taken off the ring; it answers for sample frames before the oldest
  // mark still queued.
  SongPosition heard{};
  std::atomic<bool> repeat{false};
  std::mutex lock;  // marks, heard, rendered
};

Music music;

uint8_t Clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

void PushMark(uint64_t first_frame, SongPosition position) {
  std::lock_guard guard(music.lock);
  // A full ring gives up its oldest mark to heard, so lookups fall back on that position instead
  // of an older one.
  if (music.mark_count == MARK_CAPACITY) {
    music.heard = music.marks[music.mark_first].position;
    music.mark_first = (music.mark_first + 1) % MARK_CAPACITY;
    --music.mark_count;
  }
  music.marks[(music.mark_first + music.mark_count) % MARK_CAPACITY] = {first_frame, position};
  ++music.mark_count;
}

void BeginFrame(const FrameMark& mark, const int16_t* buffer, size_t samples) {
  PushMark(mark.first_frame, mark.position);
  music.pending = buffer;
  music.pending_samples = samples;
}

// Mixes the next libxmp frame; false once the song is over (or while a frame
// that starts it over is held).
bool NextFrame(uint64_t first_frame) {
  // Mixing on while a frame is held would overwrite the buffer held_buffer points to.
  if (!music.playing || music.ended || music.held) return false;
  const int status = xmp_play_frame(music.context);
  xmp_frame_info info{};
  xmp_get_frame_info(music.context, &info);
  const bool wrapped = info.loop_count != music.loop_count;
  music.loop_count = info.loop_count;
  // A wrap ends the song here only when nobody holds wraps and repeat is off; with hold_wraps the
  // repeat flag is left for MusicResolveWrap to read.
  if (status != 0 || info.buffer_size <= 0 || (wrapped && !music.hold_wraps && !music.repeat.load())) {
    music.ended = true;
    return false;
  }
  const FrameMark mark{first_frame, {Clamp8(info.pos), Clamp8(info.row)}};
  const auto* buffer = static_cast<const int16_t*>(info.buffer);
  // buffer_size is in bytes: 3528 bytes are 1764 samples, or 882 stereo sample frames.
  const size_t samples = static_cast<size_t>(info.buffer_size) / sizeof(int16_t);
  if (wrapped && music.hold_wraps) {
    music.held = true;
    music.held_mark = mark;
    music.held_buffer = buffer;
    music.held_samples = samples;
    return false;
  }
  BeginFrame(mark, buffer, samples);
  return true;
}

// More than any module of the formats the player plays can use (256 patterns
// and a few thousand samples); larger is refused, not read for seconds in silence.
constexpr uint64_t MAX_MODULE_BYTES = uint64_t{64} << 20;

}  // namespace

bool ModuleFileUsable(const std::string& path, std::string& error) {
  // O_NONBLOCK lets the open of a FIFO return at once, so that fstat can then refuse it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "module " + EscapedSetting(path) + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) {
    error = "module " + EscapedSetting(path) + ": not a regular file";
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > MAX_MODULE_BYTES) {
    error = "module " + EscapedSetting(path) + ": " + std::to_string(static_cast<uint64_t>(st.st_size)) +
            " bytes, more than a module can use (" + std::to_string(MAX_MODULE_BYTES) + ")";
    return false;
  }
  return true;
}

// The old song is stopped before the new file is looked at, so after a failed load no module is
// loaded and MusicStart refuses.
bool MusicLoad(const std::string& path, std::string& error) {
  MusicStop();
  if (!ModuleFileUsable(path, error)) return false;
  if (music.context == nullptr) music.context = xmp_create_context();
  if (music.context == nullptr) {
    error = "cannot create the module player";
    return false;
  }
  const int status = xmp_load_module(music.context, path.c_str());
  if (status != 0) {
    error = status == -XMP_ERROR_SYSTEM ? "module " + EscapedSetting(path) + ": " + std::strerror(xmp_syserrno())
                                        : "module " + EscapedSetting(path) + ": not a module this player can load";
    return false;
  }
  music.loaded = true;
  // A shortfall is only a warning: the module stays loaded and the call succeeds.
  if (const std::string shortfall = ModuleFileShortfall(path); !shortfall.empty()) {
    std::fprintf(stderr, "tonvex: module %s is cut short: %s; playing what it holds\n", EscapedSetting(path).c_str(),
                 shortfall.c_str());
  }
  return true;
}

bool MusicStart(const MusicFormat& format, std::string& error) {
  if (!music.loaded) {
    error = "no module loaded";
    return false;
  }
  const int flags = format.channels == 1 ? XMP_FORMAT_MONO : 0;
  if (xmp_start_player(music.context, static_cast<int>(format.rate_hz), flags) != 0) {
    error = "cannot mix at " + std::to_string(format.rate_hz) + " Hz";
    return false;
  }
  // libxmp accepts the volume only once its player has started.
  xmp_set_player(music.context, XMP_PLAYER_VOLUME, static_cast<int>(format.volume_percent));
  std::lock_guard guard(music.lock);
  music.playing = true;
  music.ended = false;
  music.channels = format.channels;
  music.loop_count = 0;
  music.pending = nullptr;
  music.pending_samples = 0;
  music.held = false;
  music.rendered = 0;
  music.mark_first = 0;
  music.mark_count = 0;
  music.heard = {};
  return true;
}

void MusicRender(std::span<int16_t> out) {
  const size_t channels = static_cast<size_t>(music.channels);
  uint64_t first_frame = 0;
  {
    std::lock_guard guard(music.lock);
    first_frame = music.rendered;
  }
  size_t at = 0;
  while (at < out.size()) {
    // A new frame's mark gets the number of the sample frame it starts at. With 882-frame libxmp
    // frames and a stereo block of 1024, the second starts at = 1764 samples in, so at first_frame
    // + 882; 284 of its samples fit and 1480 stay pending for the next block.
    if (music.pending_samples == 0 && !NextFrame(first_frame + at / channels)) break;
    const size_t n = std::min(music.pending_samples, out.size() - at);
    std::copy_n(music.pending, n, out.begin() + static_cast<std::ptrdiff_t>(at));
    music.pending += n;
    music.pending_samples -= n;
    at += n;
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), int16_t{0});
  // A libxmp frame that starts right after this block is begun now, so that
  // the position of the next frame to be heard is known.
  if (music.pending_samples == 0) NextFrame(first_frame + out.size() / channels);
  std::lock_guard guard(music.lock);
  // Counts the whole block, silence included, so the frame numbers keep step with the output after
  // the song's end.
  music.rendered += out.size() / channels;
}

void MusicSetRepeat(bool repeat) { music.repeat.store(repeat); }

// MusicStop clears this flag, and MusicLoad calls MusicStop, so a hold has to be asked for again
// after each load.
void MusicHoldWraps(bool hold) { music.hold_wraps = hold; }

bool MusicWrapHeld() { return music.held; }

// The held mark keeps the frame number at which the wrap was met. That number fits the sound if
// the block ended exactly there and this runs before the next MusicRender.
void MusicResolveWrap() {
  if (!music.held) return;
  music.held = false;
  if (music.repeat.load()) {
    BeginFrame(music.held_mark, music.held_buffer, music.held_samples);
  } else {
    music.ended = true;
  }
}

// With 1024 frames rendered and 1480 stereo samples pending, the result is 1024 + 740 = 1764, the
// start of the next libxmp frame.
uint64_t MusicFrameEnd() {
  if (!music.playing || music.ended) return UINT64_MAX;
  std::lock_guard guard(music.lock);
  return music.rendered + music.pending_samples / static_cast<size_t>(music.channels);
}

// With marks at 0, 882 and 1764, n = 1000 takes off the first two and returns the position of the
// one at 882.
SongPosition MusicPositionAt(uint64_t n) {
  std::lock_guard guard(music.lock);
  while (music.mark_count > 0 && music.marks[music.mark_first].first_frame <= n) {
    music.heard = music.marks[music.mark_first].position;
    music.mark_first = (music.mark_first + 1) % MARK_CAPACITY;
    --music.mark_count;
  }
  return music.heard;
}

// Starts from heard and walks the ring oldest first, so the last mark not after n wins and the
// rest go to after in playing order.
SongPosition MusicPositionsAfter(uint64_t n, std::vector<FrameStart>& after) {
  after.clear();
  std::lock_guard guard(music.lock);
  SongPosition at = music.heard;
  for (size_t i = 0; i < music.mark_count; ++i) {
    const FrameMark& mark = music.marks[(music.mark_first + i) % MARK_CAPACITY];
    if (mark.first_frame <= n) {
      at = mark.position;
    } else {
      after.push_back({mark.first_frame, mark.position});
    }
  }
  return at;
}

uint64_t MusicRendered() {
  std::lock_guard guard(music.lock);
  return music.rendered;
}

// The player is ended before its module is released. The context is kept for the next load, and
// the marks, heard and rendered stay readable until MusicStart resets them.
void MusicStop() {
  if (music.context == nullptr) return;
  if (music.playing) xmp_end_player(music.context);
  if (music.loaded) xmp_release_module(music.context);
  std::lock_guard guard(music.lock);
  music.playing = false;
  music.loaded = false;
  music.pending = nullptr;
  music.pending_samples = 0;
  music.held = false;
  music.hold_wraps = false;
}
