// The interrupt vector table and the BIOS services: INT 10h (video), 16h
// (keyboard), 33h (mouse driver, when the profile has one); INT 2Fh goes to
// the multiplex module.
#include <algorithm>
#include <array>
#include <cstring>

#include "keyboard.h"
#include "machine.h"
#include "memory.h"
#include "multiplex.h"
#include "pc.h"
#include "platform_local.h"
#include "timebase.h"
#include "video.h"
#include "vga_local.h"

namespace {

constexpr uint16_t BIOS_SEGMENT = 0xF000;
constexpr uint16_t BIOS_IRET_OFFSET = 0xFF53;      // the BIOS's dummy handler
constexpr uint16_t MOUSE_DRIVER_SEGMENT = 0xC800;  // where a resident driver would sit
// Program handlers get far addresses in a segment of their own, 16 bytes each,
// so a vector names the handler that owns it.
constexpr uint16_t HANDLER_SEGMENT = 0x1000;

constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;
constexpr uint8_t TEXT_ATTRIBUTE = 0x07;

struct BiosState {
  std::array<InterruptHandler, 256> handlers{};
  std::array<uint32_t, 256> boot_vectors{};
  int cursor_row = 0;
  int cursor_column = 0;
  uint16_t cursor_shape = 0x0607;
};
BiosState bios = {};

uint8_t* Vector(uint8_t n) { return ConventionalBase() + n * 4u; }

uint32_t ReadVector(uint8_t n) {
  uint32_t v = 0;
  std::memcpy(&v, Vector(n), sizeof v);
  return v;
}

void WriteVector(uint8_t n, uint32_t v) { std::memcpy(Vector(n), &v, sizeof v); }

uint32_t HandlerAddress(uint8_t n) { return FarPtr{static_cast<uint16_t>(n * 16u), HANDLER_SEGMENT}.Packed(); }

void ScrollTextUp() {
  auto text = TextMemory();
  const size_t row_bytes = TEXT_COLUMNS * 2;
  std::memmove(text.data(), text.data() + row_bytes, row_bytes * (TEXT_ROWS - 1));
  for (size_t i = row_bytes * (TEXT_ROWS - 1); i < row_bytes * TEXT_ROWS; i += 2) {
    text[i] = ' ';
    text[i + 1] = TEXT_ATTRIBUTE;
  }
}

void VideoService(Regs& r) {
  switch (r.ah()) {
    case 0x00:
      BiosSetVideoMode(r.al() & 0x7F, (r.al() & 0x80) == 0);
      break;
    case 0x01:
      bios.cursor_shape = r.cx;
      break;
    case 0x02:
      bios.cursor_row = r.dx >> 8 < TEXT_ROWS ? r.dx >> 8 : TEXT_ROWS - 1;
      bios.cursor_column = (r.dx & 0xFF) < TEXT_COLUMNS ? r.dx & 0xFF : TEXT_COLUMNS - 1;
      break;
    case 0x03:
      r.dx = Regs::Pack(static_cast<uint8_t>(bios.cursor_row), static_cast<uint8_t>(bios.cursor_column));
      r.cx = bios.cursor_shape;
      break;
    case 0x0E:
      BiosTeletype(static_cast<char>(r.al()));
      break;
    case 0x0F:
      r.ax = Regs::Pack(TEXT_COLUMNS, CurrentVideoMode());
      r.bx &= 0x00FF;
      break;
    case 0x10:
      if (r.al() == 0x03) {  // blink (BL=1) or bright backgrounds (BL=0)
        uint8_t& mode_control = vga_attr.regs[ATTR_MODE_CONTROL];
        mode_control = static_cast<uint8_t>(r.bl() ? mode_control | ATTR_MODE_BLINK : mode_control & ~ATTR_MODE_BLINK);
      }
      break;
    case 0x1A:
      if (r.al() == 0x00 && Machine().display_code != 0) {
        r.ax = Regs::Pack(r.ah(), 0x1A);
        r.bx = Machine().display_code;
      }
      break;
    default:
      break;
  }
}

void KeyboardService(Regs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      r.ax = BiosReadKey();
      break;
    case 0x03:
      if (r.al() == 0x05) BiosSetTypematic(r.bh(), r.bl());
      break;
    default:
      break;
  }
}

void MouseService(Regs& r) {
  if (!Machine().mouse) return;
  if (r.ax == 0x0000) {
    r.ax = 0xFFFF;  // driver installed
    r.bx = 2;       // two buttons
  }
}

}  // namespace

void BiosStart() {
  bios = {};
  const uint32_t iret = FarPtr{BIOS_IRET_OFFSET, BIOS_SEGMENT}.Packed();
  for (int n = 0; n < 256; ++n) bios.boot_vectors[static_cast<size_t>(n)] = iret;
  bios.boot_vectors[0x33] = Machine().mouse ? FarPtr{0x0000, MOUSE_DRIVER_SEGMENT}.Packed() : 0;
  for (int n = 0; n < 256; ++n) WriteVector(static_cast<uint8_t>(n), bios.boot_vectors[static_cast<size_t>(n)]);
}

void SetIntVec(uint8_t n, InterruptHandler handler) {
  bios.handlers[n] = handler;
  WriteVector(n, handler ? HandlerAddress(n) : 0);
}

uint32_t GetIntVec(uint8_t n) { return ReadVector(n); }

void RestoreIntVec(uint8_t n) {
  bios.handlers[n] = nullptr;
  WriteVector(n, bios.boot_vectors[n]);
}

bool ProgramHandlerInstalled(uint8_t n) { return bios.handlers[n] && ReadVector(n) == HandlerAddress(n); }

bool CallProgramHandler(uint8_t n) {
  if (!ProgramHandlerInstalled(n)) return false;
  const InterruptHandler handler = bios.handlers[n];
  // The processor clears the interrupt flag on entry; IRET restores it.
  const bool enabled = InterruptsEnabled();
  Cli();
  handler();
  if (enabled) Sti();
  return true;
}

void Intr(uint8_t n, Regs& r) {
  if (CallProgramHandler(n)) return;
  switch (n) {
    case 0x10: VideoService(r); break;
    case 0x16: KeyboardService(r); break;
    case 0x2F: MultiplexInterrupt(r); break;
    case 0x33: MouseService(r); break;
    default: break;
  }
}

void BiosClearTextScreen() {
  // The first cell, then the cleared part copied over the rest, twice as much
  // each time (a mode set and every power-on do this).
  auto text = TextMemory();
  text[0] = ' ';
  text[1] = TEXT_ATTRIBUTE;
  for (size_t done = 2; done < text.size(); done *= 2) {
    std::memcpy(text.data() + done, text.data(), std::min(done, text.size() - done));
  }
  bios.cursor_row = 0;
  bios.cursor_column = 0;
}

void BiosTeletype(char c) {
  if (CurrentVideoMode() != 0x03) return;
  switch (c) {
    case '\r': bios.cursor_column = 0; return;
    case '\n': ++bios.cursor_row; break;
    case '\b': if (bios.cursor_column > 0) --bios.cursor_column; return;
    case '\a': return;
    default: {
      TextMemory()[static_cast<size_t>((bios.cursor_row * TEXT_COLUMNS + bios.cursor_column) * 2)] =
          static_cast<uint8_t>(c);
      if (++bios.cursor_column == TEXT_COLUMNS) {
        bios.cursor_column = 0;
        ++bios.cursor_row;
      }
      break;
    }
  }
  if (bios.cursor_row == TEXT_ROWS) {
    ScrollTextUp();
    bios.cursor_row = TEXT_ROWS - 1;
  }
}
