// The 8x16 code page 437 font of the text mode, generated at build time from a
// Debian console font (platform/fontgen). One byte a glyph row, bit 7 leftmost.
#pragma once

#include <array>
#include <cstdint>

using FontTable = std::array<std::array<uint8_t, 16>, 256>;
extern const FontTable kFont8x16;
