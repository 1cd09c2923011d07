/*
 * Draws a landscape at twice the requested size, one screen column at a time, then halves it. A
 * repeating height map is built from the seed first. Each column is painted from top to bottom
 * with sky and, below the horizon, a mirroring lake; the hills then go over it from near to far.
 * That order matters: water samples paint nothing and rely on the lake being there already, and
 * one rising limit per column decides what nearer ground hides.
 */
#include "assets/data/terrain.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/data/noise.h"
#include "assets/data/vec3.h"

namespace {

constexpr int MAP = 1024;           // height map cells, repeating
constexpr double CELL = 1.0;        // world units per cell
constexpr double WATER_LEVEL = 0.0;
// Rays start at z = 40 and so end by z = 940, before the 1024-cell map repeats ahead.
constexpr double FAR = 900.0;

struct HeightMap {
  std::vector<float> h = std::vector<float>(static_cast<std::size_t>(MAP) * MAP);
  // The mask wraps negative coordinates too (-1 becomes 1023), which works only while MAP is a
  // power of two.
  float At(int x, int z) const {
    return h[static_cast<std::size_t>(z & (MAP - 1)) * MAP + static_cast<std::size_t>(x & (MAP - 1))];
  }
  // Blends the four cells around the point. Floor, unlike truncation, keeps the fractions in 0..1
  // for negative positions: x = -0.25 lies between cells -1 and 0 with tx = 0.75.
  double Sample(double x, double z) const {
    const double fx = std::floor(x), fz = std::floor(z);
    const int ix = static_cast<int>(fx), iz = static_cast<int>(fz);
    const double tx = x - fx, tz = z - fz;
    const double a = At(ix, iz) + (At(ix + 1, iz) - At(ix, iz)) * tx;
    const double b = At(ix, iz + 1) + (At(ix + 1, iz + 1) - At(ix, iz + 1)) * tx;
    return a + (b - a) * tz;
  }
};

constexpr double CAMERA_X = 300.0, CAMERA_Z = 40.0;
constexpr double LAKE_RADIUS = 190.0, SHORE_WIDTH = 120.0;

// Ridged hills rising toward the back, a lake in front of the camera.
HeightMap MakeHeights(uint32_t seed) {
  HeightMap m;
  for (int z = 0; z < MAP; ++z)
    for (int x = 0; x < MAP; ++x) {
      const double u = x / 128.0, v = z / 128.0;
      // Noise periods of 8 here and 4 below both span 1024 cells, so the noise joins up at the
      // map's edges. Subtracting the magnitude from 1 turns the noise's zero crossings into
      // crests.
      const double ridge = 1.0 - std::abs(Fbm2(u, v, 6, 0.5, MAP / 128, MAP / 128, seed));
      const double rolling = Fbm2(u * 0.5, v * 0.5, 4, 0.5, MAP / 256, MAP / 256, seed + 9u);
      const double from_camera = std::hypot(x - CAMERA_X, z - CAMERA_Z);
      // 0 within 190 units of the camera, where the bed lies at -10, and 1 from 310 on. At 250 it
      // is 0.5, so a hill of 64 becomes 64 * 0.5 - 5 = 27.
      const double rise = std::clamp((from_camera - LAKE_RADIUS) / SHORE_WIDTH, 0.0, 1.0);
      const double height = (70.0 * std::pow(ridge, 2.6) + 28.0 * rolling - 6.0) * rise - 10.0 * (1.0 - rise);
      m.h[static_cast<std::size_t>(z) * MAP + static_cast<std::size_t>(x)] = static_cast<float>(height);
    }
  return m;
}

Rgb SkyColour(const Landscape& l, double elevation, double azimuth, bool with_disc) {
  const double up = std::max(elevation, 0.0);
  Rgb c = Mix(l.sky_horizon, l.sky_top, std::min(std::pow(up / 0.55, 0.7), 1.0));
  const double da = azimuth - l.light_azimuth, de = elevation - l.light_elevation;
  const double dist = std::sqrt(da * da + de * de);
  c = c + l.light_colour * (0.5 * std::exp(-dist * 9.0) + 0.25 * std::exp(-dist * 2.5));  // glow
  // The disc's edge softens over 1/400 radian. Clouds are mixed in afterwards, so they cover it.
  if (with_disc && dist < l.light_size) c = Mix(c, l.light_colour * 1.15, std::min(1.0, (l.light_size - dist) * 400.0));
  if (l.cloud_amount > 0.0) {
    // Elevation is scaled more than azimuth, which flattens the clouds into bands. Noise up to
    // 0.15 leaves clear sky.
    const double band = Fbm2(azimuth * 6.0, elevation * 40.0, 5, 0.55, 0, 0, l.seed + 31u);
    const double cloud = std::clamp((band - 0.15) * 2.2, 0.0, 1.0) * l.cloud_amount * std::clamp(up * 12.0, 0.0, 1.0);
    const Rgb lit = Mix(l.haze, l.light_colour, std::exp(-dist * 3.0));
    c = Mix(c, lit * 0.85, cloud);
  }
  return c;
}

// Four of every 1024 hash patterns pass, about one pixel in 256. Brightness, 0.4 to 1, comes from
// bits the test does not use.
double Stars(const Landscape& l, int x, int y) {
  if (!l.stars) return 0.0;
  const uint32_t h = Hash3(x, y, l.seed + 77u);
  if ((h & 1023u) > 3u) return 0.0;
  return 0.4 + 0.6 * static_cast<double>((h >> 12) & 255u) / 255.0;
}

}  // namespace

Image RenderLandscape(const Landscape& l) {
  const HeightMap map = MakeHeights(l.seed);
  const int w = l.width * 2, h = l.height * 2;
  const double horizon = l.horizon * h;
  const double focal = w * 0.62;  // pixels per unit at distance 1
  Image img(w, h);
  const Vec3 sun{std::sin(l.light_azimuth) * std::cos(l.light_elevation), std::sin(l.light_elevation),
                std::cos(l.light_azimuth) * std::cos(l.light_elevation)};
  const double cam_x = CAMERA_X, cam_z = CAMERA_Z;
  for (int x = 0; x < w; ++x) {
    const double azimuth = std::atan((x + 0.5 - w / 2.0) / focal);
    const double dx = std::sin(azimuth), dz = std::cos(azimuth);
    // Sky first, then ground front to back; ybottom is the lowest row still free.
    for (int y = 0; y < h; ++y) {
      const double elevation = std::atan((horizon - (y + 0.5)) / focal);
      if (elevation >= 0.0) {
        img.At(x, y) = SkyColour(l, elevation, azimuth, true) + Rgb{230, 235, 255} * Stars(l, x, y);
      } else {
        // Below the horizon: the lake mirrors the sky, rippled, with a glitter path under the light.
        const double dist = l.camera_height / std::tan(-elevation);
        const double ripple = Noise2((cam_x + dx * dist) * 0.35, (cam_z + dz * dist) * 1.4, 0, 0, l.seed + 5u);
        const double mirror_el = -elevation + ripple * 0.012;
        // The reflection leaves out the disc; the glitter path takes its place.
        Rgb c = SkyColour(l, mirror_el, azimuth + ripple * 0.01, false) * 0.62 + l.water * 0.38;
        const double glitter = std::exp(-std::abs(azimuth - l.light_azimuth) * 14.0) * std::max(0.0, ripple);
        c = c + l.light_colour * (glitter * 1.1);
        img.At(x, y) = Mix(c, l.haze, std::min(1.0, dist / (l.haze_distance * 1.6)));
      }
    }
    double lowest = h;  // rows at and below this are drawn
    // Steps grow from about 0.26 to 2.25 at d = 500, since distant ground spans fewer rows.
    // Starting at 2 keeps the division by d finite.
    for (double d = 2.0; d < FAR; d += 0.25 + d * 0.004) {
      const double px = cam_x / CELL + dx * d, pz = cam_z / CELL + dz * d;
      const double ground = map.Sample(px, pz);
      // The lake's dist inverts this projection: with the camera at 14 and focal 793.6, water 111
      // units away lies 100 rows below the horizon.
      const double top = horizon + (l.camera_height - std::max(ground, WATER_LEVEL)) * focal / d;
      if (top >= lowest) continue;
      if (ground <= WATER_LEVEL) {  // the lake, drawn already, hides what lies below its surface
        // A row is covered when its centre is at or below top: 100.3 gives row 100, 100.6 gives
        // 101.
        lowest = std::max(0.0, std::ceil(top - 0.5));
        continue;
      }
      const double gx = map.Sample(px + 1.0, pz) - map.Sample(px - 1.0, pz);
      const double gz = map.Sample(px, pz + 1.0) - map.Sample(px, pz - 1.0);
      // The normal is (-gx, 2, -gz), as the slopes are taken across two cells; 4.0 is that 2
      // squared.
      const double nl = std::sqrt(gx * gx + 4.0 + gz * gz);
      const double lit = std::max(0.0, (-gx * sun.x + 2.0 * sun.y - gz * sun.z) / nl);
      const double rim = std::pow(std::max(0.0, (-gx * sun.x - gz * sun.z) / nl), 1.5);
      const double snow = std::clamp((ground - 48.0) / 14.0, 0.0, 1.0);
      Rgb c = Mix(l.dark_ground, l.lit_ground, std::min(1.0, lit * 1.3 + rim * 0.6));
      c = Mix(c, l.high_ground * (0.35 + 0.9 * lit), snow);
      c = Mix(c, l.haze, std::min(1.0, std::pow(d / l.haze_distance, 1.3)));
      const int from = std::max(0, static_cast<int>(std::ceil(top - 0.5)));
      for (int y = from; y < static_cast<int>(lowest); ++y) img.At(x, y) = c;
      lowest = std::min(lowest, static_cast<double>(from));
      // The column is full, so farther ground cannot show.
      if (lowest <= 0) break;
    }
  }
  return Downsample(img, 2);
}
