// The backends the display module chooses from, each in its own display_*.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "display.h"
#include "present.h"

extern const DisplayBackend kDisplayNone;
extern const DisplayBackend kDisplayCapture;
extern const DisplayBackend kDisplayWindow;
extern const DisplayBackend kDisplayTerminal;
extern const DisplayBackend kDisplayCanvas;

// The backends of this build, by the setting that chooses each: the table is
// in display_backends.cpp (Linux: window and terminal) or
// display_backends_web.cpp (a web page: the canvas), whichever the build takes.
struct BackendEntry {
  DisplayKind kind;
  const char* setting;
  const DisplayBackend* backend;
};
extern const std::span<const BackendEntry> DISPLAY_BACKENDS;

// The per-refresh hash log of KAV_CAPTURE_HASHES ("NNNNNN WxH HASH" lines),
// kept by the capture and the canvas: nullptr when none is asked for (with a
// message when the file cannot be written); a logged picture's hash is returned.
FILE* OpenHashLog();
uint64_t LogPictureHash(FILE* log, uint64_t refresh, PictureSize size, std::span<const uint32_t> pixels);
void CloseHashLog(FILE*& log);

// Writes all of `bytes` to `fd`, going on after a signal interrupts it and
// giving up on an error. Only write(), so a signal handler may call it.
void WriteAll(int fd, std::string_view bytes);
