#include "setup/settings.h"

#include <string>

#include "platform/dos.h"

namespace {

// One digit of an environment number: the character code minus '0', in
// 16-bit unsigned arithmetic, so a letter adds its code minus 48 (intended).
uint16_t Accumulate(uint16_t value, uint16_t base, char c) {
  return static_cast<uint16_t>(value * base + (static_cast<uint8_t>(c) - 48));
}

}  // namespace

void ApplyFirstRunDefaults(SoundSettings& s) {
  if (s.Device == DEVICE_GUS) {
    s.Dma = 5;
    s.Irq = 11;
    s.Port = 0x240;
    s.Rate = 44000;
  } else {
    s.Dma = 1;
    s.Irq = 7;
    s.Port = 0x220;
    s.Rate = 16000;
  }
}

void DetectFromEnvironment(SoundSettings& s) {
  const std::string ultrasnd = GetEnv("ULTRASND").value_or("");
  if (!ultrasnd.empty() && (s.Device == DEVICE_GUS || s.Device == DEVICE_UNCONFIGURED)) {
    ReadUltrasnd(s, ultrasnd);
    return;
  }
  const std::string blaster = GetEnv("BLASTER").value_or("");
  if (!blaster.empty() && s.Device != DEVICE_GUS && s.Device != DEVICE_UNCONFIGURED) {
    ReadBlaster(s, blaster);
    return;
  }
  s.Irq = 4;
  s.Dma = 1;
  s.Port = COM1_PORT;
}

void ReadUltrasnd(SoundSettings& s, std::string_view value) {
  s.Device = DEVICE_GUS;
  s.Port = 0;
  s.Irq = 0;
  s.Dma = 0;
  int field = 1;
  for (char c : value) {
    if (c == ',') {
      ++field;
      continue;
    }
    switch (field) {
      case 1: s.Port = Accumulate(s.Port, 16, c); break;
      case 2: s.Dma = Accumulate(s.Dma, 10, c); break;
      case 4: s.Irq = Accumulate(s.Irq, 10, c); break;
      default: break;  // field 3 and everything after field 4 are skipped
    }
  }
}

void ReadBlaster(SoundSettings& s, std::string_view value) {
  s.Device = 4;
  s.Port = 0;
  s.Irq = 0;
  s.Dma = 0;
  size_t i = 0;  // 0-based position
  while (i < value.size()) {
    uint16_t* setting = nullptr;
    uint16_t base = 10;
    switch (value[i]) {
      case 'A': setting = &s.Port; base = 16; break;
      case 'D': setting = &s.Dma; break;
      case 'I': setting = &s.Irq; break;
      default: break;  // other letters, lower case and spaces select nothing
    }
    ++i;
    while (i < value.size() && value[i] != ' ') {
      if (setting != nullptr) *setting = Accumulate(*setting, base, value[i]);
      ++i;
    }
    // Past the single separating space. After a double space the second space
    // is taken as a token's letter, so the token behind it is swallowed (intended).
    if (i + 1 < value.size()) ++i;
  }
}

void ChooseDevice(SoundSettings& s, int8_t code) {
  const int8_t chosen = NormalizedDevice(code);
  if (s.Device >= DEVICE_UNCONFIGURED || s.Device < 0 ||
      DeviceOf(s.Device).DeviceFamily != DeviceOf(chosen).DeviceFamily) {
    s.Device = chosen;
    const uint8_t family = DeviceOf(chosen).DeviceFamily;
    if (family == 0 || family == 1) {
      DetectFromEnvironment(s);
    } else if (family == 2) {
      s.Port = COM1_PORT;
      s.Irq = 4;
    }
  }
  s.Device = chosen;  // also undoes the 4 or 5 that the readers store
}

void ChoosePort(SoundSettings& s, uint16_t port) {
  s.Port = port;
  if (s.Device != DEVICE_SILENT) return;
  if (port == COM1_PORT) s.Irq = 4;
  if (port == COM2_PORT) s.Irq = 3;
}

std::array<uint8_t, SETTINGS_RECORD_SIZE> EncodeSettings(const SoundSettings& s) {
  const auto lo = [](uint16_t v) { return static_cast<uint8_t>(v); };
  const auto hi = [](uint16_t v) { return static_cast<uint8_t>(v >> 8); };
  return {static_cast<uint8_t>(s.Device), lo(s.Rate), hi(s.Rate), lo(s.Port), hi(s.Port),
          lo(s.Irq),  hi(s.Irq), lo(s.Dma), hi(s.Dma)};
}

SoundSettings DecodeSettings(std::span<const uint8_t, SETTINGS_RECORD_SIZE> bytes) {
  const auto word = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
  SoundSettings s;
  s.Device = static_cast<int8_t>(bytes[0]);
  s.Rate = word(1);
  s.Port = word(3);
  s.Irq = word(5);
  s.Dma = word(7);
  return s;
}
