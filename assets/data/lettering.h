// Lettering from the console font's glyphs at any size: smooth masks, and a
// bevelled chrome rendering of them for logos.
#pragma once

#include <string_view>
#include <vector>

#include "assets/data/glyphs.h"
#include "assets/data/image.h"

// Coverage 0..1 per pixel.
struct Mask {
  int width = 0;
  int height = 0;
  std::vector<double> v;
  Mask() = default;
  Mask(int w, int h) : width(w), height(h), v(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.0) {}
  double At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0.0;
    return v[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  double& Ref(int x, int y) {
    return v[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// The text (characters by the glyph rule: "A".."Z", "[".."g", space) scaled
// by scale, glyph cells advanced by advance pixels of the 16-pixel cell;
// edges are smoothed by interpolating the glyph bits before thresholding.
// bold thickens strokes by that many glyph pixels. With straight_diagonals the
// font's two-pixel stair steps are first redrawn as diagonals (for large lettering).
Mask TextMask(const GlyphStrip& glyphs, std::string_view text, double scale, double advance = 16.0,
              double bold = 0.0, bool straight_diagonals = false);

// Crops a mask to its set pixels plus margin on every side.
Mask CropMask(const Mask& m, int margin);

// Distance in pixels from each set pixel to the nearest clear one (0 outside).
std::vector<double> InsideDistance(const Mask& m);

// The show's name, "KAV", drawn for its logo with straight strokes: a K whose
// leg grows out of its arm, a flat-topped A and a flat-bottomed V, `cap_height`
// pixels tall (coverage from 4x4 samples a pixel), with `margin` clear pixels round it.
Mask LogoLetters(double cap_height, int margin);

// A bevelled chrome logo of the mask: colour per pixel, coverage in the mask,
// and which half of the chrome each pixel mirrors (true: the warm ground below
// the horizon, false: the sky). The bevel is `bevel` pixels wide: with `crisp`,
// flat facets meeting in sharp mitres (the distance to the edge measured
// exactly), else a rounded one.
struct Logo {
  Image colour;
  Mask cover;
  std::vector<bool> ground;
};
Logo ChromeLogo(const Mask& m, double bevel, bool crisp = false);

// Which region each pixel of a picture `width` wide belongs to, for DitherInRegions:
// where the logo at (x, y) covers at least half, `sky` or `ground` by the half it mirrors.
void MarkLogoRegions(std::vector<uint8_t>& region, int width, const Logo& logo, int x, int y, uint8_t sky,
                     uint8_t ground);

// Lays src over dst at (x, y), by src's coverage.
void Composite(Image& dst, const Logo& src, int x, int y);

// A soft drop shadow of the mask, darkening dst by up to strength.
void DropShadow(Image& dst, const Mask& m, int x, int y, double strength);
