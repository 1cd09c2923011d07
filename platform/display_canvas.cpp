// The canvas backend: the emulated screen in a web page. The program runs in
// virtual time, and every refresh it presents waits (yielding to the browser)
// until the page's show clock reaches it: the clock of the sound once the
// sound plays, the page's own clock before. So the page shows the frames a
// capture gives, each at its moment of the sound.
//
// The page's script (web/kav.js) shows each picture when its moment comes on
// the page's clock, plays the sound (player/part_sound_page.cpp), and
// hands keys and the viewer's keys (F1 overlay, F2 pause, F3 next scene)
// through the exported procedures below; it calls into the program only while
// the program yields.
#include <emscripten.h>

#include <array>
#include <cstdio>
#include <string>

#include "display.h"
#include "display_local.h"
#include "keyboard.h"
#include "multiplex.h"
#include "platform_local.h"
#include "present.h"
#include "timebase.h"
#include "viewer.h"

namespace {

constexpr size_t MAX_PIXELS = size_t{MAX_PICTURE_WIDTH} * MAX_PICTURE_HEIGHT;
constexpr size_t KEY_RING = 64;
// An unpaced run (the page's fast mode) still yields this often, so the page
// keeps drawing and hearing keys.
constexpr uint64_t UNPACED_YIELD_REFRESHES = 35;

struct Canvas {
  std::array<uint32_t, MAX_PIXELS> picture{};
  std::array<uint8_t, MAX_PIXELS * 4> rgba{};
  std::array<KeyEvent, KEY_RING> keys{};
  uint32_t key_head = 0;  // next to read
  uint32_t key_tail = 0;  // next to write
  bool overlay_toggle = false;
  uint32_t next_scenes = 0;  // presses of the next-scene key not yet taken
  bool paused = false;
  uint64_t held_polls = 0;
  bool was_held = false;  // the output was held back since the last picture
  FILE* hashes = nullptr;
  OverlayCounts counts{};
};
Canvas canvas = {};

bool CanvasOpen(ProgramKind) {
  canvas.key_head = canvas.key_tail = 0;
  canvas.hashes = OpenHashLog();
  return EM_ASM_INT({ return Module.kavPage ? 1 : 0; }) != 0;
}

// How far in show time (microseconds) the page lets the program run: its
// clock (the sound's, once it plays) and the sound it keeps queued ahead.
uint64_t PagePaceMicros() { return static_cast<uint64_t>(EM_ASM_DOUBLE({ return Module.kavPage.paceUs(); })); }
bool PagePaced() { return EM_ASM_INT({ return Module.kavPage.paced ? 1 : 0; }) != 0; }

// Until the page lets the program reach the refresh; a pause (F2, a hidden
// tab) holds here, and the page's clock stands still with it.
void AwaitRefresh(uint64_t refresh) {
  if (!PagePaced()) {
    if (refresh % UNPACED_YIELD_REFRESHES == 0) emscripten_sleep(0);
    return;
  }
  const uint64_t due = RefreshStartMicros(refresh);
  for (;;) {
    const uint64_t now = PagePaceMicros();
    if (now >= due && !canvas.paused) return;
    const uint64_t wait_ms = canvas.paused ? 10 : (due - now) / 1000;
    emscripten_sleep(static_cast<unsigned>(wait_ms));
  }
}

void CanvasPresent(uint64_t refresh) {
  KeepLocalPlayerUp();
  // The output comes back after a hold (a start inside the show, the jump to
  // the next scene): a page clock not set by sound goes on from this refresh,
  // not from where the program's clock started.
  if (canvas.was_held) {
    canvas.was_held = false;
    EM_ASM({ Module.kavPage.clockFrom($0); }, static_cast<double>(RefreshStartMicros(refresh)));
  }
  AwaitRefresh(refresh);
  const double begun_ms = emscripten_get_now();
  const PictureSize size = CurrentPictureSize();
  const size_t count = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
  const std::span<uint32_t> pixels(canvas.picture.data(), count);
  RenderPicture(pixels);
  const uint64_t hash = canvas.hashes ? LogPictureHash(canvas.hashes, refresh, size, pixels) : 0;
  if (ViewerOverlayOn()) {
    ViewerDrawOverlay(pixels, size.width, size.height, refresh, canvas.counts);
    // The page keeps the overlay's lines where its tests can read them.
    std::string lines;
    const OverlayText text = ViewerOverlayText(refresh, canvas.counts);
    for (size_t i = 0; i < text.count; ++i) lines += text.lines[i] + "\n";
    EM_ASM({ Module.kavPage.overlayShown(UTF8ToString($0)); }, lines.c_str());
  }
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    canvas.rgba[i * 4 + 0] = static_cast<uint8_t>(p >> 16);
    canvas.rgba[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
    canvas.rgba[i * 4 + 2] = static_cast<uint8_t>(p);
    canvas.rgba[i * 4 + 3] = 0xFF;
  }
  // The hash goes along in two halves (a script number holds 53 bits).
  EM_ASM({ Module.kavPage.draw(HEAPU8.subarray($0, $0 + $1 * $2 * 4), $1, $2, $3, $4, $5 >>> 0, $6 >>> 0, $7); },
         canvas.rgba.data(), size.width, size.height, static_cast<double>(refresh),
         static_cast<double>(RefreshStartMicros(refresh)), static_cast<uint32_t>(hash >> 32),
         static_cast<uint32_t>(hash), begun_ms);
  ++canvas.counts.presented;
}

void CanvasPoll() {
  // Output held back (a start inside the show, the jump to the next scene):
  // nothing is presented, so the page is yielded to here now and then.
  if (ViewerOutputHeld()) canvas.was_held = true;
  if (ViewerOutputHeld() && ++canvas.held_polls % UNPACED_YIELD_REFRESHES == 0) emscripten_sleep(0);
  std::array<bool, 128> pressed_now{};
  while (canvas.key_head != canvas.key_tail) {
    const KeyEvent& e = canvas.keys[canvas.key_head % KEY_RING];
    const size_t key = e.scan & 0x7F;
    // A key that went down and up within one refresh goes up at the next, so
    // a program that looks at its keyboard handler once a frame sees it pressed.
    if ((e.scan & 0x80) != 0 && pressed_now[key]) break;
    if ((e.scan & 0x80) == 0) pressed_now[key] = true;
    PostKeyEvent(e);
    ++canvas.key_head;
  }
  if (canvas.overlay_toggle) {
    canvas.overlay_toggle = false;
    ViewerToggleOverlay();
  }
  for (; canvas.next_scenes > 0; --canvas.next_scenes) ViewerNextScene();
}

void CanvasWriteStdout(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void CanvasClose() {
  // The page starts the next program's clock where this one's ended, and its
  // output at the scene a jump to the next scene still heads for.
  const std::string onward(ViewerJumpOnward());
  EM_ASM({ Module.kavPage.programEnded($0, UTF8ToString($1)); }, static_cast<double>(NowMicros()), onward.c_str());
  CloseHashLog(canvas.hashes);
  std::fflush(stdout);
}

}  // namespace

const DisplayBackend kDisplayCanvas = {"canvas", CanvasOpen, CanvasPresent, CanvasPoll, CanvasWriteStdout,
                                       CanvasClose};

// Called by the page between two yields of the program.
extern "C" {

EMSCRIPTEN_KEEPALIVE void KavCanvasKey(int scan, int ascii, int extended) {
  if (canvas.key_tail - canvas.key_head >= KEY_RING) return;  // a full ring drops the key, as a full BIOS buffer
  canvas.keys[canvas.key_tail % KEY_RING] = {static_cast<uint8_t>(scan), static_cast<uint8_t>(ascii), extended != 0};
  ++canvas.key_tail;
}

EMSCRIPTEN_KEEPALIVE void KavCanvasOverlay() { canvas.overlay_toggle = true; }

EMSCRIPTEN_KEEPALIVE void KavCanvasNextScene() { ++canvas.next_scenes; }

// The page's measure of the sound's offset: how far (microseconds) the
// picture it showed last was ahead of the sound heard when it went up.
EMSCRIPTEN_KEEPALIVE void KavCanvasShownOffset(double av_us) { canvas.counts.shown_av_us = static_cast<int64_t>(av_us); }

EMSCRIPTEN_KEEPALIVE void KavCanvasPause(int paused) {
  canvas.paused = paused != 0;
  ViewerPause(canvas.paused);
}

}  // extern "C"
