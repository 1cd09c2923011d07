/*
 * Takes the sound settings from the saved file, or from the environment on a first run, lets the
 * user change them in the menus and hands them to the player as an options file. SetupMain fixes
 * the order; each step either returns to let the next one run or ends the program through Halt.
 * The settings live in the global setup record, which the steps share by reference. Both output
 * files go through ReplaceFile.
 */
#include "setup/main_flow.h"

#include <array>
#include <string>

#include "platform/dos.h"
#include "platform/pc.h"
#include "setup/checks.h"
#include "setup/menus.h"
#include "setup/notes.h"
#include "setup/text_screen.h"

SetupState setup = {};

#ifdef KAV_SETUP_VARIANT_B
const LaunchList Launch = SOFT_REALS_LAUNCH;
#else
const LaunchList Launch = HARD_REALS_LAUNCH;
#endif

namespace {

constexpr std::string_view SETTINGS_FILE = "SNX.CFG";
constexpr std::string_view SETTINGS_TEMP = "SNXCFG.TMP";
constexpr std::string_view OPTIONS_FILE = "SNX.PRM";
constexpr std::string_view OPTIONS_TEMP = "SNXPRM.TMP";
constexpr std::string_view CRLF = "\r\n";
constexpr uint16_t DEFAULT_RATE = 16000;

// ShowHelp refers to these lines by index, so adding or removing one means adjusting the paragraph
// breaks there.
constexpr std::array<std::string_view, 19> HELP_LINES{
    "     This demo detects the soundcard settings via the environment variables",
    "BLASTER and ULTRASND. If that fails, it will ask you.",
    "     After first running this  demo,  a  file called SNX.CFG will contain",
    "the sound settings. Then you can execute the demo again, passing  something",
    "as a parameter, and the demo will run without going thru the setup process.",
    "This is useful in a slideshow, for example.",
    "     Thanks go to Ansel Moravec for the first sound card tests, to Brit",
    "Kallenberg for lending us her Gravis card, to Tomas Ferreira for the",
    "mixing tricks, to Juno Vaskelis for endless bug reports, to Lise Hartmann",
    "for the long nights of debugging, and to the makers of the Quillon module",
    "player for showing us how a player should sound. Without you this sound",
    "system would still be a pile of noise.",
    "     Greetings to all the groups we met at the parties: Quarnix, Velloth,",
    "Brimstack, Tessaloop, Orbdrift, Kelmarch, Zintaro, Pyxwell, Dunmorrow,",
    "Gravelheart, Skorvin, Lumetta, Yarrowind, Fenmask and everyone we forgot.",
    "Keep the scene alive, and keep making demos that nobody needs but",
    "everybody loves. See you at the next party, and do not forget to bring",
    "a spare power cable, a long extension lead, a pillow, and at least one",
    "floppy disk that still works.",
};

void Banner() {
  WriteLine("VELDAN proudly presents their 1st demonstration for PC called MIRT");
  WriteLine("Music replayed by the Tonvex sound system, written by Orin Halvard.");
  WriteLine("");
  WriteLine();
  WriteText("Tonvex setup program, (C) 1994-1995 Mika Sterne and Orin Halvard.\r\n");
  WriteText("   Use SETUP /? to see the help text.\r\n");
  WriteLine();
}

[[noreturn]] void ShowHelp() {
  for (size_t i = 0; i < HELP_LINES.size(); ++i) {
    WriteText(std::string(CRLF) + std::string(HELP_LINES[i]));
    if (i == 1 || i == 5 || i == 11) WriteLine();
  }
  Halt(1);
}

// Writes a whole file under a temporary name in the same directory and
// renames it over the old one, so a failed write never leaves a torn file.
void ReplaceFile(std::string_view name, std::string_view temp, std::string_view bytes) {
  DosFile f;
  FileCreate(f, temp);
  if (IoResult() != 0) return;
  BlockWrite(f, bytes.data(), static_cast<uint32_t>(bytes.size()));
  // The write's result is taken before the close, so that each step is judged by its own result.
  // The rename needs both to have succeeded; otherwise the old file stays as it was and the
  // temporary one is erased.
  const bool written = IoResult() == 0;
  FileClose(f);
  if (IoResult() == 0 && written) {
    FileRename(temp, name);
    if (IoResult() == 0) return;
  }
  FileErase(temp);
  IoResult();
}

// Creates and deletes SNX.PRM once, so a read-only or full drive is found
// before the user has gone through the menus.
void DiskSpaceProbe() {
  const std::string probe = std::string(OPTIONS_FIRST_LINE) + std::string(CRLF) + std::string(CRLF);
  DosFile f;
  FileCreate(f, OPTIONS_FILE);
  bool failed = IoResult() != 0;
  BlockWrite(f, probe.data(), static_cast<uint32_t>(probe.size()));
  // IoResult stands before the || so that it is called even when an earlier step has failed. With
  // the operands swapped, a known failure would skip the call.
  failed = IoResult() != 0 || failed;
  FileClose(f);
  failed = IoResult() != 0 || failed;
  // An options file from an earlier run is gone after this. A setup that stops in the tests or
  // menus therefore leaves no SNX.PRM behind.
  FileErase(OPTIONS_FILE);
  IoResult();
  if (failed) {
    WriteLine();
    WriteLine("I need at least 2 clusters of disk space to run the demo.");
    WriteLine("Reboot during the demo if you feel curious why, but give me that space.");
    Halt(1);
  }
}

void DisplayTest() {
  if (HasVga()) return;
  ClearPromptLine();
  WriteLine("I think you don't have the required VGA card.");
  WriteText(" Continue anyway? (y/N) ");
  if (!AnsweredYes()) {
    WriteLine();
    WriteLine("Go buy a cool S3 or something like that.");
    Halt(1);
  }
}

// Unlike the missing VGA card, a processor below a 386 leaves the user no choice to continue.
void ProcessorTest() {
  if (Has386()) return;
  ClearPromptLine();
  WriteLine("I can't find a 386SX or higher in your machine. I need that because");
  WriteLine("this product contains some parts which wont't run on a standard 286 PC.");
  WriteLine("Exiting...");
  Halt(1);
}

// Leaving the menu by Esc or "Exit to DOS" ends the program inside MainMenu, so SaveSettings is
// not reached and SNX.CFG keeps its earlier contents.
void ScreenPhase(SoundSettings& s) {
  ResetTextMode();
  ClearVideo();
  OpenTransition();
  MainMenu(s);
  CloseTransition();
  ResetTextMode();
}

void EnvironmentTest(const SoundSettings& s) {
  // The mouse driver is reset only in silent mode, where it may hold the serial port.
  const bool mouse = s.Device == DEVICE_SILENT && MouseDriverPresent();
  const bool protected_mode = InProtectedMode();
  if (!mouse && !protected_mode) return;
  // Protected mode is handled first because it ends the run, whereas the mouse conflict is only a
  // warning. With both present, just the protected mode message appears.
  if (protected_mode) {
    WriteText("You are running in protected mode (EMM386, QEMM, Windows, OS/2, DesqView).\r\n");
    WriteText("Please try booting with a clean MSDOS.\r\n");
    WriteLine();
    Halt(1);
  }
  WriteLine("You have selected silent mode, but your mouse driver may cause conflicts.");
  WriteLine("If you experience any problems, try changing the COM port and IRQ.");
  WriteText(" Press any key to continue");
  WaitKey();
  ClearPromptLine();
}

// Only after a completed menu phase; a failure is silent.
void SaveSettings(const SoundSettings& s) {
  // The record must stay a named local: the view passed on points into its bytes.
  const auto record = EncodeSettings(s);
  ReplaceFile(SETTINGS_FILE, SETTINGS_TEMP,
              std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
}

[[noreturn]] void WriteOptionsAndExit(const SoundSettings& s) {
  ReplaceFile(OPTIONS_FILE, OPTIONS_TEMP, PlayerOptionsText(s, Launch));
  Halt(0);
}

}  // namespace

// Letters match anywhere in a parameter, so "/high" brings up the help just as "/?" does.
bool HelpRequested() {
  for (int i = 1; i <= ParamCount(); ++i)
    for (char c : ParamStr(i))
      if (c == '?' || c == 'h' || c == 'H') return true;
  return false;
}

bool LoadSettingsFile(SoundSettings& s) {
  DosFile f;
  // Read-write, as the file is rewritten later: a read-only SNX.CFG counts as missing.
  FileOpen(f, SETTINGS_FILE, OpenMode::ReadWrite);
  if (IoResult() != 0) return false;
  std::array<uint8_t, SETTINGS_RECORD_SIZE> bytes{};
  const uint32_t got = BlockRead(f, bytes.data(), SETTINGS_RECORD_SIZE);
  const bool whole = IoResult() == 0 && got == SETTINGS_RECORD_SIZE;
  FileClose(f);
  IoResult();
  if (!whole) return false;  // a short file holds no record: treated as missing
  // The caller's settings are touched only from here on, after a whole record was read. Bytes
  // beyond the record's size are not looked at, so a longer file is accepted.
  s = DecodeSettings(bytes);
  s.Device = NormalizedDevice(s.Device);
  return true;
}

void SetupMain() {
  BuildDropTable();
  MenuClear();
  LoadNotes();
  Banner();
  if (HelpRequested()) ShowHelp();
  CheckNotesFile();
  SoundSettings& s = setup.Settings;
  setup.SettingsLoaded = LoadSettingsFile(s);
  if (!setup.SettingsLoaded) {
    // All fields get a known value before detection runs, so whatever it does not set stays at
    // unconfigured, 16000 or 0.
    s = SoundSettings{DEVICE_UNCONFIGURED, DEFAULT_RATE, 0, 0, 0};
    DetectFromEnvironment(s);
  }
  DiskSpaceProbe();
  // With a parameter and a loaded SNX.CFG the run ends here, past the notes check and disk probe
  // but before the machine tests and menus. Without a loaded file the parameter makes no
  // difference and the menus appear.
  if (ParamCount() >= 1 && setup.SettingsLoaded) WriteOptionsAndExit(s);
  DisplayTest();
  ProcessorTest();
  ScreenPhase(s);
  // Saving comes before the environment test, so the choices made in the menus are kept even when
  // protected mode stops the run; the next start finds them in SNX.CFG.
  SaveSettings(s);
  EnvironmentTest(s);
  WriteOptionsAndExit(s);
}
