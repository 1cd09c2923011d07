// Perspective projection, the orientation test and the painter's-algorithm
// pass over the whole object.
#include "effects/toolkit.h"

namespace {

constexpr int32_t PROJECT_X = 500;  // horizontal focal length, pixels
constexpr int32_t PROJECT_Y = 410;  // vertical focal length (square pixels of the 4:3 screen)
constexpr int32_t CENTRE_X = 160;
constexpr int32_t CENTRE_Y = 100;

}  // namespace

void ProjectVertex(int i, int16_t y_offset) {
  VertexRec& v = Scene.ViewVertices[i];
  int32_t depth = Add32(v.Z, Frame.CamDist);
  if (depth == 0) depth = 1;  // a vertex in the eye's plane projects as if one unit in front
  v.SX = Add32(Div32(Mul32(v.X, PROJECT_X), depth), CENTRE_X);
  v.SY = Sub32(y_offset + CENTRE_Y, Div32(Mul32(v.Y, PROJECT_Y), depth));
}

bool FacesViewer() {
  const auto& c = Raster.TriCorners;
  const int32_t s = Add32(Add32(Mul32(Sub32(c[0].SY, c[1].SY), c[2].SX), Mul32(Sub32(c[2].SY, c[0].SY), c[1].SX)),
                          Mul32(Sub32(c[1].SY, c[2].SY), c[0].SX));
  return s < 0;
}

void DepthSortFaces(int last_face) {
  if (last_face < 0) return;
  for (int f = 0; f <= last_face; ++f) {
    int16_t key = 0;  // 16-bit sum of the corners' view Z
    if (FaceIsValid(f)) {
      for (const uint16_t v : Scene.Faces[f]) key = Wrap16(key + Wrap16(Scene.ViewVertices[v].Z));
    }
    Scene.FaceDepth[f] = Wrap16(key / 3);
    Scene.FaceOrder[f] = static_cast<uint16_t>(f);
  }
  SortFaces(0, static_cast<uint16_t>(last_face));
}

void DrawSortedFaces(int last_face, int16_t offset, int face_limit) {
  for (int i = last_face; i >= 0; --i) {  // largest depth (farthest) first
    const int f = Scene.FaceOrder[i];
    if (f >= face_limit || !FaceIsValid(f)) continue;
    for (int k = 0; k < 3; ++k) {
      const uint16_t v = Scene.Faces[f][k];
      Raster.TriCorners[k].SX = Scene.ViewVertices[v].SX;
      Raster.TriCorners[k].SY = Scene.ViewVertices[v].SY;
      Raster.TriShades[k] = Scene.VertexNormals[v].Shade;
    }
    if (FacesViewer()) DrawTriangle(offset);
  }
}

void DrawObject(uint8_t offset) {
  const int last_face = LastFaceInUse();
  DepthSortFaces(last_face);
  DrawSortedFaces(last_face, offset, MAX_FACES);
}
