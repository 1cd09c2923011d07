// The emulated screen as a VGA monitor shows it, as 0x00RRGGBB pixels.
//
// Colour path: a 4-bit pixel (text and mode 12h) goes through the colour plane
// enable and the attribute palette (with the colour select bits when the mode
// control asks for them) to a DAC colour; a mode 13h pixel names the DAC
// colour directly. While the attribute controller has the palette address
// source bit clear (palette being written) the screen is black.
// Text mode: blink is shown steadily (the character always visible); with
// blink off, attribute bit 7 selects bright backgrounds.
#include "present.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "font.h"
#include "memory.h"
#include "plane_pixels.h"
#include "video.h"
#include "vga_local.h"

namespace {

constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROW_BYTES = TEXT_COLUMNS * 2;
// Eight dots come from the font and the ninth is a gap or a repeat of the eighth, so 80 cells make
// 720 pixels.
constexpr int CELL_WIDTH = 9;
constexpr int TEXT_WIDTH = TEXT_COLUMNS * CELL_WIDTH;
constexpr int TEXT_HEIGHT = 400;
constexpr int PLANAR_WIDTH = 640;
constexpr int PLANAR_HEIGHT = 480;
constexpr int PLANAR_ROW_BYTES = PLANAR_WIDTH / 8;
constexpr int LINEAR_WIDTH = 320;
constexpr int LINEAR_HEIGHT = 200;
constexpr size_t LINEAR_PICTURE_PIXELS = size_t{LINEAR_WIDTH} * LINEAR_HEIGHT;
// Ties the 80-byte row stride used here to the plane size in the header (80 * 480 = 38400); the
// copies and row offsets below rely on both agreeing.
static_assert(size_t{PLANAR_ROW_BYTES} * PLANAR_HEIGHT == PLANAR_PICTURE_BYTES);


// Resolves all 16 pixel values to RGB once per picture, so the drawing loops need a single table
// lookup per pixel.
Palette16 AttributeColors() {
  Palette16 colors{};
  const auto& a = vga_attr.regs;
  const uint8_t select = a[ATTR_COLOR_SELECT];
  for (uint8_t i = 0; i < 16; ++i) {
    // Disabled planes drop out before the palette lookup: with plane enable 07h, pixel 0Ch reads
    // palette register 4.
    uint8_t index = a[i & a[ATTR_PLANE_ENABLE] & 0x0F];
    // Colour select bits 0-1 replace palette bits 4-5: index 3Ah with select 01h becomes 1Ah.
    if (a[ATTR_MODE_CONTROL] & ATTR_MODE_P54_SELECT) index = static_cast<uint8_t>((index & 0x0F) | (select & 0x03) << 4);
    // Colour select bits 2-3 become DAC index bits 6-7 in either case, choosing one of four groups
    // of 64: select 04h turns 1Ah into 5Ah.
    index = static_cast<uint8_t>((index & 0x3F) | (select & 0x0C) << 4);
    colors[i] = vga_dac.rgb32[index];
  }
  return colors;
}

// Writes 720x400 pixels without checking out; RenderPicture has checked its size before the call.
void RenderText(std::span<uint32_t> out) {
  const Palette16 colors = AttributeColors();
  const auto text = TextMemory();
  const uint8_t mode_control = vga_attr.regs[ATTR_MODE_CONTROL];
  const bool blink = (mode_control & ATTR_MODE_BLINK) != 0;
  const bool line_graphics = (mode_control & ATTR_MODE_LINE_GRAPHICS) != 0;
  // The register holds the last scan line, so 15 means 16 lines. Adding 1 also keeps the divisor
  // below from being zero.
  const int cell_height = (vga_crtc.regs[CRTC_MAX_SCAN_LINE] & 0x1F) + 1;
  // The CRTC counts character cells, while text memory holds two bytes per cell.
  const uint32_t start = uint32_t{CrtcStartAddress()} * 2;
  const int preset = CrtcPresetRowScan();
  for (int y = 0; y < TEXT_HEIGHT; ++y) {
    // The preset row scan moves the text up by whole lines: with preset 5 and 16-line cells, y 0
    // shows scan 5 of the first row and y 11 starts the second row.
    const int line = y + preset;
    const int scan = line % cell_height;
    const uint32_t row_address = start + static_cast<uint32_t>(line / cell_height * TEXT_ROW_BYTES);
    uint32_t* px = &out[static_cast<size_t>(y * TEXT_WIDTH)];
    for (int column = 0; column < TEXT_COLUMNS; ++column) {
      // Wraps each cell separately, so a row that runs past the end of text memory continues at
      // its beginning.
      const uint32_t address = (row_address + static_cast<uint32_t>(column * 2)) % TEXT_MEMORY_SIZE;
      const uint8_t ch = text[address];
      const uint8_t attribute = text[address + 1];
      const uint32_t fg = colors[attribute & 0x0F];
      const uint32_t bg = colors[blink ? (attribute >> 4 & 0x07) : (attribute >> 4)];
      // A cell may be up to 32 lines high but the font has 16; the lines below the glyph show
      // background.
      const uint8_t bits = scan < 16 ? kFont8x16[ch][static_cast<size_t>(scan)] : 0;
      for (int k = 0; k < 8; ++k) *px++ = (bits >> (7 - k) & 1) ? fg : bg;
      // The ninth dot repeats the eighth for the line-drawing characters.
      *px++ = (line_graphics && ch >= 0xC0 && ch <= 0xDF && (bits & 1)) ? fg : bg;
    }
  }
}

// The plane bytes shown from the CRTC start address on, in pieces that do not
// cross the end of the planes' 64 KB (where the address wraps): `use` gets
// each piece's plane offset, its length and its place in the picture.
template <typename Use>
void ForShownPlaneBytes(Use use) {
  const uint32_t start = CrtcStartAddress() & (PLANE_SIZE - 1);
  // From start C000h, 16384 bytes remain before the wrap, so the first piece has 16384 bytes and
  // the second takes the other 22016 from offset 0. One wrap is enough, as a picture is shorter
  // than a plane.
  const size_t first = std::min<size_t>(PLANAR_PICTURE_BYTES, PLANE_SIZE - start);
  use(size_t{start}, first, size_t{0});
  if (first < PLANAR_PICTURE_BYTES) use(size_t{0}, PLANAR_PICTURE_BYTES - first, first);
}

void RenderPlanar(std::span<uint32_t> out) {
  const Palette16 colors = AttributeColors();
  const auto& planes = vga_planes.plane;
  ForShownPlaneBytes([&](size_t at, size_t count, size_t place) {
    // Each plane byte gives eight pixels, hence the factor of 8 from place in the picture to place
    // in out.
    ExpandPlaneBytes({&planes[0][at], &planes[1][at], &planes[2][at], &planes[3][at]}, count, colors,
                     out.data() + place * 8);
  });
}

// Mode 13h pixels are read from conventional memory, not from vga_planes, and the CRTC start
// address plays no part.
const uint8_t* LinearMemory() { return ConventionalBase() + VGA_LINEAR_BASE; }

void ExpandColours(std::span<const uint8_t> colours, const std::array<uint32_t, 256>& palette, uint32_t* out) {
  for (size_t i = 0; i < colours.size(); ++i) out[i] = palette[colours[i]];
}

// The mode of the picture's source now (0: none).
uint8_t SourceModeNow() {
  return AttrDisplayOn() && (vga_planes.mode == 0x12 || vga_planes.mode == 0x13) ? vga_planes.mode : 0;
}

}  // namespace

// For mode 0 only the mode is set; bytes and colours keep their earlier contents and must not be
// used.
void TakePictureSource(PictureSource& source) {
  source.mode = SourceModeNow();
  if (source.mode == 0x13) {
    std::copy_n(LinearMemory(), LINEAR_PICTURE_PIXELS, source.bytes.begin());
    source.colours = vga_dac.rgb32;
  } else if (source.mode == 0x12) {
    ForShownPlaneBytes([&](size_t at, size_t count, size_t place) {
      for (size_t p = 0; p < 4; ++p) {
        // The planes are stored one after another with the start address and wrap already
        // resolved, so row y of plane p is at p * 38400 + y * 80.
        std::copy_n(&vga_planes.plane[p][at], count, source.bytes.begin() + p * PLANAR_PICTURE_BYTES + place);
      }
    });
    const Palette16 colors = AttributeColors();
    // Only the first 16 entries are written in mode 12h. The rest may be left from an earlier mode
    // 13h picture, so comparisons must stop at 16.
    std::copy(colors.begin(), colors.end(), source.colours.begin());
  }
}

bool ScreenShowsSource(const PictureSource& source) {
  if (source.mode == 0 || source.mode != SourceModeNow()) return false;
  if (source.mode == 0x13) {
    return std::equal(vga_dac.rgb32.begin(), vga_dac.rgb32.end(), source.colours.begin()) &&
           std::equal(LinearMemory(), LinearMemory() + LINEAR_PICTURE_PIXELS, source.bytes.begin());
  }
  const Palette16 colors = AttributeColors();
  bool same = std::equal(colors.begin(), colors.end(), source.colours.begin());
  ForShownPlaneBytes([&](size_t at, size_t count, size_t place) {
    // Once a difference is found, the remaining planes are skipped, in the second piece after a
    // wrap too.
    for (size_t p = 0; p < 4 && same; ++p) {
      const uint8_t* plane = &vga_planes.plane[p][at];
      const auto taken = source.bytes.begin() + static_cast<ptrdiff_t>(p * PLANAR_PICTURE_BYTES + place);
      same = std::equal(plane, plane + count, taken);
    }
  });
  return same;
}

PictureSize SourceSize(const PictureSource& source) {
  switch (source.mode) {
    case 0x12: return {PLANAR_WIDTH, PLANAR_HEIGHT};
    case 0x13: return {LINEAR_WIDTH, LINEAR_HEIGHT};
    default: return {};
  }
}

void ExpandSourceRow(const PictureSource& source, int y, Band columns, std::span<uint32_t> out) {
  const PictureSize size = SourceSize(source);
  // Mode 0 has height 0 and leaves here, so the else branch below deals with mode 12h alone. out
  // must span the full width even for a narrow band.
  if (y < 0 || y >= size.height || out.size() < static_cast<size_t>(size.width)) return;
  const size_t end = std::min<size_t>(columns.end, static_cast<size_t>(size.width));
  const uint8_t* b = source.bytes.data();
  if (source.mode == 0x13) {
    if (columns.first >= end) return;
    const uint8_t* row = b + static_cast<size_t>(y) * LINEAR_WIDTH;
    ExpandColours({row + columns.first, end - columns.first}, source.colours, out.data() + columns.first);
  } else {
    const size_t first_byte = columns.first / 8u;
    // Rounds the end up as first_byte rounds down: columns 5..16 (end 17) take bytes 0..2 and
    // write pixels 0..23. The width is a multiple of 8, so this stays inside the row.
    const size_t end_byte = (end + 7) / 8;
    if (first_byte >= end_byte) return;
    Palette16 colors{};
    std::copy_n(source.colours.begin(), colors.size(), colors.begin());
    const uint8_t* row = b + static_cast<size_t>(y) * PLANAR_ROW_BYTES + first_byte;
    ExpandPlaneBytes({row, row + PLANAR_PICTURE_BYTES, row + 2 * PLANAR_PICTURE_BYTES, row + 3 * PLANAR_PICTURE_BYTES},
                     end_byte - first_byte, colors, out.data() + first_byte * 8);
  }
}

void ExpandSource(const PictureSource& source, std::span<uint32_t> out) {
  const PictureSize size = SourceSize(source);
  const auto width = static_cast<size_t>(size.width);
  // A buffer that is too small is left untouched, not partly filled.
  if (out.size() < width * static_cast<size_t>(size.height)) return;
  const Band whole{0, static_cast<uint16_t>(width)};
  for (int y = 0; y < size.height; ++y) {
    ExpandSourceRow(source, y, whole, out.subspan(static_cast<size_t>(y) * width, width));
  }
}

namespace {

// The bytes first..end-1 of two runs of n bytes that hold every difference
// between them (none when they are the same), eight bytes at a time.
Band DifferingBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  // Copying through memcpy allows reads from unaligned addresses, which row offsets can give.
  const auto word_at = [](const uint8_t* p) {
    uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  size_t first = 0;
  for (; first + 8 <= n; first += 8) {
    const uint64_t x = word_at(a + first) ^ word_at(b + first);
    if (x != 0) {
      // On a little-endian host the lowest address is the lowest byte of the word, so trailing
      // zero bits count equal leading bytes: 16 to 23 of them mean the difference is at byte 2.
      first += static_cast<size_t>(std::countr_zero(x) / 8);
      break;
    }
  }
  while (first < n && a[first] == b[first]) ++first;
  // Past this point a differing byte exists at first, which stops the backward search before it
  // can pass it.
  if (first == n) return {};
  size_t end = n;
  for (; end >= first + 8; end -= 8) {
    const uint64_t x = word_at(a + end - 8) ^ word_at(b + end - 8);
    if (x != 0) {
      // The mirror of the forward search: leading zero bits count the equal bytes at the end of
      // the word.
      end -= static_cast<size_t>(std::countl_zero(x) / 8);
      break;
    }
  }
  while (a[end - 1] == b[end - 1]) --end;
  return {static_cast<uint16_t>(first), static_cast<uint16_t>(end)};
}

}  // namespace

void KeepChangedSourceRows(const PictureSource& source, PictureSource& shown, std::span<Band> changed) {
  const PictureSize size = SourceSize(source);
  const size_t colours = source.mode == 0x13 ? 256 : 16;
  // Must be worked out before shown is updated at the end. A new colour can alter pixels whose
  // bytes stayed the same, so the byte comparison alone is not enough.
  const bool all = source.mode != shown.mode ||
                   !std::equal(source.colours.begin(), source.colours.begin() + static_cast<ptrdiff_t>(colours),
                               shown.colours.begin());
  // A row's bytes: one run of colour numbers, or a run in each of the four
  // planes, each byte 8 pixels.
  const size_t run = source.mode == 0x13 ? LINEAR_WIDTH : PLANAR_ROW_BYTES;
  const size_t runs = source.mode == 0x13 ? 1 : 4;
  const uint16_t pixels_a_byte = source.mode == 0x13 ? 1 : 8;
  // Rows beyond the entries of changed are neither compared nor copied.
  const size_t rows = std::min(changed.size(), static_cast<size_t>(size.height));
  for (size_t y = 0; y < rows; ++y) {
    Band bytes{};
    for (size_t r = 0; r < runs; ++r) {
      const size_t at = r * PLANAR_PICTURE_BYTES + y * run;
      // The band covers the differences of all planes: bytes 3..4 in one and 10 in another give
      // {3, 11}, which becomes columns {24, 88} below.
      bytes = BandUnion(bytes, DifferingBytes(&source.bytes[at], &shown.bytes[at], run));
    }
    if (bytes.first < bytes.end) {
      for (size_t r = 0; r < runs; ++r) {
        const size_t at = r * PLANAR_PICTURE_BYTES + y * run;
        std::copy_n(&source.bytes[at], run, &shown.bytes[at]);
      }
    }
    // Comes after the copy, so whole rows are reported while only rows with differing bytes are
    // copied.
    if (all) bytes = {0, static_cast<uint16_t>(run)};
    changed[y] = {static_cast<uint16_t>(bytes.first * pixels_a_byte), static_cast<uint16_t>(bytes.end * pixels_a_byte)};
  }
  shown.mode = source.mode;
  std::copy_n(source.colours.begin(), colours, shown.colours.begin());
}

PictureSize CurrentPictureSize() {
  switch (vga_planes.mode) {
    case 0x12: return {PLANAR_WIDTH, PLANAR_HEIGHT};
    case 0x13: return {LINEAR_WIDTH, LINEAR_HEIGHT};
    default: return {TEXT_WIDTH, TEXT_HEIGHT};
  }
}

void RenderPicture(std::span<uint32_t> out) {
  const PictureSize size = CurrentPictureSize();
  const size_t count = static_cast<size_t>(size.width * size.height);
  if (out.size() < count) return;
  // The dark screen keeps the size of its mode and is filled with black; pixels of out past the
  // picture are untouched.
  if (!AttrDisplayOn()) {
    std::fill_n(out.begin(), count, 0u);
    return;
  }
  switch (vga_planes.mode) {
    case 0x12: RenderPlanar(out); break;
    case 0x13: ExpandColours({LinearMemory(), LINEAR_PICTURE_PIXELS}, vga_dac.rgb32, out.data()); break;
    default: RenderText(out); break;
  }
}

int TextTopRow() {
  // Start address 160 gives row 2; a preset row scan of 8 or more, half a 16-line cell, rounds it
  // up to 3.
  return CrtcStartAddress() / TEXT_COLUMNS + (CrtcPresetRowScan() >= 8 ? 1 : 0);
}

uint64_t HashPicture(std::span<const uint32_t> pixels) {
  uint64_t hash = 14695981039346656037ull;
  for (const uint32_t p : pixels) {
    // Shifts 0, 8 and 16 take blue, green and red; the top byte is left out. The product is meant
    // to wrap at 64 bits.
    for (int shift = 0; shift < 24; shift += 8) hash = (hash ^ (p >> shift & 0xFF)) * 1099511628211ull;
  }
  return hash;
}
