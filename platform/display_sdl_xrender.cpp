// The window's picture scaled by the X server (see display_sdl_xrender.h).
//
// The picture travels in one MIT-SHM image as large as the largest picture;
// that image is also the record of the picture shown, so a row is copied and
// sent only when it changed. A graphics picture comes as its source (colour
// numbers or plane bytes, and the colours): the source shown last is kept too,
// and only the columns that changed in the rows whose source changed have
// their colours looked up, into the image. XShmPutImage puts the band of rows
// and columns that holds them into a pixmap of the picture's size, and one
// XRenderComposite with a scaling transform and the nearest filter draws the
// window's part that shows it. The put asks for a completion event and nothing
// waits for it: the next picture waits only if the server has not answered by
// then. The segment is marked for removal as soon as the server has attached
// it, so it never outlives the two processes.
#include "display_sdl_xrender.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ranges>

#include "capture_video_local.h"
#include "display_sdl_local.h"
#include "present.h"

namespace {

struct XScale {
  Display* display = nullptr;
  ::Window window = 0;
  XRenderPictFormat* format = nullptr;  // the window's visual, also the pixmap's
  XShmSegmentInfo segment{};
  XImage* image = nullptr;  // MAX_PICTURE_WIDTH x MAX_PICTURE_HEIGHT: the picture shown last
  Picture target = 0;       // the window
  Pixmap pixmap = 0;        // the picture at its own size
  GC gc = nullptr;
  Picture source = 0;
  int picture_w = 0;
  int picture_h = 0;
  ShowRect rect{};  // where the transform of `source` shows it
  PictureSource shown{};  // the source of the picture in the shared image; mode 0 when it came as pixels
  std::array<Band, MAX_PICTURE_HEIGHT> changed{};  // per picture row: where it differs from the one shown
  unsigned long put_serial = 0;  // the request that put the shared image last; 0: none
};
XScale xscale;

bool attach_failed = false;
int NoteAttachError(Display*, XErrorEvent*) {
  attach_failed = true;
  return 0;
}

// The shared image, attached by the server: false (and nothing kept) when the
// server cannot attach it, as a server on another machine cannot.
bool AttachImage(Visual* visual) {
  XScale& x = xscale;
  x.image = XShmCreateImage(x.display, visual, 24, ZPixmap, nullptr, &x.segment, MAX_PICTURE_WIDTH,
                            MAX_PICTURE_HEIGHT);
  if (!x.image) return false;
  if (x.image->bits_per_pixel != 32 || x.image->byte_order != LSBFirst ||
      x.image->bytes_per_line != MAX_PICTURE_WIDTH * 4) {
    XDestroyImage(x.image);
    x.image = nullptr;
    return false;
  }
  const size_t bytes = size_t{MAX_PICTURE_WIDTH} * 4 * MAX_PICTURE_HEIGHT;
  x.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* memory = x.segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(x.segment.shmid, nullptr, 0);
  bool ok = memory != reinterpret_cast<void*>(-1);
  if (ok) {
    x.segment.shmaddr = x.image->data = static_cast<char*>(memory);
    x.segment.readOnly = True;
    std::memset(memory, 0, bytes);
    XSync(x.display, False);
    attach_failed = false;
    const auto previous = XSetErrorHandler(NoteAttachError);
    ok = XShmAttach(x.display, &x.segment) != 0;
    XSync(x.display, False);
    XSetErrorHandler(previous);
    ok = ok && !attach_failed;
  }
  if (x.segment.shmid >= 0) shmctl(x.segment.shmid, IPC_RMID, nullptr);
  if (!ok) {
    if (memory != reinterpret_cast<void*>(-1)) shmdt(memory);
    x.image->data = nullptr;
    XDestroyImage(x.image);
    x.image = nullptr;
    x.segment = {};
  }
  return ok;
}

void FreePixmap() {
  XScale& x = xscale;
  if (x.source) XRenderFreePicture(x.display, x.source);
  if (x.gc) XFreeGC(x.display, x.gc);
  if (x.pixmap) XFreePixmap(x.display, x.pixmap);
  x.source = 0;
  x.gc = nullptr;
  x.pixmap = 0;
  x.picture_w = 0;
  x.picture_h = 0;
  x.rect = {};
}

void MakePixmap(int width, int height) {
  XScale& x = xscale;
  FreePixmap();
  x.pixmap = XCreatePixmap(x.display, x.window, static_cast<unsigned>(width), static_cast<unsigned>(height), 24);
  x.gc = XCreateGC(x.display, x.pixmap, 0, nullptr);
  x.source = XRenderCreatePicture(x.display, x.pixmap, x.format, 0, nullptr);
  XRenderSetPictureFilter(x.display, x.source, FilterNearest, nullptr, 0);
  x.picture_w = width;
  x.picture_h = height;
}

void SetTransform(const ShowRect& r) {
  XScale& x = xscale;
  XTransform t{};
  t.matrix[0][0] = XScaleStep(x.picture_w, r.w);
  t.matrix[1][1] = XScaleStep(x.picture_h, r.h);
  t.matrix[2][2] = XDoubleToFixed(1);
  XRenderSetPictureTransform(x.display, x.source, &t);
  x.rect = r;
}

// Copies the rows that differ from the shared image into it; gives the band
// of picture rows copied, first and one past the last (empty when none).
std::pair<int, int> CopyChangedRows(std::span<const uint32_t> pixels, int width, int height, bool everything) {
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  int first = height;
  int last = 0;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    char* kept = xscale.image->data + static_cast<ptrdiff_t>(y) * xscale.image->bytes_per_line;
    if (everything || std::memcmp(row, kept, row_bytes) != 0) {
      std::memcpy(kept, row, row_bytes);
      first = std::min(first, y);
      last = y + 1;
    }
  }
  return {first, last};
}

void BlackBorders(const ShowRect& r, int window_w, int window_h) {
  const std::array<XRectangle, 4> borders = {{
      {0, 0, static_cast<unsigned short>(window_w), static_cast<unsigned short>(r.y)},
      {0, static_cast<short>(r.y + r.h), static_cast<unsigned short>(window_w),
       static_cast<unsigned short>(window_h - r.y - r.h)},
      {0, static_cast<short>(r.y), static_cast<unsigned short>(r.x), static_cast<unsigned short>(r.h)},
      {static_cast<short>(r.x + r.w), static_cast<short>(r.y), static_cast<unsigned short>(window_w - r.x - r.w),
       static_cast<unsigned short>(r.h)},
  }};
  const XRenderColor black{0, 0, 0, 0xFFFF};
  XRenderFillRectangles(xscale.display, PictOpSrc, xscale.target, &black, borders.data(),
                        static_cast<int>(borders.size()));
}

XErrorHandler error_handler_before = nullptr;
int ForgiveWakeupError(Display* display, XErrorEvent* e) {
  if (e->request_code == X_SendEvent && e->error_code == BadWindow) return 0;
  return error_handler_before ? error_handler_before(display, e) : 0;
}

// Makes the pixmap and the transform for a picture of that size in a window of
// that size (`everything` becomes true when they change) and gives where the
// picture goes; false when it cannot be shown.
bool PrepareShow(int width, int height, int window_w, int window_h, ShowRect& r, bool& everything) {
  XScale& x = xscale;
  if (!x.display || width <= 0 || height <= 0 || width > MAX_PICTURE_WIDTH || height > MAX_PICTURE_HEIGHT) {
    return false;
  }
  r = PictureRect(window_w, window_h, width);
  if (r.w <= 0 || r.h <= 0) return false;
  if (width != x.picture_w || height != x.picture_h) {
    MakePixmap(width, height);
    everything = true;
  }
  if (r.x != x.rect.x || r.y != x.rect.y || r.w != x.rect.w || r.h != x.rect.h) {
    SetTransform(r);
    everything = true;
  }
  return true;
}

// The window's band (of rows or columns) that shows picture rows or columns
// first..last-1 of `picture`, shown as `shown` window rows or columns.
Band ShownBand(int first, int last, int shown, int picture) {
  // SourceIndex never falls as the window index grows: two binary searches.
  const auto window = std::views::iota(0, shown);
  const auto before = [&](int end) {
    return std::ranges::partition_point(window, [&](int i) { return SourceIndex(i, shown, picture) < end; }) -
           window.begin();
  };
  return {static_cast<uint16_t>(before(first)), static_cast<uint16_t>(before(last))};
}

// True while the server may still read the shared image for the last put:
// Xlib has read nothing the server sent after processing that request (its
// completion event, which SDL takes with the other events, is one).
bool PutPending() {
  const XScale& x = xscale;
  return x.display && x.put_serial != 0 && LastKnownRequestProcessed(x.display) < x.put_serial;
}

// Before the shared image is written again: the server has read it.
void AwaitServerRead() {
  if (PutPending()) XSync(xscale.display, False);
}

// Sends the band of the shared image (picture rows and columns first..last-1)
// and draws the window's part that shows it. Nothing is waited for: the put's
// completion event comes back while the presenter sleeps until its next picture.
void SendBand(Band rows, Band columns, const ShowRect& r, int window_w, int window_h,
              bool everything) {
  XScale& x = xscale;
  if (rows.first >= rows.end || columns.first >= columns.end) return;
  x.put_serial = NextRequest(x.display);
  XShmPutImage(x.display, x.pixmap, x.gc, x.image, columns.first, rows.first, columns.first, rows.first,
               static_cast<unsigned>(columns.end - columns.first), static_cast<unsigned>(rows.end - rows.first), True);
  const Band down = ShownBand(rows.first, rows.end, r.h, x.picture_h);
  const Band across = ShownBand(columns.first, columns.end, r.w, x.picture_w);
  if (everything) BlackBorders(r, window_w, window_h);
  XRenderComposite(x.display, PictOpSrc, x.source, 0, x.target, across.first, down.first, 0, 0, r.x + across.first,
                   r.y + down.first, static_cast<unsigned>(across.end - across.first),
                   static_cast<unsigned>(down.end - down.first));
  XFlush(x.display);
}

}  // namespace

void XWakeupErrorsForgiven() {
  static const bool installed = [] {
    error_handler_before = XSetErrorHandler(ForgiveWakeupError);
    return true;
  }();
  (void)installed;
}

int32_t XScaleStep(int picture, int shown) {
  if (picture <= 0 || shown <= 0) return 0;
  return static_cast<int32_t>((int64_t{picture} * 65536 + shown - 1) / shown);
}

bool XScaleOpen(SDL_Window* window) {
  XScale& x = xscale;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  x.display = info.info.x11.display;
  x.window = info.info.x11.window;
  int event_base = 0;
  int error_base = 0;
  XWindowAttributes attributes{};
  if (!XRenderQueryExtension(x.display, &event_base, &error_base) || !XShmQueryExtension(x.display) ||
      !XGetWindowAttributes(x.display, x.window, &attributes) || attributes.depth != 24 ||
      attributes.visual->red_mask != 0xFF0000 || attributes.visual->green_mask != 0xFF00 ||
      attributes.visual->blue_mask != 0xFF) {
    x = {};
    return false;
  }
  x.format = XRenderFindVisualFormat(x.display, attributes.visual);
  if (!x.format || !AttachImage(attributes.visual)) {
    x = {};
    return false;
  }
  x.target = XRenderCreatePicture(x.display, x.window, x.format, 0, nullptr);
  return true;
}

bool XScaleServerReading() { return PutPending(); }

void XScaleClose() {
  XScale& x = xscale;
  if (!x.display) return;
  FreePixmap();
  if (x.target) XRenderFreePicture(x.display, x.target);
  if (x.image) {
    XShmDetach(x.display, &x.segment);
    XSync(x.display, False);
    shmdt(x.segment.shmaddr);
    x.image->data = nullptr;
    XDestroyImage(x.image);
  }
  x = {};
}

void XScaleShow(std::span<const uint32_t> pixels, int width, int height, int window_w, int window_h,
                bool everything) {
  ShowRect r{};
  if (pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) ||
      !PrepareShow(width, height, window_w, window_h, r, everything)) {
    return;
  }
  AwaitServerRead();
  xscale.shown.mode = 0;
  const auto [first, last] = CopyChangedRows(pixels, width, height, everything);
  SendBand({static_cast<uint16_t>(first), static_cast<uint16_t>(last)}, {0, static_cast<uint16_t>(width)}, r,
           window_w, window_h, everything);
}

void XScaleShowSource(const PictureSource& source, int window_w, int window_h, bool everything) {
  XScale& x = xscale;
  const PictureSize size = SourceSize(source);
  ShowRect r{};
  if (!PrepareShow(size.width, size.height, window_w, window_h, r, everything)) return;
  AwaitServerRead();
  KeepChangedSourceRows(source, x.shown, x.changed);
  const Band whole{0, static_cast<uint16_t>(size.width)};
  Band rows{};
  Band columns{};
  for (int y = 0; y < size.height; ++y) {
    const Band changed = everything ? whole : x.changed[static_cast<size_t>(y)];
    if (changed.first >= changed.end) continue;
    auto* row = reinterpret_cast<uint32_t*>(x.image->data + static_cast<ptrdiff_t>(y) * x.image->bytes_per_line);
    ExpandSourceRow(source, y, changed, std::span<uint32_t>(row, static_cast<size_t>(size.width)));
    rows = BandUnion(rows, {static_cast<uint16_t>(y), static_cast<uint16_t>(y + 1)});
    columns = BandUnion(columns, changed);
  }
  SendBand(rows, columns, r, window_w, window_h, everything);
}
