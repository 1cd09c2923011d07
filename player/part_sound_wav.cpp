// The sound of a part with the player inside, on this machine: the WAV file
// KAV_PLAYER_WAV names, or nowhere.
#include <cstdlib>

#include "link/environment.h"
#include "player/part_sound.h"
#include "player/wav.h"

namespace {
WavFile wav = {};
}  // namespace

bool PartSoundOpen(const LockstepSetup& setup, std::string& error) {
  const char* path = std::getenv(ENV_PLAYER_WAV);
  if (path == nullptr || *path == '\0') return true;
  if (WavCreate(wav, path, setup.format.rate_hz, setup.format.channels)) return true;
  error = std::string("cannot write ") + path;
  return false;
}

void PartSoundBlock(std::span<const int16_t> samples) {
  if (wav.file != nullptr) WavAppend(wav, samples);
}

bool PartSoundClose(std::string& error) {
  if (wav.file == nullptr || WavClose(wav)) return true;
  error = "the sound file is incomplete";
  return false;
}
