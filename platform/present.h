// Turns the emulated screen into an RGB picture, as a VGA monitor would show it:
// text mode 03h as 720x400 (9-dot cells, 8x16 code page 437 font) from the CRTC
// start address and preset row scan; mode 12h as 640x480 from the four planes
// through the attribute palette and the DAC; mode 13h as 320x200 through the DAC.
// All three are shown at 4:3 by the backends.
#pragma once

#include <cstdint>
#include <span>

struct PictureSize {
  int width = 0;
  int height = 0;
};

inline constexpr int MAX_PICTURE_WIDTH = 720;
inline constexpr int MAX_PICTURE_HEIGHT = 480;

// Size of the picture of the current mode.
PictureSize CurrentPictureSize();
// Renders the current screen into out (width*height pixels, 0x00RRGGBB, rows
// from the top). out must hold at least width*height entries.
void RenderPicture(std::span<uint32_t> out);

// The text-mode view for the terminal backend: which character row is at the
// top of the screen (start address / 80 plus preset row scan / 16, rounded).
int TextTopRow();

// Writes a PNG file of the given pixels (used by capture and the window's F12).
bool WritePng(const char* path, std::span<const uint32_t> rgb, int width, int height);
