/*
 * Copies the source byte by byte, dropping each CR and writing CR LF for each LF, so a lone CR
 * vanishes.
 */
#include "assets/data/notes_gen.h"

std::string MakeNotesFile(std::string_view source) {
  std::string out;
  out.reserve(source.size() + source.size() / 40);
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '\r') continue;  // a CR LF source gives CR LF once
    if (c == '\n') {
      out += "\r\n";
      continue;
    }
    out += c;
  }
  // An empty source stays empty.
  if (!out.empty() && !out.ends_with("\r\n")) out += "\r\n";
  return out;
}
