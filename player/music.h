// The module being played: libxmp mixes it frame by frame, and a queue of
// (first sample, song position) marks, one per libxmp frame, tells which
// position any sample frame belongs to, so the published position follows the
// sample being heard rather than the one being mixed.
//
// MusicRender runs on the audio thread, the other calls on the main thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct SongPosition {
  uint8_t order = 0;
  uint8_t row = 0;
  bool operator==(const SongPosition&) const = default;
};

struct MusicFormat {
  uint32_t rate_hz = 44100;
  int channels = 2;
  uint32_t volume_percent = 100;
};

// A module is a regular file of at most 64 MB: a directory, a FIFO or a
// device is refused at once, never waited on. False with a message.
bool ModuleFileUsable(const std::string& path, std::string& error);

// Loads a module file; false with a message naming the file.
bool MusicLoad(const std::string& path, std::string& error);
// Starts the loaded module from its beginning; sample frame 0 is its first.
bool MusicStart(const MusicFormat& format, std::string& error);
// Mixes the next out.size() / channels sample frames (interleaved 16-bit).
// After the song's end (or with nothing playing) the frames are silent.
void MusicRender(std::span<int16_t> out);
// Whether the song starts over at its end (the part's control byte says so);
// read at the start of every libxmp frame.
void MusicSetRepeat(bool repeat);
// Lockstep, where the player mixes ahead of the part: with `hold` a libxmp
// frame that starts the song over is not begun at once but held (MusicRender
// gives silence from there) until MusicResolveWrap decides, with the repeat
// flag of that moment, whether it plays or the song ends.
void MusicHoldWraps(bool hold);
bool MusicWrapHeld();
void MusicResolveWrap();
// The first sample frame after the libxmp frame being mixed (MusicRendered()
// when none is under way, UINT64_MAX once the song is over). A block of
// MusicRender that ends exactly there begins the next frame.
uint64_t MusicFrameEnd();
// Position of sample frame n, counted from the start; n never decreases
// between calls. Marks before n are dropped.
SongPosition MusicPositionAt(uint64_t n);
// A libxmp frame mixed: its first sample frame and its position.
struct FrameStart {
  uint64_t frame = 0;
  SongPosition position{};
};
// Real time: the position of sample frame n and, in `after`, the libxmp frames
// mixed so far that begin after it, in order; no mark is dropped (n may be
// before the n of an earlier call, as long as MusicPositionAt has not passed it).
SongPosition MusicPositionsAfter(uint64_t n, std::vector<FrameStart>& after);
// Sample frames mixed so far.
uint64_t MusicRendered();
// Stops and releases the module.
void MusicStop();
