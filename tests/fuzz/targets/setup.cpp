// What the setup reads: SNX.NFO into the notes viewer, SNX.CFG at start-up,
// and the ULTRASND and BLASTER environment values when a device is chosen.
#include <cstdlib>

#include "platform/keyboard.h"
#include "setup/main_flow.h"
#include "setup/menus.h"
#include "setup/notes.h"
#include "setup/settings.h"
#include "setup/text_screen.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

// Scrolls in, browses down, up and by pages, and leaves with Esc.
constexpr std::string_view VIEWER_KEYS = "100:Down,300:hold:Down:400,900:PgDn,1100:PgDn,1300:End,1500:Up,1700:PgUp,2000:Home,2400:Esc";

void ViewNotes() {
  notes = {};
  LoadNotes();
  SetKeyScript(VIEWER_KEYS);
  NotesViewer();
}

// The record read from SNX.CFG goes on into the summary, the menus that start
// on its values (each left with Enter) and SNX.PRM.
void ReadSettings() {
  SoundSettings s;
  if (!LoadSettingsFile(s)) return;
  BuildDropTable();
  MenuClear();
  (void)SettingsSummary(s);
  SetKeyScript("100:Enter,300:Enter,500:Enter,700:Enter");
  RateMenu(s);
  PortMenu(s);
  IrqMenu(s);
  DmaMenu(s);
  (void)SettingsSummary(s);
  (void)PlayerOptionsText(s, Launch);
}

struct EnvironmentCase {
  const char* variable = nullptr;
  int8_t device = 0;
};
struct SetupFuzz {
  EnvironmentCase environment{};
};
SetupFuzz fuzz = {};

// A first choice of the device reads its card's variable.
void ChooseFromEnvironment() {
  for (const int8_t device : {fuzz.environment.device, DEVICE_UNCONFIGURED}) {
    SoundSettings s;
    s.Device = device;
    DetectFromEnvironment(s);
    ApplyFirstRunDefaults(s);
    (void)PlayerOptionsText(s, Launch);
    ChooseDevice(s, fuzz.environment.device);
    (void)PlayerOptionsText(s, Launch);
  }
}

void FuzzEnvironment(const EnvironmentCase& c, FuzzInput input) {
  setenv(c.variable, EnvironmentText(input).c_str(), 1);
  fuzz.environment = c;
  // Pure procedures on the record: no machine needed, so many more runs a second.
  ChooseFromEnvironment();
  unsetenv(c.variable);
}

}  // namespace

void FuzzNotes(FuzzInput input) {
  WriteInputFile("SNX.NFO", input);
  RunProgram(ViewNotes);
}

void FuzzSettingsFile(FuzzInput input) {
  WriteInputFile("SNX.CFG", input);
  RunProgram(ReadSettings);
}

void FuzzUltrasnd(FuzzInput input) { FuzzEnvironment({"ULTRASND", DEVICE_GUS}, input); }
void FuzzBlaster(FuzzInput input) { FuzzEnvironment({"BLASTER", 0}, input); }
