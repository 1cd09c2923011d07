// Deterministic noise for textures and terrain: a hash-based gradient noise
// that repeats with a chosen period, and its sums over octaves.
#pragma once

#include <cstdint>

// Integer hash of a lattice point and a seed.
uint32_t Hash3(int32_t x, int32_t y, uint32_t seed);

// Gradient noise in about -1..1; repeats every period_x and period_y lattice
// cells (0 for no repetition).
double Noise2(double x, double y, int period_x, int period_y, uint32_t seed);

// Sum of octaves, each of twice the frequency and gain times the amplitude;
// the periods double with the frequency so the sum repeats like octave 0.
double Fbm2(double x, double y, int octaves, double gain, int period_x, int period_y, uint32_t seed);

// A small deterministic random generator (xorshift) for scattering stars and
// the like.
struct Random {
  uint32_t state = 0x9E3779B9u;
  uint32_t Next();
  double Uniform();  // 0 <= u < 1
};
