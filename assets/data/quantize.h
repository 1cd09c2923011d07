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

// Index of the palette colour nearest to c.
uint8_t NearestColour(Rgb c, std::span<const Colour> palette);
