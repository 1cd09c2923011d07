// The setup's main flow: banner, help, the notes check, SNX.CFG, the disk
// probe, the machine tests, the menus, the environment test and SNX.PRM.
#pragma once

#include "setup/options_file.h"
#include "setup/settings.h"

struct SetupState {
  SoundSettings Settings{};
  bool SettingsLoaded = false;  // SNX.CFG was opened and held a whole record
};
extern SetupState setup;

// The launch list this variant of the setup writes.
extern const LaunchList Launch;

// True when a parameter holds "?" or the letter H in either case.
bool HelpRequested();
// Reads SNX.CFG: a whole record of a read-write file, Device outside 0..8
// taken as 8; false (and the record untouched) when it is missing or short.
bool LoadSettingsFile(SoundSettings& s);
// Runs the whole program from start-up to exit; never returns.
[[noreturn]] void SetupMain();
