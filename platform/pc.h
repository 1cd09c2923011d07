// The emulated PC as the programs see it: start-up, exit, the processor's
// interrupt flag, software interrupts and the interrupt vector table.
//
// Every program (setup, mainpart, endpart and the test programs in tools/)
// calls PcStart first thing in main() and leaves through Halt or RunError.
// The rest of the platform is in the headers beside this one:
//   ports.h     port I/O (VGA registers, keyboard controller, PIC, speaker)
//   video.h     video memory (A000h planes / linear, B800h text sheet)
//   memory.h    conventional memory, far pointers, the heap
//   dos.h       files with the pending I/O error code, text output, environment
//   timebase.h  real and virtual time, refresh pacing, busy-wait pacing
//   keyboard.h  key events, port 60h, INT 9, the BIOS key buffer
//   machine.h   the machine profile (386, x87, v86, display code, mouse)
//   display.h   the backends that show the emulated screen
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

#include "machine.h"

// Register file passed to and returned from a software interrupt.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0, ds = 0;
  bool carry = false;
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  static uint16_t Pack(uint8_t hi, uint8_t lo) { return static_cast<uint16_t>(hi << 8 | lo); }
};

// Which program is starting; decides the default backend in "auto" mode
// (text-mode programs may use the terminal, graphics programs may not).
enum class ProgramKind { TextMode, Graphics };

// Called once at the top of main(): reads the environment settings
// (KAV_DISPLAY, KAV_MACHINE, KAV_KEYS, ...), sets up memory, the VGA in text
// mode 03h as DOS leaves it, the time base and the chosen display backend.
void PcStart(int argc, char** argv, ProgramKind kind);

// Resets every part of the emulated PC to power-on: virtual time 0, display
// none, text mode 03h, no pending I/O code, no keys queued or scripted, the
// vector table as the BIOS leaves it. Conventional memory is mapped afresh
// (a page mapped over it is gone). In-process tests call it in SetUp.
void PcStartForTest(const MachineProfile& profile = {});
// The same power-on, cheaper, for tests that power the PC on for every input
// (the fuzz targets): the player is detached (DetachPlayer) and conventional
// memory, already mapped, is cleared in place rather than mapped afresh.
void PcRestartForTest(const MachineProfile& profile = {});

// Adds a procedure that runs when the program ends, through Halt, RunError or
// SIGINT/SIGTERM/SIGHUP (which end it with exit code 130); the last added runs
// first. At most 16 (the terminal restore, the player link's unmapping, ...).
void AddExitProc(void (*proc)());

// Ends the program with an exit code: flushes the display backend (last
// capture frames, terminal restored), detaches from the player, exits.
[[noreturn]] void Halt(int exit_code);

// A fatal run-time error: writes "Runtime error N at SSSS:OOOO." to standard
// output and ends with exit code N. The address is derived from the caller's
// source location so that the same fault always names the same address.
[[noreturn]] void RunError(int code, std::source_location where = std::source_location::current());

// Software interrupt INT n: dispatches to an installed program handler (SetIntVec),
// else to the emulated BIOS / DOS / mouse / multiplex services.
// Serviced: 10h (AH=00h mode set 03h/12h/13h, AX=1A00h display combination),
// 16h (AH=00h key read, AX=0305h typematic), 2Fh (multiplex, see multiplex.h),
// 33h (AX=0000h mouse reset, only when a driver is present).
void Intr(uint8_t n, Regs& r);

// Interrupt vector table in conventional memory (4 bytes each at 0000:n*4).
// A program handler is a host procedure; its vector holds a far address that
// identifies it. GetIntVec returns the far address (offset low, segment high).
using InterruptHandler = void (*)();
void SetIntVec(uint8_t n, InterruptHandler handler);
uint32_t GetIntVec(uint8_t n);
// Restores the vector that was there at start-up (the BIOS one).
void RestoreIntVec(uint8_t n);

// The interrupt flag. Asynchronous events (key interrupts, the player's ticks)
// are delivered only at platform calls while interrupts are enabled.
void Cli();
void Sti();
