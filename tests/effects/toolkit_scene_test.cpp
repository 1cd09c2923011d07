// The scene store: object file, normals, face lists, highlight table, the
// depth sort and the painter's pass, and corrupt objects.
#include <cstdlib>

#include "tests/effects/effects_fixture.h"

namespace {

using SceneTest = EffectsTest;

TEST_F(SceneTest, LoadObjectReadsTheFixedLayout) {
  ObjectFile obj;
  obj.vertices[0] = {1, -2, 3, 0, 0};
  obj.vertices[400] = {-70000, 5, 6, 0, 0};
  obj.faces[0] = {0, 1, 2};
  obj.faces[650] = {400, 399, 7};
  obj.last_vertex = 400;
  obj.last_face = 650;
  WriteFile("obj.bin", obj.Bytes());
  LoadObject("obj.bin");
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(Scene.ModelVertices[0].Y, -2);
  EXPECT_EQ(Scene.ModelVertices[400].X, -70000);
  EXPECT_EQ(Scene.Faces[650], (FaceRec{400, 399, 7}));
  EXPECT_EQ(Scene.LastVertex, 400);
  EXPECT_EQ(Scene.LastFace, 650);
}

TEST_F(SceneTest, ShortOrMissingObjectFileLeavesTheRestAndAPendingCode) {
  ObjectFile obj;
  obj.vertices[3] = {7, 8, 9, 0, 0};
  WriteFile("short.bin", obj.Bytes().substr(0, OBJECT_VERTEX_BYTES + 6));  // vertices and one face
  Scene.Faces[1] = {11, 12, 13};
  Scene.LastFace = 77;
  LoadObject("short.bin");
  EXPECT_EQ(IoResult(), IO_SHORT_READ);
  EXPECT_EQ(Scene.ModelVertices[3].Z, 9);
  EXPECT_EQ(Scene.Faces[1], (FaceRec{11, 12, 13}));
  EXPECT_EQ(Scene.LastFace, 77);

  LoadObject("missing.bin");
  EXPECT_EQ(IoResult(), IO_NOT_OPEN);  // the reads and the close of a file that is not open
  EXPECT_EQ(Scene.ModelVertices[3].Z, 9);
}

TEST_F(SceneTest, LoopBoundsUseTheLow16BitsWithinTheTables) {
  struct Case {
    int32_t last;
    int vertex_bound, face_bound;
  };
  const Case cases[] = {{-1, -1, -1}, {0, 0, 0}, {400, 400, 400}, {401, 400, 401},
                        {650, 400, 650}, {70000, 400, 650}, {65535, -1, -1}, {65536 + 5, 5, 5}};
  for (const Case& c : cases) {
    Scene.LastVertex = c.last;
    Scene.LastFace = c.last;
    EXPECT_EQ(LastVertexInUse(), c.vertex_bound) << c.last;
    EXPECT_EQ(LastFaceInUse(), c.face_bound) << c.last;
  }
}

// Faces: A in the xy plane (cross product +z), B in the xz plane (+y), C names
// vertex 0 twice (zero cross product), D on its own in the yz plane (+x);
// vertex 4 is used by no face.
void PutNormalsObject() {
  Scene.ModelVertices[0] = {0, 0, 0};
  Scene.ModelVertices[1] = {10, 0, 0};
  Scene.ModelVertices[2] = {0, 10, 0};
  Scene.ModelVertices[3] = {0, 0, 10};
  Scene.ModelVertices[4] = {5, 5, 5};
  Scene.Faces[0] = {0, 1, 2};
  Scene.Faces[1] = {0, 3, 1};
  Scene.Faces[2] = {0, 0, 2};
  Scene.ModelVertices[5] = {0, 0, 0};
  Scene.ModelVertices[6] = {0, 10, 0};
  Scene.ModelVertices[7] = {0, 0, 10};
  Scene.Faces[3] = {5, 6, 7};
  Scene.LastVertex = 7;
  Scene.LastFace = 3;
}

TEST_F(SceneTest, VertexNormalsAverageTheFacesAgainstTheirCrossProduct) {
  PutNormalsObject();
  Scene.VertexNormals[4] = {9, 9, 9, 77};
  Scene.VertexNormals[1].Shade = 55;
  ComputeNormals();
  struct Expect {
    int v;
    int16_t nx, ny, nz;
  };
  const Expect expects[] = {
      {0, 0, -10, -10},  // A (0,0,40) + B (0,40,0) + C twice (0): sum (0,40,40) over 4
      {1, 0, -20, -20},  // A and B
      {2, 0, 0, -20},    // A (0,0,40) and C (0)
      {3, 0, -40, 0},    // B alone
      {4, 0, 0, 0},      // no face: a zero normal
      {5, -40, 0, 0},    // D alone
      {7, -40, 0, 0},
  };
  for (const Expect& e : expects) {
    const NormalRec& n = Scene.VertexNormals[e.v];
    EXPECT_EQ(n.NX, e.nx) << "vertex " << e.v;
    EXPECT_EQ(n.NY, e.ny) << "vertex " << e.v;
    EXPECT_EQ(n.NZ, e.nz) << "vertex " << e.v;
  }
  EXPECT_EQ(Scene.VertexNormals[1].Shade, 55);
}

TEST_F(SceneTest, NormalDivisionsTruncateTowardsZero) {
  // One face with cross product (0,0,300) scaled to 40; vertex 0 also named
  // twice by a degenerate face: -40 / 3 is -13.
  Scene.ModelVertices[0] = {0, 0, 0};
  Scene.ModelVertices[1] = {30, 0, 0};
  Scene.ModelVertices[2] = {0, 10, 0};
  Scene.Faces[0] = {0, 1, 2};
  Scene.Faces[1] = {0, 0, 1};
  Scene.LastVertex = 2;
  Scene.LastFace = 1;
  ComputeNormals();
  EXPECT_EQ(Scene.VertexNormals[0].NZ, -13);
  EXPECT_EQ(Scene.VertexNormals[1].NZ, -20);  // -40 / 2
  EXPECT_EQ(Scene.VertexNormals[2].NZ, -40);
}

TEST_F(SceneTest, HighlightTableForExponent32) {
  BuildHighlightTable(4);
  const std::array<std::array<int, 2>, 8> entries = {
      {{100, 100}, {99, 72}, {98, 52}, {95, 19}, {90, 3}, {84, 0}, {50, 0}, {0, 0}}};
  for (const auto& [i, value] : entries) EXPECT_EQ(Scene.HighlightTable[i], value) << "entry " << i;
  BuildHighlightTable(0);  // 100 t^2, halves rounded away from zero
  EXPECT_EQ(Scene.HighlightTable[50], 25);
  EXPECT_EQ(Scene.HighlightTable[15], 2);   // 2.25
  EXPECT_EQ(Scene.HighlightTable[25], 6);   // 6.25
  EXPECT_EQ(Scene.HighlightTable[35], 12);  // 12.25
}

TEST_F(SceneTest, VertexFaceListsHoldTenFacesOfTheFirst200) {
  for (int f = 0; f < 12; ++f) Scene.Faces[f] = {0, static_cast<uint16_t>(f + 1), 120};
  Scene.Faces[12] = {5, 5, 6};      // vertex 5 twice in one face
  Scene.Faces[200] = {6, 7, 8};     // beyond the faces looked at
  Scene.Faces[199] = {121, 7, 300};  // vertex numbers past the lists
  BuildVertexFaces();
  EXPECT_EQ(Scene.VertexFaces[0].FaceCount, 10);
  EXPECT_EQ(Scene.VertexFaces[0].Face[9], 9);
  EXPECT_EQ(Scene.VertexFaces[120].FaceCount, 10);
  EXPECT_EQ(Scene.VertexFaces[5].FaceCount, 3);  // faces 4 and 12 twice
  EXPECT_EQ(Scene.VertexFaces[5].Face[1], 12);
  EXPECT_EQ(Scene.VertexFaces[5].Face[2], 12);
  EXPECT_EQ(Scene.VertexFaces[6].FaceCount, 2);  // faces 5 and 12, not 200
  EXPECT_EQ(Scene.VertexFaces[7].FaceCount, 2);  // faces 6 and 199
}

TEST_F(SceneTest, SortFacesOrdersEqualKeysAsTheQuicksortLeavesThem) {
  struct Case {
    std::vector<int16_t> keys;
    std::vector<uint16_t> order;
  };
  const Case cases[] = {
      {{1, 1, 1}, {2, 1, 0}},
      {{1, 1, 1, 1}, {2, 3, 0, 1}},
      {{5, 5, 1}, {2, 1, 0}},
      {{2, 1, 1, 1}, {2, 3, 1, 0}},  // the middle element as pivot; a stable sort gives 1, 2, 3, 0
      {{7}, {0}},
      {{3, 2, 1}, {2, 1, 0}},
      {{-5, 300, -32768, 32767, 0}, {2, 0, 4, 1, 3}},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.keys.size(); ++i) {
      Scene.FaceDepth[i] = c.keys[i];
      Scene.FaceOrder[i] = static_cast<uint16_t>(i);
    }
    SortFaces(0, static_cast<uint16_t>(c.keys.size() - 1));
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(Scene.FaceOrder[i], c.order[i]) << "entry " << i << " of " << c.keys.size();
      if (i > 0) {
        EXPECT_LE(Scene.FaceDepth[i - 1], Scene.FaceDepth[i]);
      }
    }
  }
}

TEST_F(SceneTest, SortFacesSortsAWholeTableOfEqualAndMixedKeys) {
  for (int16_t fill : {int16_t{0}, int16_t{-1}}) {
    for (int i = 0; i < MAX_FACES; ++i) {
      Scene.FaceDepth[i] = fill == 0 ? int16_t{0} : static_cast<int16_t>((i * 7919) % 200 - 100);
      Scene.FaceOrder[i] = static_cast<uint16_t>(i);
    }
    SortFaces(0, MAX_FACES - 1);
    std::vector<int> seen(MAX_FACES, 0);
    for (int i = 0; i < MAX_FACES; ++i) {
      ++seen[Scene.FaceOrder[i]];
      if (i > 0) {
        ASSERT_LE(Scene.FaceDepth[i - 1], Scene.FaceDepth[i]);
      }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), MAX_FACES);
  }
}

// Faces f = 0..n-1, each the same screen triangle in its own shade; the
// corners' Z are `z[f]`. ViewVertices hold the screen positions directly.
void PutStackedFaces(const std::vector<int32_t>& z, bool clockwise = false) {
  const std::array<std::array<int32_t, 2>, 3> corners = {{{10, 10}, {10, 20}, {20, 20}}};
  for (size_t f = 0; f < z.size(); ++f) {
    for (int k = 0; k < 3; ++k) {
      const int v = static_cast<int>(3 * f) + k;
      const int corner = clockwise ? 2 - k : k;
      Scene.ViewVertices[v] = {0, 0, z[f], corners[corner][0], corners[corner][1]};
      Scene.VertexNormals[v].Shade = static_cast<int16_t>(10 * (f + 1));
      Scene.Faces[f][k] = static_cast<uint16_t>(v);
    }
  }
  Scene.LastVertex = static_cast<int32_t>(3 * z.size() - 1);
  Scene.LastFace = static_cast<int32_t>(z.size() - 1);
}

TEST_F(SceneTest, DrawObjectPaintsFarToNearAndEqualDepthsInSortOrder) {
  struct Case {
    std::vector<int32_t> z;
    uint8_t offset;
    uint8_t shown;  // shade of the face drawn last, plus the offset
  };
  const Case cases[] = {
      {{100, 50, 75}, 0, 20},     // face 1 is nearest
      {{-10, 20, -30}, 3, 33},    // face 2 nearest
      {{5, 5, 5}, 0, 30},         // equal: the sort leaves face 2 at the front
      {{5, 5, 5, 5}, 0, 30},      // equal: order 2, 3, 0, 1 draws face 2 last
      {{5, 5, 1}, 0, 30},         // faces 0 and 1 equal; face 2 nearest
      {{9, 9, 90}, 0, 20},        // faces 0 and 1 equal and nearest: face 1 drawn after face 0
  };
  for (const Case& c : cases) {
    std::fill_n(Frame.FrameBuffer, FRAME_BYTES, uint8_t{0});
    PutStackedFaces(c.z);
    DrawObject(c.offset);
    EXPECT_EQ(Pixel(12, 18), c.shown) << "first depth " << c.z[0];
  }
}

TEST_F(SceneTest, DrawObjectSkipsBackFacesAndDrawsNothingWithoutFaces) {
  PutStackedFaces({5}, true);
  DrawObject(0);
  EXPECT_EQ(DrawnPixels(), 0);

  PutStackedFaces({5});
  Scene.LastFace = -1;
  Scene.FaceOrder[0] = 99;
  DrawObject(0);
  EXPECT_EQ(DrawnPixels(), 0);
  EXPECT_EQ(Scene.FaceOrder[0], 99);
}

TEST_F(SceneTest, EveryFaceIsDrawnOnceWithEqualKeys) {
  // Side by side faces, all at depth 0, each in its own colour.
  constexpr int FACES = 40;
  for (int f = 0; f < FACES; ++f) {
    const int32_t x = 5 + 7 * (f % 40);
    const int32_t y = 10 + 40 * (f / 40);
    const std::array<std::array<int32_t, 2>, 3> corners = {{{x, y}, {x, y + 20}, {x + 6, y + 20}}};
    for (int k = 0; k < 3; ++k) {
      const int v = 3 * f + k;
      Scene.ViewVertices[v] = {0, 0, 0, corners[k][0], corners[k][1]};
      Scene.VertexNormals[v].Shade = static_cast<int16_t>(f + 1);
      Scene.Faces[f][k] = static_cast<uint16_t>(v);
    }
  }
  Scene.LastVertex = 3 * FACES - 1;
  Scene.LastFace = FACES - 1;
  DrawObject(0);
  for (int f = 0; f < FACES; ++f) {
    EXPECT_EQ(Pixel(5 + 7 * f + 1, 28), f + 1) << "face " << f;
  }
}

TEST_F(SceneTest, ProjectionDividesByDepthPlusCameraDistance) {
  Frame.CamDist = 400;
  struct Case {
    VertexRec v;
    int16_t y_offset;
    int32_t sx, sy;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0, 160, 100},
      {{80, 40, 0}, 0, 260, 59},     // 40000/400 = 100; 16400/400 = 41
      {{-80, -40, 0}, -120, 60, 21},
      {{10, 10, 100}, 0, 170, 92},   // 5000/500 = 10; 4100/500 = 8 (truncated)
      {{10, 0, -400}, 0, 5160, 100},  // in the eye's plane: divided as if by 1
  };
  for (const Case& c : cases) {
    Scene.ViewVertices[0] = c.v;
    ProjectVertex(0, c.y_offset);
    EXPECT_EQ(Scene.ViewVertices[0].SX, c.sx);
    EXPECT_EQ(Scene.ViewVertices[0].SY, c.sy);
  }
}

// A deterministic stream of bytes for corrupt files.
std::string NoiseBytes(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

TEST_F(SceneTest, CorruptObjectsDrawInsideTheFrame) {
  // Noise (vertex numbers up to 65535, coordinates over the whole 32-bit
  // range, bounds past the tables) and noise with small coordinates, so that
  // many faces reach the screen, and then the whole per-frame pipeline.
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::string bytes = NoiseBytes(OBJECT_FILE_BYTES, seed);
    if (seed % 2 == 0) {
      for (int v = 0; v < MAX_VERTICES; ++v) {
        for (int c = 0; c < 5; ++c) {
          const int32_t small = static_cast<int8_t>(bytes[v * 20 + c * 4]) * (seed == 6 ? 300 : 2);
          std::memcpy(bytes.data() + v * 20 + c * 4, &small, 4);
        }
      }
      for (int f = 0; f < MAX_FACES; ++f) {
        for (int k = 0; k < 3; ++k) {
          uint16_t index = 0;
          std::memcpy(&index, bytes.data() + OBJECT_VERTEX_BYTES + f * 6 + k * 2, 2);
          index = static_cast<uint16_t>(index % (seed == 4 ? 65535 : 420));
          std::memcpy(bytes.data() + OBJECT_VERTEX_BYTES + f * 6 + k * 2, &index, 2);
        }
      }
    }
    WriteFile("kav.030", bytes);
    Scene = {};
    std::fill_n(Frame.FrameBuffer, FRAME_BYTES, uint8_t{0});
    Frame.CamDist = 400;
    Frame.LightPos = {0, 0, -200};
    LoadObject("kav.030");
    PinchObject();
    ComputeNormals();
    for (int frame = 0; frame < 4; ++frame) {
      const Real angle = Real(frame * 37) * REAL_PI / 180;
      RotateObject(angle, angle);
      LightObject();
      DrawObject(0);
    }
    EXPECT_TRUE(GuardsIntact()) << "seed " << seed;
    EXPECT_EQ(DrawnPixelsInRow(0), 0) << "seed " << seed;
    EXPECT_EQ(DrawnPixelsInRow(199), 0) << "seed " << seed;
  }
}

TEST_F(SceneTest, AFaceNamingAVertexOutOfUseIsSkippedAndTheRestDrawn) {
  PutStackedFaces({5, 7});
  Scene.Faces[0][2] = 6;  // vertex 6 lies past LastVertex 5
  DrawObject(0);
  EXPECT_EQ(Pixel(12, 18), 20);  // face 1 only
  Scene.Faces[1][1] = 60000;
  std::fill_n(Frame.FrameBuffer, FRAME_BYTES, uint8_t{0});
  DrawObject(0);
  EXPECT_EQ(DrawnPixels(), 0);
}

}  // namespace
