// The machine profile: what the processor tests, the video BIOS and the mouse
// driver answer. Chosen by KAV_MACHINE (see README); the default is a real-mode
// 386 or better with an x87 and VGA colour (display combination code 08h), no
// mouse driver. An unknown value gets a one-line message naming it and the default.
#pragma once

#include <cstdint>
#include <string_view>

struct MachineProfile {
  bool cpu386 = true;          // the flags-register test finds a 386 or better
  bool x87 = true;             // a numeric coprocessor answers
  bool v86 = false;            // virtual-8086 mode: machine status word bit 0 set
  uint8_t display_code = 0x08; // INT 10h AX=1A00h answer in BL; 0 = function unsupported
  bool mouse = false;          // a mouse driver is resident (INT 33h vector not null)
  uint32_t heap_bytes = 600 * 1024;
  uint8_t heap_fill = 0;       // byte a new heap block is filled with
};

const MachineProfile& Machine();
// Replaces the profile (tests).
void SetMachine(const MachineProfile& profile);
// Reads a KAV_MACHINE value: comma-separated words, applied in order to the
// default profile: 386 | 286, fpu | nofpu, real | v86, mouse | nomouse,
// display=HH (hex), heap=N (bytes), heapfill=HH (hex). Each unknown word gets
// one line on standard error naming it and the default, and is skipped.
MachineProfile ParseMachineProfile(std::string_view text);
// The default profile written in that syntax (for the message and the docs).
inline constexpr const char* DEFAULT_MACHINE = "386,fpu,real,nomouse,display=08,heap=614400";

// The processor's answers, as the programs' own tests would read them.
// FLAGS after trying to set bits 12-15: a 386 keeps them changeable.
uint16_t FlagsAfterTest();
// SMSW: bit 0 (PE) is set in protected or virtual-8086 mode.
uint16_t MachineStatusWord();
// FNINIT/FNSTSW probe: true when an x87 answers.
bool CoprocessorPresent();
