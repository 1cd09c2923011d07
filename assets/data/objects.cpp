// The three objects of the polygon effects. Sizes suit a camera distance of
// 400 with the effects' projection (x * 500 / (z + 400), y * 410 / (z + 400)):
// the star column (kav.030) reaches about 68 units from its centre, so it
// stays below the screen's top edge from its resting place 30 rows up; the knot
// (kav.031) and the ring (kav.032) reach about 85 and fill most of the
// screen's height while they tumble.
#include <array>
#include <cmath>
#include <functional>
#include <utility>

#include "assets/data/generators.h"
#include "assets/data/object_file.h"
#include "assets/data/vec3.h"

namespace {

Vertex Round(Vec3 p) {
  return {static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y)),
          static_cast<int32_t>(std::lround(p.z))};
}

uint16_t Index(int i) { return static_cast<uint16_t>(i); }

// Two triangles for the quad a, b, c, d (in order around it).
void Quad(Mesh& m, int a, int b, int c, int d) {
  m.faces.push_back({Index(a), Index(b), Index(c)});
  m.faces.push_back({Index(a), Index(c), Index(d)});
}

// A grid of rows x cols points, closed around the columns and, for a torus,
// around the rows as well.
void Grid(Mesh& m, int rows, int cols, bool close_rows, const std::function<Vec3(int, int)>& at) {
  const int base = static_cast<int>(m.vertices.size());
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) m.vertices.push_back(Round(at(r, c)));
  const int bands = close_rows ? rows : rows - 1;
  for (int r = 0; r < bands; ++r)
    for (int c = 0; c < cols; ++c) {
      const int r1 = (r + 1) % rows, c1 = (c + 1) % cols;
      Quad(m, base + r * cols + c, base + r * cols + c1, base + r1 * cols + c1, base + r1 * cols + c);
    }
}

// Turns every face so that its corners' cross product points into the
// object: then the faces the viewer sees run counter-clockwise on the screen
// and the negated cross products, the vertex normals, point outward.
void WindInward(Mesh& m) {
  double volume = 0.0;
  for (const auto& f : m.faces) {
    const Vertex &a = m.vertices[f[0]], &b = m.vertices[f[1]], &c = m.vertices[f[2]];
    const Vec3 pa{double(a.x), double(a.y), double(a.z)}, pb{double(b.x), double(b.y), double(b.z)},
        pc{double(c.x), double(c.y), double(c.z)};
    volume += Dot(pa, Cross(pb, pc));
  }
  if (volume > 0.0)
    for (auto& f : m.faces) std::swap(f[1], f[2]);
}

std::vector<uint8_t> Bytes(Mesh m) {
  WindInward(m);
  return ObjectFileBytes(m).value_or(std::vector<uint8_t>{});
}

// The star column: a five-pointed star, twisted along the Y axis, between
// two star-shaped caps. Its points reach 52 units from the axis; everything
// else of it lies within 40 units, where the effect pinches the object (X
// times 0.8, Y times 0.7): the valleys and the caps' centres then draw in
// while the points keep their length, so the column becomes a crown of fins.
constexpr int STAR_POINTS = 5;
constexpr int STAR_SAMPLES = 4;        // corners per point: tip, edge, valley, edge
constexpr double STAR_OUTER = 52.0, STAR_INNER = 24.0;
constexpr double STAR_HALF_HEIGHT = 44.0;
constexpr int STAR_RINGS = 9;
constexpr double STAR_TWIST = 0.016;  // radians the star turns per unit of height

Vec3 StarCorner(int ring, int corner) {
  const double y = STAR_HALF_HEIGHT - 2.0 * STAR_HALF_HEIGHT * ring / (STAR_RINGS - 1);
  const int around = STAR_POINTS * STAR_SAMPLES;
  const double a = 2.0 * M_PI * corner / around + STAR_TWIST * y;
  const int phase = corner % STAR_SAMPLES;
  // Tip, then the middle of the edge, the valley and the middle of the next edge.
  const double r = phase == 0 ? STAR_OUTER : phase == 2 ? STAR_INNER : 0.5 * (STAR_OUTER + STAR_INNER) * 0.78;
  return {r * std::cos(a), y, r * std::sin(a)};
}

}  // namespace

std::vector<uint8_t> MakeStarColumn() {
  constexpr int AROUND = STAR_POINTS * STAR_SAMPLES;
  Mesh m;
  m.vertices.push_back(Round({0, STAR_HALF_HEIGHT, 0}));
  Grid(m, STAR_RINGS, AROUND, false, StarCorner);
  const int bottom = static_cast<int>(m.vertices.size());
  m.vertices.push_back(Round({0, -STAR_HALF_HEIGHT, 0}));
  const int last_ring = 1 + (STAR_RINGS - 1) * AROUND;
  for (int c = 0; c < AROUND; ++c) {
    const int c1 = (c + 1) % AROUND;
    m.faces.push_back({Index(0), Index(1 + c1), Index(1 + c)});
    m.faces.push_back({Index(bottom), Index(last_ring + c), Index(last_ring + c1)});
  }
  return Bytes(m);
}

std::vector<uint8_t> MakeTwistedRing() {
  constexpr int AROUND = 25, TUBE = 13;
  constexpr double MAJOR = 62.0, MINOR = 18.0, LOBES = 0.28;
  Mesh m;
  Grid(m, AROUND, TUBE, true, [&](int r, int c) {
    const double u = 2.0 * M_PI * r / AROUND, v = 2.0 * M_PI * c / TUBE;
    const double rho = MINOR * (1.0 + LOBES * std::cos(3.0 * v + 2.0 * u));  // a rounded triangle that turns
    const double ring = MAJOR + rho * std::cos(v);
    return Vec3{ring * std::cos(u), rho * std::sin(v), ring * std::sin(u)};
  });
  return Bytes(m);
}

std::vector<uint8_t> MakeTrefoilKnot() {
  constexpr int ALONG = 46, SIDES = 7;
  constexpr double SCALE = 24.0, TUBE = 12.5;
  auto curve = [](double t) {
    return Vec3{std::sin(t) + 2.0 * std::sin(2.0 * t), std::cos(t) - 2.0 * std::cos(2.0 * t), -std::sin(3.0 * t)} *
           SCALE;
  };
  // Frames carried along the curve without turning about it (parallel
  // transport); the mismatch after one loop is spread evenly so the tube
  // closes without a seam.
  std::vector<Vec3> centre(ALONG), tangent(ALONG), normal(ALONG);
  for (int i = 0; i < ALONG; ++i) {
    const double t = 2.0 * M_PI * i / ALONG, dt = 1e-3;
    centre[static_cast<std::size_t>(i)] = curve(t);
    tangent[static_cast<std::size_t>(i)] = Normalize(curve(t + dt) - curve(t - dt));
  }
  auto transport = [&](Vec3 n, std::size_t i) {
    const Vec3 t = tangent[i];
    return Normalize(n - t * Dot(n, t));
  };
  normal[0] = transport({0, 0, 1}, 0);
  for (std::size_t i = 1; i < ALONG; ++i) normal[i] = transport(normal[i - 1], i);
  const Vec3 back = transport(normal[ALONG - 1], 0);
  const double mismatch = std::atan2(Dot(Cross(back, normal[0]), tangent[0]), Dot(back, normal[0]));
  Mesh m;
  Grid(m, ALONG, SIDES, true, [&](int r, int c) {
    const std::size_t i = static_cast<std::size_t>(r);
    const double a = 2.0 * M_PI * c / SIDES + mismatch * r / ALONG;
    const Vec3 n = normal[i], b = Cross(tangent[i], n);
    return centre[i] + (n * std::cos(a) + b * std::sin(a)) * TUBE;
  });
  return Bytes(m);
}
