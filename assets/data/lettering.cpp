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

namespace {

struct Point {
  double x, y;
};
using Polygon = std::vector<Point>;

// The letters in units of the cap height (y down), each a union of solids less its holes.
const std::vector<Polygon>& LetterSolids() {
  static const std::vector<Polygon> solids = {
      // K: the stem, the arm up to the right and the leg growing out of the arm.
      {{0.00, 0.00}, {0.25, 0.00}, {0.25, 1.00}, {0.00, 1.00}},
      {{0.50, 0.00}, {0.80, 0.00}, {0.25, 0.70}, {0.25, 0.34}},
      {{0.30, 0.60}, {0.47, 0.42}, {0.86, 1.00}, {0.58, 1.00}},
      // A: a flat-topped wedge.
      {{1.31, 0.00}, {1.55, 0.00}, {1.88, 1.00}, {0.98, 1.00}},
      // V: the A turned over.
      {{2.00, 0.00}, {2.90, 0.00}, {2.57, 1.00}, {2.33, 1.00}},
  };
  return solids;
}
const std::vector<Polygon>& LetterHoles() {
  static const std::vector<Polygon> holes = {
      // A: the counter above the crossbar and the gap between the legs below it.
      {{1.43, 0.364}, {1.508, 0.60}, {1.352, 0.60}},
      {{1.299, 0.76}, {1.561, 0.76}, {1.64, 1.001}, {1.22, 1.001}},
      // V: the notch.
      {{2.24, -0.001}, {2.66, -0.001}, {2.45, 0.636}},
  };
  return holes;
}
constexpr double LETTERS_WIDTH = 2.90;

bool Inside(const Polygon& p, double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x) in = !in;
  }
  return in;
}

bool InLetters(double x, double y) {
  const auto in = [&](const Polygon& p) { return Inside(p, x, y); };
  return std::ranges::any_of(LetterSolids(), in) && std::ranges::none_of(LetterHoles(), in);
}

// Distance from each pixel centre of the mask's set part to the nearest clear pixel
// centre, less half a pixel (the edge lies between them), searched up to `limit`
// and smoothed over a couple of pixels.
std::vector<double> EdgeDistance(const Mask& m, double limit) {
  const int w = m.width, h = m.height, r = static_cast<int>(std::ceil(limit)) + 1;
  std::vector<double> d(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (m.At(x, y) < 0.5) continue;
      double best = limit + 0.5;
      for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i)
          if (m.At(x + i, y + j) < 0.5) best = std::min(best, std::sqrt(static_cast<double>(i * i + j * j)));
      d[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = best - 0.5;
    }
  // A light blur takes out the steps of the pixel grid, so that a facet is one plane.
  constexpr int R = 2;
  constexpr double SIGMA2 = 2.0 * 1.1 * 1.1;
  std::vector<double> out(d.size(), 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0.0, weight = 0.0;
      for (int j = -R; j <= R; ++j)
        for (int i = -R; i <= R; ++i) {
          const int sx = std::clamp(x + i, 0, w - 1), sy = std::clamp(y + j, 0, h - 1);
          const double k = std::exp(-(i * i + j * j) / SIGMA2);
          sum += k * d[static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(sx)];
          weight += k;
        }
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = sum / weight;
    }
  return out;
}

}  // namespace

Mask LogoLetters(double cap_height, int margin) {
  constexpr int SAMPLES = 4;
  const int w = static_cast<int>(std::ceil(LETTERS_WIDTH * cap_height)) + 2 * margin;
  const int h = static_cast<int>(std::ceil(cap_height)) + 2 * margin;
  Mask m(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int hits = 0;
      for (int j = 0; j < SAMPLES; ++j)
        for (int i = 0; i < SAMPLES; ++i) {
          const double ux = (x - margin + (i + 0.5) / SAMPLES) / cap_height;
          const double uy = (y - margin + (j + 0.5) / SAMPLES) / cap_height;
          hits += InLetters(ux, uy);
        }
      m.Ref(x, y) = static_cast<double>(hits) / (SAMPLES * SAMPLES);
    }
  return m;
}

void MarkLogoRegions(std::vector<uint8_t>& region, int width, const Logo& logo, int x, int y, uint8_t sky,
                     uint8_t ground) {
  if (width <= 0) return;
  const int height = static_cast<int>(region.size()) / width;
  for (int j = 0; j < logo.cover.height; ++j)
    for (int i = 0; i < logo.cover.width; ++i) {
      const int dx = x + i, dy = y + j;
      if (dx < 0 || dy < 0 || dx >= width || dy >= height || logo.cover.At(i, j) < 0.5) continue;
      region[static_cast<std::size_t>(dy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(dx)] =
          logo.ground[static_cast<std::size_t>(j) * static_cast<std::size_t>(logo.cover.width) + static_cast<std::size_t>(i)]
              ? ground
              : sky;
    }
}

Logo ChromeLogo(const Mask& m, double bevel, bool crisp) {
  const std::vector<double> dist = crisp ? EdgeDistance(m, bevel) : InsideDistance(m);
  const int w = m.width, h = m.height;
  auto height = [&](int x, int y) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    const double t = std::min(dist[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] / bevel, 1.0);
    return crisp ? t : std::sqrt(t * (2.0 - t));  // flat facets or a rounded bevel
  };
  Logo out{Image(w, h), m, std::vector<bool>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), false)};
  const double lx = -0.45, ly = -0.6, lz = 0.66;  // light from the upper left
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double gx = (height(x + 1, y) - height(x - 1, y)) * bevel * 0.5;
      const double gy = (height(x, y + 1) - height(x, y - 1)) * bevel * 0.5;
      // Facets lean a little less than 45 degrees; the rounded bevel's slopes are gentler.
      const double tilt = crisp ? 0.9 : 2.0 / bevel;
      double nx = -gx * tilt, ny = -gy * tilt, nz = 1.0;
      const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= len;
      ny /= len;
      nz /= len;
      // Chrome: the reflected view ray picks sky (up) or ground (down).
      const double ry = 2.0 * nz * ny;  // reflection of (0, 0, -1) about n, y component
      const double vertical = -ry + (0.5 - static_cast<double>(y) / h) * 1.6;
      // Sky above a sharp horizon: bright at the horizon, deepening upward;
      // below it a dark ground that warms toward the bottom.
      Rgb env;
      out.ground[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = vertical <= 0.0;
      if (vertical > 0.0) {
        env = Mix(Rgb{240, 245, 255}, Rgb{50, 80, 185}, std::min(vertical * 1.3, 1.0));
      } else {
        env = Mix(Rgb{60, 28, 24}, Rgb{255, 196, 110}, std::min(-vertical * 1.5, 1.0));
      }
      const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
      const double hx = lx, hy = ly, hz = lz + 1.0;
      const double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
      const double specular = std::pow(std::max(0.0, (nx * hx + ny * hy + nz * hz) / hl), 40.0);
      Rgb c = env * (0.55 + 0.55 * diffuse) + Rgb{255, 255, 255} * (specular * 0.9);
      const double d = dist[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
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
