// Mode 12h pixels from plane bytes: the shuffle's way gives the pixels of the
// byte-by-byte way for every bit pattern, colour and length, including the odd
// lengths of a picture that wraps at the planes' end.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/plane_pixels.h"

namespace {

TEST(PlanePixels, BothWaysGiveTheSamePixels) {
  if (!CanShuffleBytes()) GTEST_SKIP() << "no SSSE3 here: ExpandPlaneBytes goes byte by byte";
  std::mt19937 random(12);
  std::array<std::vector<uint8_t>, 4> plane;
  for (auto& p : plane) {
    p.resize(256);
    for (uint8_t& b : p) b = static_cast<uint8_t>(random());
  }
  // Every byte value in plane 0 (the other planes at random), so each colour number comes at each pixel.
  for (size_t i = 0; i < 256; ++i) plane[0][i] = static_cast<uint8_t>(i);
  Palette16 colors{};
  for (uint32_t& c : colors) c = static_cast<uint32_t>(random());  // all four bytes, the top one too
  for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{80}, size_t{81}, size_t{256}}) {
    SCOPED_TRACE(count);
    const std::array<const uint8_t*, 4> planes = {plane[0].data(), plane[1].data(), plane[2].data(), plane[3].data()};
    std::vector<uint32_t> one_by_one(8 * count + 1, 0xDEADBEEF);
    std::vector<uint32_t> shuffled(8 * count + 1, 0xDEADBEEF);
    ExpandPlaneBytesOneByOne(planes, count, colors, one_by_one.data());
    ExpandPlaneBytesShuffled(planes, count, colors, shuffled.data());
    EXPECT_EQ(shuffled, one_by_one);
    EXPECT_EQ(shuffled.back(), 0xDEADBEEF) << "a pixel past the count was written";
  }
  // The leftmost pixel comes from the highest bit, plane 0 the lowest bit of its number.
  const std::array<uint8_t, 1> high = {0x80};
  const std::array<uint8_t, 1> none = {0x00};
  std::array<uint32_t, 8> px{};
  ExpandPlaneBytesShuffled({high.data(), none.data(), none.data(), high.data()}, 1, colors, px.data());
  EXPECT_EQ(px[0], colors[9]);
  EXPECT_EQ(px[1], colors[0]);
}

}  // namespace
