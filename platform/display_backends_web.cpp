// The backends of the web build: the page's canvas, and the headless ones.
#include <array>

#include "display_local.h"

namespace {
constexpr std::array<BackendEntry, 3> BACKENDS = {{
    {DisplayKind::None, "none", &kDisplayNone},
    {DisplayKind::Capture, "capture", &kDisplayCapture},
    {DisplayKind::Canvas, "canvas", &kDisplayCanvas},
}};
}  // namespace

const std::span<const BackendEntry> DISPLAY_BACKENDS = BACKENDS;
