// The backends of the Linux build.
#include <array>

#include "display_local.h"

namespace {
// Lists the backends that DisplayStart can match by setting and Entry by kind.
constexpr std::array<BackendEntry, 4> BACKENDS = {{
    {DisplayKind::None, "none", &kDisplayNone},
    {DisplayKind::Capture, "capture", &kDisplayCapture},
    {DisplayKind::Window, "window", &kDisplayWindow},
    {DisplayKind::Terminal, "terminal", &kDisplayTerminal},
}};
}  // namespace

// Only a view: BACKENDS has static storage, so the span stays valid.
const std::span<const BackendEntry> DISPLAY_BACKENDS = BACKENDS;
