// The keyboard controller, the keyboard interrupt and the BIOS key buffer.
//
// Queued key events are delivered one at a time while interrupts are enabled:
// the scan code goes to port 60h, then INT 9 runs, either the program's
// handler (which acknowledges through port 61h and must send the end of
// interrupt to port 20h before the next key is delivered, as with a real PIC)
// or the BIOS handler, which puts make codes into the 16-word buffer.
// A key held down repeats at the typematic rate (INT 16h AX=0305h).
#include "keyboard.h"

#include <array>

#include "pc.h"
#include "platform_local.h"
#include "timebase.h"

namespace {

constexpr size_t EVENT_QUEUE_SIZE = 64;
constexpr size_t BIOS_BUFFER_SIZE = 16;

struct KeyboardState {
  std::array<KeyEvent, EVENT_QUEUE_SIZE> queue{};
  size_t queue_head = 0;
  size_t queue_count = 0;
  std::array<uint16_t, BIOS_BUFFER_SIZE> bios{};
  size_t bios_head = 0;
  size_t bios_count = 0;
  uint8_t port60 = 0;
  uint8_t port61 = 0;
  bool awaiting_eoi = false;
  bool delivering = false;
  // Typematic repeat of the key last pressed while it is held.
  uint8_t delay_code = 1;   // 500 ms
  uint8_t rate_code = 0x0B; // 10.9 characters a second
  bool holding = false;
  KeyEvent held{};
  uint64_t next_repeat_us = 0;
};
KeyboardState keyboard = {};

uint64_t RepeatDelayMicros() { return (uint64_t{keyboard.delay_code} + 1) * 250000; }

// The 8042's period: (8 + A) * 2^B * 4.17 ms for rate bits B (4-3) and A (2-0).
uint64_t RepeatPeriodMicros() {
  return (8 + uint64_t{keyboard.rate_code & 7u}) * (uint64_t{1} << (keyboard.rate_code >> 3 & 3)) * 4167;
}

void BiosHandler(const KeyEvent& e) {
  if ((e.scan & 0x80) != 0 || keyboard.bios_count == BIOS_BUFFER_SIZE) return;
  keyboard.bios[(keyboard.bios_head + keyboard.bios_count++) % BIOS_BUFFER_SIZE] =
      static_cast<uint16_t>(e.scan << 8 | (e.extended ? 0 : e.ascii));
}

void TrackHeldKey(const KeyEvent& e) {
  if ((e.scan & 0x80) == 0) {
    if (keyboard.holding && keyboard.held.scan == e.scan) return;  // a repeat of the held key
    keyboard.holding = true;
    keyboard.held = e;
    keyboard.next_repeat_us = NowMicros() + RepeatDelayMicros();
  } else if (keyboard.holding && keyboard.held.scan == (e.scan & 0x7F)) {
    keyboard.holding = false;
  }
}

void Enqueue(const KeyEvent& e) {
  if (keyboard.queue_count == EVENT_QUEUE_SIZE) return;  // a full controller drops the key
  keyboard.queue[(keyboard.queue_head + keyboard.queue_count++) % EVENT_QUEUE_SIZE] = e;
}

void RepeatHeldKey() {
  if (!keyboard.holding) return;
  const uint64_t now = NowMicros();
  if (now < keyboard.next_repeat_us) return;
  Enqueue(keyboard.held);
  keyboard.next_repeat_us += RepeatPeriodMicros();
  if (keyboard.next_repeat_us <= now) keyboard.next_repeat_us = now + RepeatPeriodMicros();
}

}  // namespace

void KeyboardStart() { keyboard = {}; }

void PostKeyEvent(const KeyEvent& e) {
  TrackHeldKey(e);
  Enqueue(e);
}

void DeliverKeyEvents() {
  if (keyboard.delivering) return;
  PostDueScriptKeys(NowMicros());
  RepeatHeldKey();
  keyboard.delivering = true;
  while (keyboard.queue_count > 0 && InterruptsEnabled() && !keyboard.awaiting_eoi) {
    const KeyEvent e = keyboard.queue[keyboard.queue_head];
    keyboard.queue_head = (keyboard.queue_head + 1) % EVENT_QUEUE_SIZE;
    --keyboard.queue_count;
    keyboard.port60 = e.scan;
    keyboard.awaiting_eoi = true;
    if (CallProgramHandler(0x09)) continue;  // the handler sends the EOI itself
    BiosHandler(e);
    keyboard.awaiting_eoi = false;
  }
  keyboard.delivering = false;
}

bool BiosKeyAvailable() {
  DeliverKeyEvents();
  return keyboard.bios_count > 0;
}

uint16_t BiosReadKey() {
  while (!BiosKeyAvailable()) {
    if (CurrentTimeBase() == TimeBase::Virtual && KeyScriptFinished() && keyboard.queue_count == 0 &&
        !keyboard.holding) {
      PlatformMessage("waiting for a key, but KAV_KEYS has no more keys");
      Halt(124);
    }
    BusyPoll();
  }
  const uint16_t key = keyboard.bios[keyboard.bios_head];
  keyboard.bios_head = (keyboard.bios_head + 1) % BIOS_BUFFER_SIZE;
  --keyboard.bios_count;
  return key;
}

void BiosSetTypematic(uint8_t delay_code, uint8_t rate_code) {
  keyboard.delay_code = delay_code & 3;
  keyboard.rate_code = rate_code & 0x1F;
}

void KeyboardEndOfInterrupt() { keyboard.awaiting_eoi = false; }

void SystemControlWrite(uint8_t value) { keyboard.port61 = value; }

uint8_t SystemControlRead() { return keyboard.port61; }

uint8_t KeyboardDataPort() {
  if (!keyboard.delivering) BusyPoll();  // a handler's one read is no busy wait
  return keyboard.port60;
}
