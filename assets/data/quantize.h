// Reduction of rendered pictures to the few colours a VGA mode shows:
// palette choice by median cut refined by k-means, and error diffusion.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "assets/data/image.h"

// A palette of count colours for the picture: the fixed colours first, in
// their order, then the learned ones sorted from dark to light.
std::vector<Colour> BuildPalette(const Image& image, int count, std::span<const Colour> fixed = {});

// Floyd-Steinberg error diffusion (serpentine) onto the palette. strength
// scales the diffused error (1 = full, lower = calmer, less grain).
std::vector<uint8_t> DitherToPalette(const Image& image, std::span<const Colour> palette, double strength = 1.0);

// Error diffusion as DitherToPalette, each pixel in a region (region[i] for pixel i,
// row by row) whose pixels take only the palette colours allowed[region] and pass
// their error only to pixels of the same region: a surface dithers among its own
// shades and none of its error spills into its neighbours.
std::vector<uint8_t> DitherInRegions(const Image& image, std::span<const Colour> palette,
                                     std::span<const uint8_t> region,
                                     const std::vector<std::vector<uint8_t>>& allowed, double strength = 1.0);

// Brightness of a colour (0.299 R + 0.587 G + 0.114 B).
double Luma(const Colour& c);

// Index of the palette colour nearest to c.
uint8_t NearestColour(Rgb c, std::span<const Colour> palette);
