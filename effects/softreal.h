// SoftReal: the 6-byte software real of the software-reals build, done with
// integer operations only, so that the effects run on a 386 without coprocessor.
//
// Layout (as stored in 6 bytes, see ToBytes): byte 0 the exponent with bias 129
// (0 means the value zero), bytes 1..5 a 39-bit fraction, least significant byte
// first, with the sign in bit 7 of byte 5. The leading 1 of the mantissa is not
// stored. Value = (-1)^sign * 1.fraction * 2^(exponent - 129).
//
// + - * / and the square root round their exact result to nearest (ties to
// even); sine and cosine are within a few units of the last place. There are
// no infinities and no denormals: a result too large for the exponent saturates
// to the largest magnitude with its sign, one too small becomes zero; a division
// by zero gives the largest magnitude with the dividend's sign (zero for 0/0).
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>

struct SoftReal {
  static constexpr int FRACTION_BITS = 39;
  static constexpr int EXPONENT_BIAS = 129;
  static constexpr uint64_t HIDDEN_BIT = uint64_t{1} << FRACTION_BITS;
  static constexpr uint64_t MANTISSA_MASK = (HIDDEN_BIT << 1) - 1;

  uint8_t exponent = 0;   // biased; 0: the value is zero
  bool negative = false;  // always false for zero
  uint64_t mantissa = 0;  // 40 bits with the leading 1 at bit 39; 0 for zero

  constexpr SoftReal() = default;
  // Integers convert exactly up to 40 significant bits, beyond that rounded.
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  constexpr SoftReal(T value) {  // implicit: an integer is a real in Real code
    if (value == 0) return;
    negative = value < 0;
    const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    *this = FromParts(negative, magnitude, 0, false);
  }
  // A real constant written in the source (a literal such as 0.8 or pi), turned
  // into the 6-byte form from its bit pattern, as the compiler stores constants.
  constexpr explicit SoftReal(double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    const int biased = static_cast<int>(bits >> 52 & 0x7FF);
    if (biased == 0) return;  // zero and double denormals are below the 6-byte range
    const uint64_t significand = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
    *this = FromParts((bits >> 63) != 0, significand, biased - 1023 - 52, false);
  }

  // The value magnitude * 2^power2 (plus a little more when sticky), rounded to
  // nearest even; the building block of every operation.
  static constexpr SoftReal FromParts(bool neg, uint64_t magnitude, int power2, bool sticky) {
    SoftReal r;
    if (magnitude == 0) return r;
    const int top = static_cast<int>(std::bit_width(magnitude)) - 1;
    if (top > FRACTION_BITS) {
      const int shift = top - FRACTION_BITS;
      const uint64_t dropped = magnitude & ((uint64_t{1} << shift) - 1);
      const uint64_t half = uint64_t{1} << (shift - 1);
      magnitude >>= shift;
      power2 += shift;
      if (dropped > half || (dropped == half && (sticky || (magnitude & 1) != 0))) ++magnitude;
      if (magnitude > MANTISSA_MASK) {
        magnitude >>= 1;
        ++power2;
      }
    } else {
      magnitude <<= FRACTION_BITS - top;
      power2 -= FRACTION_BITS - top;
    }
    // magnitude * 2^power2 = 1.f * 2^(power2 + 39): biased exponent below.
    const int biased = power2 + FRACTION_BITS + EXPONENT_BIAS;
    if (biased <= 0) return r;
    r.negative = neg;
    if (biased > 255) {
      r.exponent = 255;
      r.mantissa = MANTISSA_MASK;
      return r;
    }
    r.exponent = static_cast<uint8_t>(biased);
    r.mantissa = magnitude;
    return r;
  }

  SoftReal& operator+=(SoftReal b);
  SoftReal& operator-=(SoftReal b);
  SoftReal& operator*=(SoftReal b);
  SoftReal& operator/=(SoftReal b);
  friend SoftReal operator+(SoftReal a, SoftReal b) { return a += b; }
  friend SoftReal operator-(SoftReal a, SoftReal b) { return a -= b; }
  friend SoftReal operator*(SoftReal a, SoftReal b) { return a *= b; }
  friend SoftReal operator/(SoftReal a, SoftReal b) { return a /= b; }
  friend constexpr SoftReal operator-(SoftReal a) {
    if (a.exponent != 0) a.negative = !a.negative;
    return a;
  }
  friend constexpr bool operator==(SoftReal a, SoftReal b) = default;
  friend std::strong_ordering operator<=>(SoftReal a, SoftReal b);
};

// The 6 stored bytes and back (bytes with exponent 0 read as zero).
std::array<uint8_t, 6> ToBytes(SoftReal r);
SoftReal FromBytes(const std::array<uint8_t, 6>& bytes);

// The helpers of Real code (real.h declares the same set for double). Angles in
// radians; the effects turn degrees into radians as angle * pi / 180.
SoftReal RealSin(SoftReal x);
SoftReal RealCos(SoftReal x);
// Square root; 0 for a negative argument.
SoftReal RealSqrt(SoftReal x);
SoftReal RealAbs(SoftReal x);
// Towards zero / to nearest with halves away from zero; both saturate to the
// 32-bit range. A result within 2^-REAL_INTEGER_SNAP_BITS (relative) of a whole
// number counts as that number (of a half, for RealNearest): the arithmetic's
// rounding noise must not decide between n - 1 and n where the exact value is
// n, as in trunc(256 sin 30 degrees) = 128, so both builds give the same
// integers (real.h does the same for double).
inline constexpr int REAL_INTEGER_SNAP_BITS = 30;
int32_t RealTrunc(SoftReal x);
int32_t RealNearest(SoftReal x);
// The exact value as a double (tests and diagnostics only).
double RealToDouble(SoftReal x);
