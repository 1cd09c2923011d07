// Real: the one real-number type of the effects' code. The hardware build uses
// the coprocessor's double; the software-reals build (KAV_SOFT_REAL=1) uses the
// 6-byte software real of softreal.h. Effects are written once against Real and
// the helpers below, and compile in both builds:
//   Real r = Real(angle) * REAL_PI / 180;      degrees to radians
//   int32_t x = RealTrunc(RealSin(r) * 200);   towards zero (a value that is
//                                               whole but for rounding noise counts as whole)
//   int16_t h = RealNearest(Real(2) * k / 7);  to nearest, halves away from zero
// Integers convert to Real implicitly; a real constant is written Real(0.8).
// Both overload sets (double and SoftReal) are always declared, so a test can
// compare the two builds' arithmetic in one program.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "effects/softreal.h"
// Declared before Real: GCC would report its enumerator TimeBase::Real as
// shadowing the Real type when the platform header came later.
#include "platform/timebase.h"

#if KAV_SOFT_REAL
using Real = SoftReal;
#else
using Real = double;
#endif

inline constexpr Real REAL_PI = Real(std::numbers::pi);

inline double RealSin(double x) { return std::sin(x); }
inline double RealCos(double x) { return std::cos(x); }
// Square root; 0 for a negative argument (as in the software build).
inline double RealSqrt(double x) { return x > 0 ? std::sqrt(x) : 0.0; }
inline double RealAbs(double x) { return std::fabs(x); }
// As in the software build: whole numbers blurred by rounding noise count as
// whole (see REAL_INTEGER_SNAP_BITS), the result saturates to 32 bits, NaN gives 0.
// The snap's bound, |whole| / 2^REAL_INTEGER_SNAP_BITS, is a multiplication by
// a power of two: as exact as ldexp for every whole number, without its call.
inline constexpr double REAL_INTEGER_SNAP = 1.0 / (1 << REAL_INTEGER_SNAP_BITS);
inline int32_t RealTrunc(double x) {
  if (!(x == x)) return 0;
  const double whole = std::round(x);
  if (whole != 0 && std::fabs(x - whole) <= std::fabs(whole) * REAL_INTEGER_SNAP) x = whole;
  if (x <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (x >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(x);
}
inline int32_t RealNearest(double x) { return RealTrunc(x < 0 ? x - 0.5 : x + 0.5); }
inline double RealToDouble(double x) { return x; }
