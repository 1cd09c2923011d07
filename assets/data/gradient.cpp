/*
 * Interpolates colours linearly between ordered stops, samples them into palettes and supplies
 * dither thresholds.
 */
#include "assets/data/gradient.h"

#include <algorithm>
#include <array>

Rgb GradientAt(std::span<const ColourStop> stops, double t) {
  if (stops.empty()) return {};
  if (t <= stops.front().at) return stops.front().colour;
  for (std::size_t i = 1; i < stops.size(); ++i)
    if (t <= stops[i].at) {
      const double span = stops[i].at - stops[i - 1].at;
      return Mix(stops[i - 1].colour, stops[i].colour, span > 0.0 ? (t - stops[i - 1].at) / span : 1.0);
    }
  return stops.back().colour;
}

std::vector<Colour> GradientPalette(std::span<const ColourStop> stops, int count) {
  std::vector<Colour> out;
  // Both ends are included: a count of 5 samples 0, 0.25, 0.5, 0.75 and 1. A count of 1 takes the
  // first stop and avoids dividing by zero.
  for (int i = 0; i < count; ++i)
    out.push_back(ToColour(GradientAt(stops, count > 1 ? static_cast<double>(i) / (count - 1) : 0.0)));
  return out;
}

double BayerThreshold(int x, int y) {
  static constexpr std::array<int, 16> BAYER = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  // The half step keeps results between 1/32 and 31/32.
  return (BAYER[static_cast<std::size_t>((y & 3) * 4 + (x & 3))] + 0.5) / 16.0;
}
