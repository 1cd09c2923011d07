// The show's notes file SNX.NFO: made from a plain text source with the line
// ends the setup's notes viewer reads (CR LF).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t NOTES_MAX_LINES = 198;
inline constexpr std::size_t NOTES_MAX_LINE_CHARS = 80;

// Turns LF (or CR LF) line ends into CR LF and ends the last line with CR LF
// too. Returns the bytes of SNX.NFO.
std::string MakeNotesFile(std::string_view source);
