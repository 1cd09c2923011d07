// The read buffers of DOS's files opened for reading only: the programs read
// their data files in small pieces (a font 8 bytes at a time, a picture in
// chunks of 800 pixels and its skipped colours byte by byte), and each piece
// was a system call of its own. A buffered file asks the host for a buffer's
// worth at a time and hands the pieces out of it, and remembers where the file
// ended, which a damaged file's reader meets for each of its pieces after the
// end. What the program sees — the bytes, how many arrive, the end of the
// file, the size — is the same as reading the host file directly: a file
// changes only by the program's own writes (DOS runs one program), and each
// of those makes the buffers forget what they hold.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform_local.h"

namespace {

struct DosBuffers {
  std::array<DosReadBuffer, DOS_READ_BUFFERS> slot{};
};
DosBuffers buffers = {};

// One read(2) of up to count bytes, again when a signal interrupted it.
HostRead ReadOnce(int handle, uint8_t* out, uint32_t count) {
  for (;;) {
    const ssize_t n = read(handle, out, count);
    if (n >= 0) return {static_cast<uint32_t>(n), 0};
    if (errno != EINTR) return {0, errno};
  }
}

}  // namespace

void ReleaseDosReadBuffers() {
  for (DosReadBuffer& b : buffers.slot) b.handle = -1;
}

void ReleaseDosReadBuffer(int handle) {
  for (DosReadBuffer& b : buffers.slot) {
    if (b.handle == handle) b.handle = -1;
  }
}

void ClaimDosReadBuffer(int handle) {
  ReleaseDosReadBuffer(handle);
  for (DosReadBuffer& b : buffers.slot) {
    if (b.handle < 0) {
      b.handle = handle;
      b.next = 0;
      b.end = 0;
      b.at_end = false;
      return;
    }
  }
}

// The host descriptor stands where the program's position is, so the next
// read asks the host for what the file holds now.
void ForgetDosReadBuffers() {
  for (DosReadBuffer& b : buffers.slot) {
    if (b.handle < 0) continue;
    if (b.next < b.end) lseek(b.handle, -static_cast<off_t>(b.end - b.next), SEEK_CUR);
    b.next = 0;
    b.end = 0;
    b.at_end = false;
  }
}

DosReadBuffer* DosReadBufferOf(int handle) {
  for (DosReadBuffer& b : buffers.slot) {
    if (b.handle == handle && handle >= 0) return &b;
  }
  return nullptr;
}

HostRead PlainHostRead(int handle, uint8_t* out, uint32_t count) {
  uint32_t got = 0;
  while (got < count) {
    const HostRead piece = ReadOnce(handle, out + got, count - got);
    if (piece.error != 0) return {got, piece.error};
    if (piece.got == 0) break;
    got += piece.got;
  }
  return {got, 0};
}

// What the buffer holds first; when it runs dry, a rest of a buffer's size or
// more goes straight to the caller, a smaller one refills the buffer. A read
// that brings less than it asked for met the end of the file: later reads stop
// there without asking the host again.
HostRead BufferedHostRead(DosReadBuffer& b, uint8_t* out, uint32_t count) {
  uint32_t got = 0;
  while (got < count) {
    if (b.next == b.end) {
      if (b.at_end) return {got, 0};
      if (count - got >= DOS_READ_BUFFER_BYTES) {
        const HostRead direct = PlainHostRead(b.handle, out + got, count - got);
        b.at_end = direct.error == 0 && direct.got < count - got;
        return {got + direct.got, direct.error};
      }
      const HostRead fill = ReadOnce(b.handle, b.bytes.data(), DOS_READ_BUFFER_BYTES);
      b.next = 0;
      b.end = fill.got;
      b.at_end = fill.error == 0 && fill.got == 0;
      if (fill.error != 0 || fill.got == 0) return {got, fill.error};
    }
    const uint32_t take = std::min(b.end - b.next, count - got);
    std::memcpy(out + got, b.bytes.data() + b.next, take);
    b.next += take;
    got += take;
  }
  return {got, 0};
}
