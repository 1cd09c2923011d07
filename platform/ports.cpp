// Port I/O dispatch: each serviced port goes to the module of its hardware
// block; every other port reads FFh and ignores writes.
#include "ports.h"

#include "platform_local.h"
#include "timebase.h"
#include "vga_local.h"

uint8_t PortIn8(uint16_t port) {
  switch (port) {
    case KEYBOARD_DATA: return KeyboardDataPort();
    case SYSTEM_CONTROL: return SystemControlRead();
    case ATTR_ADDRESS: return AttrReadIndex();
    case ATTR_DATA_READ: return AttrReadData();
    case DAC_STATE:
    case DAC_WRITE_INDEX:
    case DAC_DATA: return DacRead(port);
    case SEQ_INDEX:
    case SEQ_DATA:
    case GC_INDEX:
    case GC_DATA: return GfxRead(port);
    case CRTC_INDEX:
    case CRTC_DATA: return CrtcRead(port);
    case MISC_OUTPUT_READ: return 0x63;  // colour emulation, 25 MHz clock, as after a mode set
    case INPUT_STATUS_1: {
      AttrResetFlipFlop();
      const uint8_t retrace = ReadRetraceBit();
      return static_cast<uint8_t>(retrace | (retrace ? 0x01 : 0x00));  // display enable off in the retrace
    }
    default: return 0xFF;
  }
}

void PortOut8(uint16_t port, uint8_t value) {
  switch (port) {
    case PIC_COMMAND:
      if (value == 0x20) KeyboardEndOfInterrupt();
      break;
    case SYSTEM_CONTROL: SystemControlWrite(value); break;
    case ATTR_ADDRESS: AttrWrite(value); break;
    case DAC_READ_INDEX:
    case DAC_WRITE_INDEX:
    case DAC_DATA: DacWrite(port, value); break;
    case SEQ_INDEX:
    case SEQ_DATA:
    case GC_INDEX:
    case GC_DATA: GfxWrite(port, value); break;
    case CRTC_INDEX:
    case CRTC_DATA: CrtcWrite(port, value); break;
    default: break;
  }
}

void PortOut16(uint16_t port, uint16_t value) {
  PortOut8(port, static_cast<uint8_t>(value));
  PortOut8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}
