// tonvex's command line: the options, their checks and the usage text. Every
// refusal names what was wrong; the exit codes are docs/player.md's.
#pragma once

#include <string>

#include "player/render.h"

inline constexpr int EXIT_USAGE = 1;
inline constexpr int EXIT_OPTIONS = 2;
inline constexpr int EXIT_RENDER = 3;
inline constexpr int EXIT_NO_DISPLAY = 4;          // a real-time run whose parts cannot be shown
inline constexpr int EXIT_FIRST_FAILED_PART = 10;  // + the launch line's number in the list (1-based)
inline constexpr int EXIT_SIGNAL = 128;            // + the signal that stopped the player

// Default keys for the last part of a virtual-time run (render, --wav, an
// unseen display):
// Escape once the credits have scrolled by and the final picture has been on
// for a few seconds.
inline constexpr const char* DEFAULT_RENDER_KEYS = "24000:Esc";

struct Arguments {
  std::string options_path = "SNX.PRM";
  bool render = false;  // --render given (its file may still be refused)
  std::string render_path;
  std::string render_keys = DEFAULT_RENDER_KEYS;
  bool wav = false;
  std::string wav_path;
  RenderSettings settings{};
  RenderRange range{};        // --start (every mode), --end, --duration
  std::string poster_path;    // --poster FILE.png
  std::string timeline_path;  // --timeline FILE
  bool overlay = false;
  bool scenes = false;
  bool csv = false;  // --scenes as CSV
  bool check_display = false;
  bool default_options = false;
  bool verbose = false;
  bool help = false;
  bool version = false;
};

// False with a one-line message naming the option and what was wrong.
bool ParseArguments(int argc, char** argv, Arguments& a, std::string& error);
void Usage(std::FILE* out);
