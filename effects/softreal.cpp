#include "effects/softreal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>

namespace {

// Extra low bits kept while aligning the smaller addend, so that a subtraction
// that cancels leading bits still rounds correctly.
constexpr int ADD_GUARD_BITS = 20;
constexpr uint64_t LOW20 = (uint64_t{1} << 20) - 1;
constexpr uint64_t LOW40 = (uint64_t{1} << 40) - 1;
constexpr uint64_t LOW18 = (uint64_t{1} << 18) - 1;

// The value is mantissa * 2^Power2.
int Power2(SoftReal r) { return r.exponent - SoftReal::EXPONENT_BIAS - SoftReal::FRACTION_BITS; }

SoftReal Largest(bool negative) {
  SoftReal r;
  r.exponent = 255;
  r.mantissa = SoftReal::MANTISSA_MASK;
  r.negative = negative;
  return r;
}

constexpr uint64_t MAGNITUDE_LIMIT = uint64_t{1} << 32;  // enough to saturate any 32-bit result

// |x| rounded half up (the argument reduction's quadrant count).
uint64_t RoundedMagnitude(SoftReal x) {
  if (x.exponent == 0) return 0;
  const int p = Power2(x);
  if (p >= 0) return MAGNITUDE_LIMIT;  // the value is 2^39 or more
  const int shift = -p;
  if (shift > SoftReal::FRACTION_BITS + 2) return 0;
  return (x.mantissa + (uint64_t{1} << (shift - 1))) >> shift;
}

// |x| truncated, where a value within 2^-REAL_INTEGER_SNAP_BITS (relative) of
// a whole number counts as that number.
uint64_t TruncatedMagnitude(SoftReal x) {
  const uint64_t nearest = RoundedMagnitude(x);
  if (nearest == 0 || nearest == MAGNITUDE_LIMIT) return nearest;
  const int shift = -Power2(x);
  const uint64_t whole = nearest << shift;
  const uint64_t distance = whole > x.mantissa ? whole - x.mantissa : x.mantissa - whole;
  if (distance <= whole >> REAL_INTEGER_SNAP_BITS) return nearest;
  return x.mantissa >> shift;
}

int32_t Saturate(bool negative, uint64_t magnitude) {
  constexpr uint64_t MAX_POSITIVE = std::numeric_limits<int32_t>::max();
  if (negative) {
    if (magnitude > MAX_POSITIVE) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  }
  return static_cast<int32_t>(std::min(magnitude, MAX_POSITIVE));
}

// pi/2 split for the argument reduction: HIGH keeps the top 24 bits of the
// mantissa, so k * HIGH is exact for |k| < 2^16; LOW is the rest.
constexpr SoftReal HalfPiHigh() {
  SoftReal r(std::numbers::pi / 2);
  r.mantissa &= ~((uint64_t{1} << 16) - 1);
  return r;
}
constexpr double HalfPiHighAsDouble() {
  const SoftReal h = HalfPiHigh();
  double v = static_cast<double>(h.mantissa);
  for (int i = 0; i < -(h.exponent - SoftReal::EXPONENT_BIAS - SoftReal::FRACTION_BITS); ++i) v /= 2;
  return v;
}
constexpr SoftReal HALF_PI_HIGH = HalfPiHigh();
constexpr SoftReal HALF_PI_LOW = SoftReal(std::numbers::pi / 2 - HalfPiHighAsDouble());
constexpr SoftReal TWO_OVER_PI = SoftReal(2 / std::numbers::pi);

// Taylor coefficients on |r| <= pi/4; the first omitted term is below 2^-50.
constexpr std::array<SoftReal, 8> SIN_COEFFS = {
    SoftReal(1.0),
    SoftReal(-1.0 / 6),
    SoftReal(1.0 / 120),
    SoftReal(-1.0 / 5040),
    SoftReal(1.0 / 362880),
    SoftReal(-1.0 / 39916800),
    SoftReal(1.0 / 6227020800),
    SoftReal(-1.0 / 1307674368000),
};
constexpr std::array<SoftReal, 9> COS_COEFFS = {
    SoftReal(1.0),
    SoftReal(-1.0 / 2),
    SoftReal(1.0 / 24),
    SoftReal(-1.0 / 720),
    SoftReal(1.0 / 40320),
    SoftReal(-1.0 / 3628800),
    SoftReal(1.0 / 479001600),
    SoftReal(-1.0 / 87178291200),
    SoftReal(1.0 / 20922789888000),
};

template <size_t N>
SoftReal Horner(const std::array<SoftReal, N>& coeffs, SoftReal r2) {
  SoftReal sum = coeffs[N - 1];
  for (size_t i = N - 1; i-- > 0;) sum = sum * r2 + coeffs[i];
  return sum;
}

SoftReal SinReduced(SoftReal r) { return r * Horner(SIN_COEFFS, r * r); }
SoftReal CosReduced(SoftReal r) { return Horner(COS_COEFFS, r * r); }

// x = k * pi/2 + r with |r| <= pi/4 (about); returns r and k mod 4.
SoftReal Reduce(SoftReal x, int& quadrant) {
  const SoftReal turns = x * TWO_OVER_PI;
  const int32_t k = Saturate(turns.negative, RoundedMagnitude(turns));
  quadrant = static_cast<int>(static_cast<uint32_t>(k) & 3);
  return (x - SoftReal(k) * HALF_PI_HIGH) - SoftReal(k) * HALF_PI_LOW;
}

// A sine or cosine never leaves [-1, 1], even for arguments too large to reduce.
SoftReal ClampUnit(SoftReal v) {
  const SoftReal one(1);
  if (v > one) return one;
  if (v < -one) return -one;
  return v;
}

}  // namespace

SoftReal& SoftReal::operator+=(SoftReal b) {
  SoftReal a = *this;
  if (b.exponent == 0) return *this;
  if (a.exponent == 0) return *this = b;
  if (a.exponent < b.exponent || (a.exponent == b.exponent && a.mantissa < b.mantissa)) std::swap(a, b);
  // Now |a| >= |b|: align b to a with guard bits, remembering lost bits.
  const int shift = a.exponent - b.exponent;
  const uint64_t big = a.mantissa << ADD_GUARD_BITS;
  const uint64_t wide = b.mantissa << ADD_GUARD_BITS;
  const uint64_t small = shift < 64 ? wide >> shift : 0;
  const bool sticky = shift < 64 ? (wide & ((uint64_t{1} << shift) - 1)) != 0 : true;
  const int power2 = Power2(a) - ADD_GUARD_BITS;
  if (a.negative == b.negative) return *this = FromParts(a.negative, big + small, power2, sticky);
  // The lost bits of b make the true difference a little smaller than big - small.
  const uint64_t diff = sticky ? big - small - 1 : big - small;
  return *this = FromParts(a.negative, diff, power2, sticky);
}

SoftReal& SoftReal::operator-=(SoftReal b) { return *this += -b; }

SoftReal& SoftReal::operator*=(SoftReal b) {
  if (exponent == 0 || b.exponent == 0) return *this = SoftReal();
  // 40 x 40 bits in 20-bit halves: product = high * 2^40 + low.
  const uint64_t ah = mantissa >> 20, al = mantissa & LOW20;
  const uint64_t bh = b.mantissa >> 20, bl = b.mantissa & LOW20;
  const uint64_t mid = ah * bl + al * bh;
  uint64_t low = al * bl + ((mid & LOW20) << 20);
  const uint64_t high = ah * bh + (mid >> 20) + (low >> 40);
  low &= LOW40;
  const uint64_t top = high << 22 | low >> 18;
  return *this = FromParts(negative != b.negative, top, Power2(*this) + Power2(b) + 18, (low & LOW18) != 0);
}

SoftReal& SoftReal::operator/=(SoftReal b) {
  if (exponent == 0) return *this;
  if (b.exponent == 0) return *this = Largest(negative);
  // 62 quotient bits by restoring division; the remainder says whether more follow.
  uint64_t rem = mantissa;
  uint64_t quotient = 0;
  for (int i = 0; i < 62; ++i) {
    quotient <<= 1;
    if (rem >= b.mantissa) {
      rem -= b.mantissa;
      quotient |= 1;
    }
    rem <<= 1;
  }
  return *this = FromParts(negative != b.negative, quotient, Power2(*this) - Power2(b) - 61, rem != 0);
}

std::strong_ordering operator<=>(SoftReal a, SoftReal b) {
  if (a.negative != b.negative) return a.negative ? std::strong_ordering::less : std::strong_ordering::greater;
  auto magnitude = std::pair(a.exponent, a.mantissa) <=> std::pair(b.exponent, b.mantissa);
  return a.negative ? 0 <=> magnitude : magnitude;
}

std::array<uint8_t, 6> ToBytes(SoftReal r) {
  std::array<uint8_t, 6> bytes{};
  if (r.exponent == 0) return bytes;
  bytes[0] = r.exponent;
  const uint64_t fraction = r.mantissa & (SoftReal::HIDDEN_BIT - 1);
  for (int i = 0; i < 5; ++i) bytes[static_cast<size_t>(1 + i)] = static_cast<uint8_t>(fraction >> (8 * i));
  if (r.negative) bytes[5] |= 0x80;
  return bytes;
}

SoftReal FromBytes(const std::array<uint8_t, 6>& bytes) {
  SoftReal r;
  if (bytes[0] == 0) return r;
  uint64_t fraction = 0;
  for (int i = 4; i >= 0; --i) fraction = fraction << 8 | bytes[static_cast<size_t>(1 + i)];
  r.exponent = bytes[0];
  r.negative = (fraction >> SoftReal::FRACTION_BITS) != 0;
  r.mantissa = (fraction & (SoftReal::HIDDEN_BIT - 1)) | SoftReal::HIDDEN_BIT;
  return r;
}

SoftReal RealSin(SoftReal x) {
  int quadrant = 0;
  const SoftReal r = Reduce(x, quadrant);
  switch (quadrant) {
    case 0: return ClampUnit(SinReduced(r));
    case 1: return ClampUnit(CosReduced(r));
    case 2: return ClampUnit(-SinReduced(r));
    default: return ClampUnit(-CosReduced(r));
  }
}

SoftReal RealCos(SoftReal x) {
  int quadrant = 0;
  const SoftReal r = Reduce(x, quadrant);
  switch (quadrant) {
    case 0: return ClampUnit(CosReduced(r));
    case 1: return ClampUnit(-SinReduced(r));
    case 2: return ClampUnit(-CosReduced(r));
    default: return ClampUnit(SinReduced(r));
  }
}

SoftReal RealSqrt(SoftReal x) {
  if (x.exponent == 0 || x.negative) return SoftReal();
  // sqrt(m * 2^p) with p made even, as the integer root of m * 2^44 (85 bits in
  // two words) times 2^((p - 44) / 2); the root has 42..43 bits, rounded to 40.
  uint64_t m = x.mantissa;
  int p = Power2(x);
  if ((p & 1) != 0) {
    m <<= 1;
    --p;
  }
  const uint64_t hi = m >> 20;
  const uint64_t lo = m << 44;
  uint64_t root = 0;
  uint64_t rem = 0;
  for (int bit = 84; bit >= 0; bit -= 2) {
    const uint64_t pair = bit >= 64 ? (hi >> (bit - 64)) & 3 : (lo >> bit) & 3;
    rem = rem << 2 | pair;
    const uint64_t trial = root << 2 | 1;
    root <<= 1;
    if (rem >= trial) {
      rem -= trial;
      root |= 1;
    }
  }
  return SoftReal::FromParts(false, root, (p - 44) / 2, rem != 0);
}

SoftReal RealAbs(SoftReal x) {
  x.negative = false;
  return x;
}

int32_t RealTrunc(SoftReal x) { return Saturate(x.negative, TruncatedMagnitude(x)); }

int32_t RealNearest(SoftReal x) { return RealTrunc(x.negative ? x - SoftReal(0.5) : x + SoftReal(0.5)); }

double RealToDouble(SoftReal x) {
  if (x.exponent == 0) return 0.0;
  const double magnitude = std::ldexp(static_cast<double>(x.mantissa), Power2(x));
  return x.negative ? -magnitude : magnitude;
}
