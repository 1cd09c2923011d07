// The shaded object over the rotating texture: the first effect after the
// title screen. A waving, turning texture (the rotator) fills the screen; from
// tick 1021 a pinched, Gouraud-lit object from kav.030 turns in front of it and
// sinks into place; late on the background goes black, the light swings behind
// the object and the logo strip from kav.010 shows at the bottom and slides away.
// Timelines are in the player's ticks (Frame.TimeNow).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "effects/real.h"
#include "effects/toolkit.h"

// The show sequencer, after the title screen, in mode 13h. Returns after tick
// 1800 with the last frame on the screen and its palette in place.
void ShadedObjectEffect();

// --- the rotator (shaded_object_rotator.cpp) ---

inline constexpr uint32_t TEXTURE_BYTES = 65536;     // 256x256 texels, offset 256*y + x
inline constexpr int TEXTURE_ROWS = 256;
inline constexpr int SINE_ENTRIES = 801;             // SineTable[0..800], degrees
inline constexpr uint16_t TexCentre = 100 * 256 + 128;  // texel under the screen centre at angle 0

struct RotatorState {
  uint8_t* Texture = nullptr;                  // TEXTURE_BYTES from GetMem
  std::array<uint8_t, 768> TexturePalette = {};  // 6-bit DAC values; entries 32..255 zero
  std::array<int16_t, SINE_ENTRIES> SineTable = {};  // 256 sin(i deg), raised by the drift
  Real RotAngle = 0;   // texture rotation, degrees, 0..360
  Real WavePhase = 0;  // row wave phase, degrees, 0..360
  int16_t RotSpeed = 0;    // degrees per tick
  int16_t WaveStep = 0;    // degrees of wave phase from one row to the next
  int16_t WaveSpeed = 0;   // the phase moves 2 * WaveSpeed degrees per tick
  int16_t TableDrift = 0;  // 1: every SineTable entry grows by 2 per clock step
  int16_t FadeOut = 0;     // 1: texture colours lose 3 % per clock step
  uint8_t SongOrder = 0, SongRow = 0;  // song position of the frame
};
extern RotatorState Rotator;

// Effect start: allocates Texture, builds SineTable, loads kav.020, zeroes the state words.
void InitRotator();
// Per frame: applies the rules of the timeline and the song position, then
// draws the texture into all 64000 bytes of dest.
void DrawRotator(std::span<uint8_t, FRAME_BYTES> dest);
// The rules alone (the first half of DrawRotator): speeds, fade and drift.
void ApplyRotatorRules();
// Effect end: frees Texture.
void FreeRotator();
// The 320x200 texture picture: its first 256 columns into Texture, its first
// 32 colours into palette entries 0..31 (entries 32..95 black).
void LoadTexture(std::string_view name);

// --- the object and its overlays (shaded_object.cpp) ---

struct ShadedObjectState {
  Real AngleA = 0, AngleB = 0;  // rotation angles, degrees
  int16_t SpinA = 1, SpinB = 1; // factors on the angles' increments; 0 stops a rotation
  Real LightAngle = 0;          // swing of the light, degrees
  int16_t YOffset = -120;       // vertical screen offset of the object
  bool StripOn = false;
  int16_t StripDrop = 0;        // bytes (a multiple of 320) the strip has slid down
  uint8_t* Strip = nullptr;     // STRIP_BYTES from GetMem
  int32_t Intensity = 0;        // the last vertex's light, kept for a vertex at the light
};
extern ShadedObjectState Shaded;

// Start, the object's part: the clock from tick 0, kav.030 read and pinched,
// the frame buffer, the camera and the vertex normals.
void OpenShadedObject();
// One main-phase frame into the frame buffer: the clock, the background (the
// rotator until tick 1400, then black), the steps below in order, the object
// and the strip.
void DrawObjectFrame();
// End: frees the frame buffer, the strip and the texture.
void EndShadedObject();
// The steps of one main-phase frame, in order, for the frame loop and the tests.
// Pulls vertices within 40 units of the Y axis inwards (once, at the start).
void PinchObject();
// The effect's palette: object ramp 33..145, highlight ramp 144..175, entry 0 black.
void WriteObjectPalette();
void StepLight();
// Advances AngleA/AngleB and returns their radians before the wrap; stops a
// rotation after tick 1300 once its angle is back below 10 degrees.
std::array<Real, 2> StepAngles();
// Rotates every vertex and normal by the two angles and projects the vertices.
void RotateObject(Real ra, Real rb);
// Per-vertex light from LightPos into VertexNormals[i].Shade (33..140).
void LightObject();
void StepSinking();
void StepStrip();
void DrawStrip();
