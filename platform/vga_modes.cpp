// The video BIOS mode set: registers as a VGA BIOS loads them, the default
// colours, and (unless bit 7 of the mode number asked otherwise) cleared memory.
#include <cstring>

#include "memory.h"
#include "platform_local.h"
#include "video.h"
#include "vga_local.h"

void BiosSetVideoMode(uint8_t mode, bool clear_memory) {
  if (mode != 0x03 && mode != 0x12 && mode != 0x13) return;
  vga_planes.mode = mode;
  DacLoadDefault(mode);
  AttrLoadDefault(mode);
  GfxLoadDefault(mode);
  CrtcLoadDefault(mode);
  if (!clear_memory) return;
  for (auto& p : vga_planes.plane) p.fill(0);
  std::memset(ConventionalBase() + VGA_LINEAR_BASE, 0, PLANE_SIZE);
  BiosClearTextScreen();
}
