/*
 * Passes a step's scene to the viewer, traced or not, then appends the step's line to a file
 * opened on the first call.
 */
#include "show/trace.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/timebase.h"
#include "platform/viewer.h"
#include "show/player_link.h"

namespace {

struct TraceState {
  // Set before the open is tried, so an unset, empty or unopenable KAV_TRACE is not tried again.
  bool opened = false;
  std::FILE* file = nullptr;
};
TraceState trace = {};

}  // namespace

void TraceStep(ShowStepId id) {
  const ShowStep& step = StepOf(id);
  if (!step.scene.empty()) ViewerScene(MAIN_PART, step.scene);
  if (!trace.opened) {
    trace.opened = true;
    const char* path = std::getenv("KAV_TRACE");
    if (path != nullptr && *path != '\0') trace.file = std::fopen(path, "a");
  }
  if (trace.file == nullptr) return;
  // Peeked, so the trace changes nothing the part itself reads.
  uint8_t order = 0, row = 0;
  PeekSongPosition(order, row);
  std::fprintf(trace.file, "%" PRIu64 " %u %u %.*s\n", NowMicros(), unsigned{order}, unsigned{row},
               static_cast<int>(step.name.size()), step.name.data());
  // Flushed per line, so steps already written survive an abrupt exit.
  std::fflush(trace.file);
}
