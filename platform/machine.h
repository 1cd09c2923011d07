// The machine profile: what the processor tests, the video BIOS and the mouse
// driver answer. Chosen by KAV_MACHINE (see README); the default is a real-mode
// 386 or better with an x87 and VGA colour (display combination code 08h), no
// mouse driver. An unknown value gets a one-line message naming it and the default.
#pragma once

#include <cstdint>

struct MachineProfile {
  bool cpu386 = true;          // the flags-register test finds a 386 or better
  bool x87 = true;             // a numeric coprocessor answers
  bool v86 = false;            // virtual-8086 mode: machine status word bit 0 set
  uint8_t display_code = 0x08; // INT 10h AX=1A00h answer in BL; 0 = function unsupported
  bool mouse = false;          // a mouse driver is resident (INT 33h vector not null)
  uint32_t heap_bytes = 600 * 1024;
};

const MachineProfile& Machine();
// Replaces the profile (tests).
void SetMachine(const MachineProfile& profile);

// The processor's answers, as the programs' own tests would read them.
// FLAGS after trying to set bits 12-15: a 386 keeps them changeable.
uint16_t FlagsAfterTest();
// SMSW: bit 0 (PE) is set in protected or virtual-8086 mode.
uint16_t MachineStatusWord();
// FNINIT/FNSTSW probe: true when an x87 answers.
bool CoprocessorPresent();
