// The in-process transport, the player's side: the player core serves a part
// that runs in the same process. The part's platform holds the page in its
// conventional memory and calls the core where it would wait for or wake a
// player process; the core mixes ahead of the part's clock in lockstep and
// hands the sound and the entry calls to the hooks of the setup. Nothing here
// starts a process, waits or opens a file: a front end (the native one in
// in_process_native.cpp, or a web page's) loads the module, gives the hooks and
// writes the sound where it belongs.
#pragma once

#include <string>

#include "player/lockstep.h"
#include "player/music.h"

// A front end offers the part's platform the player as
//   OfferLocalPlayer(&player) with LocalPlayer player = {attach, InProcessServe}
// where `attach` loads the module (InProcessLoad) unless it did before, then
// returns InProcessAttach; the part's first question for the player (its
// INT 2Fh) calls it.

// Loads `module` to play with `setup` (`setup.hooks.wake` is the transport's
// own); false with a message naming the module.
bool InProcessLoad(const std::string& module, const LockstepSetup& setup, std::string& error);
// Fills the page for the part; false (no player) unless it runs in virtual time.
bool InProcessAttach(uint8_t* page, bool virtual_time);
// All the player can do at the part's clock now.
void InProcessServe();
// Whether the part has left (its last moment's sound handed to the hooks).
bool InProcessLeft();
// Releases the module.
void InProcessEnd();
