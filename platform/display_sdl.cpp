// The window backend: an SDL2 window showing the emulated screen at 4:3.
//
// The program is single-threaded and must never wait for the display, so a
// presenter thread owns everything SDL: the window, its events and the
// renderer (with vsync where the host has it). The program's thread renders
// each refresh into a triple buffer and goes on; the presenter shows the latest
// picture at its own pace. Keys come back through a lock-free ring, read by the
// program's thread at each refresh. On an X display a new picture wakes the
// presenter through an eventfd; elsewhere through SDL's event queue, the only
// lock the threads then share, so a close from a signal handler waits for the
// presenter only a bounded time.
#include <SDL.h>
#include <emmintrin.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display.h"
#include "display_local.h"
#include "dos.h"
#include "capture_video_local.h"
#include "display_sdl_local.h"
#include "display_sdl_xrender.h"
#include "display_sdl_xwait.h"
#include "platform_local.h"
#include "png_file.h"
#include "present.h"
#include "timebase.h"
#include "viewer.h"

#include "link/environment.h"

namespace {

constexpr size_t FRAME_PIXELS = size_t{MAX_PICTURE_WIDTH} * MAX_PICTURE_HEIGHT;
constexpr int FRESH = 4;  // in Window::middle: the buffer holds a picture not yet shown
constexpr int INDEX_MASK = 3;
// The presenter sleeps until an event or a new picture comes (XWaitForWork, or
// SDL's event wait with a pushed event); the timeout bounds how long a stop
// request that could not wake it waits. On X a stop writes the eventfd too, so
// the presenter of a standing picture need not look around fifty times a second.
constexpr int EVENT_WAIT_MS = 20;
constexpr int X_WAIT_MS = 250;
constexpr std::chrono::milliseconds STOP_WAIT{500};
constexpr int MAX_SCREENSHOTS = 10000;
constexpr const char* TITLE = "KAV";
constexpr const char* PAUSED_TITLE = "KAV - paused (F2 goes on, F4 one refresh)";

// A picture handed to the presenter: its pixels, or in the graphics modes its
// source, which the presenter expands into `pixels` when it takes the frame
// (or, where the X server scales, the changed rows straight into the shared
// image): a quarter of the bytes or less go from core to core, and an
// unchanged picture is found without looking up one colour.
struct Frame {
  std::array<uint32_t, FRAME_PIXELS> pixels{};
  PictureSource source{};
  int width = 0;
  int height = 0;
};

// Key events from the presenter to the program's thread (one writer, one reader).
struct KeyRing {
  std::array<KeyEvent, 128> events{};
  std::atomic<uint32_t> head{0};  // next to read
  std::atomic<uint32_t> tail{0};  // next to write
};

// The viewer's keys, from the presenter to the program's thread; the parts
// never see them (see HandleViewerKey). Each press counts, also while paused.
struct ViewerKeys {
  std::atomic<uint32_t> overlay_presses{0};
  std::atomic<uint32_t> next_scenes{0};
  std::atomic<uint32_t> again{0};       // F5 this scene again, Shift+F3 the scene before: 1 + previous
  std::atomic<uint32_t> steps{0};       // F4 while paused: one refresh on for each
  std::atomic<uint32_t> paused{0};      // 1 while paused
  std::atomic<uint32_t> events{0};      // counts keys and the close; a paused program waits on it
  std::atomic<uint64_t> presented{0};   // pictures the presenter put on the screen
  // The program's thread alone:
  bool holding = false;                 // the pause holds the program now
  std::chrono::steady_clock::time_point held_from{};
  bool stepping = false;                // one refresh on from a pause
  bool stepped = false;                 // that refresh has been presented
  uint64_t dropped = 0;                 // the program's thread: pictures replaced before they were shown
  uint64_t last_refresh = 0;            // the program's thread: the refresh presented last
  bool have_refresh = false;
};

struct WindowSizes {
  int w;
  int h;
};
// First size that fits the desktop; text mode's 720 columns, the graphics
// modes' 320 and 640 columns scale by whole numbers at these sizes.
constexpr std::array<WindowSizes, 3> GRAPHICS_SIZES = {{{1280, 960}, {960, 720}, {640, 480}}};
constexpr std::array<WindowSizes, 2> TEXT_SIZES = {{{1440, 1080}, {720, 540}}};

// The window as one part leaves it for the next (KAV_WINDOW_FD): where it
// stands, its size, full screen, and the overlay (ViewerOverlayMode).
struct WindowPlace {
  bool known = false;
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool full = false;
  int overlay = 0;
};

struct Window {
  std::array<Frame, 3> frames{};
  int back = 0;                    // the program's thread renders here
  std::atomic<int> middle{1};      // handed over between the two threads, | FRESH
  int front = 2;                   // the presenter shows this one
  int handed = -1;                 // the frame handed over last (never `back`); -1 before the first
  std::thread presenter{};
  ProgramKind kind = ProgramKind::Graphics;
  bool opened = false;
  std::atomic<int> open_result{0};  // 0 while starting, 1 open, -1 failed
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};  // the presenter has let go of SDL
  std::atomic<uint32_t> wake_event{0};  // SDL's event wait: the event a new picture pushes
  int wake_fd = -1;                      // on X: the eventfd a new picture or a stop writes
  std::atomic<bool> closed_by_user{false};
  std::atomic<bool> screenshot_wanted{false};
  ViewerKeys viewer{};
  KeyRing keys{};
  Frame shot{};
  std::string open_error{};  // SDL's reason when the window cannot open
  WindowPlace arriving{};    // as the part before left it; the presenter opens the window so
  WindowPlace leaving{};     // the presenter's last look at the window, before it lets go of SDL
};
Window window;

// --- the presenter thread ---------------------------------------------------

struct Presenter {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texture_w = 0;
  int texture_h = 0;
  // Without a graphics processor the X server scales the picture (RENDER);
  // where it cannot, the presenter scales into the window's own surface
  // (shared memory with the X server). Both are much cheaper than OpenGL drawn
  // by the processor or SDL's general software renderer.
  bool software = false;
  bool server_scales = false;
  int surface_w = 0;
  int surface_h = 0;
  int picture_w = 0;
  std::vector<int> columns{};  // picture column shown in each window column
  std::vector<uint32_t> shown{};  // the picture in the window surface now, to redraw changed rows only
  std::vector<uint8_t> changed{}; // per picture row: differs from what is shown
  std::vector<uint32_t> scaled{}; // one picture row at the window's width
  int shown_w = 0;
  int shown_h = 0;
  bool exposed = true;  // the whole surface is to be drawn and sent again
  bool redraw = false;
  bool enter_swallowed = false;  // the Enter of Alt+Enter goes up unseen too
  bool title_paused = false;     // the title says the show is paused
};

void PushKey(const KeyEvent& e) {
  const uint32_t tail = window.keys.tail.load(std::memory_order_relaxed);
  const uint32_t head = window.keys.head.load(std::memory_order_acquire);
  if (tail - head == window.keys.events.size()) return;  // full: the key is lost, as on a PC
  window.keys.events[tail % window.keys.events.size()] = e;
  window.keys.tail.store(tail + 1, std::memory_order_release);
}

void ToggleFullscreen(Presenter& p) {
  const bool full = (SDL_GetWindowFlags(p.window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(p.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);  // no pointer over a full-screen show
  p.redraw = true;
  p.exposed = true;
}

void WakeProgram() {
  window.viewer.events.fetch_add(1);
  window.viewer.events.notify_all();
}

// F1 the sync overlay and the key list, F2 or Pause pauses and resumes, F3
// jumps to the next scene, F4 goes one refresh on while paused: keys no part
// reads. True when the key was one of them (down or up).
bool HandleViewerKey(const SDL_KeyboardEvent& k) {
  const SDL_Scancode code = k.keysym.scancode;
  if (code != SDL_SCANCODE_F1 && code != SDL_SCANCODE_F2 && code != SDL_SCANCODE_PAUSE && code != SDL_SCANCODE_F3 &&
      code != SDL_SCANCODE_F4 && code != SDL_SCANCODE_F5) {
    return false;
  }
  if (k.type != SDL_KEYDOWN || k.repeat != 0) return true;
  ViewerKeys& v = window.viewer;
  if (code == SDL_SCANCODE_F1) {
    v.overlay_presses.fetch_add(1);
  } else if (code == SDL_SCANCODE_F3 && (k.keysym.mod & KMOD_SHIFT) != 0) {
    v.again = 2;
  } else if (code == SDL_SCANCODE_F5) {
    v.again = 1;
  } else if (code == SDL_SCANCODE_F3) {
    v.next_scenes.fetch_add(1);
  } else if (code == SDL_SCANCODE_F4) {
    if (v.paused.load() != 0) v.steps.fetch_add(1);
  } else {
    v.paused.store(v.paused.load() ^ 1u);
  }
  WakeProgram();
  return true;
}

void HandleKey(Presenter& p, const SDL_KeyboardEvent& k) {
  const bool down = k.type == SDL_KEYDOWN;
  const SDL_Scancode code = k.keysym.scancode;
  if (HandleViewerKey(k)) return;
  if (code == SDL_SCANCODE_F11 || code == SDL_SCANCODE_F12) {
    if (down && k.repeat == 0) {
      if (code == SDL_SCANCODE_F11) ToggleFullscreen(p);
      else window.screenshot_wanted = true;
    }
    return;
  }
  if (code == SDL_SCANCODE_RETURN && (down ? (k.keysym.mod & KMOD_ALT) != 0 : p.enter_swallowed)) {
    if (down && k.repeat == 0) ToggleFullscreen(p);
    p.enter_swallowed = down;
    return;
  }
  if (k.repeat != 0) return;  // the emulated keyboard repeats held keys itself
  if (const auto e = SdlKeyEvent(code, k.keysym.mod, down)) PushKey(*e);
}

void HandleEvent(Presenter& p, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      window.closed_by_user = true;
      WakeProgram();  // a paused program wakes up to end
      break;
    case SDL_WINDOWEVENT:
      p.redraw = true;
      p.exposed = true;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: HandleKey(p, e.key); break;
    default: break;
  }
}

// Takes the latest picture from the program's thread, if there is a new one.
bool TakeFrame(Presenter& p) {
  if ((window.middle.load(std::memory_order_acquire) & FRESH) == 0) return false;
  window.front = window.middle.exchange(window.front, std::memory_order_acq_rel) & INDEX_MASK;
  Frame& f = window.frames[static_cast<size_t>(window.front)];
  // The program's thread reads only the source of a frame it handed over that
  // has one. The X server's scaling looks up the colours of changed rows alone.
  if (f.source.mode != 0 && !p.server_scales) ExpandSource(f.source, f.pixels);
  if (p.software) return true;
  if (f.width != p.texture_w || f.height != p.texture_h) {
    if (p.texture) SDL_DestroyTexture(p.texture);
    p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, f.width, f.height);
    p.texture_w = p.texture ? f.width : 0;
    p.texture_h = p.texture ? f.height : 0;
  }
  if (p.texture) SDL_UpdateTexture(p.texture, nullptr, f.pixels.data(), f.width * 4);
  return true;
}

// A window row the X server reads from another core: written with streaming
// stores, which do not first fetch the lines the server holds.
void CopyRowToScreen(const uint32_t* from, uint32_t* to, size_t n) {
  size_t x = 0;
  for (; x < n && reinterpret_cast<uintptr_t>(to + x) % 16 != 0; ++x) to[x] = from[x];
  for (; x + 4 <= n; x += 4) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + x), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)));
  }
  for (; x < n; ++x) to[x] = from[x];
}

// Marks the picture rows that differ from the picture shown (every row when
// the whole surface is drawn anew) and keeps the new ones; false when none does.
bool MarkChangedRows(Presenter& p, const Frame& f, bool everything) {
  const size_t width = static_cast<size_t>(f.width);
  const size_t pixels = width * static_cast<size_t>(f.height);
  if (p.shown_w != f.width || p.shown_h != f.height) {
    p.shown.assign(pixels, 0);
    p.shown_w = f.width;
    p.shown_h = f.height;
    everything = true;
  }
  p.changed.assign(static_cast<size_t>(f.height), 0);
  bool any = false;
  for (size_t y = 0; y < static_cast<size_t>(f.height); ++y) {
    const uint32_t* row = f.pixels.data() + y * width;
    uint32_t* kept = p.shown.data() + y * width;
    if (everything || std::memcmp(row, kept, width * 4) != 0) {
      std::memcpy(kept, row, width * 4);
      p.changed[y] = 1;
      any = true;
    }
  }
  return any;
}

// Nearest neighbour into a 32-bit surface, each changed picture row scaled
// once and copied to the window rows that repeat it (same rule as the video
// capture); gives the band of window rows written, first and one past the last.
std::pair<int, int> ScaleIntoSurface(Presenter& p, const Frame& f, SDL_Surface* surface, const ShowRect& r) {
  if (static_cast<int>(p.columns.size()) != r.w || p.picture_w != f.width) {
    p.columns.resize(static_cast<size_t>(r.w));
    for (int x = 0; x < r.w; ++x) p.columns[static_cast<size_t>(x)] = SourceIndex(x, r.w, f.width);
    p.picture_w = f.width;
  }
  const bool whole = r.w % f.width == 0;
  p.scaled.resize(static_cast<size_t>(r.w));
  const std::span<uint32_t> scaled(p.scaled);
  auto* base = static_cast<uint8_t*>(surface->pixels);
  int scaled_source = -1;
  int first = r.h;
  int last = 0;
  for (int y = 0; y < r.h; ++y) {
    const int source = SourceIndex(y, r.h, f.height);
    if (p.changed[static_cast<size_t>(source)] == 0) continue;
    if (source != scaled_source) {
      const std::span<const uint32_t> from(f.pixels.data() + static_cast<size_t>(source) * static_cast<size_t>(f.width),
                                           static_cast<size_t>(f.width));
      if (whole) {
        ScaleRowWhole(from, scaled);
      } else {
        ScaleRow(from, scaled, p.columns);
      }
      scaled_source = source;
    }
    auto* row = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(r.y + y) * surface->pitch) + r.x;
    CopyRowToScreen(scaled.data(), row, scaled.size());
    first = std::min(first, y);
    last = y + 1;
  }
  _mm_sfence();
  return {first, last};
}

void DrawToSurface(Presenter& p) {
  SDL_Surface* surface = SDL_GetWindowSurface(p.window);
  const Frame& f = window.frames[static_cast<size_t>(window.front)];
  if (!surface || f.width == 0) return;
  const ShowRect r = PictureRect(surface->w, surface->h, f.width);
  const bool resized = surface->w != p.surface_w || surface->h != p.surface_h || f.width != p.picture_w;
  const bool everything = resized || p.exposed;
  p.exposed = false;
  if (resized) SDL_FillRect(surface, nullptr, 0);
  p.surface_w = surface->w;
  p.surface_h = surface->h;
  const Uint32 format = surface->format->format;
  SDL_Rect band{r.x, r.y, r.w, r.h};
  if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
    if (!MarkChangedRows(p, f, everything)) return;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const auto [first, last] = ScaleIntoSurface(p, f, surface, r);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    band = SDL_Rect{r.x, r.y + first, r.w, last - first};
  } else {
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(f.pixels.data()), f.width,
                                                              f.height, 32, f.width * 4, SDL_PIXELFORMAT_RGB888);
    SDL_Rect scaled = band;
    if (picture) SDL_BlitScaled(picture, nullptr, surface, &scaled);
    SDL_FreeSurface(picture);
    p.picture_w = f.width;
  }
  if (everything) {
    SDL_UpdateWindowSurface(p.window);
  } else {
    SDL_UpdateWindowSurfaceRects(p.window, &band, 1);
  }
}

void Draw(Presenter& p) {
  if (p.server_scales) {
    const Frame& f = window.frames[static_cast<size_t>(window.front)];
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    if (f.source.mode != 0) {
      XScaleShowSource(f.source, w, h, p.exposed);
    } else {
      XScaleShow(std::span<const uint32_t>(f.pixels.data(), static_cast<size_t>(f.width * f.height)), f.width,
                 f.height, w, h, p.exposed);
    }
    p.exposed = false;
    return;
  }
  if (p.software) {
    DrawToSurface(p);
    return;
  }
  SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
  SDL_RenderClear(p.renderer);
  if (p.texture) {
    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(p.renderer, &out_w, &out_h);
    const ShowRect r = PictureRect(out_w, out_h, p.texture_w);
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(p.renderer, p.texture, nullptr, &dst);
  }
  SDL_RenderPresent(p.renderer);
}

WindowSizes InitialSize() {
  SDL_DisplayMode desktop{};
  const bool known = SDL_GetDesktopDisplayMode(0, &desktop) == 0;
  const std::span<const WindowSizes> sizes =
      window.kind == ProgramKind::TextMode ? std::span<const WindowSizes>(TEXT_SIZES) : GRAPHICS_SIZES;
  for (const WindowSizes& s : sizes) {
    if (!known || (s.w * 10 <= desktop.w * 9 && s.h * 10 <= desktop.h * 9)) return s;
  }
  return sizes.back();
}

// True when the renderer is OpenGL drawn by the processor (Mesa's llvmpipe on
// a virtual X server): drawing into the window surface is then several times cheaper.
bool SoftwareOpenGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned GL_RENDERER_NAME = 0x1F01;
  const auto* name = get_string ? reinterpret_cast<const char*>(get_string(GL_RENDERER_NAME)) : nullptr;
  if (!name) return false;
  const std::string_view n(name);
  return n.find("llvmpipe") != n.npos || n.find("softpipe") != n.npos || n.find("Software") != n.npos;
}

// An accelerated renderer; without one that is worth it, the X server's
// scaling; else the window's own surface.
bool ChooseDrawing(Presenter& p) {
  p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (p.renderer && SoftwareOpenGl(p.renderer)) {
    SDL_DestroyRenderer(p.renderer);
    p.renderer = nullptr;
  }
  if (p.renderer) return true;
  p.software = true;
  p.server_scales = XScaleOpen(p.window);
  if (p.server_scales) return true;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_GetWindowSurface(p.window) != nullptr;
}

bool OpenWindow(Presenter& p) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C is the platform's
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // On an X display without Wayland, go straight to X11 (the Wayland probe
  // would only complain on standard error). SDL_VIDEODRIVER still decides.
  if (std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  XWakeupErrorsForgiven();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const WindowPlace& place = window.arriving;
  const WindowSizes size = place.known ? WindowSizes{place.w, place.h} : InitialSize();
  const int x = place.known ? place.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
  const int y = place.known ? place.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
  // Hidden until the way of drawing is chosen: an OpenGL renderer replaces
  // the window it is made for, and the user (a window manager, a test that
  // looks for the window) would see the first one come and go.
  p.window = SDL_CreateWindow(TITLE, x, y, size.w, size.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (!p.window || !ChooseDrawing(p)) return false;
  SDL_ShowWindow(p.window);
  if (place.known && place.full) ToggleFullscreen(p);
  return true;
}

void ClosePresenter(Presenter& p) {
  if (p.server_scales) XScaleClose();
  if (p.texture) SDL_DestroyTexture(p.texture);
  if (p.renderer) SDL_DestroyRenderer(p.renderer);
  if (p.window) SDL_DestroyWindow(p.window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void PresenterMain() {
  Presenter p;
  if (!OpenWindow(p)) {
    window.open_error = SDL_GetError();
    ClosePresenter(p);
    window.finished = true;
    window.open_result = -1;
    return;
  }
  window.wake_event = SDL_RegisterEvents(1);
  if (XWaitOpen(p.window)) window.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  window.open_result = 1;
  while (!window.stop.load()) {
    SDL_Event e;
    if (window.wake_fd >= 0) {
      // While the server reads the last picture, its completion event would
      // wake the presenter once more for each picture: it is taken with the
      // next picture instead, or after a refresh or so when none comes.
      const bool reading = XScaleServerReading();
      XWaitForWork(window.wake_fd, reading ? EVENT_WAIT_MS : X_WAIT_MS, !reading);
    } else if (SDL_WaitEventTimeout(&e, EVENT_WAIT_MS) != 0) {
      HandleEvent(p, e);
    }
    while (SDL_PollEvent(&e) != 0) HandleEvent(p, e);
    if ((window.viewer.paused.load() != 0) != p.title_paused) {
      p.title_paused = !p.title_paused;
      SDL_SetWindowTitle(p.window, p.title_paused ? PAUSED_TITLE : TITLE);
    }
    if (TakeFrame(p)) {
      p.redraw = true;
      window.viewer.presented.fetch_add(1, std::memory_order_relaxed);
    }
    if (p.redraw) {
      Draw(p);
      p.redraw = false;
    }
  }
  XWaitClose();
  WindowPlace& leaving = window.leaving;
  SDL_GetWindowPosition(p.window, &leaving.x, &leaving.y);
  SDL_GetWindowSize(p.window, &leaving.w, &leaving.h);
  leaving.full = (SDL_GetWindowFlags(p.window) & SDL_WINDOW_FULLSCREEN) != 0;
  leaving.known = leaving.w > 0 && leaving.h > 0;
  ClosePresenter(p);
  window.finished = true;
}

// --- the program's thread ---------------------------------------------------

// A picture size that fits the frame buffers (present.h promises it; checked
// so that a wrong size can never write past them).
bool Fits(const PictureSize& size) {
  return size.width > 0 && size.height > 0 && size.width <= MAX_PICTURE_WIDTH && size.height <= MAX_PICTURE_HEIGHT;
}

// F12: the emulated screen at its own size, kavNNNN.png in the current directory.
void TakeScreenshot() {
  const PictureSize size = CurrentPictureSize();
  if (!Fits(size)) return;
  const std::span<uint32_t> pixels(window.shot.pixels.data(), static_cast<size_t>(size.width * size.height));
  RenderPicture(pixels);
  for (int n = 0; n < MAX_SCREENSHOTS; ++n) {
    char name[20];  // room for any int, as the compiler checks
    std::snprintf(name, sizeof name, "kav%04d.png", n);
    struct stat st {};
    if (stat(name, &st) == 0) continue;
    if (WritePng(name, pixels, size.width, size.height)) {
      PlatformMessage(std::string("screenshot ") + name);
    } else {
      PlatformMessage(std::string("cannot write screenshot ") + name);
    }
    return;
  }
  PlatformMessage("no free screenshot name in the current directory");
}

void WindowClose();

// Wakes the presenter waiting on X at once: one write, safe in a signal
// handler. False when it waits in SDL's event wait instead.
bool WriteWake() {
  if (window.wake_fd < 0) return false;
  const uint64_t one = 1;
  (void)!write(window.wake_fd, &one, sizeof one);
  return true;
}

// The memory file the player hands the window on through; -1 without one.
int HandOverFd() {
  const std::optional<std::string> text = GetEnv(ENV_WINDOW_FD);
  if (!text) return -1;
  int fd = -1;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), fd);
  return error == std::errc() && end == text->data() + text->size() ? fd : -1;
}

// The window as the part before left it; not known without one or from a bad record.
WindowPlace HandedPlace() {
  WindowPlace place;
  const int fd = HandOverFd();
  char text[96] = {};
  if (fd < 0 || pread(fd, text, sizeof text - 1, 0) <= 0) return place;
  int full = 0;
  if (std::sscanf(text, "%d %d %d %d %d %d", &place.x, &place.y, &place.w, &place.h, &full, &place.overlay) != 6) {
    return place;
  }
  place.full = full != 0;
  place.known = place.w >= 64 && place.h >= 48 && place.w <= 16384 && place.h <= 16384;
  return place;
}

void HandOnPlace(const WindowPlace& place) {
  const int fd = HandOverFd();
  if (fd < 0 || !place.known) return;
  char text[96];
  const int n = std::snprintf(text, sizeof text, "%d %d %d %d %d %d\n", place.x, place.y, place.w, place.h,
                              place.full ? 1 : 0, ViewerOverlayMode());
  if (n > 0 && pwrite(fd, text, static_cast<size_t>(n), 0) == n) (void)!ftruncate(fd, n);
}

bool WindowOpen(ProgramKind kind) {
  if (window.opened) return true;
  window.arriving = HandedPlace();
  window.leaving = {};
  window.kind = kind;
  window.open_result = 0;
  window.stop = false;
  window.finished = false;
  window.closed_by_user = false;
  window.handed = -1;
  window.wake_fd = -1;
  // Signals go to the program's thread only: their handlers close the display.
  sigset_t all{}, old{};
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  window.presenter = std::thread(PresenterMain);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  while (window.open_result.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (window.open_result.load() < 0) {
    window.presenter.join();
    PlatformMessage("no window: " + window.open_error);
    return false;
  }
  window.opened = true;
  if (window.arriving.known) ViewerSetOverlayMode(window.arriving.overlay);
  window.viewer.paused = 0;
  window.viewer.steps = 0;
  window.viewer.holding = false;
  window.viewer.stepping = false;
  window.viewer.presented = 0;
  window.viewer.dropped = 0;
  window.viewer.have_refresh = false;
  // A program that leaves through exit() rather than Halt still stops the
  // presenter before the thread object goes away.
  static const bool at_exit_registered = std::atexit(WindowClose) == 0;
  (void)at_exit_registered;
  return true;
}

// Refreshes since the last one presented that never got their turn (real time
// passes boundaries while the program is busy).
void CountSkipped(uint64_t refresh) {
  ViewerKeys& v = window.viewer;
  if (v.have_refresh && refresh > v.last_refresh + 1) v.dropped += refresh - v.last_refresh - 1;
  v.have_refresh = true;
  v.last_refresh = refresh;
}

// Two frames without a source, by their pixels.
bool SamePixels(const Frame& a, const Frame& b) {
  if (a.width != b.width || a.height != b.height || a.source.mode != 0 || b.source.mode != 0) return false;
  const size_t bytes = static_cast<size_t>(a.width * a.height) * sizeof(uint32_t);
  return std::memcmp(a.pixels.data(), b.pixels.data(), bytes) == 0;
}

// The frame handed last has a source that the screen still shows. It is
// compared where the screen stands, so that an unchanged picture is not even
// copied; the presenter may be expanding that source meanwhile (both read it).
bool HandedSourceShown(const PictureSize& size) {
  if (window.handed < 0) return false;
  const Frame& h = window.frames[static_cast<size_t>(window.handed)];
  return h.width == size.width && h.height == size.height && ScreenShowsSource(h.source);
}

void WindowPresent(uint64_t refresh) {
  if (!window.opened) return;
  const PictureSize size = CurrentPictureSize();
  if (!Fits(size)) return;
  CountSkipped(refresh);
  if (window.viewer.stepping) window.viewer.stepped = true;
  Frame& f = window.frames[static_cast<size_t>(window.back)];
  f.width = size.width;
  f.height = size.height;
  f.source.mode = 0;
  // An unchanged screen costs the presenter nothing. A frame with a source
  // differs from the one handed once the screen does not show that one's.
  if (!ViewerOverlayOn()) {
    if (HandedSourceShown(size)) return;
    TakePictureSource(f.source);
  }
  if (f.source.mode == 0) {
    const std::span<uint32_t> pixels(f.pixels.data(), static_cast<size_t>(size.width * size.height));
    RenderPicture(pixels);
    if (ViewerOverlayOn()) {
      const OverlayCounts counts{window.viewer.presented.load(std::memory_order_relaxed), window.viewer.dropped};
      ViewerDrawOverlay(pixels, size.width, size.height, refresh, counts);
    }
    if (window.handed >= 0 && SamePixels(f, window.frames[static_cast<size_t>(window.handed)])) return;
  }
  window.handed = window.back;
  const int replaced = window.middle.exchange(window.back | FRESH, std::memory_order_acq_rel);
  if ((replaced & FRESH) != 0) ++window.viewer.dropped;  // the presenter never showed that one
  window.back = replaced & INDEX_MASK;
  if (!WriteWake()) {
    SDL_Event wake{};
    wake.type = window.wake_event;
    SDL_PushEvent(&wake);
  }
}

// The pause holds the program from here: the player holds the sound and the
// part's clock stands until EndHold.
void BeginHold(ViewerKeys& v) {
  v.holding = true;
  v.held_from = std::chrono::steady_clock::now();
  ViewerPause(true);
}

void EndHold(ViewerKeys& v) {
  v.holding = false;
  const auto held = std::chrono::steady_clock::now() - v.held_from;
  ViewerPause(false);
  TimeHeld(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(held).count()));
}

// Paused, unless one refresh is let on (F4) or a jump to the next scene runs
// unseen (the pause holds again at the new scene).
bool PauseHolds(const ViewerKeys& v) {
  return v.paused.load() != 0 && !(v.stepping && !v.stepped) && !ViewerOutputHeld();
}

void TakeViewerKeys(ViewerKeys& v) {
  for (uint32_t n = v.overlay_presses.exchange(0); n > 0; --n) ViewerToggleOverlay();
  if (const uint32_t again = v.again.exchange(0); again != 0) {
    if (v.holding) EndHold(v);
    ViewerSceneAgain(again == 2);  // ends the program when its player can run the scene again
  }
  for (uint32_t n = v.next_scenes.exchange(0); n > 0; --n) {
    ViewerNextScene();
    v.have_refresh = false;  // the refreshes jumped over are not lost ones
  }
  if (v.paused.load() == 0) {
    v.steps = 0;
    v.stepping = false;
    return;
  }
  if (v.stepping && v.stepped) v.stepping = false;
  if (!v.stepping && v.steps.load() > 0) {
    v.steps.fetch_sub(1);
    v.stepping = true;
    v.stepped = false;
  }
}

// Paused, the program's thread sleeps until a viewer key or the close comes:
// picture, ticks and sound stand still together. The keys act at once, the
// overlay (with the pause and the key list) drawn over the picture that stands.
void HandleViewerKeys() {
  ViewerKeys& v = window.viewer;
  for (;;) {
    const uint32_t seen = v.events.load();
    TakeViewerKeys(v);
    if (window.closed_by_user.load()) {
      if (v.holding) EndHold(v);
      Halt(130);
    }
    const bool hold = PauseHolds(v);
    if (hold != v.holding) {
      if (hold) {
        BeginHold(v);
      } else {
        EndHold(v);
      }
    }
    if (!hold) return;
    if (v.have_refresh) WindowPresent(v.last_refresh);
    v.events.wait(seen);
  }
}

void WindowPoll() {
  if (!window.opened) return;
  KeyRing& ring = window.keys;
  uint32_t head = ring.head.load(std::memory_order_relaxed);
  std::array<bool, 128> pressed_now{};
  while (head != ring.tail.load(std::memory_order_acquire)) {
    const KeyEvent& e = ring.events[head % ring.events.size()];
    const size_t key = e.scan & 0x7F;
    // A key that went down and up within one refresh goes up at the next, so
    // a program that looks at its keyboard handler once a frame sees it pressed.
    if ((e.scan & 0x80) != 0 && pressed_now[key]) break;
    if ((e.scan & 0x80) == 0) pressed_now[key] = true;
    PostKeyEvent(e);
    ++head;
    ring.head.store(head, std::memory_order_release);
  }
  if (window.screenshot_wanted.exchange(false)) TakeScreenshot();
  if (window.closed_by_user.load()) Halt(130);
  HandleViewerKeys();
}

void WindowWriteStdout(std::string_view text) { WriteAll(STDOUT_FILENO, text); }

void WindowClose() {
  if (!window.opened) return;
  window.opened = false;
  window.stop = true;
  WriteWake();
  if (!window.presenter.joinable()) return;
  // An exit from the presenter itself (SDL ending the program on a lost X
  // connection) cannot wait for its own thread; nor can a signal handler that
  // interrupted the program's thread inside SDL's event queue wait for long.
  const auto deadline = std::chrono::steady_clock::now() + STOP_WAIT;
  while (window.presenter.get_id() != std::this_thread::get_id() && !window.finished.load() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (window.finished.load()) {
    window.presenter.join();
    HandOnPlace(window.leaving);
    if (window.wake_fd >= 0) close(window.wake_fd);
    window.wake_fd = -1;
  } else {
    window.presenter.detach();
  }
}

}  // namespace

ShowRect PictureRect(int window_w, int window_h, int picture_w) {
  if (window_w <= 0 || window_h <= 0 || picture_w <= 0) return {};
  // The largest 4:3 area.
  int w = window_w;
  int h = window_w * 3 / 4;
  if (h > window_h) {
    h = window_h;
    w = window_h * 4 / 3;
  }
  const int whole = w / picture_w * picture_w;
  if (whole > 0 && whole * 8 >= w * 7) {
    w = whole;
    h = std::min((whole * 3 + 2) / 4, window_h);
  }
  return ShowRect{(window_w - w) / 2, (window_h - h) / 2, w, h};
}

void ScaleRow(std::span<const uint32_t> from, std::span<uint32_t> to, std::span<const int> columns) {
  for (size_t x = 0; x < to.size(); ++x) to[x] = from[static_cast<size_t>(columns[x])];
}

void ScaleRowWhole(std::span<const uint32_t> from, std::span<uint32_t> to) {
  const size_t times = to.size() / from.size();
  uint32_t* out = to.data();
  for (const uint32_t pixel : from) {
    for (size_t i = 0; i < times; ++i) *out++ = pixel;
  }
}

extern const DisplayBackend kDisplayWindow = {
    "window", WindowOpen, WindowPresent, WindowPoll, WindowWriteStdout, WindowClose,
};
