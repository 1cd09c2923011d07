// kav.025: chrome and coloured glass-like spheres on a chequered floor under
// a dusk sky, ray traced with reflections and shadows, then reduced to 16
// colours with error diffusion. The floor's light and dark squares keep
// colours of their own in the palette, learned from their pixels alone, and
// each square dithers among its own colours and those no lighter than they
// (the reflections it shows), never the spheres' highlights.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "assets/data/generators.h"
#include "assets/data/picture_file.h"
#include "assets/data/quantize.h"
#include "assets/data/vec3.h"

namespace {

struct Sphere {
  Vec3 centre;
  double radius;
  Rgb tint;        // colour of the mirror
  double mirror;   // share of the reflection
};

constexpr int WIDTH = 640, HEIGHT = 480, SUPER = 2;
constexpr int MAX_DEPTH = 4;
constexpr int LIGHT_TILE_COLOURS = 3, DARK_TILE_COLOURS = 2;

const std::array<Sphere, 5> SPHERES = {{
    {{0.0, 1.45, 0.4}, 1.45, {235, 240, 255}, 0.88},
    {{-2.75, 0.85, 1.5}, 0.85, {255, 120, 90}, 0.70},
    {{2.6, 1.0, 1.1}, 1.0, {255, 210, 120}, 0.78},
    {{1.35, 0.45, -1.9}, 0.45, {120, 170, 255}, 0.70},
    {{-1.25, 0.55, -1.7}, 0.55, {200, 255, 200}, 0.72},
}};
const Vec3 SUN = Normalize({-0.55, 0.42, 0.72});  // toward the sun: low, behind the spheres on the left

Rgb Sky(Vec3 d) {
  const double up = std::max(d.y, 0.0);
  Rgb c = Mix(Rgb{255, 150, 80}, Rgb{120, 90, 150}, std::min(up * 3.0, 1.0));
  c = Mix(c, Rgb{20, 24, 80}, std::clamp((up - 0.33) * 1.6, 0.0, 1.0));
  const double sun = std::max(0.0, Dot(d, SUN));
  c = c + Rgb{255, 190, 120} * (0.6 * std::pow(sun, 24.0)) + Rgb{255, 250, 220} * (std::pow(sun, 900.0) * 2.0);
  return c;
}

std::optional<double> HitSphere(const Sphere& s, Vec3 o, Vec3 d) {
  const Vec3 oc = o - s.centre;
  const double b = Dot(oc, d), c = Dot(oc, oc) - s.radius * s.radius;
  const double disc = b * b - c;
  if (disc < 0.0) return std::nullopt;
  const double t = -b - std::sqrt(disc);
  if (t > 1e-4) return t;
  return std::nullopt;
}

bool InShadow(Vec3 p) {
  for (const Sphere& s : SPHERES)
    if (HitSphere(s, p, SUN)) return true;
  return false;
}

bool LightSquare(Vec3 p) {
  return ((static_cast<int>(std::floor(p.x)) + static_cast<int>(std::floor(p.z))) & 1) != 0;
}

// What a ray from the eye meets first: a sphere, a light or dark square of the floor, or the sky.
enum class Seen { Sphere, LightTile, DarkTile, Sky };
Seen FirstSeen(Vec3 o, Vec3 d) {
  for (const Sphere& s : SPHERES)
    if (HitSphere(s, o, d)) return Seen::Sphere;
  if (d.y >= -1e-6) return Seen::Sky;
  return LightSquare(o + d * (-o.y / d.y)) ? Seen::LightTile : Seen::DarkTile;
}

// The picture's pixels that show what `pick` takes, as one row for learning their colours.
Image PixelsShowing(const Image& image, const std::vector<Seen>& seen, bool (*pick)(Seen)) {
  std::vector<Rgb> picked;
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (pick(seen[i])) picked.push_back(image.pixels[i]);
  Image row(static_cast<int>(std::max<std::size_t>(picked.size(), 1)), 1);
  std::copy(picked.begin(), picked.end(), row.pixels.begin());
  return row;
}

Rgb Trace(Vec3 o, Vec3 d, int depth) {
  double best = 1e30;
  const Sphere* hit = nullptr;
  for (const Sphere& s : SPHERES)
    if (auto t = HitSphere(s, o, d); t && *t < best) {
      best = *t;
      hit = &s;
    }
  const double floor_t = d.y < -1e-6 ? -o.y / d.y : 1e30;
  if (hit == nullptr && floor_t >= 1e29) return Sky(d);
  if (hit != nullptr && best < floor_t) {
    const Vec3 p = o + d * best, n = Normalize(p - hit->centre);
    const Vec3 r = Reflect(d, n);
    const Rgb mirrored = depth < MAX_DEPTH ? Trace(p + n * 1e-4, r, depth + 1) : Sky(r);
    const double diffuse = InShadow(p + n * 1e-4) ? 0.0 : std::max(0.0, Dot(n, SUN));
    const double specular = diffuse > 0.0 ? std::pow(std::max(0.0, Dot(r, SUN)), 60.0) : 0.0;
    const double fresnel = hit->mirror + (1.0 - hit->mirror) * std::pow(1.0 - std::max(0.0, -Dot(d, n)), 4.0);
    const Rgb body = hit->tint * (0.12 + 0.35 * diffuse);
    return Mix(body, mirrored * hit->tint, fresnel) + Rgb{255, 240, 210} * specular;
  }
  const Vec3 p = o + d * floor_t;
  const bool light_square = LightSquare(p);
  const Rgb tile = light_square ? Rgb{232, 214, 180} : Rgb{26, 34, 84};
  const double lit = InShadow(p + Vec3{0, 1e-4, 0}) ? 0.35 : 1.0;
  const Vec3 n{0, 1, 0};
  const Rgb mirrored = depth < MAX_DEPTH ? Trace(p + n * 1e-4, Reflect(d, n), depth + 1) : Sky(Reflect(d, n));
  Rgb c = Mix(tile * (lit * (0.45 + 0.55 * SUN.y)), mirrored, 0.22);
  const double fog = 1.0 - std::exp(-floor_t * 0.018);
  return Mix(c, Sky({d.x, 0.0, d.z}), fog);
}

}  // namespace

std::vector<uint8_t> MakeChromeSpheres() {
  const Vec3 eye{0.0, 2.3, -8.2}, target{0.0, 1.0, 0.0};
  const Vec3 forward = Normalize(target - eye), right = Normalize({forward.z, 0.0, -forward.x});
  const Vec3 up{forward.y * right.z - forward.z * right.y, forward.z * right.x - forward.x * right.z,
               forward.x * right.y - forward.y * right.x};
  const double half = std::tan(22.0 * M_PI / 180.0);
  auto ray = [&](double x, double y, int w, int h) {
    const double sx = (2.0 * x / w - 1.0) * half * WIDTH / HEIGHT;
    const double sy = (1.0 - 2.0 * y / h) * half;
    return Normalize(forward + right * sx + up * sy);
  };
  Image big(WIDTH * SUPER, HEIGHT * SUPER);
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x) big.At(x, y) = Trace(eye, ray(x + 0.5, y + 0.5, big.width, big.height), 0);
  const Image image = Downsample(big, SUPER);
  std::vector<Seen> seen(image.pixels.size());
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x)
      seen[static_cast<std::size_t>(y * WIDTH + x)] = FirstSeen(eye, ray(x + 0.5, y + 0.5, WIDTH, HEIGHT));
  std::vector<Colour> tiles =
      BuildPalette(PixelsShowing(image, seen, [](Seen s) { return s == Seen::LightTile; }), LIGHT_TILE_COLOURS);
  const std::vector<Colour> dark =
      BuildPalette(PixelsShowing(image, seen, [](Seen s) { return s == Seen::DarkTile; }), DARK_TILE_COLOURS);
  tiles.insert(tiles.end(), dark.begin(), dark.end());
  // The other colours are learned from the spheres and the sky.
  const std::vector<Colour> palette = BuildPalette(
      PixelsShowing(image, seen, [](Seen s) { return s == Seen::Sphere || s == Seen::Sky; }), 16, tiles);
  // Regions: 0 spheres and sky (every colour), 1 light squares, 2 dark squares.
  std::vector<uint8_t> region(seen.size(), 0);
  for (std::size_t i = 0; i < seen.size(); ++i)
    region[i] = seen[i] == Seen::LightTile ? 1 : seen[i] == Seen::DarkTile ? 2 : 0;
  std::vector<std::vector<uint8_t>> allowed(3);
  for (std::size_t c = 0; c < palette.size(); ++c) allowed[0].push_back(static_cast<uint8_t>(c));
  const std::size_t own_first[] = {0, 0, LIGHT_TILE_COLOURS}, own_count[] = {0, LIGHT_TILE_COLOURS, DARK_TILE_COLOURS};
  for (std::size_t r = 1; r < 3; ++r) {
    double top = 0.0;
    for (std::size_t c = own_first[r]; c < own_first[r] + own_count[r]; ++c) top = std::max(top, Luma(palette[c]));
    for (std::size_t c = 0; c < palette.size(); ++c) {
      const bool own = c >= own_first[r] && c < own_first[r] + own_count[r];
      if (own || (c >= tiles.size() && Luma(palette[c]) <= top)) allowed[r].push_back(static_cast<uint8_t>(c));
    }
  }
  // The show loads this picture right after the shaded object, whose logo
  // strip reader always ends on a short read: the loader takes that pending
  // I/O code at its first chunk, skips that read and draws every later chunk
  // one chunk (800 pixels) further on. The file therefore starts with the
  // picture's second chunk, so the picture lands in place; the first chunk
  // shows the loader's buffer, the blank header and zeros: black. The last
  // 800 bytes are never read and stay black too.
  std::vector<uint8_t> pixels = DitherInRegions(image, palette, region, allowed);
  constexpr std::size_t CHUNK = 800;
  pixels.erase(pixels.begin(), pixels.begin() + CHUNK);
  pixels.insert(pixels.end(), CHUNK, 0);
  return PictureFileBytes("", palette, 256, pixels);
}
