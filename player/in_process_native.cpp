// A part built with the player inside it (the in-process transport): when the
// part first asks for the player, it reads the options file
// (KAV_PLAYER_OPTIONS, else SNX.PRM), takes the launch line that names this
// program, loads its module and offers it to the part; the sound goes to the
// build's own output (part_sound.h: a WAV file on this machine, the page's
// audio in a browser). The part must run in virtual time (KAV_DISPLAY capture,
// none or canvas). The same frames, trace and sound as under tonvex --wav with
// that one launch line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "link/environment.h"
#include "platform/multiplex.h"
#include "player/in_process.h"
#include "player/part_sound.h"
#include "player/prm.h"

namespace {

void Say(const std::string& text) { std::fprintf(stderr, "kav: player: %s\n", text.c_str()); }

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// As the platform reads it: a plain number of microseconds, else 0.
uint64_t StartMicros() {
  const std::string text = Env(ENV_TIME_START_US);
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  return text.empty() || *end != '\0' || text[0] == '-' ? 0 : v;
}

bool ReadOptions(const std::string& path, PlayerOptions& options) {
  std::string text;
  std::string error;
  if (!ReadOptionsFile(path, text, error)) {
    Say(error);
    return false;
  }
  if (!ParsePlayerOptions(text, options, error)) {
    Say(path + " " + error);
    return false;
  }
  return true;
}

const LaunchLine* LineOf(const PlayerOptions& options, std::string_view program) {
  for (size_t i = 0; i < options.launch_count; ++i) {
    if (options.launch[i].program == program) return &options.launch[i];
  }
  return nullptr;
}

void ToOutput(void*, std::span<const int16_t> samples) { PartSoundBlock(samples); }

bool loaded = false;

// The launch line's module and the options' format; false, said, without them.
bool Load() {
  std::string path = Env(ENV_PLAYER_OPTIONS);
  if (path.empty()) path = "SNX.PRM";
  PlayerOptions options;
  if (!ReadOptions(path, options)) return false;
  const LaunchLine* line = LineOf(options, program_invocation_short_name);
  if (line == nullptr) {
    Say(path + " has no launch line for " + program_invocation_short_name);
    return false;
  }
  LockstepSetup setup;
  setup.format = MusicFormat{MixRate(options), MixChannels(options), options.volume_percent};
  setup.start_us = StartMicros();
  setup.silence = options.device == OutputDevice::Silence;
  setup.held_output = !Env(ENV_START).empty();
  setup.hooks.sound = ToOutput;
  std::string error;
  if (!PartSoundOpen(setup, error)) {
    Say(error);
    return false;
  }
  if (!InProcessLoad(line->module, setup, error)) {
    Say(error);
    return false;
  }
  return true;
}

// At exit, after the part's goodbye (registered after this): the sound is complete.
void End() {
  if (!InProcessLeft()) Say("the part never asked for the player");
  InProcessEnd();
  std::string error;
  if (!PartSoundClose(error)) Say(error);
}

bool Attach(uint8_t* page, bool virtual_time) {
  if (!virtual_time) {
    Say("plays for a part in virtual time only (KAV_DISPLAY capture, none or canvas)");
    return false;
  }
  if (!loaded) {
    loaded = Load();
    if (!loaded) return false;
    std::atexit(End);
  }
  return InProcessAttach(page, virtual_time);
}

constexpr LocalPlayer PLAYER = {Attach, InProcessServe};
const bool offered = [] {
  OfferLocalPlayer(&PLAYER);
  return true;
}();

}  // namespace
