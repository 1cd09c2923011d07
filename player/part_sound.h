// Where the sound of a part with the player inside goes, one output per build:
// part_sound_wav.cpp (the WAV file KAV_PLAYER_WAV names, if any) on this
// machine, part_sound_page.cpp (the page's Web Audio) in a browser.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "player/lockstep.h"

// Once the module is loaded, before any sound: false with `error` saying why.
bool PartSoundOpen(const LockstepSetup& setup, std::string& error);
// The output's sound, block after block, as the part's clock passes it.
void PartSoundBlock(std::span<const int16_t> samples);
// At exit, the part's last sound given: false with `error` when the output
// could not take all of it.
bool PartSoundClose(std::string& error);
