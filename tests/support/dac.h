// The emulated DAC's colours as a program reads and sets them through the
// ports: index to 3C7h (read) or 3C8h (write), then red, green, blue at 3C9h.
#pragma once

#include <cstdint>

#include "platform/ports.h"

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline Rgb ReadDac(uint8_t n) {
  PortOut8(DAC_READ_INDEX, n);
  Rgb c;
  c.r = PortIn8(DAC_DATA);
  c.g = PortIn8(DAC_DATA);
  c.b = PortIn8(DAC_DATA);
  return c;
}

inline void WriteDac(uint8_t n, Rgb c) {
  PortOut8(DAC_WRITE_INDEX, n);
  PortOut8(DAC_DATA, c.r);
  PortOut8(DAC_DATA, c.g);
  PortOut8(DAC_DATA, c.b);
}

// The sum of every component of colours first..last, read in one sweep (the
// index advances after each blue).
inline uint32_t DacSum(uint8_t first, uint8_t last) {
  uint32_t sum = 0;
  PortOut8(DAC_READ_INDEX, first);
  for (int i = first; i <= last; ++i) {
    for (int c = 0; c < 3; ++c) sum += PortIn8(DAC_DATA);
  }
  return sum;
}

#include <ostream>

inline void PrintTo(const Rgb& c, std::ostream* os) { *os << '{' << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << '}'; }
