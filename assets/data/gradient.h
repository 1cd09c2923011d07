// Palettes made of colour stops, and ordered dithering of a value onto them.
#pragma once

#include <span>
#include <vector>

#include "assets/data/image.h"

struct ColourStop {
  double at;  // 0..1, increasing
  Rgb colour;
};

// count colours spread evenly from the first stop to the last.
std::vector<Colour> GradientPalette(std::span<const ColourStop> stops, int count);

// The colour at t (0..1) between the stops.
Rgb GradientAt(std::span<const ColourStop> stops, double t);

// Threshold of the 4x4 Bayer matrix at (x, y), in 0..1 (exclusive).
double BayerThreshold(int x, int y);
