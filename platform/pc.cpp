// Start-up and exit of a program on the emulated PC, the interrupt flag, and
// the exit procedures that run on every way out.
#include "pc.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display.h"
#include "dos.h"
#include "keyboard.h"
#include "machine.h"
#include "multiplex.h"
#include "platform_local.h"
#include "viewer.h"

#include "link/environment.h"

namespace {

constexpr size_t MAX_EXIT_PROCS = 16;
constexpr int SIGNAL_EXIT_CODE = 130;
// A part starts where the show's clock stands: a day is past any show, and
// far inside what the time base's arithmetic (us * 70) can hold.
constexpr uint64_t MAX_START_US = uint64_t{86400} * 1000000;

struct PcState {
  bool interrupts = true;
  std::array<void (*)(), MAX_EXIT_PROCS> exit_procs{};
  size_t exit_proc_count = 0;
  bool exiting = false;
};
PcState pc = {};

// Runs each exit procedure once, the last added first.
void RunExitProcs() {
  while (pc.exit_proc_count > 0) pc.exit_procs[--pc.exit_proc_count]();
}

// Written by the handler, read by the program between its steps.
volatile sig_atomic_t noted_signal = 0;
void (*volatile signal_restore)() = nullptr;

// Only what is safe in a handler: the terminal put back at once (tcsetattr
// and the bytes that leave its alternate screen) and the signal noted; the
// program then ends through Halt at its next step of time. A second signal
// before it gets there ends it on the spot, unless Halt is already under way
// (it finishes what it closes, once).
void OnSignal(int signal_number) {
  const int saved_errno = errno;
  if (void (*restore)() = signal_restore) restore();
  if (noted_signal != 0 && !pc.exiting) _exit(SIGNAL_EXIT_CODE);
  noted_signal = signal_number;
  errno = saved_errno;
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

uint64_t StartOffsetFromEnvironment() {
  const auto text = GetEnv(ENV_TIME_START_US);
  if (!text) return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text->c_str(), &end, 10);
  if (text->empty() || *end != '\0' || (*text)[0] == '-') {
    PlatformMessage(std::string(ENV_TIME_START_US) + ": \"" + *text + "\" is not a number of microseconds; starting at 0");
    return 0;
  }
  if (v > MAX_START_US || errno == ERANGE) {
    PlatformMessage(std::string(ENV_TIME_START_US) + ": " + *text + " is past any show (at most " +
                    std::to_string(MAX_START_US) + " us); starting at 0");
    return 0;
  }
  return v;
}

std::string_view ProgramFileName(int argc, char** argv) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return {};
  const std::string_view path(argv[0]);
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Everything as at power-on, then DOS's text mode; `memory_start` gives
// conventional memory (mapped afresh, or cleared in place).
void PowerOn(const MachineProfile& profile, void (*memory_start)(), TimeBase base, uint64_t start_us, int argc,
             char** argv) {
  pc = {};
  SetMachine(profile);
  memory_start();
  BiosStart();
  BiosSetVideoMode(0x03, true);
  KeyboardStart();
  DosStart(argc, argv);
  TimeStart(base, start_us);
}

}  // namespace

void PlatformMessage(std::string_view text) {
  std::fprintf(stderr, "kav: %.*s\n", static_cast<int>(text.size()), text.data());
}

void PcStart(int argc, char** argv, ProgramKind kind) {
  MachineStart();
  const uint64_t start_us = StartOffsetFromEnvironment();
  PowerOn(Machine(), MemoryStart, TimeBase::Virtual, start_us, argc, argv);
  ViewerStart(ProgramFileName(argc, argv));
  // Before the backend opens, so a signal while it opens still restores the terminal.
  InstallSignalHandlers();
  const DisplayKind display = DisplayStart(GetEnv(ENV_DISPLAY).value_or("auto"), kind);
  // What is shown on a host screen runs in real time; headless runs in virtual
  // time, and so does a start inside the show until its output begins.
  const bool host_screen = display == DisplayKind::Window || display == DisplayKind::Terminal;
  if (host_screen && !ViewerOutputHeld()) TimeStart(TimeBase::Real, start_us);
  KeyScriptStart(GetEnv(ENV_KEYS).value_or(""), start_us);
}

namespace {

void StartForTest(const MachineProfile& profile, void (*memory_start)()) {
  DisplayClose();
  PowerOn(profile, memory_start, TimeBase::Virtual, 0, 0, nullptr);
  KeyScriptStart("", 0);
  ViewerStart("");
  DisplayStart("none", ProgramKind::TextMode);
}

}  // namespace

void PcStartForTest(const MachineProfile& profile) { StartForTest(profile, MemoryStart); }

void PcRestartForTest(const MachineProfile& profile) {
  DetachPlayer();
  StartForTest(profile, MemoryClear);
}

void SetSignalRestore(void (*restore)()) { signal_restore = restore; }

void EndOnNotedSignal() {
  if (noted_signal != 0 && !pc.exiting) Halt(SIGNAL_EXIT_CODE);
}

void AddExitProc(void (*proc)()) {
  if (proc && pc.exit_proc_count < MAX_EXIT_PROCS) pc.exit_procs[pc.exit_proc_count++] = proc;
}

void Halt(int exit_code) {
  if (!pc.exiting) {
    pc.exiting = true;
    RunExitProcs();
    DisplayClose();
  }
  std::fflush(stdout);
  std::exit(exit_code);
}

void RunError(int code, std::source_location where) {
  // A fixed code address per source line: FNV-1a of the file's base name gives
  // the segment, the line the offset.
  const std::string_view file(where.file_name());
  const size_t slash = file.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? file : file.substr(slash + 1);
  uint32_t hash = 2166136261u;
  for (const char c : base) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  char message[64];
  std::snprintf(message, sizeof message, "Runtime error %d at %04X:%04X.\r\n", code,
                static_cast<unsigned>(hash >> 16 & 0xFFFF), static_cast<unsigned>(where.line() & 0xFFFF));
  ConsoleWrite(message);
  Halt(code);
}

void Cli() { pc.interrupts = false; }

void Sti() {
  pc.interrupts = true;
  DeliverKeyEvents();
}

bool InterruptsEnabled() { return pc.interrupts; }
