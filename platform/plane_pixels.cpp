// Mode 12h pixels from plane bytes (see plane_pixels.h).
#include "plane_pixels.h"

#include <tmmintrin.h>

namespace {

// Each bit of a plane byte spread to the low bit of one byte, leftmost pixel in byte 0.
constexpr std::array<uint64_t, 256> SPREAD = [] {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    for (int k = 0; k < 8; ++k) {
      if (b >> (7 - k) & 1) t[static_cast<size_t>(b)] |= uint64_t{1} << (8 * k);
    }
  }
  return t;
}();

// The colour numbers of the eight pixels of column x, one a byte, leftmost in byte 0.
uint64_t Nibbles(const std::array<const uint8_t*, 4>& planes, size_t x) {
  return SPREAD[planes[0][x]] | SPREAD[planes[1][x]] << 1 | SPREAD[planes[2][x]] << 2 | SPREAD[planes[3][x]] << 3;
}

}  // namespace

void ExpandPlaneBytesOneByOne(const std::array<const uint8_t*, 4>& planes, size_t count, const Palette16& colors,
                              uint32_t* px) {
  for (size_t x = 0; x < count; ++x) {
    const uint64_t nibbles = Nibbles(planes, x);
    for (int k = 0; k < 8; ++k) *px++ = colors[nibbles >> (8 * k) & 0x0F];
  }
}

__attribute__((target("ssse3"))) void ExpandPlaneBytesShuffled(const std::array<const uint8_t*, 4>& planes,
                                                              size_t count, const Palette16& colors, uint32_t* px) {
  // Byte c of every colour side by side: one shuffle looks up byte c of sixteen pixels.
  std::array<std::array<uint8_t, 16>, 4> bytes{};
  for (size_t i = 0; i < colors.size(); ++i) {
    for (size_t c = 0; c < bytes.size(); ++c) bytes[c][i] = static_cast<uint8_t>(colors[i] >> (8 * c));
  }
  const auto load = [](const std::array<uint8_t, 16>& b) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data())); };
  const __m128i byte0 = load(bytes[0]);
  const __m128i byte1 = load(bytes[1]);
  const __m128i byte2 = load(bytes[2]);
  const __m128i byte3 = load(bytes[3]);
  size_t x = 0;
  for (; x + 2 <= count; x += 2) {
    const __m128i numbers =
        _mm_set_epi64x(static_cast<int64_t>(Nibbles(planes, x + 1)), static_cast<int64_t>(Nibbles(planes, x)));
    const __m128i b0 = _mm_shuffle_epi8(byte0, numbers);
    const __m128i b1 = _mm_shuffle_epi8(byte1, numbers);
    const __m128i b2 = _mm_shuffle_epi8(byte2, numbers);
    const __m128i b3 = _mm_shuffle_epi8(byte3, numbers);
    const __m128i low01 = _mm_unpacklo_epi8(b0, b1);
    const __m128i high01 = _mm_unpackhi_epi8(b0, b1);
    const __m128i low23 = _mm_unpacklo_epi8(b2, b3);
    const __m128i high23 = _mm_unpackhi_epi8(b2, b3);
    auto* out = reinterpret_cast<__m128i*>(px);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(low01, low23));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low01, low23));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high01, high23));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high01, high23));
    px += 16;
  }
  if (x < count) ExpandPlaneBytesOneByOne({planes[0] + x, planes[1] + x, planes[2] + x, planes[3] + x}, count - x, colors, px);
}

bool CanShuffleBytes() {
  static const bool can = __builtin_cpu_supports("ssse3") != 0;
  return can;
}

void ExpandPlaneBytes(const std::array<const uint8_t*, 4>& planes, size_t count, const Palette16& colors,
                      uint32_t* px) {
  if (CanShuffleBytes()) {
    ExpandPlaneBytesShuffled(planes, count, colors, px);
  } else {
    ExpandPlaneBytesOneByOne(planes, count, colors, px);
  }
}
