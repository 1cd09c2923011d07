// The machine profile and the processor's answers derived from it.
#include "machine.h"

#include <charconv>
#include <string>

#include "dos.h"
#include "platform_local.h"

namespace {

// Holds the defaults from the member initializers until MachineStart or SetMachine replaces it;
// the answers below read it at each call.
MachineProfile machine = {};

// Succeeds only if the whole text is one number that fits T, and writes out only then, so a bad
// value leaves the earlier setting. For display, "8" gives 8, while "100" (256) overflows the byte
// and "0x08" stops at the x; both fail.
template <typename T>
bool ParseNumber(std::string_view text, T& out, int base) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  out = value;
  return true;
}

// Matching is case-sensitive. False covers both an unknown word and a known key with a bad number,
// so both get the same message.
bool ApplyWord(std::string_view word, MachineProfile& m) {
  if (word == "386") { m.cpu386 = true; return true; }
  if (word == "286") { m.cpu386 = false; return true; }
  if (word == "fpu") { m.x87 = true; return true; }
  if (word == "nofpu") { m.x87 = false; return true; }
  if (word == "real") { m.v86 = false; return true; }
  if (word == "v86") { m.v86 = true; return true; }
  if (word == "mouse") { m.mouse = true; return true; }
  if (word == "nomouse") { m.mouse = false; return true; }
  if (word.starts_with("display=")) return ParseNumber(word.substr(8), m.display_code, 16);
  if (word.starts_with("heapfill=")) return ParseNumber(word.substr(9), m.heap_fill, 16);
  if (word.starts_with("heap=")) return ParseNumber(word.substr(5), m.heap_bytes, 10);
  return false;
}

}  // namespace

MachineProfile ParseMachineProfile(std::string_view text) {
  // Later words win: "286,386" ends with cpu386 true.
  MachineProfile m;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view word = text.substr(0, comma);
    // Without the npos test, npos + 1 would wrap to 0 and the loop would never end.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (word.empty()) continue;
    if (!ApplyWord(word, m)) {
      PlatformMessage("KAV_MACHINE: unknown value \"" + std::string(word) + "\" ignored; the default is \"" +
                      DEFAULT_MACHINE + "\"");
    }
  }
  return m;
}

void MachineStart() {
  const auto text = GetEnv("KAV_MACHINE");
  machine = text ? ParseMachineProfile(*text) : MachineProfile{};
}

const MachineProfile& Machine() { return machine; }

void SetMachine(const MachineProfile& profile) { machine = profile; }

uint16_t FlagsAfterTest() {
  // Bits 12-14 (IOPL, NT) stay set on a 386 in real mode; a 286 clears them.
  return machine.cpu386 ? 0x7002 : 0x0002;
}

// Gives FFF1h with v86 set, else FFF0h.
uint16_t MachineStatusWord() {
  // The unused upper bits read as set; PE (bit 0) is set in protected or virtual-8086 mode.
  return static_cast<uint16_t>(0xFFF0 | (machine.v86 ? 1 : 0));
}

bool CoprocessorPresent() { return machine.x87; }
