// A small drawing program for the whole-run tests: text, then mode 13h frames
// that change every refresh, then mode 12h bars, in about two seconds.
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/timebase.h"
#include "platform/video.h"

int main(int argc, char** argv) {
  PcStart(argc, argv, ProgramKind::Graphics);
  WriteLine("drawing");
  Delay(100);
  Regs r;
  r.ax = 0x13;
  Intr(0x10, r);
  Randomize();
  for (int frame = 0; frame < 70; ++frame) {
    for (uint16_t i = 0; i < 64000; i = static_cast<uint16_t>(i + 97)) {
      VideoWrite(i, static_cast<uint8_t>(frame + Random(16)));
    }
    WaitRefresh();
  }
  r.ax = 0x12;
  Intr(0x10, r);
  PortOut16(GC_INDEX, 0x0205);
  for (uint16_t a = 0; a < 38400; ++a) {
    VideoRead(a);
    VideoWrite(a, static_cast<uint8_t>(a % 80 / 5));
  }
  Delay(500);
  Halt(0);
}
