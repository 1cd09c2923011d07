// Procedures the modules of the emulated PC call on each other; not for programs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "display.h"
#include "machine.h"
#include "pc.h"
#include "timebase.h"

// memory.cpp: maps conventional memory (first call) or maps it afresh, zeroed;
// resets the heap to the profile's size.
void MemoryStart();
// The same, for memory mapped before with nothing mapped over it: cleared in
// place, so its pages stay and need not fault in again one by one.
void MemoryClear();
// bios.cpp: the vector table as the BIOS leaves it, no program handlers,
// cursor at the top left.
void BiosStart();
// Runs a program handler installed on vector n; false when the vector holds no
// program handler (the caller then runs the BIOS service).
bool CallProgramHandler(uint8_t n);
bool ProgramHandlerInstalled(uint8_t n);
// BIOS teletype output of one character at the cursor (text mode only).
void BiosTeletype(char c);
// Clears the text sheet to grey-on-black spaces and homes the cursor.
void BiosClearTextScreen();

// vga_modes.cpp: INT 10h AH=00h for modes 03h, 12h and 13h (others are ignored).
void BiosSetVideoMode(uint8_t mode, bool clear_memory);

// timebase.cpp: starts the clock at the KAV_TIME_START_US offset.
void TimeStart(TimeBase base, uint64_t start_us);
// Time at which refresh n begins (and its retrace starts).
uint64_t RefreshStartMicros(uint64_t refresh);
inline constexpr uint64_t RETRACE_US = 64;  // two of the 449 scan lines of a refresh

// keyboard.cpp
void KeyboardStart();
// The PIC's end of interrupt (20h written to port 20h).
void KeyboardEndOfInterrupt();
// Port 61h written: bit 7 is the keyboard acknowledge pulse, bits 0-1 the speaker gate.
void SystemControlWrite(uint8_t value);
uint8_t SystemControlRead();
uint8_t KeyboardDataPort();
// Microseconds until the keyboard's next queued, scripted or repeated key is
// due (UINT64_MAX: none; 0: one is due now or held back by the program).
uint64_t KeyboardQuietMicros();
// INT 16h AH=00h: waits for a key (BusyPoll) and returns scan << 8 | character.
uint16_t BiosReadKey();
// INT 16h AX=0305h: BH delay code 0-3, BL rate code 0-31.
void BiosSetTypematic(uint8_t delay_code, uint8_t rate_code);
// keys_script.cpp: posts the scripted events that are due at program time now_us.
void KeyScriptStart(std::string_view script, uint64_t program_start_us);
void PostDueScriptKeys(uint64_t now_us);
bool KeyScriptFinished();
// The program time of the next scripted key, UINT64_MAX when none is left.
uint64_t NextScriptKeyMicros();

// pc.cpp: the interrupt flag as the delivery of asynchronous events sees it.
bool InterruptsEnabled();
// pc.cpp: what the signal handler runs to put the host's terminal back at once
// (async-signal-safe: tcsetattr and write only); nullptr for none.
void SetSignalRestore(void (*restore)());
// pc.cpp: after SIGINT, SIGTERM or SIGHUP, ends the program through Halt with
// exit code 130; called at every step of time and while waiting for the player.
void EndOnNotedSignal();

// display.cpp: opens the backend a KAV_DISPLAY value names ("auto" tries
// window, terminal, capture in turn); a value this build has no backend for
// gets a message and auto, a backend that cannot open a message and none.
// Returns the kind that is open.
DisplayKind DisplayStart(std::string_view setting, ProgramKind program);
void DisplayClose();

// machine.cpp: KAV_MACHINE read at start-up.
void MachineStart();

// dos.cpp
void DosStart(int argc, char** argv);

// dos_buffers.cpp: a read buffer for each file open for reading only, by host
// descriptor (a file without one, the table being full, is read directly).
inline constexpr uint32_t DOS_READ_BUFFER_BYTES = 16384;
inline constexpr size_t DOS_READ_BUFFERS = 4;
struct DosReadBuffer {
  int handle = -1;  // host descriptor, -1 when free
  uint32_t next = 0;  // bytes[next..end) are the file's next bytes, not yet handed out
  uint32_t end = 0;
  bool at_end = false;  // the host file ended at bytes[end]: no more to ask for
  std::array<uint8_t, DOS_READ_BUFFER_BYTES> bytes{};
};
// The outcome of reading the host file: the bytes that arrived, and errno when
// a read failed (0 otherwise; fewer bytes without an error: the end of the file).
struct HostRead {
  uint32_t got = 0;
  int error = 0;
};
// Frees every buffer (power-on), the buffer of a descriptor (a close, or an
// open that was given a descriptor a file closed behind DOS's back had).
void ReleaseDosReadBuffers();
void ReleaseDosReadBuffer(int handle);
// A buffer for a descriptor just opened for reading, when one is free.
void ClaimDosReadBuffer(int handle);
// Every buffer empty again, its descriptor back at the program's position:
// before a write or truncation, which may change what the buffers hold.
void ForgetDosReadBuffers();
DosReadBuffer* DosReadBufferOf(int handle);
// Reads up to count bytes: from the host file directly, until count, the end
// or an error; or through the descriptor's buffer, with the same outcome.
HostRead PlainHostRead(int handle, uint8_t* out, uint32_t count);
HostRead BufferedHostRead(DosReadBuffer& buffer, uint8_t* out, uint32_t count);
// Writes text to the program's standard output and, in text mode, the screen,
// whatever the pending code (run-time error messages).
void ConsoleWrite(std::string_view text);

// A one-line message of the platform on standard error ("kav: ...").
void PlatformMessage(std::string_view text);
