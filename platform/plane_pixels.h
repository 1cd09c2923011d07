// Mode 12h pixels from plane bytes: each byte of the four planes gives eight
// pixels, their four bits (plane 0 the lowest) naming one of 16 colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using Palette16 = std::array<uint32_t, 16>;

// `count` bytes of each plane into 8 * count pixels (leftmost pixel from the
// highest bit), each the colour its four bits name.
void ExpandPlaneBytes(const std::array<const uint8_t*, 4>& planes, size_t count, const Palette16& colors,
                      uint32_t* px);

// The two ways ExpandPlaneBytes takes, the second where the processor has
// SSSE3's byte shuffle (sixteen colour lookups in one for each byte of the
// colours); both give the same pixels.
void ExpandPlaneBytesOneByOne(const std::array<const uint8_t*, 4>& planes, size_t count, const Palette16& colors,
                              uint32_t* px);
void ExpandPlaneBytesShuffled(const std::array<const uint8_t*, 4>& planes, size_t count, const Palette16& colors,
                              uint32_t* px);
bool CanShuffleBytes();
