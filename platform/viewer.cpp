// The viewer's side of a part: scene labels, the held-back output of a start
// inside the show, the timeline rows and the sync overlay. The song position
// and the ticks come straight from the player's page, read without pacing, so
// nothing here changes what the part itself reads or does.
#include "viewer.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

#include "display.h"
#include "dos.h"
#include "font.h"
#include "memory.h"
#include "multiplex.h"
#include "multiplex_process.h"
#include "platform_local.h"
#include "timebase.h"

#include "link/environment.h"
#include "link/page.h"
#include "schedule/scenes.h"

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
  uint32_t jumps = 0;          // NextScene: scene changes still to pass (one per key press)
  bool overlay = false;
  bool key_list = false;       // the window's keys listed under the overlay
  bool paused = false;
};
Viewer viewer = {};

// A jump to the next scene gives up after this much show time (a program
// whose scenes the show does not list may have no next one; the longest scene
// lasts under a minute).
constexpr uint64_t JUMP_LIMIT_US = 120000000;

constexpr int GLYPH_W = 8;
constexpr int GLYPH_H = 16;
constexpr int OVERLAY_LINES = 3;
// Lines of at most 40 characters: they fit the 320 columns of mode 13h.
constexpr std::array<std::string_view, 4> KEY_LIST = {
    "F1 overlay, keys  F2 pause",
    "F3 next scene  Shift+F3 scene before",
    "F5 scene again  F4 one refresh (paused)",
    "F11 full screen  F12 screenshot",
};
static_assert(std::tuple_size_v<decltype(OverlayText::lines)> == OVERLAY_LINES + KEY_LIST.size());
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

constexpr size_t LAST_SCENE = SHOW_SCENES.size() - 1;

// The place of `scene` in the show; nullopt for a scene the show does not list.
std::optional<size_t> SceneIndex(std::string_view scene) {
  const ShowScene* found = SceneNamed(scene);
  if (found == nullptr) return std::nullopt;
  return static_cast<size_t>(found - SHOW_SCENES.data());
}

// The scene of a later part the jump to the next scene heads for; nullopt with
// no jump on, from a scene the show does not list, or to a scene of this part.
std::optional<size_t> JumpOnward() {
  if (viewer.hold != Hold::NextScene) return std::nullopt;
  const std::optional<size_t> held = SceneIndex(viewer.scene_held);
  if (!held) return std::nullopt;
  const size_t target = std::min(*held + viewer.jumps, LAST_SCENE);
  if (SHOW_SCENES[target].part == viewer.part) return std::nullopt;
  return target;
}

// The player's page says it whenever it changes: a part that ends during the
// jump leaves the rest of it to the next launch line.
void NoteJump() {
  uint8_t* page = PlayerPage();
  if (page == nullptr) return;
  const std::optional<size_t> target = JumpOnward();
  Shared(SyncOf(page).jump_scene).store(static_cast<uint16_t>(target ? *target + 1 : 0));
}

bool Reached() {
  if (viewer.hold == Hold::NextScene) {
    if (viewer.scene != viewer.scene_held) {
      if (--viewer.jumps == 0) return true;
      viewer.scene_held = viewer.scene;  // one more press: on to the scene after this one
      viewer.jump_from_us = NowMicros();
      NoteJump();
      return false;
    }
    return NowMicros() >= viewer.jump_from_us + JUMP_LIMIT_US;
  }
  if (viewer.target.by_scene) return viewer.scene == viewer.target.scene;
  if (viewer.part != viewer.target.part) return false;
  const PlayerView p = ReadPlayer();
  return PositionReached(viewer.target, viewer.part, p.order, p.row);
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
  NoteJump();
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
    PlatformMessage(std::string(ENV_START) + ": \"" + viewer.target_scene + "\" is neither a scene name nor [end:]ORDER[:ROW]; starting at once");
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
  if (viewer.scene.empty() || viewer.hold == Hold::Start) return;  // a program without scenes has none to jump to
  const std::optional<size_t> from = SceneIndex(viewer.hold == Hold::NextScene ? viewer.scene_held : viewer.scene);
  if (viewer.hold == Hold::NextScene) {
    // A press during the jump: one scene further, as far as the show has scenes.
    if (from && *from + viewer.jumps < LAST_SCENE) ++viewer.jumps;
    NoteJump();
    return;
  }
  if (from == LAST_SCENE) return;  // the show's last scene: nothing comes after it
  viewer.hold = Hold::NextScene;
  viewer.jumps = 1;
  viewer.scene_held = viewer.scene;
  viewer.jump_from_us = NowMicros();
  NoteJump();
  SwitchTime(TimeBase::Virtual);
}

std::string_view ViewerJumpOnward() {
  const std::optional<size_t> target = JumpOnward();
  return target ? SHOW_SCENES[*target].name : std::string_view{};
}

void ViewerSceneAgain(bool previous) {
  uint8_t* page = PlayerPage();
  if (page == nullptr || viewer.scene.empty() || viewer.hold != Hold::None) return;
  const std::optional<size_t> found = SceneIndex(viewer.scene);
  if (!found) return;
  size_t index = *found;
  if (previous && index > 0) --index;
  PlayerSync& sync = SyncOf(page);
  Shared(sync.restart_back).store(SHOW_SCENES[index].part != viewer.part ? 1 : 0);
  Shared(sync.restart_scene).store(static_cast<uint16_t>(index + 1), std::memory_order_release);
  Halt(EXIT_VIEWER_RESTART);
}

void ViewerPause(bool paused) {
  viewer.paused = paused;
  uint8_t* page = PlayerPage();
  if (page == nullptr) return;
  PlayerSync& sync = SyncOf(page);
  Shared(sync.paused).store(paused ? 1u : 0u, std::memory_order_release);
  WakeWord(sync.paused);
  // A player asleep until the record's next change hears of it at once.
  Shared(sync.wake_seq).fetch_add(1);
  WakeWord(sync.wake_seq);
}

bool ViewerOverlayOn() { return viewer.overlay; }

// F1: off, the overlay, the overlay with the key list, off again.
void ViewerToggleOverlay() {
  if (viewer.overlay && !viewer.key_list) {
    viewer.key_list = true;
    return;
  }
  viewer.overlay = !viewer.overlay;
  viewer.key_list = false;
}

int ViewerOverlayMode() { return viewer.overlay ? (viewer.key_list ? 2 : 1) : 0; }

void ViewerSetOverlayMode(int mode) {
  viewer.overlay = mode == 1 || mode == 2;
  viewer.key_list = mode == 2;
}

int OverlayBandRows() {
  const int lines = OVERLAY_LINES + (viewer.key_list ? static_cast<int>(KEY_LIST.size()) : 0);
  return lines * GLYPH_H + 2 * OVERLAY_MARGIN;
}

OverlayText ViewerOverlayText(uint64_t refresh, const OverlayCounts& counts) {
  OverlayText text;
  const auto add = [&text](const char* line) { text.lines[text.count++] = line; };
  const PlayerView p = ReadPlayer();
  const uint64_t us = RefreshStartMicros(refresh);
  const char* paused = viewer.paused ? " paused" : "";
  char line[96];
  // A program without the player (the setup) has no song, no ticks and no sound to compare with.
  if (p.attached) {
    std::snprintf(line, sizeof line, "%s %s %02u:%02u tick %" PRId32 "%s", viewer.part.c_str(), viewer.scene.c_str(),
                  p.order, p.row, p.tick, paused);
  } else {
    std::snprintf(line, sizeof line, "%s%s%s%s", viewer.part.c_str(), viewer.scene.empty() ? "" : " ",
                  viewer.scene.c_str(), paused);
  }
  add(line);
  std::snprintf(line, sizeof line, "%" PRIu64 ":%02" PRIu64 ".%03" PRIu64 " refresh %" PRIu64, us / 60000000,
                us / 1000000 % 60, us / 1000 % 1000, refresh);
  add(line);
  // In virtual time the sound is mixed in lockstep with the picture: no
  // offset, unless the output paces the show by a clock of its own and
  // measured it.
  const bool heard = p.attached && CurrentTimeBase() == TimeBase::Real;
  long long av_ms = heard ? (static_cast<long long>(us) - static_cast<long long>(p.heard_us)) / 1000 : 0;
  if (counts.shown_av_us) av_ms = static_cast<long long>(*counts.shown_av_us / 1000);
  if (p.attached) {
    std::snprintf(line, sizeof line, "shown %" PRIu64 " lost %" PRIu64 " A/V %+lld ms", counts.presented,
                  counts.dropped, av_ms);
  } else {
    std::snprintf(line, sizeof line, "shown %" PRIu64 " lost %" PRIu64, counts.presented, counts.dropped);
  }
  add(line);
  if (viewer.key_list) {
    for (const std::string_view keys : KEY_LIST) text.lines[text.count++] = std::string(keys);
  }
  return text;
}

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
  const OverlayText text = ViewerOverlayText(refresh, counts);
  for (size_t i = 0; i < text.count; ++i) {
    DrawText(pixels, width, OVERLAY_MARGIN, OVERLAY_MARGIN + static_cast<int>(i) * GLYPH_H, text.lines[i]);
  }
}
