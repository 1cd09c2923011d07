// The presenter's wait on an X display. SDL's own event wait is woken by an
// event that another thread sends to the window through the X server; here a
// new picture wakes the presenter through an eventfd instead, so handing over
// a picture costs the program's thread one write and the X server nothing.
#pragma once

#include <SDL.h>

// Takes the window's X connection for XWaitForWork; false when the window is
// not on an X display (the presenter then waits in SDL's event wait).
bool XWaitOpen(SDL_Window* window);
void XWaitClose();
// Returns when the X connection has an event for SDL to take, `wake_fd` has
// been written (and is read empty again) or `timeout_ms` has passed. Sends
// what Xlib holds back first, so no request waits through the sleep. Without
// `watch_x` what the server sends does not end the sleep (it is taken after).
void XWaitForWork(int wake_fd, int timeout_ms, bool watch_x);
