// The polygon toolkit of the main part: one global scene store that holds the
// object being shown, the object file reader, vertex normals, the depth sort,
// the orientation test, the Gouraud triangle filler drawing into the 320x200
// off-screen frame, the specular power table, the frame clock on the player's
// ticks, and two small picture readers (the logo strip and a full-screen
// picture with a fade from black).
//
// Everything runs in mode 13h: 320x200, one byte a pixel, row 0 at the top.
// The routines talk through the globals below, in a fixed order per frame:
//   TickFrameClock; background into Frame.FrameBuffer; rotate every vertex and
//   normal into Scene.ViewVertices/ViewNormals, ProjectVertex for each; the
//   effect's lighting into Scene.VertexNormals[i].Shade; DrawObject; overlays;
//   ShowFrame; WaitRefresh.
// The tables are never cleared between effects: each effect overwrites what it
// uses, and entries beyond its own LastVertex/LastFace keep what was there.
//
// Integer steps follow the machine's widths: "16 bits" wraps modulo 2^16 and is
// read as signed, "32 bits" wraps modulo 2^32; division truncates towards zero.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/memory.h"

inline constexpr int MAX_VERTICES = 401;     // vertex numbers 0..400
inline constexpr int MAX_FACES = 651;        // face numbers 0..650
inline constexpr int MAX_FACE_VERTICES = 121;  // vertices with a face list (0..120)
inline constexpr int MAX_VERTEX_FACES = 10;  // faces kept in one vertex's list
inline constexpr int VERTEX_FACES_SCAN = 200;  // BuildVertexFaces looks at faces 0..199
inline constexpr int HIGHLIGHT_ENTRIES = 101;  // HighlightTable[0..100]
inline constexpr int TRI_ENTRIES = 7;        // TriCorners 0..2 the triangle, 3..6 working copies
inline constexpr int EDGE_ENTRIES = 601;     // EdgeX/EdgeShade: side 0 at [row], side 1 at [row + 256]
inline constexpr std::array<uint16_t, 2> SideBase = {0, 256};

inline constexpr int SCREEN_WIDTH = 320;
inline constexpr int SCREEN_HEIGHT = 200;
inline constexpr uint32_t FRAME_BYTES = 64000;
inline constexpr uint16_t VIDEO_SEGMENT = 0xA000;
// Rows a triangle may fill: row 0 keeps empty edge entries, row 199 is the
// lowest row of a triangle reaching the bottom and is never filled.
inline constexpr int FIRST_FILL_ROW = 1;
inline constexpr int LAST_FILL_ROW = 198;

inline constexpr uint32_t STRIP_BYTES = 16000;  // 320x50 logo strip
inline constexpr int STRIP_ROWS = 50;
// A picture's height is a 16-bit count: a reader that takes rows until one
// comes up short stops after this many whatever the file's length.
inline constexpr uint32_t PICTURE_MAX_ROWS = INT16_MAX;

struct VertexRec {
  int32_t X = 0, Y = 0, Z = 0;  // object or view coordinates
  int32_t SX = 0, SY = 0;       // projected screen position, pixels
};
struct NormalRec {
  int16_t NX = 0, NY = 0, NZ = 0;  // length about 40
  int16_t Shade = 0;               // colour index of the vertex this frame (before the triangle's offset)
};
using FaceRec = std::array<uint16_t, 3>;  // vertex numbers in the object's winding
struct VertexFaceList {
  uint16_t FaceCount = 0;                           // at most MAX_VERTEX_FACES
  std::array<uint16_t, MAX_VERTEX_FACES> Face = {};  // faces using the vertex, in face order
};

// The object file: 401 VertexRec (20 bytes each), 651 faces (3 x 16 bits),
// LastVertex and LastFace (32 bits each), little-endian, 11934 bytes.
inline constexpr uint32_t OBJECT_VERTEX_BYTES = MAX_VERTICES * 20;
inline constexpr uint32_t OBJECT_FACE_BYTES = MAX_FACES * 6;
inline constexpr uint32_t OBJECT_FILE_BYTES = OBJECT_VERTEX_BYTES + OBJECT_FACE_BYTES + 8;
static_assert(sizeof(VertexRec) == 20 && sizeof(FaceRec) == 6 && OBJECT_FILE_BYTES == 11934);

// The one object being shown and its per-frame tables.
struct SceneStore {
  std::array<VertexRec, MAX_VERTICES> ModelVertices = {};
  std::array<FaceRec, MAX_FACES> Faces = {};
  int32_t LastVertex = 0;  // vertex count - 1; only the low 16 bits bound the loops
  int32_t LastFace = 0;    // face count - 1; only the low 16 bits bound the loops
  std::array<NormalRec, MAX_VERTICES> VertexNormals = {};
  std::array<VertexRec, MAX_VERTICES> ViewVertices = {};
  std::array<NormalRec, MAX_VERTICES> ViewNormals = {};  // Shade unused
  std::array<int16_t, MAX_FACES> FaceDepth = {};          // sort key of each face
  std::array<uint16_t, MAX_FACES> FaceOrder = {};         // face numbers, permuted with FaceDepth
  std::array<VertexFaceList, MAX_FACE_VERTICES> VertexFaces = {};
  std::array<int16_t, HIGHLIGHT_ENTRIES> HighlightTable = {};
};
extern SceneStore Scene;

// The triangle being drawn and the per-row edge tables of the filler.
struct RasterTables {
  std::array<VertexRec, TRI_ENTRIES> TriCorners = {};
  std::array<int16_t, TRI_ENTRIES> TriShades = {};
  std::array<uint16_t, EDGE_ENTRIES> EdgeX = {};
  std::array<uint16_t, EDGE_ENTRIES> EdgeShade = {};
};
extern RasterTables Raster;

// The running effect's frame, camera and clock.
struct FrameState {
  uint8_t* FrameBuffer = nullptr;  // FRAME_BYTES from GetMem, allocated and freed by each effect
  FarPtr ScreenPtr = {};           // video memory A000h:0000h, set by each effect
  int16_t CamDist = 0;             // added to view Z before the perspective division
  std::array<int32_t, 3> LightPos = {};  // x, y, z in view space
  int32_t TimePrev = 0, TimeNow = 0, TimeStep = 0, TimeAcc = 0;  // player ticks
};
extern FrameState Frame;

// The frame buffer as a span (FrameBuffer must be allocated).
std::span<uint8_t, FRAME_BYTES> FrameBytes();

// Loop bounds from the low 16 bits of LastVertex/LastFace, limited to the
// tables: -1 when nothing is in use. Every loop over the object uses these.
int LastVertexInUse();
int LastFaceInUse();
// True when all three corners of face f name vertices in use; other faces are
// skipped, so a corrupt object never reads outside the tables.
bool FaceIsValid(int f);

// --- scene (toolkit_scene.cpp) ---

// Effects 2.3, 2.7, 2.8 at their start: reads the object file into
// ModelVertices, Faces, LastVertex, LastFace (a missing or short file leaves
// the unread rest as it was).
void LoadObject(std::string_view name);
// Once per object after it is in place: VertexNormals NX/NY/NZ, pointing
// against the corners' cross product; a vertex no face uses gets a zero normal.
void ComputeNormals();
// Membrane at its start: the faces (of 0..199) using each vertex 0..120.
void BuildVertexFaces();
// Glossy effects at their start: HighlightTable[i] = nearest(100 * (i/100)^(2^(n+1))).
void BuildHighlightTable(int16_t n);

// --- projection and drawing (toolkit_project.cpp) ---

// Per vertex and frame, after its rotation: ViewVertices[i].SX/SY from X, Y, Z.
void ProjectVertex(int i, int16_t y_offset);
// Per frame: sorts the faces by depth and draws those facing the viewer, far
// to near, with colour offset added to every shade.
void DrawObject(uint8_t offset);
// True when TriCorners[0..2] run counter-clockwise on the screen (y down).
bool FacesViewer();
// The two halves of DrawObject, for an effect with a mesh of its own: depth
// keys of faces 0..last_face from the view Z and their sort; then the faces in
// sorted order, far to near, those numbered below face_limit and facing the viewer.
void DepthSortFaces(int last_face);
void DrawSortedFaces(int last_face, int16_t offset, int face_limit);

// --- depth sort (toolkit_sort.cpp) ---

// Quicksort of FaceDepth ascending between first and last (inclusive),
// permuting FaceOrder with it; the middle element is the pivot. The order of
// equal keys it leaves decides which face is drawn last.
void SortFaces(uint16_t first, uint16_t last);
void SwapFaces(int a, int b);

// --- triangle filler (toolkit_fill.cpp) ---

// Fills the triangle in TriCorners[0..2] with Gouraud shades TriShades + offset
// into FrameBuffer; rows top .. bottom-1, clipped to rows 1..198 and x 0..319.
void DrawTriangle(int16_t offset);
// One edge into EdgeX/EdgeShade of side 0 or 1: its rows from the upper end to
// one above the lower end, in 10.6 fixed point; rows outside 1..198 are not stored.
void ScanEdge(int side, VertexRec a, VertexRec b, int16_t shade_a, int16_t shade_b);
// Rows first .. end-1 from the edge tables into FrameBuffer, 8.8 shade steps.
void FillSpans(int16_t first, int16_t end);
// One span (toolkit_span.cpp): each pixel the high byte of the 16-bit shade
// after one more step.
void ShadeSpan(std::span<uint8_t> pixels, uint16_t shade, uint16_t step);

// --- frame, clock and pictures (toolkit_frame.cpp) ---

// Per frame, last: copies FrameBuffer to the screen at ScreenPtr (no retrace wait).
void ShowFrame();
// Per frame, first: TimePrev, TimeNow from the player's timer, TimeStep, TimeAcc.
void TickFrameClock();
// Shaded object at its start: the 32-colour strip picture into palette entries
// 224..255 and its 80-pixel rows into columns 120..199 of the 320x50 strip on
// colour 254; rows past 50 are read but not stored.
void LoadLogoStrip(std::string_view name, std::span<uint8_t, STRIP_BYTES> strip);
// The 320x200 picture file: after its 32-byte header, its palette (8-bit
// components) into `palette` and its pixels into `picture`.
inline constexpr uint32_t FULL_PALETTE_BYTES = 768;
void ReadFullPicture(std::string_view name, std::span<uint8_t, FULL_PALETTE_BYTES> palette,
                     std::span<uint8_t, FRAME_BYTES> picture);
// Glossy object at its start: the 320x200 picture into `picture` and onto the
// screen, its palette faded in from black in 64 steps of 50 ms.
void ShowPictureFadeIn(std::string_view name, std::span<uint8_t, FRAME_BYTES> picture);

// --- machine arithmetic shared by the effects ---

inline constexpr int16_t Wrap16(int32_t v) { return static_cast<int16_t>(v); }
inline constexpr int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline constexpr int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline constexpr int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Truncating 32-bit division; the one quotient that does not fit wraps.
inline constexpr int32_t Div32(int32_t a, int32_t b) {
  return (b == -1) ? Sub32(0, a) : a / b;
}
