/*
 * Renders text into coverage masks and shades a mask as bevelled chrome. TextMask blurs each
 * glyph's bits through GlyphCoverage and sharpens the result into smooth edges. ChromeLogo derives
 * a height field from InsideDistance, lights it, and keeps the mask as the logo's coverage.
 * Composite and DropShadow apply logos and masks to an image in place, clipping at its borders.
 */
#include "assets/data/lettering.h"

#include <algorithm>
#include <cmath>

namespace {

// A glyph's bits, `factor` times finer than the font's 16x32 cell.
struct GlyphBits {
  int factor = 1;
  int width = GLYPH_WIDTH, height = GLYPH_HEIGHT;
  std::vector<uint8_t> bits;
  // Reads as clear outside the cell, so the blur can run past the edge without picking up a
  // neighbouring glyph.
  double At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0.0;
    return bits[static_cast<std::size_t>(y * width + x)];
  }
};

GlyphBits CellBits(const GlyphStrip& g, int glyph) {
  GlyphBits out;
  out.bits.resize(static_cast<std::size_t>(GLYPH_WIDTH * GLYPH_HEIGHT));
  for (int y = 0; y < GLYPH_HEIGHT; ++y)
    for (int x = 0; x < GLYPH_WIDTH; ++x)
      out.bits[static_cast<std::size_t>(y * GLYPH_WIDTH + x)] = g.At(glyph * GLYPH_WIDTH + x, y) ? 1 : 0;
  return out;
}

// Glyph bits twice as fine as the cell, with straight diagonals (Scale2x once more).
GlyphBits SmoothBits(const GlyphStrip& g, int glyph) {
  const Bitmap fine = Scale2x(StraightGlyph(g, glyph));
  GlyphBits out;
  out.factor = 2;
  out.width = fine.width;
  out.height = fine.height;
  out.bits = fine.bits;
  return out;
}

// Coverage of a glyph at real glyph coordinates: the bits blurred by a small
// Gaussian, so that the font's stair-stepped diagonals come out round when
// scaled up. bold widens every stroke toward the upper left.
double GlyphCoverage(const GlyphBits& g, double gx, double gy, double bold) {
  // Sigma is 1 in units of the finer bits, so the window reaches three sigma. With factor 2 the
  // blur is half as wide in cell pixels.
  constexpr int R = 3;
  constexpr double SIGMA2 = 2.0 * 1.0 * 1.0;
  gx *= g.factor;
  gy *= g.factor;
  const int cx = static_cast<int>(std::floor(gx)), cy = static_cast<int>(std::floor(gy));
  double sum = 0.0, weight = 0.0;
  for (int y = cy - R; y <= cy + R; ++y)
    for (int x = cx - R; x <= cx + R; ++x) {
      const double dx = x + 0.5 - gx, dy = y + 0.5 - gy;
      const double w = std::exp(-(dx * dx + dy * dy) / SIGMA2);
      double b = g.At(x, y);
      // A set bit to the right or below spreads to this one, weighted by bold, so 0.5 adds half a
      // bit. The reach is factor bits, which is one cell pixel at either resolution.
      for (int k = 1; k <= g.factor && bold > 0.0; ++k) {
        b = std::max({b, g.At(x + k, y) * bold, g.At(x, y + k) * bold});
      }
      sum += w * std::min(b, 1.0);
      weight += w;
    }
  return sum / weight;
}

}  // namespace

Mask TextMask(const GlyphStrip& glyphs, std::string_view text, double scale, double advance, double bold,
              bool straight_diagonals) {
  // The last glyph needs its full cell even when advance is smaller: 3 characters at advance 12
  // and scale 2 give (36 + 4) * 2 = 80 pixels.
  const int w = static_cast<int>(std::ceil((advance * static_cast<double>(text.size()) + (GLYPH_WIDTH - advance)) * scale));
  const int h = static_cast<int>(std::ceil(GLYPH_HEIGHT * scale));
  Mask m(w, h);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto glyph = GlyphOf(text[i]);
    // A character without a glyph leaves a gap like a space, since positions come from i.
    if (!glyph || *glyph == SPACE_GLYPH) continue;
    const double left = advance * static_cast<double>(i) * scale;
    const GlyphBits bits = straight_diagonals ? SmoothBits(glyphs, *glyph) : CellBits(glyphs, *glyph);
    for (int y = 0; y < h; ++y)
      for (int x = static_cast<int>(left); x < std::min(w, static_cast<int>(left + GLYPH_WIDTH * scale) + 1); ++x) {
        // Samples at pixel centres, mapped back to cell coordinates. The ramp below steepens with
        // scale: at scale 4 its slope is 3.6, so blurred values from about 0.36 to 0.64 span the
        // whole range 0 to 1.
        const double c = GlyphCoverage(bits, (x + 0.5 - left) / scale, (y + 0.5) / scale, bold);
        // A narrow ramp around the 0.5 contour keeps the edge smooth.
        const double cov = std::clamp((c - 0.5) * scale * 0.9 + 0.5, 0.0, 1.0);
        // Cells overlap when advance is below 16; taking the maximum stops a glyph's clear pixels
        // from erasing its neighbour.
        m.Ref(x, y) = std::max(m.At(x, y), cov);
      }
  }
  return m;
}

Mask CropMask(const Mask& m, int margin) {
  int x0 = m.width, y0 = m.height, x1 = -1, y1 = -1;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x)
      if (m.At(x, y) > 0.0) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  // With no set pixel x1 is still -1; a single clear pixel is returned, without the margin.
  if (x1 < 0) return Mask(1, 1);
  Mask out(x1 - x0 + 1 + 2 * margin, y1 - y0 + 1 + 2 * margin);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) out.Ref(x - x0 + margin, y - y0 + margin) = m.At(x, y);
  return out;
}

std::vector<double> InsideDistance(const Mask& m) {
  // Two-pass chamfer distance (steps 1 and sqrt 2).
  const double big = 1e9, diag = std::sqrt(2.0);
  const int w = m.width, h = m.height;
  std::vector<double> d(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  auto at = [&](int x, int y) -> double& { return d[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) at(x, y) = m.At(x, y) >= 0.5 ? big : 0.0;
  // Beyond the mask counts as clear, so a set pixel on the border gets distance 1 even if the
  // shape is cut off there.
  auto relax = [&](int x, int y, int dx, int dy, double step) {
    const int nx = x + dx, ny = y + dy;
    const double other = (nx < 0 || ny < 0 || nx >= w || ny >= h) ? 0.0 : at(nx, ny);
    at(x, y) = std::min(at(x, y), other + step);
  };
  // This pass carries distances from the left and above, the next from the right and below. Each
  // scan direction ensures that the neighbours it reads inside the mask are already updated.
  // Across the middle of a tall bar five pixels wide the final result is 1, 2, 3, 2, 1.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (at(x, y) == 0.0) continue;
      relax(x, y, -1, 0, 1.0);
      relax(x, y, 0, -1, 1.0);
      relax(x, y, -1, -1, diag);
      relax(x, y, 1, -1, diag);
    }
  for (int y = h - 1; y >= 0; --y)
    for (int x = w - 1; x >= 0; --x) {
      if (at(x, y) == 0.0) continue;
      relax(x, y, 1, 0, 1.0);
      relax(x, y, 0, 1, 1.0);
      relax(x, y, 1, 1, diag);
      relax(x, y, -1, 1, diag);
    }
  return d;
}

Logo ChromeLogo(const Mask& m, double bevel) {
  const std::vector<double> dist = InsideDistance(m);
  const int w = m.width, h = m.height;
  auto height = [&](int x, int y) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    // Distances beyond bevel saturate at 1, leaving the inside of wide strokes flat. bevel is a
    // divisor and must be positive.
    const double t = std::min(dist[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] / bevel, 1.0);
    return std::sqrt(t * (2.0 - t));  // a rounded bevel
  };
  Logo out{Image(w, h), m};
  const double lx = -0.45, ly = -0.6, lz = 0.66;  // light from the upper left
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double gx = (height(x + 1, y) - height(x - 1, y)) * bevel * 0.5;
      const double gy = (height(x, y + 1) - height(x, y - 1)) * bevel * 0.5;
      // The bevel factors cancel, so nx and ny are simply the negated height differences across
      // the pixel; a flat area gives the normal (0, 0, 1).
      double nx = -gx / bevel * 2.0, ny = -gy / bevel * 2.0, nz = 1.0;
      const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= len;
      ny /= len;
      nz /= len;
      // Chrome: the reflected view ray picks sky (up) or ground (down).
      const double ry = 2.0 * nz * ny;  // reflection of (0, 0, -1) about n, y component
      // Rows grow downward, so a negative ry points up to the sky. The second term runs from 0.8
      // at the top row to nearly -0.8 at the bottom, which gives flat faces a horizon at
      // mid-height too.
      const double vertical = -ry + (0.5 - static_cast<double>(y) / h) * 1.6;
      // Sky above a sharp horizon: bright at the horizon, deepening upward;
      // below it a dark ground that warms toward the bottom.
      Rgb env;
      if (vertical > 0.0) {
        env = Mix(Rgb{240, 245, 255}, Rgb{50, 80, 185}, std::min(vertical * 1.3, 1.0));
      } else {
        env = Mix(Rgb{60, 28, 24}, Rgb{255, 196, 110}, std::min(-vertical * 1.5, 1.0));
      }
      const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
      // The half vector between the light and a viewer at (0, 0, 1); it is not of unit length,
      // hence the division by hl below.
      const double hx = lx, hy = ly, hz = lz + 1.0;
      const double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
      const double specular = std::pow(std::max(0.0, (nx * hx + ny * hy + nz * hz) / hl), 40.0);
      Rgb c = env * (0.55 + 0.55 * diffuse) + Rgb{255, 255, 255} * (specular * 0.9);
      const double d = dist[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
      // Catches set pixels directly beside a clear one (distance 1) but not those touching only at
      // a corner (about 1.41). Pixels with coverage below 0.5 have distance 0 and darken too, so
      // the soft edge blends into a dark rim.
      if (d < 1.2) c = c * 0.35;  // dark rim
      out.colour.At(x, y) = c;
    }
  return out;
}

void Composite(Image& dst, const Logo& src, int x, int y) {
  for (int j = 0; j < src.cover.height; ++j)
    for (int i = 0; i < src.cover.width; ++i) {
      const int dx = x + i, dy = y + j;
      // x and y may be negative or run past dst; only the overlap is drawn.
      if (dx < 0 || dy < 0 || dx >= dst.width || dy >= dst.height) continue;
      const double a = src.cover.At(i, j);
      if (a > 0.0) dst.At(dx, dy) = Mix(dst.At(dx, dy), src.colour.At(i, j), a);
    }
}

void DropShadow(Image& dst, const Mask& m, int x, int y, double strength) {
  constexpr int R = 3;
  // Starts R pixels outside the mask because the 7x7 box average spreads that far. Where the box
  // is fully covered, dst is scaled by 1 - strength. The shadow darkens whatever is already in
  // dst, so lettering meant to stay bright must be composited afterwards.
  for (int j = -R; j < m.height + R; ++j)
    for (int i = -R; i < m.width + R; ++i) {
      const int dx = x + i, dy = y + j;
      if (dx < 0 || dy < 0 || dx >= dst.width || dy >= dst.height) continue;
      double sum = 0.0;
      for (int b = -R; b <= R; ++b)
        for (int a = -R; a <= R; ++a) sum += m.At(i + a, j + b);
      const double cover = sum / ((2 * R + 1) * (2 * R + 1));
      dst.At(dx, dy) = dst.At(dx, dy) * (1.0 - strength * cover);
    }
}
