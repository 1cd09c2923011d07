// The credits text of the end part: 72 lines of exactly 39 characters, drawn
// in the credits font by the glyph rule (a space is glyph 39, any other
// character glyph code - 65). Only the space and "A".."g" occur; the extra
// glyphs read: "[" one, "d" a dash, "e" a slash, "f" a dot, "g" a colon.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

inline constexpr std::size_t CREDITS_LINE_CHARS = 39;
inline constexpr std::size_t CREDITS_SHOWN_LINES = 72;  // lines 70 and 71 are blank and never shown

// The contact address, in the farewell line as it is and in line 26 spelled
// with glyphs (a space for the at sign, "f" for each dot).
inline constexpr std::string_view CONTACT_ADDRESS = "veldan@example.org";

extern const std::array<std::string_view, CREDITS_SHOWN_LINES> CreditsLines;
