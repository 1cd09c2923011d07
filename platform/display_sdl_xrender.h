// The window's picture scaled by the X server: without a graphics processor
// the presenter sends the picture at its own size through shared memory (a
// 320x200 picture is 256 KB, where the window's 960x720 pixels are 2.7 MB) and
// the X server's RENDER extension draws it into the window, nearest neighbour.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>

#include "present.h"

// Sets up the shared picture for the window; false when the window is not on
// an X display that has RENDER and MIT-SHM for a 24-bit true-colour window
// (the presenter then scales into SDL's window surface itself).
bool XScaleOpen(SDL_Window* window);
void XScaleClose();
// Shows the picture (0x00RRGGBB rows) in the window of the given size at
// PictureRect: only the rows that differ from the picture shown last are sent
// and drawn, unless `everything` (the window was exposed or resized), which
// also blacks the borders around the picture. Returns once the requests are
// sent: the server reads the shared image after that, and the next show waits
// for it (if its completion has not come back by then) before it writes there.
void XScaleShow(std::span<const uint32_t> pixels, int width, int height, int window_w, int window_h,
                bool everything);
// The same for a graphics picture given by its source: only the rows whose
// source differs from the one shown last have their colours looked up, straight
// into the shared image.
void XScaleShowSource(const PictureSource& source, int window_w, int window_h, bool everything);
// True while the server may still be reading the shared image of the last show
// (nothing it sent after that has been read yet).
bool XScaleServerReading();

// SDL wakes the presenter's event wait by sending an event to the window over
// a second connection to the X server, which may take it after the window is
// gone (the window closing, or a window SDL made anew): that BadWindow error
// then ends nothing. Every other X error goes to the handler in place before.
// Called before SDL's video starts, so that SDL's own handler passes errors on to it.
void XWakeupErrorsForgiven();

// The RENDER transform's scale, 16.16 fixed point, for a picture side of
// `picture` pixels shown over `shown` window pixels: the window pixel centres
// map to the same picture pixels as SourceIndex gives (the capture's rule).
int32_t XScaleStep(int picture, int shown);
