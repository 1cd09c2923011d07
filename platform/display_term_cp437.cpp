// Code page 437 codes as the terminal prints them: UTF-8.
#include "display_term_local.h"
#include "platform/cp437.h"

char32_t Cp437ToUnicode(uint8_t code) { return CP437[code]; }

// The lead byte's high bits tell the sequence length, and each later byte carries six bits under
// an 80h mark, highest bits first.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For example 2588h gives E2h, 96h, 88h: the top four bits, then the middle six, then the low
    // six.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
