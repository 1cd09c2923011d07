#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "assets/data/object_file.h"
#include "assets/data/object_view.h"
#include "tests/data/data_fixture.h"

namespace {

struct ObjectCase {
  const char* name;
  Turning turning;
  int y_offset;   // where the effect rests the object
  bool pinched;   // the first object effect pinches it first
};

const ObjectCase OBJECTS[] = {
    {"kav.030", Turning::YThenX, -30, true},
    {"kav.031", Turning::ZThenX, 0, false},
    {"kav.032", Turning::ZThenX, 0, false},
};

Mesh Load(const char* name) {
  const auto f = ShowFile(name);
  EXPECT_EQ(f.size(), OBJECT_FILE_BYTES) << name;
  auto m = ParseObjectFile(f);
  EXPECT_TRUE(m.has_value()) << name;
  return m.value_or(Mesh{});
}

TEST(Objects, FitTheTablesAndUseEveryVertex) {
  for (const auto& c : OBJECTS) {
    SCOPED_TRACE(c.name);
    const Mesh m = Load(c.name);
    ASSERT_FALSE(m.faces.empty());
    EXPECT_LE(m.vertices.size(), 401u);
    EXPECT_LE(m.faces.size(), 651u);
    std::vector<int> uses(m.vertices.size(), 0);
    for (const auto& f : m.faces) {
      for (auto v : f) {
        ASSERT_LT(v, m.vertices.size());
        ++uses[v];
      }
      EXPECT_TRUE(f[0] != f[1] && f[1] != f[2] && f[0] != f[2]);
    }
    for (std::size_t v = 0; v < uses.size(); ++v) EXPECT_GT(uses[v], 0) << "vertex " << v;
  }
}

// Closed and consistently wound: every directed edge appears once and its
// reverse once, so each edge joins two faces that run opposite ways along it.
TEST(Objects, AreClosedWithConsistentWinding) {
  for (const auto& c : OBJECTS) {
    SCOPED_TRACE(c.name);
    const Mesh m = Load(c.name);
    std::map<std::pair<int, int>, int> edges;
    for (const auto& f : m.faces)
      for (int k = 0; k < 3; ++k) ++edges[{f[static_cast<std::size_t>(k)], f[static_cast<std::size_t>((k + 1) % 3)]}];
    for (const auto& [e, n] : edges) {
      EXPECT_EQ(n, 1) << e.first << "->" << e.second;
      const auto back = edges.find({e.second, e.first});
      EXPECT_TRUE(back != edges.end() && back->second == 1) << e.first << "->" << e.second << " has no partner";
    }
  }
}

// The corners' cross products point into the object (negative signed
// volume), so the negated ones the effects use as normals point outward; the
// effects take the cross product in 16 bits, so no component may exceed it.
TEST(Objects, CrossProductsPointInwardAndFitSixteenBits) {
  for (const auto& c : OBJECTS) {
    SCOPED_TRACE(c.name);
    Mesh m = Load(c.name);
    if (c.pinched) m = Pinch(m);
    double volume = 0.0;
    for (const auto& f : m.faces) {
      const Vertex &p0 = m.vertices[f[0]], &p1 = m.vertices[f[1]], &p2 = m.vertices[f[2]];
      const long ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
      const long bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
      const long n[3] = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
      for (long v : n) EXPECT_LE(std::labs(v), 32767) << "face " << (&f - m.faces.data());
      EXPECT_FALSE(n[0] == 0 && n[1] == 0 && n[2] == 0) << "degenerate face " << (&f - m.faces.data());
      volume += double(p0.x) * double(p1.y * p2.z - p1.z * p2.y) + double(p0.y) * double(p1.z * p2.x - p1.x * p2.z) +
                double(p0.z) * double(p1.x * p2.y - p1.y * p2.x);
    }
    EXPECT_LT(volume, 0.0);
  }
}

// Turned every way its effect turns it, each object stays on the 320x200
// screen and in front of the eye, and fills a good part of it; faces seen
// from the front are the ones facing the eye.
TEST(Objects, StayOnScreenAndFillIt) {
  for (const auto& c : OBJECTS) {
    SCOPED_TRACE(c.name);
    Mesh m = Load(c.name);
    if (c.pinched) m = Pinch(m);
    int widest = 0, tallest = 0;
    for (int a = 0; a < 360; a += 15)
      for (int b = 0; b < 360; b += 15) {
        const auto p = ViewMesh(m, c.turning, a, b, c.y_offset);
        int x0 = 320, x1 = -1, y0 = 200, y1 = -1;
        for (const auto& v : p) {
          ASSERT_GT(v.z + CAMERA_DISTANCE, 100);
          x0 = std::min(x0, v.sx);
          x1 = std::max(x1, v.sx);
          y0 = std::min(y0, v.sy);
          y1 = std::max(y1, v.sy);
        }
        ASSERT_GE(x0, 0) << a << "," << b;
        ASSERT_LE(x1, 319) << a << "," << b;
        ASSERT_GE(y0, 0) << a << "," << b;
        ASSERT_LE(y1, 199) << a << "," << b;
        widest = std::max(widest, x1 - x0);
        tallest = std::max(tallest, y1 - y0);
      }
    EXPECT_GT(tallest, 120);
    EXPECT_GT(widest, 120);
  }
}

// About half the faces of a closed object face the eye in any view.
TEST(Objects, AboutHalfTheFacesFaceTheViewer) {
  for (const auto& c : OBJECTS) {
    SCOPED_TRACE(c.name);
    const Mesh m = Load(c.name);
    for (int a : {0, 40, 100, 250}) {
      const auto p = ViewMesh(m, c.turning, a, a / 2, 0);
      std::size_t front = 0;
      for (const auto& f : m.faces) front += FacesViewer(p[f[0]], p[f[1]], p[f[2]]) ? 1 : 0;
      EXPECT_GT(front, m.faces.size() * 3 / 10) << a;
      EXPECT_LT(front, m.faces.size() * 7 / 10) << a;
    }
  }
}

// The object of the first effect has vertices near its Y axis for the
// pinch to narrow; the three objects differ.
TEST(Objects, FirstIsPinchedAndAllDiffer) {
  const Mesh column = Load("kav.030");
  int near_axis = 0;
  for (const Vertex& v : column.vertices) near_axis += (v.x * v.x + v.z * v.z < 1600) ? 1 : 0;
  EXPECT_GE(near_axis, 20);
  EXPECT_NE(ShowFile("kav.030"), ShowFile("kav.031"));
  EXPECT_NE(ShowFile("kav.031"), ShowFile("kav.032"));
  EXPECT_NE(ShowFile("kav.030"), ShowFile("kav.032"));
}

// The file reader refuses what does not fit the effects' tables.
TEST(Objects, ParseRefusesBadCountsAndSizes) {
  Mesh tri;
  tri.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  tri.faces = {{0, 1, 2}};
  const auto good = ObjectFileBytes(tri);
  ASSERT_TRUE(good.has_value());
  ASSERT_EQ(good->size(), OBJECT_FILE_BYTES);
  const auto back = ParseObjectFile(*good);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->vertices.size(), 3u);
  EXPECT_EQ(back->vertices[1].x, 10);
  EXPECT_EQ(back->faces[0][2], 2);

  struct Case {
    const char* what;
    std::size_t at;
    uint8_t value;
  };
  const Case cases[] = {
      {"LastVertex 401", 11926, 0x91},  // 0x191
      {"LastVertex negative", 11929, 0x80},
      {"LastFace 651", 11930, 0x8B},    // 0x28B
      {"LastFace negative", 11933, 0xFF},
  };
  for (const auto& c : cases) {
    auto bytes = *good;
    bytes[c.at] = c.value;
    if (c.at == 11926) bytes[11927] = 0x01;
    if (c.at == 11930) bytes[11931] = 0x02;
    EXPECT_FALSE(ParseObjectFile(bytes).has_value()) << c.what;
  }
  auto shorter = *good;
  shorter.pop_back();
  EXPECT_FALSE(ParseObjectFile(shorter).has_value());

  Mesh too_big;
  too_big.vertices.resize(402);
  too_big.faces = {{0, 1, 2}};
  EXPECT_FALSE(ObjectFileBytes(too_big).has_value());
}

}  // namespace
