// kav.025: chrome and coloured glass-like spheres on a chequered floor under
// a dusk sky, ray traced with reflections and shadows, then reduced to 16
// colours with error diffusion.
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
  const bool light_square = ((static_cast<int>(std::floor(p.x)) + static_cast<int>(std::floor(p.z))) & 1) != 0;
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
  Image big(WIDTH * SUPER, HEIGHT * SUPER);
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x) {
      const double sx = (2.0 * (x + 0.5) / big.width - 1.0) * half * WIDTH / HEIGHT;
      const double sy = (1.0 - 2.0 * (y + 0.5) / big.height) * half;
      big.At(x, y) = Trace(eye, Normalize(forward + right * sx + up * sy), 0);
    }
  const Image image = Downsample(big, SUPER);
  const std::vector<Colour> palette = BuildPalette(image, 16);
  // The show loads this picture right after the shaded object, whose logo
  // strip reader always ends on a short read: the loader takes that pending
  // I/O code at its first chunk, skips that read and draws every later chunk
  // one chunk (800 pixels) further on. The file therefore starts with the
  // picture's second chunk, so the picture lands in place; the first chunk
  // shows the loader's buffer, the blank header and zeros: black. The last
  // 800 bytes are never read and stay black too.
  std::vector<uint8_t> pixels = DitherToPalette(image, palette);
  constexpr std::size_t CHUNK = 800;
  pixels.erase(pixels.begin(), pixels.begin() + CHUNK);
  pixels.insert(pixels.end(), CHUNK, 0);
  return PictureFileBytes("", palette, 256, pixels);
}
