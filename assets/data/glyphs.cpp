/*
 * Turns a gzip-compressed PSF2 font into the 40-glyph strip. ReadGzip unpacks it, LoadFont checks
 * the header and maps code points to glyph numbers, and GlyphBits expands one glyph to a byte per
 * pixel for LoadGlyphStrip; a failure at any of these steps comes back as an empty optional.
 * GlyphOf and TextCharFor convert between text characters and glyph numbers, while StraightGlyph
 * redraws a strip glyph through Scale2x.
 */
#include "assets/data/glyphs.h"

#include <zlib.h>

#include <cctype>
#include <cstring>
#include <map>

namespace {

constexpr uint32_t PSF2_MAGIC = 0x864AB572u;
constexpr uint32_t PSF2_HAS_UNICODE_TABLE = 1u;
constexpr uint8_t PSF2_SEPARATOR = 0xFF;
constexpr uint8_t PSF2_SEQUENCE_START = 0xFE;
constexpr std::size_t MAX_FONT_BYTES = 1u << 22;

// Indexes four bytes unchecked; LoadFont tests for at least 32 bytes before it reads the header
// fields.
uint32_t Le32(const std::vector<uint8_t>& d, std::size_t at) {
  return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
         static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

std::optional<std::vector<uint8_t>> ReadGzip(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::vector<uint8_t> data;
  std::array<uint8_t, 8192> chunk{};
  int n = 0;
  // The size test follows the read, so a chunk fetched once data has reached the cap is dropped: a
  // larger font is cut short here, not refused. n outlives the loop because a negative value marks
  // a read error.
  while ((n = gzread(f, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0 && data.size() < MAX_FONT_BYTES)
    data.insert(data.end(), chunk.begin(), chunk.begin() + n);
  gzclose(f);
  if (n < 0) return std::nullopt;
  return data;
}

// The glyphs of a 16x32 PSF2 font, by Unicode code point.
struct ConsoleFont {
  std::vector<uint8_t> data;
  std::size_t glyph_start = 0, glyph_bytes = 0, glyph_count = 0;
  std::map<char32_t, std::size_t> by_code;
};

// Decodes one UTF-8 character at d[i]; advances i.
char32_t DecodeUtf8(const std::vector<uint8_t>& d, std::size_t& i, std::size_t end) {
  const uint8_t c = d[i++];
  // The lead byte gives the number of continuation bytes, each adding six bits. For C3 A9, extra
  // is 1 and code starts at 3, then becomes (3 << 6) | 0x29 = 0xE9.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  char32_t code = extra == 3 ? c & 0x07u : extra == 2 ? c & 0x0Fu : extra == 1 ? c & 0x1Fu : c;
  while (extra-- > 0 && i < end) code = (code << 6) | (d[i++] & 0x3Fu);
  return code;
}

std::optional<ConsoleFont> LoadFont(const std::string& path) {
  auto data = ReadGzip(path);
  if (!data || data->size() < 32 || Le32(*data, 0) != PSF2_MAGIC) return std::nullopt;
  ConsoleFont f;
  f.data = std::move(*data);
  const uint32_t header = Le32(f.data, 8), flags = Le32(f.data, 12), count = Le32(f.data, 16),
                 bytes = Le32(f.data, 20), height = Le32(f.data, 24), width = Le32(f.data, 28);
  if (width != GLYPH_WIDTH || height != GLYPH_HEIGHT || bytes != GLYPH_WIDTH / 8 * GLYPH_HEIGHT) return std::nullopt;
  f.glyph_start = header;
  f.glyph_bytes = bytes;
  f.glyph_count = count;
  const std::size_t table = header + static_cast<std::size_t>(count) * bytes;
  // The glyph bitmaps end where the table starts, so this bound also lets GlyphBits index any
  // mapped glyph without checks.
  if (table > f.data.size() || (flags & PSF2_HAS_UNICODE_TABLE) == 0) return std::nullopt;
  std::size_t i = table;
  for (std::size_t g = 0; g < count && i < f.data.size(); ++g) {
    bool in_sequence = false;
    while (i < f.data.size() && f.data[i] != PSF2_SEPARATOR) {
      if (f.data[i] == PSF2_SEQUENCE_START) {
        in_sequence = true;
        ++i;
        continue;
      }
      const char32_t code = DecodeUtf8(f.data, i, f.data.size());
      // Code points after a sequence start form combinations, not single characters, so they are
      // skipped until the separator ends this glyph's entry. emplace keeps the first glyph when a
      // code point occurs twice.
      if (!in_sequence) f.by_code.emplace(code, g);
    }
    ++i;
  }
  return f;
}

std::optional<std::array<uint8_t, GLYPH_WIDTH * GLYPH_HEIGHT>> GlyphBits(const ConsoleFont& f, char32_t code) {
  const auto it = f.by_code.find(code);
  if (it == f.by_code.end()) return std::nullopt;
  std::array<uint8_t, GLYPH_WIDTH * GLYPH_HEIGHT> out{};
  const std::size_t at = f.glyph_start + it->second * f.glyph_bytes;
  for (int y = 0; y < GLYPH_HEIGHT; ++y)
    for (int x = 0; x < GLYPH_WIDTH; ++x) {
      // Each row is two bytes with the leftmost pixel in the high bit: x = 9 reads the second byte
      // and shifts it by 6.
      const uint8_t byte = f.data[at + static_cast<std::size_t>(y * 2 + x / 8)];
      out[static_cast<std::size_t>(y * GLYPH_WIDTH + x)] = (byte >> (7 - x % 8)) & 1u;
    }
  return out;
}

}  // namespace

std::optional<int> GlyphOf(char c) {
  if (c == ' ') return SPACE_GLYPH;
  const int g = static_cast<unsigned char>(c) - 65;
  // Glyph 39 is reached only through the space, so "h" (104 - 65 = 39) is refused. Lower-case "a"
  // passes as glyph 32, which shows 7.
  if (g < 0 || g >= SPACE_GLYPH) return std::nullopt;
  return g;
}

std::optional<char> TextCharFor(char shown) {
  if (shown == '0') shown = 'O';
  shown = static_cast<char>(std::toupper(static_cast<unsigned char>(shown)));
  // Searches by what a glyph shows: "1" is found at 26 and returned as character 91, "[".
  for (int g = 0; g < GLYPH_COUNT; ++g)
    if (GLYPH_SHOWS[static_cast<std::size_t>(g)] == shown) return g == SPACE_GLYPH ? ' ' : static_cast<char>(g + 65);
  return std::nullopt;
}

std::optional<GlyphStrip> LoadGlyphStrip(const std::string& psf_gz_path) {
  const auto font = LoadFont(psf_gz_path);
  if (!font) return std::nullopt;
  GlyphStrip strip;
  for (int g = 0; g < GLYPH_COUNT; ++g) {
    const auto bits = GlyphBits(*font, static_cast<char32_t>(GLYPH_SHOWS[static_cast<std::size_t>(g)]));
    // One missing character fails the whole strip, so callers never get a partly filled one.
    if (!bits) return std::nullopt;
    for (int y = 0; y < GLYPH_HEIGHT; ++y)
      for (int x = 0; x < GLYPH_WIDTH; ++x)
        strip.bits[static_cast<std::size_t>(y * STRIP_WIDTH + g * GLYPH_WIDTH + x)] =
            (*bits)[static_cast<std::size_t>(y * GLYPH_WIDTH + x)];
  }
  return strip;
}

Bitmap Scale2x(const Bitmap& in) {
  Bitmap out{in.width * 2, in.height * 2, {}};
  out.bits.resize(static_cast<std::size_t>(out.width * out.height));
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      const bool p = in.At(x, y), a = in.At(x, y - 1), b = in.At(x + 1, y), c = in.At(x - 1, y), d = in.At(x, y + 1);
      // The entries are the top left, top right, bottom left and bottom right quarters. The two
      // inequalities leave straight edges alone. A clear pixel with set neighbours above and to
      // the left, and clear ones to the right and below, gets only its top left quarter set.
      const bool e[4] = {c == a && c != d && a != b ? a : p, a == b && a != c && b != d ? b : p,
                         d == c && d != b && c != a ? c : p, b == d && b != a && d != c ? d : p};
      for (int k = 0; k < 4; ++k)
        out.bits[static_cast<std::size_t>((2 * y + k / 2) * out.width + 2 * x + k % 2)] = e[k] ? 1 : 0;
    }
  return out;
}

Bitmap StraightGlyph(const GlyphStrip& strip, int g) {
  Bitmap base{GLYPH_WIDTH / 2, GLYPH_HEIGHT / 2, {}};
  base.bits.resize(static_cast<std::size_t>(base.width * base.height));
  // Keeps the top left pixel of each 2x2 block and ignores the other three, which loses nothing
  // only while the font's design is doubled.
  for (int y = 0; y < base.height; ++y)
    for (int x = 0; x < base.width; ++x)
      base.bits[static_cast<std::size_t>(y * base.width + x)] = strip.At(g * GLYPH_WIDTH + 2 * x, 2 * y) ? 1 : 0;
  return Scale2x(base);
}
