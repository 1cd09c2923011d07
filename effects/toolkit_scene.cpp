// The scene store: the object file reader, vertex normals, the vertices' face
// lists and the specular power table.
#include <bit>

#include "effects/real.h"
#include "effects/toolkit.h"
#include "platform/dos.h"
#include "show/datafile.h"

static_assert(std::endian::native == std::endian::little, "the object file is read as it lies in memory");

SceneStore Scene = {};

namespace {

// A loop bound from the low 16 bits of a 32-bit "last index", at most `capacity - 1`.
int LastInUse(int32_t last, int capacity) {
  const int bound = Wrap16(last);
  return bound < capacity ? bound : capacity - 1;
}

// Face normal of length about 40 from the low 16 bits of the corners.
std::array<int16_t, 3> FaceNormal(const FaceRec& face) {
  const VertexRec& p0 = Scene.ModelVertices[face[0]];
  const VertexRec& p1 = Scene.ModelVertices[face[1]];
  const VertexRec& p2 = Scene.ModelVertices[face[2]];
  const int16_t e1x = Wrap16(Sub32(p1.X, p0.X)), e1y = Wrap16(Sub32(p1.Y, p0.Y)), e1z = Wrap16(Sub32(p1.Z, p0.Z));
  const int16_t e2x = Wrap16(Sub32(p2.X, p0.X)), e2y = Wrap16(Sub32(p2.Y, p0.Y)), e2z = Wrap16(Sub32(p2.Z, p0.Z));
  const int32_t nx = Wrap16(Wrap16(e1y * e2z) - Wrap16(e1z * e2y));
  const int32_t ny = Wrap16(Wrap16(e1z * e2x) - Wrap16(e1x * e2z));
  const int32_t nz = Wrap16(Wrap16(e1x * e2y) - Wrap16(e1y * e2x));
  const int32_t square = Add32(Add32(Mul32(nx, nx), Mul32(ny, ny)), Mul32(nz, nz));
  int32_t length = RealTrunc(RealSqrt(Real(square)));
  if (length == 0) length = 1000;  // a zero cross product gives a zero normal
  return {Wrap16(Mul32(nx, 40) / length), Wrap16(Mul32(ny, 40) / length), Wrap16(Mul32(nz, 40) / length)};
}

}  // namespace

int LastVertexInUse() { return LastInUse(Scene.LastVertex, MAX_VERTICES); }
int LastFaceInUse() { return LastInUse(Scene.LastFace, MAX_FACES); }

bool FaceIsValid(int f) {
  const int last_vertex = LastVertexInUse();
  for (const uint16_t v : Scene.Faces[f]) {
    if (v > last_vertex) return false;
  }
  return true;
}

void LoadObject(std::string_view name) {
  DosFile file;
  OpenDataFile(file, name);
  BlockRead(file, Scene.ModelVertices.data(), OBJECT_VERTEX_BYTES);
  BlockRead(file, Scene.Faces.data(), OBJECT_FACE_BYTES);
  BlockRead(file, &Scene.LastVertex, sizeof Scene.LastVertex);
  BlockRead(file, &Scene.LastFace, sizeof Scene.LastFace);
  FileClose(file);
}

void ComputeNormals() {
  struct VertexSum {
    std::array<int16_t, 3> sum = {};  // 16-bit sums, wrapping
    int16_t count = 0;                // a face naming the vertex in two corners counts twice
  };
  std::array<VertexSum, MAX_VERTICES> sums = {};
  const int last_vertex = LastVertexInUse();
  for (int f = 0; f <= LastFaceInUse(); ++f) {
    const FaceRec& face = Scene.Faces[f];
    const std::array<int16_t, 3> normal = FaceIsValid(f) ? FaceNormal(face) : std::array<int16_t, 3>{};
    for (const uint16_t v : face) {
      if (v > last_vertex) continue;
      for (int c = 0; c < 3; ++c) sums[v].sum[c] = Wrap16(sums[v].sum[c] + normal[c]);
      sums[v].count = Wrap16(sums[v].count + 1);
    }
  }
  for (int v = 0; v <= last_vertex; ++v) {
    const VertexSum& s = sums[v];
    NormalRec& n = Scene.VertexNormals[v];
    if (s.count == 0) {  // a vertex that no face uses
      n.NX = n.NY = n.NZ = 0;
      continue;
    }
    n.NX = Wrap16(Wrap16(-s.sum[0]) / s.count);
    n.NY = Wrap16(Wrap16(-s.sum[1]) / s.count);
    n.NZ = Wrap16(Wrap16(-s.sum[2]) / s.count);
  }
}

void BuildVertexFaces() {
  for (int v = 0; v < MAX_FACE_VERTICES; ++v) {
    VertexFaceList& list = Scene.VertexFaces[v];
    list.FaceCount = 0;
    for (int f = 0; f < VERTEX_FACES_SCAN; ++f) {
      for (const uint16_t corner : Scene.Faces[f]) {
        if (corner != v || list.FaceCount == MAX_VERTEX_FACES) continue;
        list.Face[list.FaceCount++] = static_cast<uint16_t>(f);
      }
    }
  }
}

void BuildHighlightTable(int16_t n) {
  for (int i = 0; i < HIGHLIGHT_ENTRIES; ++i) {
    const Real t = Real(i) / Real(100);
    Real u = t * t;
    for (int k = 0; k < n; ++k) u = u * u;
    Scene.HighlightTable[i] = Wrap16(RealNearest(u * Real(100)));
  }
}
