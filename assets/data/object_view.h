// How the polygon effects show an object, for checking and reviewing the
// object files: the pinch of the first object effect, its two kinds of
// turning and the projection with camera distance 400.
#pragma once

#include <array>
#include <vector>

#include "assets/data/object_file.h"

inline constexpr int CAMERA_DISTANCE = 400;

enum class Turning {
  YThenX,  // about the object's Y axis, then the X axis (kav.030)
  ZThenX,  // about the object's Z axis, then the X axis (kav.031, kav.032)
};

struct ViewPoint {
  int x = 0, y = 0, z = 0;    // view coordinates
  int sx = 0, sy = 0;         // screen position
};

// The first object effect narrows vertices within 40 units of the Y axis:
// X times 0.8 and Y times 0.7.
Mesh Pinch(const Mesh& m);

// The mesh turned by angles a and b (degrees) with 16-bit factors of 100,
// as the effects turn it, and projected with the vertical offset.
std::vector<ViewPoint> ViewMesh(const Mesh& m, Turning turning, double a, double b, int y_offset);

// Whether a face's projected corners run counter-clockwise on the screen
// (y downwards), the effects' test for a face turned to the viewer.
bool FacesViewer(const ViewPoint& p0, const ViewPoint& p1, const ViewPoint& p2);
