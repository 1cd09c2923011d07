// Landscapes in the manner of the era's voxel renderers: a height map seen
// from a low camera, one screen column at a time, front to back, with haze,
// a lake that mirrors the sky and a sky with a sun or a moon.
#pragma once

#include <cstdint>

#include "assets/data/image.h"

struct Landscape {
  int width = 640, height = 480;
  uint32_t seed = 1;
  double camera_height = 14.0;
  double horizon = 0.42;        // horizon row as a share of the height
  double light_azimuth = 0.0;   // radians, 0 = straight ahead
  double light_elevation = 0.1; // radians
  double light_size = 0.035;    // radius of the disc, radians
  Rgb light_colour{255, 220, 150};
  Rgb sky_top{20, 16, 70}, sky_horizon{255, 140, 70};
  Rgb haze{230, 120, 90};
  Rgb lit_ground{210, 140, 90}, dark_ground{40, 20, 50}, high_ground{180, 150, 160};
  Rgb water{30, 20, 60};
  double haze_distance = 520.0;
  double cloud_amount = 0.5;
  bool stars = false;
};

// Renders the landscape at width x height (internally at twice the size).
Image RenderLandscape(const Landscape& l);
