// PNG files of 0x00RRGGBB pixels, row by row from the top, written with libpng:
// the capture's and the window's pictures and the tools' sheets and plots.
#pragma once

#include <cstdint>
#include <span>

// False, with no file or a partial one, when the pixels do not fill width x
// height or the file cannot be written.
bool WritePng(const char* path, std::span<const uint32_t> rgb, int width, int height);
