// The player's options file SNX.PRM: sound settings and the launch list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class OutputDevice : uint8_t { Stereo, Mono, Gus, Silence };

inline constexpr uint32_t MIN_RATE_HZ = 4000;
inline constexpr uint32_t MAX_RATE_HZ = 48000;
inline constexpr uint32_t GUS_RATE_HZ = 44100;
inline constexpr uint32_t DEFAULT_RATE_HZ = 44100;
inline constexpr uint32_t MAX_VOLUME_PERCENT = 100;
inline constexpr size_t MAX_LAUNCH_LINES = 8;

// "MODULE /sh:PROGRAM": play MODULE while PROGRAM runs.
struct LaunchLine {
  std::string module;
  std::string program;
  int line_number = 0;  // in the options file, for messages
};

struct PlayerOptions {
  OutputDevice device = OutputDevice::Stereo;
  uint32_t rate_hz = DEFAULT_RATE_HZ;  // GUS always mixes at GUS_RATE_HZ
  uint32_t volume_percent = 100;
  std::array<LaunchLine, MAX_LAUNCH_LINES> launch{};
  size_t launch_count = 0;
};

// Parses the text of an options file. On a malformed line returns false with
// `error` naming the line ("line 7: ..."); `options` is then incomplete.
// Lines end in CR LF or LF; empty lines and lines starting with ';' are skipped.
bool ParsePlayerOptions(std::string_view text, PlayerOptions& options, std::string& error);

// Rate and channel count the music is mixed at for these options.
uint32_t MixRate(const PlayerOptions& options);
int MixChannels(const PlayerOptions& options);

// True for a plain file name of the current directory (no path, not . or ..).
bool IsPlainFileName(std::string_view name);
