// The keyboard controller, the keyboard interrupt and the BIOS key buffer.
//
// Queued key events are delivered one at a time while interrupts are enabled:
// the scan code goes to port 60h, then INT 9 runs, either the program's
// handler (which acknowledges through port 61h and must send the end of
// interrupt to port 20h before the next key is delivered, as with a real PIC)
// or the BIOS handler, which puts make codes into the 16-word buffer.
// A key held down repeats at the typematic rate (INT 16h AX=0305h).
// A release is delivered at least one refresh after its press, so that a
// program that samples the key state once a frame sees every press even when a
// backend posts the release together with the press.
// In virtual time nobody can type, so a program that keeps waiting for the
// keyboard after the script's last key would wait for ever: a key wait through
// INT 16h ends at once, and port 60h reads, checks of the BIOS buffer or a
// keyboard handler of the program's own that go on for 10 minutes of show
// time with no key left end the program the same way (exit code 124).
#include "keyboard.h"

#include <algorithm>
#include <array>

#include "display.h"
#include "pc.h"
#include "platform_local.h"
#include "timebase.h"

namespace {

constexpr size_t EVENT_QUEUE_SIZE = 64;
constexpr size_t BIOS_BUFFER_SIZE = 16;
constexpr uint64_t MIN_HOLD_US = (1000000 + REFRESH_HZ - 1) / REFRESH_HZ;
constexpr uint64_t KEY_WAIT_LIMIT_US = uint64_t{10} * 60 * 1000000;  // 10 minutes of show time
constexpr uint64_t NOT_WAITING = UINT64_MAX;

struct QueuedKey {
  KeyEvent event{};
  uint64_t due_us = 0;  // not delivered before this time
};

struct KeyboardState {
  std::array<QueuedKey, EVENT_QUEUE_SIZE> queue{};
  std::array<uint64_t, 128> release_due_us{};  // earliest release of each key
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
  // Virtual time: since when the program has waited for the keyboard with no key left.
  uint64_t waiting_since_us = NOT_WAITING;
};
KeyboardState keyboard = {};

uint64_t RepeatDelayMicros() { return (uint64_t{keyboard.delay_code} + 1) * 250000; }

// The 8042's period: (8 + A) * 2^B * 4.17 ms for rate bits B (4-3) and A (2-0).
uint64_t RepeatPeriodMicros() {
  return (8 + uint64_t{keyboard.rate_code & 7u}) * (uint64_t{1} << (keyboard.rate_code >> 3 & 3)) * 4167;
}

// Shift, Ctrl, Alt and the lock keys change the BIOS's shift state; they put
// no key into the buffer.
constexpr std::array<uint8_t, 7> SHIFT_KEYS = {0x1D, 0x2A, 0x36, 0x38, 0x3A, 0x45, 0x46};

void BiosHandler(const KeyEvent& e) {
  if ((e.scan & 0x80) != 0 || keyboard.bios_count == BIOS_BUFFER_SIZE) return;
  if (std::find(SHIFT_KEYS.begin(), SHIFT_KEYS.end(), e.scan) != SHIFT_KEYS.end()) return;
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

// A press (not a typematic repeat) sets the earliest time of its release.
void Enqueue(const KeyEvent& e, bool repeat) {
  if (keyboard.queue_count == EVENT_QUEUE_SIZE) return;  // a full controller drops the key
  const uint64_t now = NowMicros();
  uint64_t& release_due = keyboard.release_due_us[e.scan & 0x7F];
  uint64_t due = now;
  if (e.scan & 0x80) {
    due = release_due > now ? release_due : now;
  } else if (!repeat) {
    release_due = now + MIN_HOLD_US;
  }
  keyboard.queue[(keyboard.queue_head + keyboard.queue_count++) % EVENT_QUEUE_SIZE] = {e, due};
}

void RepeatHeldKey() {
  if (!keyboard.holding) return;
  const uint64_t now = NowMicros();
  if (now < keyboard.next_repeat_us) return;
  Enqueue(keyboard.held, true);
  keyboard.next_repeat_us += RepeatPeriodMicros();
  if (keyboard.next_repeat_us <= now) keyboard.next_repeat_us = now + RepeatPeriodMicros();
}

// A page's keys come whenever its viewer types them, in virtual time too.
bool KeysToCome() {
  return !KeyScriptFinished() || keyboard.queue_count > 0 || keyboard.holding ||
         CurrentDisplayKind() == DisplayKind::Canvas;
}

[[noreturn]] void StopKeyWait() {
  PlatformMessage("waiting for a key, but KAV_KEYS has no more keys");
  Halt(124);
}

// Called whenever the program looks at the keyboard (or, with a handler of its
// own installed, at every step of time).
void CheckKeyWait() {
  if (CurrentTimeBase() != TimeBase::Virtual) return;
  if (KeysToCome()) {
    keyboard.waiting_since_us = NOT_WAITING;
    return;
  }
  const uint64_t now = NowMicros();
  if (keyboard.waiting_since_us == NOT_WAITING) keyboard.waiting_since_us = now;
  if (now - keyboard.waiting_since_us >= KEY_WAIT_LIMIT_US) StopKeyWait();
}

}  // namespace

void KeyboardStart() { keyboard = {}; }

// How long nothing the keyboard holds can change by itself: until the next
// queued event, scripted key or typematic repeat is due. The backends post
// their keys at refresh boundaries, where a busy wait's sleep ends anyway.
// A queued event that is due but held back (interrupts off, no EOI yet) waits
// for the program, which a sleep would not see: 0, the plain busy wait.
uint64_t KeyboardQuietMicros() {
  const uint64_t now = NowMicros();
  uint64_t due = NextScriptKeyMicros();
  if (keyboard.queue_count > 0) due = std::min(due, keyboard.queue[keyboard.queue_head].due_us);
  if (keyboard.holding) due = std::min(due, keyboard.next_repeat_us);
  return due > now ? due - now : 0;
}

void PostKeyEvent(const KeyEvent& e) {
  TrackHeldKey(e);
  Enqueue(e, false);
}

void DeliverKeyEvents() {
  if (keyboard.delivering) return;
  PostDueScriptKeys(NowMicros());
  RepeatHeldKey();
  keyboard.delivering = true;
  while (keyboard.queue_count > 0 && InterruptsEnabled() && !keyboard.awaiting_eoi &&
         keyboard.queue[keyboard.queue_head].due_us <= NowMicros()) {
    const KeyEvent e = keyboard.queue[keyboard.queue_head].event;
    keyboard.queue_head = (keyboard.queue_head + 1) % EVENT_QUEUE_SIZE;
    --keyboard.queue_count;
    keyboard.waiting_since_us = NOT_WAITING;
    keyboard.port60 = e.scan;
    keyboard.awaiting_eoi = true;
    if (CallProgramHandler(0x09)) continue;  // the handler sends the EOI itself
    BiosHandler(e);
    keyboard.awaiting_eoi = false;
  }
  keyboard.delivering = false;
  if (ProgramHandlerInstalled(0x09)) CheckKeyWait();
}

bool BiosKeyAvailable() {
  DeliverKeyEvents();
  if (keyboard.bios_count > 0) return true;
  CheckKeyWait();
  return false;
}

uint16_t BiosReadKey() {
  while (!BiosKeyAvailable()) {
    if (CurrentTimeBase() == TimeBase::Virtual && !KeysToCome()) StopKeyWait();
    BusyPoll(KeyboardQuietMicros());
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
  if (!keyboard.delivering) {  // a handler's one read is no busy wait
    BusyPoll(KeyboardQuietMicros());
    CheckKeyWait();
  }
  return keyboard.port60;
}
