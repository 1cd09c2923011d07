// Build-time generator: takes the 8x16 glyphs of code page 437 from Linux
// console fonts (PSF1 or PSF2 with a Unicode table, gzip-compressed) and writes
// them as a C++ table. Each character comes from the first font that has it.
// Usage: kav_fontgen <out.cpp> <font.psf.gz>...
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Unicode code point of each code page 437 character (00h-1Fh and 7Fh as the
// graphic symbols the VGA font shows for them).
constexpr std::array<uint16_t, 256> CP437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Fonts that lack a pointer triangle have its twin.
constexpr std::array<std::array<uint16_t, 2>, 2> ALTERNATES = {{{0x25BA, 0x25B6}, {0x25C4, 0x25C0}}};

constexpr size_t GLYPH_ROWS = 16;

bool ReadAll(const char* path, std::vector<uint8_t>& out) {
  gzFile f = gzopen(path, "rb");
  if (!f) return false;
  std::array<uint8_t, 65536> chunk{};
  int n = 0;
  while ((n = gzread(f, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
    out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  }
  gzclose(f);
  return n == 0;
}

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | d[at + 3] << 24);
}

// Decodes one UTF-8 sequence at d[i] (advancing i); returns 0 for a bad one.
uint32_t Utf8(const std::vector<uint8_t>& d, size_t& i, size_t end) {
  const uint8_t b = d[i++];
  int more = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  uint32_t cp = more == 0 ? b : more == 1 ? (b & 0x1Fu) : more == 2 ? (b & 0x0Fu) : (b & 0x07u);
  for (; more > 0; --more) {
    if (i >= end) return 0;
    cp = cp << 6 | (d[i++] & 0x3Fu);
  }
  return cp;
}

struct Font {
  std::vector<uint8_t> glyphs;   // count * height bytes
  size_t height = 0;
  std::map<uint32_t, size_t> by_codepoint;
};

bool ParsePsf(const std::vector<uint8_t>& d, Font& font) {
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    const size_t count = (d[2] & 1) ? 512 : 256;
    font.height = d[3];
    const size_t table = 4 + count * font.height;
    if (!(d[2] & 2) || d.size() < table) return false;
    font.glyphs.assign(d.begin() + 4, d.begin() + static_cast<long>(table));
    size_t glyph = 0;
    for (size_t i = table; i + 1 < d.size() && glyph < count; i += 2) {
      const uint16_t u = static_cast<uint16_t>(d[i] | d[i + 1] << 8);
      if (u == 0xFFFF) ++glyph;
      else if (u != 0xFFFE) font.by_codepoint.emplace(u, glyph);
    }
    return true;
  }
  if (d.size() >= 32 && Le32(d, 0) == 0x864AB572u) {
    const uint32_t header = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16), bytes = Le32(d, 20);
    font.height = Le32(d, 24);
    if (Le32(d, 28) != 8 || bytes != font.height || !(flags & 1)) return false;
    const size_t table = header + size_t{count} * bytes;
    if (d.size() < table) return false;
    font.glyphs.assign(d.begin() + header, d.begin() + static_cast<long>(table));
    size_t glyph = 0;
    for (size_t i = table; i < d.size() && glyph < count;) {
      if (d[i] == 0xFF) { ++glyph; ++i; continue; }
      if (d[i] == 0xFE) { ++i; continue; }
      const uint32_t cp = Utf8(d, i, d.size());
      if (cp) font.by_codepoint.emplace(cp, glyph);
    }
    return true;
  }
  return false;
}

// The glyph rows of one code point from the first font that has it (or its twin).
const uint8_t* FindGlyph(const std::vector<Font>& fonts, uint16_t cp) {
  for (const Font& font : fonts) {
    auto it = font.by_codepoint.find(cp);
    for (const auto& alt : ALTERNATES) {
      if (it == font.by_codepoint.end() && alt[0] == cp) it = font.by_codepoint.find(alt[1]);
    }
    if (it != font.by_codepoint.end()) return &font.glyphs[it->second * GLYPH_ROWS];
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kav_fontgen <out.cpp> <font.psf.gz>...\n");
    return 2;
  }
  std::vector<Font> fonts;
  std::string sources;
  for (int i = 2; i < argc; ++i) {
    std::vector<uint8_t> data;
    Font font;
    if (!ReadAll(argv[i], data) || !ParsePsf(data, font) || font.height != GLYPH_ROWS) {
      std::fprintf(stderr, "kav_fontgen: %s is not an 8x16 PSF font with a Unicode table\n", argv[i]);
      return 1;
    }
    const std::string path(argv[i]);
    sources += (sources.empty() ? "" : ", ") + path.substr(path.find_last_of('/') + 1);
    fonts.push_back(std::move(font));
  }
  std::string out = "// Generated by kav_fontgen from " + sources +
                    "; do not edit.\n#include \"platform/font.h\"\n\nconst FontTable kFont8x16 = {{\n";
  int missing = 0;
  for (size_t c = 0; c < CP437.size(); ++c) {
    // Character 00h is blank, as on the VGA.
    const uint8_t* glyph = c == 0 ? nullptr : FindGlyph(fonts, CP437[c]);
    if (!glyph && c != 0) {
      std::fprintf(stderr, "kav_fontgen: no glyph for code page 437 character %02zXh (U+%04X)\n", c, CP437[c]);
      ++missing;
    }
    out += "    {{";
    for (size_t row = 0; row < GLYPH_ROWS; ++row) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X%s", glyph ? glyph[row] : 0, row + 1 < GLYPH_ROWS ? ", " : "");
      out += hex;
    }
    out += "}},\n";
  }
  out += "}};\n";
  if (missing > 0) return 1;
  FILE* f = std::fopen(argv[1], "w");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "kav_fontgen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
