// The viewer's side of a part: scene labels, the held-back output of a start
// inside the show, the timeline rows and the sync overlay. The song position
// and the ticks come straight from the player's page, read without pacing, so
// nothing here changes what the part itself reads or does.
#include "viewer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "display.h"
#include "dos.h"
#include "font.h"
#include "memory.h"
#include "multiplex.h"
#include "platform_local.h"
#include "timebase.h"

#include "link/environment.h"
#include "link/futex.h"
#include "link/page.h"

namespace {

enum class Hold : uint8_t { None, Start, NextScene };

struct Viewer {
  std::string part{};
  std::string scene{};
  Hold hold = Hold::None;
  StartTarget target{};
  std::string target_scene{};  // the text target.scene points into
  std::string scene_held{};    // NextScene: the scene the jump leaves
  uint64_t jump_from_us = 0;   // NextScene: the show time it began at
  std::FILE* timeline = nullptr;
  std::FILE* marks = nullptr;
  bool have_row = false;
  uint64_t last_row = 0;       // last refresh written to the timeline
  bool overlay = false;
};
Viewer viewer = {};

// A jump to the next scene gives up after this much show time (the last scene
// of a part has no next one; the longest scene lasts under a minute).
constexpr uint64_t JUMP_LIMIT_US = 120000000;

constexpr int GLYPH_W = 8;
constexpr int GLYPH_H = 16;
constexpr int OVERLAY_LINES = 3;
constexpr int OVERLAY_MARGIN = 2;
constexpr uint32_t OVERLAY_INK = 0xFFFF60;

struct PlayerView {
  uint8_t order = 0;
  uint8_t row = 0;
  int32_t tick = 0;
  bool attached = false;
  uint64_t heard_us = 0;
};

// The player's page where the part maps it; nullptr before the part found the player.
uint8_t* PlayerPage() {
  uint8_t* page = Linear(FarPtr{0, PLAYER_SEGMENT}, PLAYER_PAGE_SIZE);
  if (page == nullptr || Shared(SyncOf(page).magic).load() != PAGE_MAGIC) return nullptr;
  return page;
}

PlayerView ReadPlayer() {
  PlayerView v;
  uint8_t* page = PlayerPage();
  if (page == nullptr) return v;
  // In lockstep the record is brought to this moment first, as for any read
  // of it (that changes nothing the part reads later: the record only follows
  // the clock).
  ObservePlayer();
  v.attached = true;
  v.order = RecordByte(page, RECORD_SONG_ORDER).load(std::memory_order_acquire);
  v.row = RecordByte(page, RECORD_SONG_ROW).load(std::memory_order_acquire);
  v.tick = TickCountOf(page).load();
  v.heard_us = Shared(SyncOf(page).heard_us).load();
  return v;
}

std::FILE* OpenAppend(const char* variable) {
  const std::string path = GetEnv(variable).value_or("");
  if (path.empty()) return nullptr;
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (f == nullptr) PlatformMessage(std::string(variable) + ": cannot write " + path);
  return f;
}

bool Reached() {
  if (viewer.hold == Hold::NextScene) {
    return viewer.scene != viewer.scene_held || NowMicros() >= viewer.jump_from_us + JUMP_LIMIT_US;
  }
  if (viewer.target.by_scene) return viewer.scene == viewer.target.scene;
  if (viewer.part != "main") return false;
  const PlayerView p = ReadPlayer();
  return p.order > viewer.target.order || (p.order == viewer.target.order && p.row >= viewer.target.row);
}

// The output begins with this refresh: the player's sound begins at its first
// sample frame.
bool HostScreen() {
  const DisplayKind kind = CurrentDisplayKind();
  return kind == DisplayKind::Window || kind == DisplayKind::Terminal;
}

// A part shown on a host screen runs unseen in virtual time, and the player
// mixes in lockstep, while its output is held back.
void SwitchTime(TimeBase base) {
  if (!HostScreen() || CurrentTimeBase() == base) return;
  TimeSwitchTo(base);
  PlayerFollowTimeBase();
}

void BeginOutput(uint64_t refresh) {
  viewer.hold = Hold::None;
  viewer.have_row = false;  // the timeline goes on from here, not from before the jump
  SwitchTime(TimeBase::Real);
  if (uint8_t* page = PlayerPage()) {
    PlayerSync& sync = SyncOf(page);
    Shared(sync.output_us).store(RefreshStartMicros(refresh));
    Shared(sync.output_started).store(1, std::memory_order_release);
  }
}

void WriteRows(uint64_t refresh) {
  if (viewer.timeline == nullptr) return;
  const PlayerView p = ReadPlayer();
  // Real time may pass boundaries unseen; each refresh still gets its row.
  const uint64_t first = viewer.have_row && viewer.last_row < refresh ? viewer.last_row + 1 : refresh;
  for (uint64_t r = first; r <= refresh; ++r) {
    std::fprintf(viewer.timeline, "%" PRIu64 ",%" PRIu64 ",%s,%s,%u,%u,%" PRId32 "\n", r, RefreshStartMicros(r),
                 viewer.part.c_str(), viewer.scene.c_str(), p.order, p.row, p.tick);
  }
  std::fflush(viewer.timeline);
  viewer.have_row = true;
  viewer.last_row = refresh;
}

void DrawText(std::span<uint32_t> pixels, int width, int x0, int y0, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const int x = x0 + static_cast<int>(i) * GLYPH_W;
    if (x + GLYPH_W > width) return;
    const auto& glyph = kFont8x16[static_cast<uint8_t>(text[i])];
    for (int gy = 0; gy < GLYPH_H; ++gy) {
      uint32_t* row = pixels.data() + static_cast<size_t>(y0 + gy) * static_cast<size_t>(width) + x;
      for (int gx = 0; gx < GLYPH_W; ++gx) {
        if (glyph[static_cast<size_t>(gy)] & (0x80 >> gx)) row[gx] = OVERLAY_INK;
      }
    }
  }
}

}  // namespace

void ViewerStart(std::string_view program) {
  if (viewer.timeline != nullptr) std::fclose(viewer.timeline);
  if (viewer.marks != nullptr) std::fclose(viewer.marks);
  viewer = {};
  viewer.part = std::string(program);
  viewer.timeline = OpenAppend(ENV_TIMELINE);
  viewer.marks = OpenAppend("KAV_TIMELINE_MARKS");
  viewer.overlay = GetEnv(ENV_OVERLAY).value_or("") == "1";
  viewer.target_scene = GetEnv(ENV_START).value_or("");
  if (viewer.target_scene.empty()) return;
  if (ParseStartTarget(viewer.target_scene, viewer.target)) {
    viewer.hold = Hold::Start;
  } else {
    PlatformMessage(std::string(ENV_START) + ": \"" + viewer.target_scene + "\" is neither a scene name nor ORDER[:ROW]; starting at once");
  }
}

void ViewerScene(std::string_view part, std::string_view scene) {
  viewer.part = std::string(part);
  viewer.scene = std::string(scene);
}

void ViewerMark(std::string_view mark) {
  if (viewer.marks == nullptr) return;
  const PlayerView p = ReadPlayer();
  std::fprintf(viewer.marks, "%" PRIu64 ",%s,%s,%u,%u,%.*s\n", NowMicros(), viewer.part.c_str(), viewer.scene.c_str(),
               p.order, p.row, static_cast<int>(mark.size()), mark.data());
  std::fflush(viewer.marks);
}

bool ViewerOutputHeld() { return viewer.hold != Hold::None; }

bool ViewerRefresh(uint64_t refresh) {
  if (viewer.hold != Hold::None) {
    if (!Reached()) return false;
    BeginOutput(refresh);
  }
  WriteRows(refresh);
  return true;
}

void ViewerNextScene() {
  if (viewer.hold != Hold::None || viewer.scene.empty()) return;  // a program without scenes has none to jump to
  viewer.hold = Hold::NextScene;
  viewer.scene_held = viewer.scene;
  viewer.jump_from_us = NowMicros();
  SwitchTime(TimeBase::Virtual);
}

void ViewerPause(bool paused) {
  uint8_t* page = PlayerPage();
  if (page == nullptr) return;
  PlayerSync& sync = SyncOf(page);
  Shared(sync.paused).store(paused ? 1u : 0u, std::memory_order_release);
  FutexWake(sync.paused);
  // A player asleep until the record's next change hears of it at once.
  Shared(sync.wake_seq).fetch_add(1);
  FutexWake(sync.wake_seq);
}

bool ViewerOverlayOn() { return viewer.overlay; }
void ViewerToggleOverlay() { viewer.overlay = !viewer.overlay; }

int OverlayBandRows() { return OVERLAY_LINES * GLYPH_H + 2 * OVERLAY_MARGIN; }

void ViewerDrawOverlay(std::span<uint32_t> pixels, int width, int height, uint64_t refresh,
                       const OverlayCounts& counts) {
  const int band = std::min(OverlayBandRows(), height);
  if (width <= 0 || band <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) return;
  // The band is the picture darkened to a quarter, so the text stays readable
  // over any scene and the picture under it can still be made out.
  for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(band); ++i) {
    pixels[i] = pixels[i] >> 2 & 0x3F3F3F;
  }
  if (band < OverlayBandRows()) return;
  const PlayerView p = ReadPlayer();
  const uint64_t us = RefreshStartMicros(refresh);
  // In virtual time the sound is mixed in lockstep with the picture: no offset.
  const bool heard = p.attached && CurrentTimeBase() == TimeBase::Real;
  const long long av_ms = heard ? (static_cast<long long>(us) - static_cast<long long>(p.heard_us)) / 1000 : 0;
  char lines[OVERLAY_LINES][64];
  std::snprintf(lines[0], sizeof lines[0], "%s %s %02u:%02u tick %" PRId32, viewer.part.c_str(), viewer.scene.c_str(),
                p.order, p.row, p.tick);
  std::snprintf(lines[1], sizeof lines[1], "%" PRIu64 ":%02" PRIu64 ".%03" PRIu64 " refresh %" PRIu64,
                us / 60000000, us / 1000000 % 60, us / 1000 % 1000, refresh);
  std::snprintf(lines[2], sizeof lines[2], "shown %" PRIu64 " lost %" PRIu64 " A/V %+lld ms", counts.presented,
                counts.dropped, av_ms);
  for (int i = 0; i < OVERLAY_LINES; ++i) DrawText(pixels, width, OVERLAY_MARGIN, OVERLAY_MARGIN + i * GLYPH_H, lines[i]);
}
