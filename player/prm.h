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
// Far more than any options file the setup writes (under 300 bytes).
inline constexpr uint64_t MAX_OPTIONS_BYTES = 65536;
// A setting quoted in a message keeps at most this many of its bytes.
inline constexpr size_t QUOTED_SETTING_BYTES = 60;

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
  std::string rate_notice;  // set when "/f:" named a rate the player cannot mix
};

// Reads an options file whole: false with `error` ("cannot read PATH: ...")
// when it cannot be opened, is not a regular file (a directory, a FIFO, a
// device: refused at once, never waited on) or is larger than MAX_OPTIONS_BYTES.
bool ReadOptionsFile(const std::string& path, std::string& text, std::string& error);

// Parses the text of an options file. On a malformed line returns false with
// `error` naming the line ("line 7: ..."); `options` is then incomplete.
// Lines end in CR LF, LF or CR alone; empty lines and lines starting with ';'
// are skipped. Every "/f:" rate 0..65535 the setup can write is taken: one
// outside MIN_RATE_HZ..MAX_RATE_HZ becomes the nearest of the two, and
// `rate_notice` says so in one line.
bool ParsePlayerOptions(std::string_view text, PlayerOptions& options, std::string& error);

// A setting as a message quotes it: in double quotes, each control byte and
// each byte from 7Fh up as \xNN, cut after QUOTED_SETTING_BYTES with "...".
std::string QuotedSetting(std::string_view text);
// The same without the quotes and the "...": for names inside a message.
std::string EscapedSetting(std::string_view text);

// Rate and channel count the music is mixed at for these options.
uint32_t MixRate(const PlayerOptions& options);
int MixChannels(const PlayerOptions& options);

// True for a plain file name of the current directory (no path, not . or ..).
bool IsPlainFileName(std::string_view name);
