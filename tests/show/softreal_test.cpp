// The 6-byte software real against double: exact where the 40-bit mantissa
// holds the result, within its rounding otherwise, and the integer results of
// the effects' precomputed tables equal in both builds.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "effects/real.h"

namespace {

// Feeds the same numbers through SoftReal and through double and compares the two, with S as the
// way in and RealToDouble, RealTrunc, RealNearest and ToBytes as the ways out. The early tests pin
// single operations, then come the integer conversions, the sine and the limits of the range.
// EffectTables puts these together: one template is run with double and with SoftReal, and the two
// integer lists must agree entry by entry. The tests share constants but no changing state, so
// they can run in any order.
constexpr double ULP40 = 1.0 / (uint64_t{1} << 39);  // relative step of the mantissa
// Already rounded to the 40-bit mantissa, so an angle built from it carries that error before
// RealSin adds its own.
const SoftReal PI_SOFT = SoftReal(std::numbers::pi);

SoftReal S(double v) { return SoftReal(v); }

struct BinaryCase {
  const char* name;
  double a;
  double b;
};

// Every sum and difference here fits in 40 bits. The widest spread is 1024 + 1/1024, from 2^10
// down to 2^-10, which needs 21 bits. A new row must keep to this, or the exact comparison fails.
const std::array<BinaryCase, 10> EXACT_CASES = {{
    {"small integers", 3, 4},
    {"halves", 0.5, 0.25},
    {"negative and positive", -3, 4.5},
    {"both negative", -1.75, -0.125},
    {"large integers", 1000000, 999999},
    {"zero operand", 0, 7},
    {"equal values", 5, 5},
    {"far apart exponents", 1024, 1.0 / 1024},
    {"40-bit integer", 549755813887.0, 1},  // 2^39 - 1
    {"byte range", 255, 4},
}};

TEST(SoftRealTest, SumsDifferencesAndProductsAreExactWhenTheResultFits) {
  for (const auto& c : EXACT_CASES) {
    SCOPED_TRACE(c.name);
    const SoftReal a = S(c.a), b = S(c.b);
    EXPECT_EQ(RealToDouble(a + b), c.a + c.b);
    EXPECT_EQ(RealToDouble(a - b), c.a - c.b);
    EXPECT_EQ(RealToDouble(b - a), c.b - c.a);
    const double product = c.a * c.b;
    // Of the table's products, 1000000 * 999999 = 999999000000 lies above 2^39 and is left out
    // here; the others are compared exactly.
    if (std::fabs(product) < 549755813888.0 || c.a == 1024) {
      EXPECT_EQ(RealToDouble(a * b), product);
    }
  }
}

TEST(SoftRealTest, QuotientsAreExactWhenTheResultFits) {
  // Each quotient is a whole number of 1/1024ths, so it has a finite binary form and needs no
  // tolerance.
  const std::array<std::array<double, 3>, 6> cases = {{
      {7, 2, 3.5}, {-1, 4, -0.25}, {255, 4, 63.75}, {1, 1024, 1.0 / 1024}, {100, -8, -12.5}, {0, 3, 0},
  }};
  for (const auto& [a, b, q] : cases) EXPECT_EQ(RealToDouble(S(a) / S(b)), q) << a << " / " << b;
}

TEST(SoftRealTest, InexactResultsAreCorrectlyRoundedTo40Bits) {
  struct Case {
    const char* name;
    std::function<SoftReal()> soft;
    // Held as a double, whose own rounding error of about 2^-53 is some 8000 times smaller than
    // half a step of the 40-bit mantissa.
    double exact;
  };
  const std::vector<Case> cases = {
      {"1/3", [] { return SoftReal(1) / SoftReal(3); }, 1.0 / 3},
      {"2/3", [] { return SoftReal(2) / SoftReal(3); }, 2.0 / 3},
      {"-10/7", [] { return SoftReal(-10) / SoftReal(7); }, -10.0 / 7},
      {"0.1 + 0.2", [] { return S(0.1) + S(0.2); }, 0.3},
      {"0.1 * 3", [] { return S(0.1) * SoftReal(3); }, 0.3},
      {"sqrt 2", [] { return RealSqrt(SoftReal(2)); }, std::numbers::sqrt2},
      {"sqrt 0.5", [] { return RealSqrt(S(0.5)); }, std::numbers::sqrt2 / 2},
      {"sqrt 1e9", [] { return RealSqrt(SoftReal(1000000000)); }, std::sqrt(1e9)},
      {"1 - 1e-9", [] { return SoftReal(1) - S(1e-9); }, 1 - 1e-9},
  };
  for (const auto& c : cases) {
    // Half a step for the result, one step for the rounded inputs.
    EXPECT_NEAR(RealToDouble(c.soft()), c.exact, 1.5 * ULP40 * std::fabs(c.exact)) << c.name;
  }
}

TEST(SoftRealTest, RoundingOfIntegersWiderThanTheMantissaIsToNearestEven) {
  // From 2^40 on, neighbouring SoftReals lie 2 apart, so an odd integer falls exactly between two
  // of them. P40 + 3 lies between mantissas 2^39 + 1 and 2^39 + 2 and takes the even one, which is
  // P40 + 4. The last row shows that the sign plays no part in the choice.
  constexpr int64_t P40 = int64_t{1} << 40;
  const std::array<std::array<int64_t, 2>, 5> cases = {{
      {P40 - 1, P40 - 1},  // 40 bits: exact
      {P40 + 1, P40},      // tie, rounds to the even mantissa
      {P40 + 3, P40 + 4},  // tie, rounds up to even
      {P40 + 2, P40 + 2},  // exact
      {-(P40 + 1), -P40},
  }};
  for (const auto& [in, out] : cases) EXPECT_EQ(RealToDouble(SoftReal(in)), static_cast<double>(out)) << in;
}

TEST(SoftRealTest, SquareRootsOfSquaresAreExact) {
  for (int32_t n : {0, 1, 2, 3, 40, 255, 1000, 46340, 65535}) {
    // Widened before multiplying, since 65535 * 65535 = 4294836225 overflows int32_t. It still
    // fits the mantissa, so the root starts from an exact value.
    const int64_t square = int64_t{n} * n;
    EXPECT_EQ(RealToDouble(RealSqrt(SoftReal(square))), n) << square;
  }
  EXPECT_EQ(RealToDouble(RealSqrt(S(0.25))), 0.5);
  EXPECT_EQ(RealToDouble(RealSqrt(S(2.25))), 1.5);
}

TEST(SoftRealTest, SquareRootOfANegativeNumberIsZeroInBothBuilds) {
  EXPECT_EQ(RealToDouble(RealSqrt(SoftReal(-4))), 0.0);
  // std::sqrt would give NaN here, which compares unequal to everything, so the double overload
  // has to deal with negative input itself.
  EXPECT_EQ(RealSqrt(-4.0), 0.0);
}

TEST(SoftRealTest, TruncAndNearestMatchDoubleIncludingHalvesAndSaturation) {
  const std::array<double, 18> values = {0,     0.4999, 0.5,  -0.5, 1.5,   2.5,       -2.5,       2.4999999,  -7.75,
                                         63.75, 100.5,  -0.2, 1e-9, 32767, 2147483647, -2147483648, 3e9, -3e12};
  for (double v : values) {
    EXPECT_EQ(RealTrunc(S(v)), RealTrunc(v)) << v;
    EXPECT_EQ(RealNearest(S(v)), RealNearest(v)) << v;
  }
  // The loop shows just that the two builds agree; these fixed values also pin what they agree on:
  // halves go away from zero, truncation goes towards it, and values beyond int32_t stop at its
  // limits.
  EXPECT_EQ(RealNearest(2.5), 3);
  EXPECT_EQ(RealNearest(-2.5), -3);
  EXPECT_EQ(RealTrunc(-7.75), -7);
  EXPECT_EQ(RealTrunc(3e9), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(RealTrunc(-3e12), std::numeric_limits<int32_t>::min());
}

TEST(SoftRealTest, WholeNumbersBlurredByRoundingCountAsWholeInBothBuilds) {
  struct Case {
    double value;
    int32_t trunc;
    int32_t nearest;
  };
  // The 2^-30 fits these rows as a share of the value, not as a fixed distance: around 128 it
  // allows 128 * 2^-30, about 1.2e-7, so 1e-8 below still counts as whole and 1e-6 below does not.
  const std::array<Case, 8> cases = {{
      {128 - 1e-8, 128, 128},   // within 2^-30 of 128
      {128 - 1e-6, 127, 128},   // a genuine fraction below 128
      {-50 + 1e-9, -50, -50},
      {-50 + 1e-6, -49, -50},
      {2.5 - 1e-10, 2, 3},      // blurred half: away from zero
      {2.5 - 1e-6, 2, 2},
      {-0.5 + 1e-12, 0, -1},
      {1e-12, 0, 0},            // nothing snaps towards zero's neighbours
  }};
  for (const auto& c : cases) {
    EXPECT_EQ(RealTrunc(c.value), c.trunc) << c.value;
    EXPECT_EQ(RealNearest(c.value), c.nearest) << c.value;
    // The offsets survive the conversion. Just below 128 the mantissa step is 2^-33, about
    // 1.2e-10, so 128 - 1e-8 does not simply become 128 and the conversion to an integer has to do
    // the snapping.
    const SoftReal soft = S(c.value);
    EXPECT_EQ(RealTrunc(soft), c.trunc) << c.value;
    EXPECT_EQ(RealNearest(soft), c.nearest) << c.value;
  }
  // Where the exact value is whole, each build's noise points its own way.
  for (int degrees : {30, 150, 210, 330, 390, 510}) {
    const double hard = std::sin(degrees * std::numbers::pi / 180);
    const SoftReal soft = RealSin(SoftReal(degrees) * PI_SOFT / 180);
    const int32_t expected = degrees % 360 < 180 ? 50 : -50;
    EXPECT_EQ(RealTrunc(hard * 100), expected) << degrees;
    EXPECT_EQ(RealTrunc(soft * 100), expected) << degrees;
    // Truncated without snapping, a sine a hair under 0.5 would give 127 on the left and 2 * 63 =
    // 126 on the right; with it both sides are 128.
    EXPECT_EQ(RealTrunc(hard * 256), 2 * RealTrunc(hard * 128)) << degrees;
  }
  EXPECT_EQ(RealTrunc(SoftReal(5) * S(0.8)), 4);
  EXPECT_EQ(RealTrunc(SoftReal(-10) * S(0.7)), -7);
}

TEST(SoftRealTest, SineAndCosineFollowDoubleOverTwoTurns) {
  // The bound below is absolute, 64 * 2^-39 or about 1.2e-10, because near 180 degrees the sine
  // itself is almost zero and a relative bound could not be met.
  for (int degrees = -360; degrees <= 720; ++degrees) {
    const SoftReal soft = SoftReal(degrees) * PI_SOFT / 180;
    const double hard = degrees * std::numbers::pi / 180;
    // The 40-bit pi and the reduction leave a few steps of error.
    EXPECT_NEAR(RealToDouble(RealSin(soft)), std::sin(hard), 64 * ULP40) << degrees;
    EXPECT_NEAR(RealToDouble(RealCos(soft)), std::cos(hard), 64 * ULP40) << degrees;
  }
  EXPECT_EQ(RealToDouble(RealSin(SoftReal(0))), 0.0);
  EXPECT_EQ(RealToDouble(RealCos(SoftReal(0))), 1.0);
}

TEST(SoftRealTest, SineStaysWithinUnitForHugeArguments) {
  // Just the range is checked: at 1e30 neighbouring SoftReals lie about 10^18 apart, many turns,
  // so the angle within a turn means nothing.
  for (double x : {1e7, -1e9, 1e30}) {
    const double s = RealToDouble(RealSin(S(x)));
    const double c = RealToDouble(RealCos(S(x)));
    EXPECT_LE(std::fabs(s), 1.0) << x;
    EXPECT_LE(std::fabs(c), 1.0) << x;
  }
}

TEST(SoftRealTest, ComparisonOrdersNegativesZeroAndPositives) {
  const std::array<double, 9> ascending = {-1e6, -2, -1.5, -1e-6, 0, 1e-6, 0.75, 1, 300};
  // Every pair is tried in both orders, and since the list ascends, the indices give the expected
  // answer.
  for (size_t i = 0; i < ascending.size(); ++i) {
    for (size_t j = 0; j < ascending.size(); ++j) {
      const SoftReal a = S(ascending[i]), b = S(ascending[j]);
      EXPECT_EQ(a < b, i < j) << ascending[i] << " < " << ascending[j];
      EXPECT_EQ(a == b, i == j) << ascending[i] << " == " << ascending[j];
    }
  }
  EXPECT_EQ(-SoftReal(0), SoftReal(0));  // one zero, no negative zero
  EXPECT_EQ(SoftReal(3) - SoftReal(3), SoftReal(0));
}

TEST(SoftRealTest, OverflowAndDivisionByZeroSaturateAndUnderflowGivesZero) {
  // 1e38 lies between 2^126 and 2^127. Its square is far out of range, which is how the test gets
  // hold of the largest value without spelling out its bits.
  const SoftReal huge = S(1e38);
  const SoftReal largest = huge * huge;
  EXPECT_EQ(largest * SoftReal(2), largest);
  EXPECT_EQ(SoftReal(5) / SoftReal(0), largest);
  EXPECT_EQ(SoftReal(-5) / SoftReal(0), -largest);
  // A zero dividend takes precedence over the zero divisor, so this gives zero and not the largest
  // value.
  EXPECT_EQ(SoftReal(0) / SoftReal(0), SoftReal(0));
  EXPECT_EQ(RealTrunc(largest), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(RealTrunc(-largest), std::numeric_limits<int32_t>::min());
  const SoftReal tiny = S(1e-38);
  EXPECT_EQ(tiny * tiny, SoftReal(0));
}

TEST(SoftRealTest, StoredBytesFollowTheSixByteLayout) {
  struct Case {
    double value;
    std::array<uint8_t, 6> bytes;
  };
  // Byte 0 is the exponent, with 0x81 standing for 2^0, and the top bit of byte 5 is the sign. The
  // leading 1 of the mantissa is not stored: 3 = 1.5 * 2 gives 0x82 and 0x40, and -10 = -1.25 * 8
  // gives 0x84 and 0x80 + 0x20 = 0xA0.
  const std::array<Case, 6> cases = {{
      {0.0, {0, 0, 0, 0, 0, 0}},
      {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},
      {3.0, {0x82, 0, 0, 0, 0, 0x40}},
      {-10.0, {0x84, 0, 0, 0, 0, 0xA0}},
  }};
  for (const auto& c : cases) {
    EXPECT_EQ(ToBytes(S(c.value)), c.bytes) << c.value;
    EXPECT_EQ(RealToDouble(FromBytes(c.bytes)), c.value) << c.value;
  }
  const SoftReal third = SoftReal(1) / SoftReal(3);
  EXPECT_EQ(FromBytes(ToBytes(third)), third);
}

// The integer tables the effects compute at their start, in both builds.
template <typename R>
std::vector<int32_t> EffectTables() {
  // The formulas are written once for both types, so a differing entry points to the arithmetic.
  // Keep the order of operations when changing one, as it decides the rounding.
  const R pi = R(std::numbers::pi);
  std::vector<int32_t> out;
  for (int i = 0; i < 1024; ++i) out.push_back(RealNearest(RealSin(R(i) * pi / 180) * 256));
  for (int n = 1; n <= 5; ++n) {
    for (int i = 0; i <= 100; ++i) {
      R u = R(i) / 100;
      u = u * u;
      // With the squaring above, u becomes (i/100)^(2^(n+1)): the 4th power for n = 1, the 64th
      // for n = 5.
      for (int k = 0; k < n; ++k) u = u * u;
      out.push_back(RealNearest(u * 100));
    }
  }
  for (int k = 0; k < 2000; ++k) out.push_back(RealNearest(R(301) - R(280) * RealCos(R(2) * pi * k / 300)));
  for (int row = 0; row < 128; ++row) {
    for (int col = 0; col < 128; ++col) {
      out.push_back(2 * RealNearest(R(8) * RealSqrt(R((row - 64) * (row - 64) + (col - 64) * (col - 64)))));
    }
  }
  for (int i = 0; i <= 1000; ++i) {
    // The row offset is rounded before it is multiplied by 320, so it stays a whole number of
    // rows.
    out.push_back(320 * RealNearest(R(10) * RealSin(R(2) * pi * i / 250)) + RealNearest(R(20) * RealSin(R(3) * pi * i / 250)));
  }
  for (int32_t d = 0; d < 40000; d += 7) out.push_back(RealTrunc(RealSqrt(R(d)) * 40));
  for (int i = 0; i < 1024; ++i) out.push_back(RealTrunc(RealSin(R(i) * pi / 180) * 256));
  // Many of these results are whole, such as 100 * cos 60 = 50, where noise just below would
  // truncate to 49 in one build alone.
  for (int i = -720; i <= 720; ++i) {
    const R r = R(i) * pi / 180;
    out.push_back(RealTrunc(RealCos(r) * 100));
    out.push_back(RealTrunc(RealSin(r) * 100));
    out.push_back(RealTrunc(RealSin(r) * 200));
    out.push_back(RealTrunc(RealCos(r) * (-200)));
  }
  for (int x = -3000; x <= 3000; ++x) {
    out.push_back(RealTrunc(R(x) * R(0.8)));
    out.push_back(RealTrunc(R(x) * R(0.7)));
  }
  return out;
}

TEST(SoftRealTest, EffectTablesAreEqualInBothBuilds) {
  const auto hard = EffectTables<double>();
  const auto soft = EffectTables<SoftReal>();
  ASSERT_EQ(hard.size(), soft.size());
  // A reported entry number counts through EffectTables in order: 0 to 1023 are the rounded sines,
  // the next 505 the powers, then 2000 cosine values.
  for (size_t i = 0; i < hard.size(); ++i) EXPECT_EQ(soft[i], hard[i]) << "entry " << i;
}

TEST(SoftRealTest, SpotValuesOfTheEffectTables) {
  // 100 * (i/100)^32 for the highlight table.
  auto highlight = [](int i) {
    SoftReal u = SoftReal(i) / 100;
    u = u * u;
    // One squaring above and four here make 2^5 = 32; 0.99^32 is about 0.725, hence 72 for
    // highlight(99).
    for (int k = 0; k < 4; ++k) u = u * u;
    return RealNearest(u * 100);
  };
  EXPECT_EQ(highlight(100), 100);
  EXPECT_EQ(highlight(99), 72);
  EXPECT_EQ(highlight(98), 52);
  EXPECT_EQ(highlight(95), 19);
  EXPECT_EQ(highlight(90), 3);
  EXPECT_EQ(highlight(84), 0);
  EXPECT_EQ(RealNearest(RealSin(SoftReal(90) * PI_SOFT / 180) * 256), 256);
  EXPECT_EQ(RealNearest(RealSin(SoftReal(270) * PI_SOFT / 180) * 256), -256);
}

}  // namespace
