/*
 * Mutes the PC speaker while keeping the control port's other bits unchanged.
 */
#include "show/speaker.h"

#include <cstdint>

#include "platform/ports.h"

namespace {
constexpr uint8_t SPEAKER_GATE_BITS = 0x03;
}

void SpeakerOff() { PortOut8(SYSTEM_CONTROL, static_cast<uint8_t>(PortIn8(SYSTEM_CONTROL) & ~SPEAKER_GATE_BITS)); }
