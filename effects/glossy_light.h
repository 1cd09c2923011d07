// The two glossy object effects' shared steps: the yellow-green-to-white
// object ramps, the rotation of the object about its Z axis and then the X
// axis in integer arithmetic, and the lighting (a diffuse term plus a sharp
// highlight from HighlightTable) that gives each vertex its shade 1..127.
// Colour of a vertex: 128 + shade; shades 1..63 fall in the dark ramp
// (entries 128..191), 64..127 in the bright ramp (192..255).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "effects/real.h"

inline constexpr int OBJECT_RAMP_BYTES = 384;  // entries 128..255, red, green, blue
inline constexpr uint8_t OBJECT_RAMP_FIRST = 128;
inline constexpr uint8_t BRIGHT_RAMP_FIRST = 192;
inline constexpr int16_t GLOSSY_CAM_DIST = 400;
inline constexpr int32_t GLOSSY_LIGHT_Z = -200;
inline constexpr int16_t GLOSSY_HIGHLIGHT_POWER = 4;  // HighlightTable entry i = 100 (i/100)^32

// The state of the running glossy effect.
struct GlossyState {
  Real AngleA = 0, AngleB = 0;   // rotation angles, degrees
  int16_t Brightness = 0;        // the fade's scale of the object ramps, 0..127 (128ths)
  int16_t YOffset = 0;           // screen offset of the sinking object
  int16_t SpinA = 1, SpinB = 1;  // factors on the angles' increments
  int32_t Diffuse = 0;           // the last vertex's diffuse term, kept from vertex to vertex
  std::array<uint8_t, OBJECT_RAMP_BYTES> ObjectRamps = {};
  uint8_t* BackPicture = nullptr;  // the picture behind the object, FRAME_BYTES
};
extern GlossyState Glossy;

// The factors of one frame's rotation: trunc(cos/sin of the angles x 100), 16 bits.
struct GlossyFactors {
  int16_t ca = 0, sa = 0, cb = 0, sb = 0;
};

// Both effects' start: mode 13h, the object file into the scene store, the
// frame buffer, the screen and camera, the vertex normals; Glossy at its
// start values.
void OpenGlossyScene(std::string_view object_file);
// Both effects' last start steps: the highlight table, the player's entry call
// and control byte, the light, and the frame clock from tick 0.
void StartGlossyClock();

// Dark ramp from (19, 21, 8) toward (58, 63, 25) in 64 steps, then the
// bright ramp from (58, 63, 25) to white.
std::array<uint8_t, OBJECT_RAMP_BYTES> ObjectRampColours();

// Angles in degrees to the frame's factors.
GlossyFactors GlossyFactorsOf(Real angle_a, Real angle_b);
// Turns Glossy.AngleA/AngleB by the frame's increments and returns the factors
// of the turned angles; an angle past 360 then loses 360.
GlossyFactors TurnGlossy(Real step_a, Real step_b);
// Rotates every vertex in use (Z axis by a, then X axis by b) into
// ViewVertices, projecting each with y_offset, and every normal into ViewNormals.
void RotateGlossyObject(const GlossyFactors& f, int16_t y_offset);
// The shade of one vertex from its view normal and position; `diffuse` carries
// the previous vertex's diffuse term (kept when the light's distance is 0).
// A vertex at the light position itself has no direction to the light: it
// takes `previous_shade`.
int16_t GlossyShade(int vertex, int32_t& diffuse, int16_t previous_shade);
// Shades every vertex in use, in increasing order, into VertexNormals[i].Shade;
// the diffuse term carries over in Glossy.Diffuse.
void LightGlossyObject();
