// The contact sheet's canvas and its software rendering of the objects.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/data/image.h"
#include "assets/data/object_view.h"

struct Canvas {
  int width = 0, height = 0;
  std::vector<Colour> pixels;
  Canvas(int w, int h, Colour fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
  void Put(int x, int y, Colour c) {
    if (x >= 0 && y >= 0 && x < width && y < height)
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = c;
  }
  Colour Get(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// Colour ramps of the effects that show the objects.
enum class Ramp { Blue, Glossy };

// Draws the mesh as the effect would see it into a 320x200 area of the
// canvas at (left, top), over what is there: faces back to front, those
// turned away skipped, Gouraud-shaded by vertex normals lit from the eye.
void DrawMesh(Canvas& c, int left, int top, const Mesh& m, Turning turning, double a, double b, int y_offset,
              Ramp ramp);
