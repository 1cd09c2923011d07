/*
 * Carries vertices to screen points in integer arithmetic with factors of 100: a turn about Y or
 * Z, a turn about X, then the perspective division. ViewMesh does not pinch, so a caller who wants
 * that passes it the copy Pinch returns. FacesViewer takes three of the projected points.
 */
#include "assets/data/object_view.h"

#include <cmath>
#include <cstdint>

Mesh Pinch(const Mesh& m) {
  Mesh out = m;
  for (Vertex& v : out.vertices) {
    const int64_t r2 = static_cast<int64_t>(v.x) * v.x + static_cast<int64_t>(v.z) * v.z;
    // 1600 is 40 squared, so a vertex at exactly 40 units stays as it is.
    if (r2 < 1600) {
      v.x = static_cast<int32_t>(std::trunc(0.8 * v.x));
      v.y = static_cast<int32_t>(std::trunc(0.7 * v.y));
    }
  }
  return out;
}

std::vector<ViewPoint> ViewMesh(const Mesh& m, Turning turning, double a, double b, int y_offset) {
  const double ra = a * M_PI / 180.0, rb = b * M_PI / 180.0;
  // Truncation is part of the result: sin 45 degrees becomes 70, not 71.
  const int ca = static_cast<int>(std::trunc(std::cos(ra) * 100)), sa = static_cast<int>(std::trunc(std::sin(ra) * 100));
  const int cb = static_cast<int>(std::trunc(std::cos(rb) * 100)), sb = static_cast<int>(std::trunc(std::sin(rb) * 100));
  std::vector<ViewPoint> out;
  for (const Vertex& v : m.vertices) {
    int x1 = 0, y1 = 0, z1 = 0;
    if (turning == Turning::YThenX) {
      x1 = (sa * v.z + ca * v.x) / 100;
      z1 = (ca * v.z - sa * v.x) / 100;
      y1 = v.y;
    } else {
      x1 = (sa * v.y + ca * v.x) / 100;
      y1 = (ca * v.y - sa * v.x) / 100;
      z1 = v.z;
    }
    ViewPoint p;
    p.x = x1;
    p.y = (z1 * sb + y1 * cb) / 100;
    p.z = (z1 * cb - y1 * sb) / 100;
    const int depth = p.z + CAMERA_DISTANCE;
    // With x 68 and z 0 this gives 68 * 500 / 400 + 160 = 245. Depth 0 gets a fixed position
    // instead of a division by zero.
    p.sx = depth != 0 ? p.x * 500 / depth + 160 : 160;
    p.sy = depth != 0 ? y_offset + 100 - p.y * 410 / depth : 100;
    out.push_back(p);
  }
  return out;
}

bool FacesViewer(const ViewPoint& p0, const ViewPoint& p1, const ViewPoint& p2) {
  // Twice the signed area: (0,0), (0,10), (10,10) give -100, which faces the viewer. Corners in a
  // line give 0 and do not.
  const int64_t s = static_cast<int64_t>(p0.sy - p1.sy) * p2.sx + static_cast<int64_t>(p2.sy - p0.sy) * p1.sx +
                    static_cast<int64_t>(p1.sy - p2.sy) * p0.sx;
  return s < 0;
}
