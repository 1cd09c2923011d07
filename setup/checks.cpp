/*
 * Asks the BIOS, the mouse driver and the processor about the machine, and compares the notes
 * file's size with the expected one. The machine tests only report, and the main flow decides
 * whether to go on. CheckNotesFile ends the program itself, building on FileSizeOf and on the two
 * prompt helpers the main flow shares.
 */
#include "setup/checks.h"

#include <string>

#include "notes_size.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "setup/text_screen.h"

const std::array<RequiredFile, 1> RequiredFiles{{
    {"SNX.NFO", static_cast<int32_t>(NOTES_FILE_SIZE)},
}};

namespace {

constexpr uint8_t VIDEO_BIOS = 0x10;
constexpr uint8_t MOUSE_DRIVER = 0x33;
constexpr uint16_t READ_DISPLAY_COMBINATION = 0x1A00;
constexpr uint16_t MOUSE_RESET = 0x0000;
constexpr uint8_t FIRST_VGA_CODE = 0x07;
constexpr uint16_t FLAGS_386_BITS = 0x7000;
constexpr uint16_t MSW_PROTECTION_ENABLE = 0x0001;
constexpr std::string_view DISTRIBUTION_POINT = "the Veldan demo archive.";

}  // namespace

bool HasVga() {
  Regs r;
  r.ax = READ_DISPLAY_COMBINATION;
  r.bx = 0;  // a BIOS without the call leaves BL at 0: no VGA
  Intr(VIDEO_BIOS, r);
  return r.bl() >= FIRST_VGA_CODE;
}

bool Has386() { return (FlagsAfterTest() & FLAGS_386_BITS) != 0; }

bool InProtectedMode() { return (MachineStatusWord() & MSW_PROTECTION_ENABLE) != 0; }

bool MouseDriverPresent() {
  // A null vector means no driver: calling through it would jump to 0000:0000.
  if (GetIntVec(MOUSE_DRIVER) == 0) return false;
  Regs r;
  // AX goes in as 0, so a handler that leaves the registers alone counts as no driver.
  r.ax = MOUSE_RESET;
  Intr(MOUSE_DRIVER, r);
  return r.ax != 0;
}

int64_t FileSizeOf(std::string_view name) {
  DosFile f;
  FileOpen(f, name, OpenMode::ReadOnly);
  if (IoResult() != 0) return -1;
  const uint64_t size = FileSize(f);
  FileClose(f);
  IoResult();
  // The cap keeps the cast from turning a huge size negative, which CheckNotesFile would report as
  // a file it can't see.
  return static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX));
}

// One key decides: whatever is not Y or y, Enter included, means no.
bool AnsweredYes() {
  const auto ch = static_cast<uint8_t>(WaitKey() & 0xFF);
  return ch == 'Y' || ch == 'y';
}

// The 46 columns cover the notes prompt, the longest one cleared this way at 41 characters.
void ClearPromptLine() { WriteLine("\r" + std::string(46, ' ')); }

void CheckNotesFile() {
  for (const RequiredFile& file : RequiredFiles) {
    const int64_t size = FileSizeOf(file.Name);
    if (size == file.ExpectedSize) continue;
    if (size < 0) {
      WriteLine("The file " + std::string(file.Name) + " is required for the demo, but I can't see it.");
    } else {
      WriteLine("The file " + std::string(file.Name) + " should be " + std::to_string(file.ExpectedSize) +
                " bytes, but is " + std::to_string(size) + " bytes.");
    }
    WriteText(" Do you still want to try the demo? (y/N)");
    if (!AnsweredYes()) {
      WriteLine();
      WriteLine("Get a clean copy of the demo from " + std::string(DISTRIBUTION_POINT));
      Halt(1);
    }
    ClearPromptLine();
  }
  WriteLine();
}
