#include "show/trace.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/memory.h"
#include "platform/multiplex.h"
#include "platform/timebase.h"
#include "platform/viewer.h"
#include "player/player_page.h"

namespace {

struct TraceState {
  bool opened = false;
  std::FILE* file = nullptr;
};
TraceState trace = {};

// The song position straight from the resident page, so the trace changes
// nothing the part itself reads (no busy-wait pacing is counted); the record
// is brought to this moment first, as for any read of it.
void PositionNow(unsigned& order, unsigned& row) {
  const uint8_t* page = Linear(FarPtr{0, PLAYER_SEGMENT}, PLAYER_PAGE_SIZE);
  order = row = 0;
  if (page == nullptr) return;
  ObservePlayer();
  order = page[PAGE_RECORD + RECORD_SONG_ORDER];
  row = page[PAGE_RECORD + RECORD_SONG_ROW];
}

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
  unsigned order = 0, row = 0;
  PositionNow(order, row);
  std::fprintf(trace.file, "%" PRIu64 " %u %u %.*s\n", NowMicros(), order, row, static_cast<int>(step.name.size()),
               step.name.data());
  std::fflush(trace.file);
}
