// Images the generators render into before they are reduced to a palette.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// A colour with components on the 8-bit scale (0..255), kept as reals while
// a picture is rendered, filtered and dithered.
struct Rgb {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r / 255.0, a.g * b.g / 255.0, a.b * b.b / 255.0}; }
inline Rgb Mix(Rgb a, Rgb b, double t) { return a + (b - a) * t; }

// A colour of a file's palette: 8-bit red, green, blue.
struct Colour {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Colour&) const = default;
};

inline Colour ToColour(Rgb c) {
  auto q = [](double v) { return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
  return {q(c.r), q(c.g), q(c.b)};
}
inline Rgb ToRgb(Colour c) { return {double(c.r), double(c.g), double(c.b)}; }

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // rows from the top

  Image() = default;
  Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}
  Rgb& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
  const Rgb& At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// A picture reduced to palette indices.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::vector<Colour> palette;
};

// Box-filters an image rendered at factor times the size down to its size.
Image Downsample(const Image& big, int factor);
