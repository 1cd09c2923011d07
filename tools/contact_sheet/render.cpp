/*
 * Turns a mesh into lit pixels on the canvas without a depth buffer, so the drawing order alone
 * decides what hides what. Points come from ViewMesh, while normals are built from the unturned
 * mesh and then rotated here by the same angles; both are indexed by vertex number and must stay
 * parallel. Light is worked out once per vertex, blended across each face as two numbers, and
 * turned into a colour only at the pixel.
 */
#include "tools/contact_sheet/render.h"

#include <algorithm>
#include <cmath>

namespace {

struct Normal {
  double x = 0, y = 0, z = 0;
};

// A damaged file may name vertices it does not hold; such faces are skipped.
bool InRange(const Mesh& m, const std::array<uint16_t, 3>& f) {
  return f[0] < m.vertices.size() && f[1] < m.vertices.size() && f[2] < m.vertices.size();
}

// Vertex normals as the effects make them: the negated mean of the corners'
// cross products.
std::vector<Normal> VertexNormals(const Mesh& m) {
  std::vector<Normal> n(m.vertices.size());
  for (const auto& f : m.faces) {
    if (!InRange(m, f)) continue;
    const Vertex &p0 = m.vertices[f[0]], &p1 = m.vertices[f[1]], &p2 = m.vertices[f[2]];
    const double ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
    const double bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
    Normal c{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
    const double len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    // A face with no area has no direction; dividing by its zero length would spread NaN to all
    // its corners.
    if (len == 0) continue;
    for (auto v : f) {
      n[v].x -= c.x / len;
      n[v].y -= c.y / len;
      n[v].z -= c.z / len;
    }
  }
  for (Normal& v : n) {
    const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vertex without a usable face keeps a zero normal and so gets no light.
    if (len > 0) v = {v.x / len, v.y / len, v.z / len};
  }
  return n;
}

// Rotates by a about Y or Z, then by b about X, in degrees. With YThenX, a = 90 and b = 0, (0, 0,
// 1) becomes (1, 0, 0).
Normal Turn(const Normal& v, Turning turning, double a, double b) {
  const double ca = std::cos(a * M_PI / 180), sa = std::sin(a * M_PI / 180);
  const double cb = std::cos(b * M_PI / 180), sb = std::sin(b * M_PI / 180);
  double x1, y1, z1;
  if (turning == Turning::YThenX) {
    x1 = sa * v.z + ca * v.x;
    z1 = ca * v.z - sa * v.x;
    y1 = v.y;
  } else {
    x1 = sa * v.y + ca * v.x;
    y1 = ca * v.y - sa * v.x;
    z1 = v.z;
  }
  return {x1, z1 * sb + y1 * cb, z1 * cb - y1 * sb};
}

Rgb Shade(Ramp ramp, double diffuse, double specular) {
  if (ramp == Ramp::Blue) {
    const Rgb c = Rgb{100, 120, 232} * diffuse;
    return c + Rgb{150, 130, 20} * specular;
  }
  const Rgb dark{76, 84, 32}, bright{232, 252, 100};
  return Mix(dark, bright, diffuse) + Rgb{255, 255, 255} * specular;
}

}  // namespace

void DrawMesh(Canvas& c, int left, int top, const Mesh& m, Turning turning, double a, double b, int y_offset,
              Ramp ramp) {
  const std::vector<ViewPoint> p = ViewMesh(m, turning, a, b, y_offset);
  const std::vector<Normal> normals = VertexNormals(m);
  std::vector<double> shade_d(p.size()), shade_s(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Normal n = Turn(normals[i], turning, a, b);
    // The eye, which is also the lamp, sits at (0, 0, -200).
    Normal d{0.0 - p[i].x, 0.0 - p[i].y, -200.0 - p[i].z};
    const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    d = {d.x / len, d.y / len, d.z / len};
    const double diffuse = std::max(0.0, n.x * d.x + n.y * d.y + n.z * d.z);
    shade_d[i] = diffuse;
    // The high power keeps the highlight small: diffuse 0.9 gives about 0.03.
    shade_s[i] = std::pow(diffuse, 32.0);
  }
  std::vector<std::size_t> order;
  for (std::size_t f = 0; f < m.faces.size(); ++f)
    if (InRange(m, m.faces[f])) order.push_back(f);
  // The sum of the three z values sorts as their mean would; larger is farther from the eye.
  auto depth = [&](std::size_t f) { return p[m.faces[f][0]].z + p[m.faces[f][1]].z + p[m.faces[f][2]].z; };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return depth(x) > depth(y); });
  for (std::size_t f : order) {
    const auto& face = m.faces[f];
    const ViewPoint &p0 = p[face[0]], &p1 = p[face[1]], &p2 = p[face[2]];
    if (!FacesViewer(p0, p1, p2)) continue;
    // Put checks only the canvas edges, so this clipping keeps a mesh out of neighbouring panels.
    const int x0 = std::max(0, std::min({p0.sx, p1.sx, p2.sx})), x1 = std::min(319, std::max({p0.sx, p1.sx, p2.sx}));
    const int y0 = std::max(0, std::min({p0.sy, p1.sy, p2.sy})), y1 = std::min(199, std::max({p0.sy, p1.sy, p2.sy}));
    const double area = double(p1.sx - p0.sx) * (p2.sy - p0.sy) - double(p2.sx - p0.sx) * (p1.sy - p0.sy);
    if (area == 0) continue;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        // Dividing by the signed area makes inside weights non-negative for either winding.
        // Corners (0,0), (4,0), (0,4) and pixel (1,1) give area 16, w1 = w2 = 0.25 and w0 = 0.5.
        const double w1 = (double(x - p0.sx) * (p2.sy - p0.sy) - double(p2.sx - p0.sx) * (y - p0.sy)) / area;
        const double w2 = (double(p1.sx - p0.sx) * (y - p0.sy) - double(x - p0.sx) * (p1.sy - p0.sy)) / area;
        const double w0 = 1.0 - w1 - w2;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const double d = w0 * shade_d[face[0]] + w1 * shade_d[face[1]] + w2 * shade_d[face[2]];
        const double s = w0 * shade_s[face[0]] + w1 * shade_s[face[1]] + w2 * shade_s[face[2]];
        c.Put(left + x, top + y, ToColour(Shade(ramp, d, s)));
      }
  }
}
