// The vibrating membrane: an 11x11 elastic net with its rim held, driven up
// and down at a node or two, seen in perspective as 200 Gouraud-lit triangles.
// It is revealed face by face, tilts by 70 degrees, spins, sags under a spell
// of gravity, is let go at its rim and fades to black. Timelines are in the
// player's ticks; the net moves one simulation step per two ticks.
//
// The simulation state lives for the whole run of the main part: the
// sequencer puts it at rest once at start-up, the effect never resets it.
#pragma once

#include <array>
#include <cstdint>

#include "effects/real.h"
#include "effects/toolkit.h"

inline constexpr int NET_NODES = 11;  // nodes 1..11 in each direction
inline constexpr int GRID = 13;       // with the ghost ring 0 and 12
inline constexpr int MESH_VERTICES = NET_NODES * NET_NODES;
inline constexpr int MESH_FACES = 200;

using Grid16 = std::array<std::array<int16_t, GRID>, GRID>;  // [row][col]
using GridFlags = std::array<std::array<bool, GRID>, GRID>;

struct DrivePoint {
  int16_t Row = 0, Col = 0;
  int16_t Angle = 0;  // phase, whole degrees
  bool On = false;
  bool Spin = false;  // the phase advances 4 degrees a tick
};

struct MembraneState {
  Grid16 NodeX = {}, NodeY = {}, NodeZ = {};
  Grid16 VelX = {}, VelY = {}, VelZ = {};
  Grid16 ForceX = {}, ForceY = {}, ForceZ = {};  // scratch of one step
  GridFlags PinXY = {}, PinZ = {};                // a pinned node does not move on that axis
  int16_t Gravity = 0;                            // added to every z force
  DrivePoint DriveA = {6, 6};                     // the centre of the net
  DrivePoint DriveB = {2, 6};
  int16_t DriveAmplitude = 0;
};
extern MembraneState Membrane;

// The effect's own state, set up each time it starts.
struct MembraneView {
  Real SpinDeg = 30;  // about the net's own z axis
  Real TiltDeg = 0;   // about the x axis, down to -70
  int16_t SpinSpeed = 1;
  int16_t RevealCount = 0;  // faces numbered below it are drawn
  std::array<std::array<int16_t, 3>, MESH_FACES> FaceNormals = {};
  int32_t Shade = 0;  // the last vertex's light, kept for a vertex at the light
};
extern MembraneView MembraneScene;

// Show sequencer, once at start-up: the net flat and square, at rest, rim pinned.
void MembraneReset();
// One simulation step: drives, ghost ring, forces of every node, then motion.
void MembraneStep();
// Sets the drive node's z from its phase and pins it for the current step.
void MembraneDrive(const DrivePoint& drive, int16_t phase);
// Show sequencer, after the first picture's fade-out. Returns after tick 2300
// with the screen in mode 13h, all colours faded to black.
void MembraneEffect();

// The steps of a frame, for the frame loop and the tests.
// The 200 faces of the net, the vertices' face lists, and the mesh bounds.
void BuildMembraneMesh();
// The two blue ramps: colours 1..129 dark to deep blue, 128..255 to white.
void WriteMembranePalette();
// Advances the spin; returns the spin and tilt radians of this frame (the tilt
// taken before it moves on towards -70).
std::array<Real, 2> StepMembraneAngles();
// Simulation steps due for the ticks gathered in TimeAcc (one per two ticks,
// an odd tick dropped); clears TimeAcc when any are due.
int32_t MembraneStepsDue();
// The timeline rules, top to bottom, at Frame.TimeNow.
void ApplyMembraneTimeline();
void SpinDrives();
// Net nodes into ModelVertices, rotated and projected into ViewVertices.
void RotateMembrane(Real spin, Real tilt);
// Face normals, vertex normals and the vertices' colours 1..131 from LightPos.
void ShadeMembrane();
// Depth sort and the revealed faces into FrameBuffer; the reveal moves on.
void DrawMembrane();
// Lowers each component of colours 1..255 by TimeStep (to no less than 0).
void FadeMembranePalette();
