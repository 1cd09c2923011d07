// Turns the emulated screen into an RGB picture, as a VGA monitor would show it:
// text mode 03h as 720x400 (9-dot cells, 8x16 code page 437 font) from the CRTC
// start address and preset row scan; mode 12h as 640x480 from the four planes
// through the attribute palette and the DAC; mode 13h as 320x200 through the DAC.
// All three are shown at 4:3 by the backends.
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct PictureSize {
  int width = 0;
  int height = 0;
};

inline constexpr int MAX_PICTURE_WIDTH = 720;
inline constexpr int MAX_PICTURE_HEIGHT = 480;

// Size of the picture of the current mode.
PictureSize CurrentPictureSize();
// Renders the current screen into out (width*height pixels, 0x00RRGGBB, rows
// from the top). out must hold at least width*height entries.
void RenderPicture(std::span<uint32_t> out);

// A graphics picture before its colours are looked up, as the window hands it
// from the program's thread to its presenter: mode 13h's colour numbers with
// the DAC's 256 colours, or mode 12h's shown bytes of the four planes with the
// 16 colours of the attribute palette; a quarter or less of the bytes of its
// pixels, and what decides them all.
inline constexpr size_t PLANAR_PICTURE_BYTES = 640 / 8 * 480;  // of each plane
struct PictureSource {
  uint8_t mode = 0;  // 0x12 or 0x13; 0 when RenderPicture alone gives the picture
  std::array<uint8_t, 4 * PLANAR_PICTURE_BYTES> bytes{};
  std::array<uint32_t, 256> colours{};
};
// The current picture's source; mode 0 in text mode and while the screen is
// dark (the attribute palette being written).
void TakePictureSource(PictureSource& source);
// True when the screen now gives the same picture as `source` (a source of
// mode 0: false): what TakePictureSource would take, compared without taking
// it, by the bytes and colours of the mode alone.
bool ScreenShowsSource(const PictureSource& source);
// The pixels RenderPicture gives for that moment (out as large as the picture).
void ExpandSource(const PictureSource& source, std::span<uint32_t> out);
// The size of a source's picture ({0, 0} for mode 0).
PictureSize SourceSize(const PictureSource& source);
// Rows or columns first..end-1 of a picture; none when end is not past first.
struct Band {
  uint16_t first = 0;
  uint16_t end = 0;
  bool operator==(const Band&) const = default;
};
// The least band that holds both.
constexpr Band BandUnion(Band a, Band b) {
  if (a.end <= a.first) return b;
  if (b.end <= b.first) return a;
  return {a.first < b.first ? a.first : b.first, a.end > b.end ? a.end : b.end};
}
// Row y of the pixels ExpandSource gives, the columns `columns` of it alone
// (in mode 12h widened to whole plane bytes of 8 pixels), into the same
// columns of out (at least the picture's width).
void ExpandSourceRow(const PictureSource& source, int y, Band columns, std::span<uint32_t> out);
// Gives in `changed` (an entry a picture row, as many as it holds) the columns
// of each row of `source` whose pixels differ from those `shown` gives (whole
// rows when the mode or the colours differ, none for an unchanged row) and
// copies the changed rows into `shown`, which then gives the source's
// picture. Only the bytes and colours of the mode are read.
void KeepChangedSourceRows(const PictureSource& source, PictureSource& shown, std::span<Band> changed);

// The text-mode view for the terminal backend: which character row is at the
// top of the screen (start address / 80 plus preset row scan / 16, rounded).
int TextTopRow();

// FNV-1a over the red, green and blue bytes of every pixel, low byte first:
// the per-refresh hash that captures and the page write (KAV_CAPTURE_HASHES).
uint64_t HashPicture(std::span<const uint32_t> pixels);
