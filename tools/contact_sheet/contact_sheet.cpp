// kav_contact_sheet DIR OUT.png: one PNG of every picture, font, mask and
// table of the show folder DIR, and renders of the three objects, so that the
// whole set can be looked at together. Files are decoded by the layouts their
// readers use; a missing file leaves its panel grey.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "assets/data/object_file.h"
#include "platform/png_file.h"
#include "tools/contact_sheet/render.h"

namespace {

constexpr Colour BACKGROUND{48, 48, 56};
constexpr Colour MISSING{110, 110, 110};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A picture file: palette of n colours, then width x height pixels.
struct Picture {
  std::vector<Colour> palette;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
};

std::optional<Picture> Decode(const std::vector<uint8_t>& f, int n, int w, int max_h) {
  const std::size_t start = 32 + 3 * static_cast<std::size_t>(n);
  if (f.size() < start) return std::nullopt;
  Picture p;
  for (int i = 0; i < n; ++i)
    p.palette.push_back({f[32 + 3 * static_cast<std::size_t>(i)], f[33 + 3 * static_cast<std::size_t>(i)],
                         f[34 + 3 * static_cast<std::size_t>(i)]});
  p.width = w;
  p.height = std::min(max_h, static_cast<int>((f.size() - start) / static_cast<std::size_t>(w)));
  p.pixels.assign(f.begin() + static_cast<std::ptrdiff_t>(start),
                  f.begin() + static_cast<std::ptrdiff_t>(start + static_cast<std::size_t>(w * p.height)));
  return p;
}

// The colour of a pixel, grey where a short file holds none.
Colour ColourAt(const std::optional<Picture>& p, int x, int y) {
  if (!p || x >= p->width || y >= p->height) return MISSING;
  const uint8_t v = p->pixels[static_cast<std::size_t>(y * p->width + x)];
  return v < p->palette.size() ? p->palette[v] : MISSING;
}

void Blank(Canvas& c, int x, int y, int w, int h) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) c.Put(x + i, y + j, MISSING);
}

// Draws a picture scaled by an integer factor; colour index mask keeps only
// the low bits (the 640x480 pictures show pixel n as colour n & 15).
void Blit(Canvas& c, int x, int y, const std::optional<Picture>& p, int scale, int w, int h, uint8_t transparent = 0,
          bool use_transparent = false) {
  if (!p) {
    Blank(c, x, y, w * scale, h * scale);
    return;
  }
  for (int j = 0; j < p->height; ++j)
    for (int i = 0; i < p->width; ++i) {
      const uint8_t v = p->pixels[static_cast<std::size_t>(j * p->width + i)];
      if (use_transparent && v == transparent) continue;
      const Colour col = v < p->palette.size() ? p->palette[v] : Colour{255, 0, 255};
      for (int b = 0; b < scale; ++b)
        for (int a = 0; a < scale; ++a) c.Put(x + i * scale + a, y + j * scale + b, col);
    }
}

Colour Dac(int r, int g, int b) {
  auto q = [](int v) { return static_cast<uint8_t>(std::clamp(v & 63, 0, 63) * 255 / 63); };
  return {q(r), q(g), q(b)};
}

// The ripple pool at wave phase 0 as the effect shades it, with the mask
// pressed in at its darkest (35), 2x2 blocks in a 320x200 frame.
void Ripple(Canvas& c, int x0, int y0, const std::vector<uint8_t>& pal, const std::vector<uint8_t>& dist,
            const std::vector<uint8_t>& mask) {
  if (pal.size() < 800 || dist.size() < 32758) return Blank(c, x0, y0, 320, 200);
  std::vector<int> wave(2000);
  for (int k = 0; k < 2000; ++k) wave[static_cast<std::size_t>(k)] = static_cast<int>(std::round(301 - 280 * std::cos(2 * M_PI * k / 300)));
  auto colour = [&](int i) {
    const std::size_t t = 32 + 3 * static_cast<std::size_t>(255 - i);
    return Colour{pal[t], pal[t + 1], pal[t + 2]};
  };
  std::vector<int> prev(128, 0);
  for (int j = 0; j < 200; ++j)
    for (int i = 0; i < 320; ++i) c.Put(x0 + i, y0 + j, colour(0));
  for (int row = 127; row >= 1; --row)
    for (int col = 127; col >= 0; --col) {
      const std::size_t at = static_cast<std::size_t>(row * 128 + col);
      const int d = at < 16379 ? dist[2 * at] | dist[2 * at + 1] << 8 : 2 * static_cast<int>(std::round(8 * std::hypot(row - 64, col - 64)));
      const int h = wave[static_cast<std::size_t>(std::min(d / 2, 1999))];
      const int z = h / 16 + 315;
      const int sx = (col - 64) * 400 / z + 160, sy = (row - 64) * 400 / z + 100;
      int v = col >= 1 ? (h + 128 - prev[static_cast<std::size_t>(col - 1)]) & 255 : 0;
      prev[static_cast<std::size_t>(col)] = h;
      if (at < mask.size() && mask[at] != 0) v = (v - 35) & 255;
      if (col == 0 || row == 127) continue;
      for (int b = 0; b < 2; ++b)
        for (int a = 0; a < 2; ++a) c.Put(x0 + sx + a, y0 + sy + b, colour(v));
    }
}

// Every point of the table, coloured by depth layer with the dots' palette.
void Dots(Canvas& c, int x0, int y0, const std::vector<uint8_t>& table) {
  for (int j = 0; j < 200; ++j)
    for (int i = 0; i < 320; ++i) c.Put(x0 + i, y0 + j, Colour{});
  if (table.size() < 40000) return Blank(c, x0, y0, 320, 200);
  for (int layer = 99; layer >= 0; --layer)
    for (int slot = 0; slot < 200; ++slot) {
      const std::size_t i = 500 + static_cast<std::size_t>(layer * 200 + slot);
      if (i >= 20000) continue;
      const int off = table[2 * i] | table[2 * i + 1] << 8;
      c.Put(x0 + off % 320, y0 + off / 320, Dac(32 - layer / 4, 32 - layer / 4, 63 - layer / 2));
    }
}

void Strip(Canvas& c, int x, int y, const std::optional<Picture>& p) {
  if (!p) return Blank(c, x, y, 320, 50);
  const Colour bg = p->palette[30];
  for (int j = 0; j < 50; ++j)
    for (int i = 0; i < 320; ++i) c.Put(x + i, y + j, bg);
  Blit(c, x + 120, y, p, 1, 80, 50);
}

// The canvas as 0x00RRGGBB pixels for the PNG writer.
std::vector<uint32_t> CanvasPixels(const Canvas& c) {
  std::vector<uint32_t> rgb(c.pixels.size());
  for (size_t i = 0; i < rgb.size(); ++i) {
    const Colour p = c.pixels[i];
    rgb[i] = static_cast<uint32_t>(p.r) << 16 | static_cast<uint32_t>(p.g) << 8 | p.b;
  }
  return rgb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kav_contact_sheet DIR OUT.png\n");
    return 2;
  }
  const std::string dir = argv[1];
  auto file = [&](const char* name) { return ReadFile(dir + "/" + name); };
  Canvas c(1300, 1760, BACKGROUND);

  // The full-screen pictures: pixel values show their low four bits.
  auto low4 = [](std::optional<Picture> p) {
    if (p)
      for (auto& v : p->pixels) v &= 15;
    return p;
  };
  // kav.025 is stored one 800-pixel chunk ahead of where the show draws it.
  auto as_shown = [](std::optional<Picture> p) {
    if (p) p->pixels.insert(p->pixels.begin(), 800, 0);
    return p;
  };
  Blit(c, 0, 0, low4(as_shown(Decode(file("kav.025"), 256, 640, 480))), 1, 640, 480);
  Blit(c, 660, 0, low4(Decode(file("kav.026"), 256, 640, 480)), 1, 640, 480);
  Blit(c, 0, 490, low4(Decode(file("kav.027"), 16, 640, 480)), 1, 640, 480);

  const auto marble = Decode(file("kav.020"), 256, 320, 200);
  const auto night = Decode(file("kav.011"), 256, 320, 200);
  Blit(c, 660, 490, marble, 1, 320, 200);
  Blit(c, 980, 490, night, 1, 320, 200);
  Ripple(c, 660, 700, file("kav.006"), file("kav.008"), file("kav.007"));
  Dots(c, 980, 700, file("kav.009"));
  Strip(c, 660, 910, Decode(file("kav.010"), 32, 80, 50));

  // The ripple mask, white on black, beside the strip.
  const std::vector<uint8_t> mask = file("kav.007");
  for (std::size_t i = 0; i < mask.size() && i < 65536; ++i)
    c.Put(1010 + static_cast<int>(i % 128) + static_cast<int>(i / (128 * 256)) * 140,
          910 + static_cast<int>(i / 128 % 256), mask[i] ? Colour{255, 255, 255} : Colour{});

  // Fonts, twice the size: the title's over a flame-coloured ground (value 6
  // is transparent, value 3 the title's blue-grey), the credits' as shown.
  auto title = Decode(file("kav.021"), 8, 640, 32);
  if (title && title->palette.size() > 3) title->palette[3] = Dac(23, 31, 41);
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 1280; ++i) c.Put(i, 1180 + j, Dac(63, 32 + j / 2, j / 4));
  Blit(c, 0, 1180, title, 2, 640, 32, 6, true);
  auto credits = Decode(file("kav.028"), 2, 640, 32);
  if (credits) credits->palette = {Dac(0, 0, 0), Dac(50, 50, 63)};
  Blit(c, 0, 1250, credits, 2, 640, 32);

  // The objects as their effects show them, two views each.
  const auto column = ParseObjectFile(file("kav.030"));
  const auto knot = ParseObjectFile(file("kav.031"));
  const auto ring = ParseObjectFile(file("kav.032"));
  const int oy = 1330;
  for (int k = 0; k < 2; ++k) {
    const int y = oy + k * 210;
    for (int j = 0; j < 200; ++j)
      for (int i = 0; i < 320; ++i) {
        c.Put(i, y + j, ColourAt(marble, i, j));
        c.Put(330 + i, y + j, Colour{});
        c.Put(660 + i, y + j, ColourAt(night, i, j));
      }
    const double a = k == 0 ? 0.0 : 130.0, b = k == 0 ? 0.0 : 55.0;
    if (column) DrawMesh(c, 0, y, Pinch(*column), Turning::YThenX, a, b, -30, Ramp::Blue);
    if (ring) DrawMesh(c, 330, y, *ring, Turning::ZThenX, a + 20, b + 60, 0, Ramp::Glossy);
    if (knot) DrawMesh(c, 660, y, *knot, Turning::ZThenX, a + 10, b + 30, 0, Ramp::Glossy);
  }
  if (!WritePng(argv[2], CanvasPixels(c), c.width, c.height)) {
    std::fprintf(stderr, "kav_contact_sheet: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
