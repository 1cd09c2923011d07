// Machine and installation checks of the setup: VGA, 386, protected or
// virtual-8086 mode, a resident mouse driver, and the notes file's size.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct RequiredFile {
  std::string_view Name;
  int32_t ExpectedSize;  // the size of the file as shipped
};
extern const std::array<RequiredFile, 1> RequiredFiles;

// Main flow, display test: the video BIOS display combination code is a VGA or better.
bool HasVga();
// Main flow, processor test: bits 12-14 of FLAGS can be set (386 or later).
bool Has386();
// Main flow, after the menus: machine status word bit 0 (protected or v86 mode).
bool InProtectedMode();
// Main flow, silent mode only: a mouse driver answers its reset (and is reset).
bool MouseDriverPresent();
// Size of a file in bytes (64 bits), -1 when it cannot be opened. Contents are not read.
int64_t FileSizeOf(std::string_view name);
// Main flow: every required file present at its size, or the user says Y;
// otherwise the program ends with exit code 1.
void CheckNotesFile();
// Main flow and the notes check: the Y/N answer of a key read with WaitKey.
bool AnsweredYes();
// Main flow and the notes check: a carriage return and 46 spaces, then a line
// break, which blanks a prompt line on the console.
void ClearPromptLine();
