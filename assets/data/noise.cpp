/*
 * Each lattice point is hashed with the seed to pick a gradient direction, and the four points
 * around a sample are blended into one noise value; Fbm2 adds such values over octaves. These
 * functions keep no state, so equal arguments give equal results, whereas Random advances its own
 * state with each draw.
 */
#include "assets/data/noise.h"

#include <cmath>

uint32_t Hash3(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B1u;
  h ^= static_cast<uint32_t>(x) * 0x85EBCA77u;
  h = (h << 13) | (h >> 19);
  h ^= static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  h *= 0x27D4EB2Fu;
  h ^= h >> 15;
  h *= 0x165667B1u;
  h ^= h >> 13;
  return h;
}

namespace {

int Wrap(int v, int period) {
  if (period <= 0) return v;
  const int m = v % period;
  // The remainder takes the sign of v: -1 with period 8 gives -1, then 7.
  return m < 0 ? m + period : m;
}

// The slope is zero at 0 and 1, so neighbouring cells join without a crease.
double Fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

double Gradient(int ix, int iy, double fx, double fy, uint32_t seed) {
  const double angle = static_cast<double>(Hash3(ix, iy, seed) & 0xFFFFu) * (2.0 * M_PI / 65536.0);
  return std::cos(angle) * fx + std::sin(angle) * fy;
}

}  // namespace

double Noise2(double x, double y, int period_x, int period_y, uint32_t seed) {
  const double flx = std::floor(x), fly = std::floor(y);
  const int x0 = static_cast<int>(flx), y0 = static_cast<int>(fly);
  const double fx = x - flx, fy = y - fly;
  // Wrapping comes after the + 1, so with period 8 the right-hand corner of cell 7 is column 0.
  const int ax = Wrap(x0, period_x), bx = Wrap(x0 + 1, period_x);
  const int ay = Wrap(y0, period_y), by = Wrap(y0 + 1, period_y);
  const double n00 = Gradient(ax, ay, fx, fy, seed);
  const double n10 = Gradient(bx, ay, fx - 1.0, fy, seed);
  const double n01 = Gradient(ax, by, fx, fy - 1.0, seed);
  const double n11 = Gradient(bx, by, fx - 1.0, fy - 1.0, seed);
  const double u = Fade(fx), v = Fade(fy);
  const double a = n00 + (n10 - n00) * u;
  const double b = n01 + (n11 - n01) * u;
  return (a + (b - a) * v) * 1.41;
}

double Fbm2(double x, double y, int octaves, double gain, int period_x, int period_y, uint32_t seed) {
  double sum = 0.0, amp = 1.0, norm = 0.0;
  for (int o = 0; o < octaves; ++o) {
    // A seed of its own keeps an octave from repeating the previous one's gradients.
    sum += amp * Noise2(x, y, period_x, period_y, seed + static_cast<uint32_t>(o) * 101u);
    norm += amp;
    amp *= gain;
    x *= 2.0;
    y *= 2.0;
    period_x *= 2;
    period_y *= 2;
  }
  // Dividing by the summed amplitudes keeps the range of one octave; octaves must be at least 1,
  // or norm is 0.
  return sum / norm;
}

uint32_t Random::Next() {
  // Zero maps to itself here, so state must not start at 0.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// The upper 24 bits over 2^24: at most 16777215 / 16777216.
double Random::Uniform() { return static_cast<double>(Next() >> 8) / 16777216.0; }
