// DOS files with the run-time's pending I/O error code, text output, the
// environment and command line, the time of day and the random generator.
#include "dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform_local.h"
#include "timebase.h"
#include "video.h"

namespace {

// State shared by the calls below: file calls leave their failure in `pending`, text output checks
// it, and IoResult takes it. DosStart replaces the whole struct, so the arguments, the code and
// the seed start afresh together.
struct DosState {
  int pending = 0;
  std::vector<std::string> args{};
  uint32_t rand_seed = 0;
};
DosState dos = {};

// Virtual time of day at the start: 12:00:00 in BIOS ticks (1573040 a day).
constexpr uint32_t VIRTUAL_START_TICKS = 786520;
constexpr uint64_t TICKS_PER_DAY = 1573040;
constexpr uint64_t SECONDS_PER_DAY = 86400;

// `name` matters only for ENOENT: a missing "A.DAT" gives 2, a missing "DATA/A.DAT" gives 3.
// Errors not listed, such as EIO, become 5.
int DosCodeFromErrno(int err, std::string_view name) {
  switch (err) {
    case ENOENT:
      return name.find('/') != std::string_view::npos ? IO_PATH_NOT_FOUND : IO_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG: return IO_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return IO_TOO_MANY_FILES;
    default: return IO_ACCESS_DENIED;
  }
}

// DOS names ignore case: an exact match first, else the one entry of the
// current directory that differs only in case.
std::string HostName(std::string_view name) {
  std::string exact(name);
  // A name with a slash is taken as it stands, without a case search. A name that matches nothing
  // also comes back as typed, so FileCreate makes the file with that spelling.
  if (exact.find('/') != std::string::npos || access(exact.c_str(), F_OK) == 0) return exact;
  DIR* dir = opendir(".");
  if (!dir) return exact;
  std::string found = exact;
  while (const dirent* e = readdir(dir)) {
    const std::string_view candidate(e->d_name);
    // Equal length keeps candidate[i] in range in the loop below.
    if (candidate.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      // tolower is undefined for negative values, which a plain char above 7Fh may have.
      same = std::tolower(static_cast<unsigned char>(candidate[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) {
      found = std::string(candidate);
      break;
    }
  }
  closedir(dir);
  return found;
}

// Only plain files are files to DOS: a directory, a FIFO or a device in the
// place of one is refused as a file that cannot be opened (5), and at once, so
// a FIFO without a writer never blocks the open (O_NONBLOCK until it is known).
void OpenWith(DosFile& f, std::string_view name, int flags) {
  if (f.is_open) FileClose(f);
  const std::string host = HostName(name);
  const int fd = open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    SetIoError(DosCodeFromErrno(errno, name));
    f = {};
    return;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetIoError(IO_ACCESS_DENIED);
    f = {};
    return;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  f.handle = fd;
  f.is_open = true;
  if (flags == O_RDONLY) {
    ClaimDosReadBuffer(fd);
  } else {
    ReleaseDosReadBuffer(fd);
  }
}

// A file without write permission carries the read-only attribute: opening it
// for writing is denied (5) for every user, root included, as DOS denies it.
bool ReadOnlyAttribute(std::string_view name) {
  struct stat st{};
  // A missing file makes stat fail and counts as writable, which lets FileCreate go on to create
  // it.
  return stat(HostName(name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

void OpenForWriting(DosFile& f, std::string_view name, int flags) {
  // This comes before the open because O_TRUNC may empty a file that another DosFile is reading
  // through a buffer.
  ForgetDosReadBuffers();
  if (ReadOnlyAttribute(name)) {
    if (f.is_open) FileClose(f);
    SetIoError(IO_ACCESS_DENIED);
    f = {};
    return;
  }
  OpenWith(f, name, flags);
}

}  // namespace

void DosStart(int argc, char** argv) {
  dos = {};
  ReleaseDosReadBuffers();
  for (int i = 0; i < argc; ++i) dos.args.emplace_back(argv[i] ? argv[i] : "");
}

void FileOpen(DosFile& f, std::string_view name, OpenMode mode) {
  if (mode == OpenMode::ReadOnly) {
    OpenWith(f, name, O_RDONLY);
  } else {
    OpenForWriting(f, name, mode == OpenMode::WriteOnly ? O_WRONLY : O_RDWR);
  }
}

// DOS creates a new directory entry of that name: a symbolic link there is
// replaced, never followed to truncate the file it points to.
void FileCreate(DosFile& f, std::string_view name) {
  const std::string host = HostName(name);
  struct stat st{};
  if (lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(host.c_str());
  OpenForWriting(f, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
}

uint32_t BlockRead(DosFile& f, void* buffer, uint32_t count) {
  if (!f.is_open) {
    SetIoError(IO_NOT_OPEN);
    return 0;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  DosReadBuffer* const buffered = DosReadBufferOf(f.handle);
  const HostRead r = buffered ? BufferedHostRead(*buffered, out, count) : PlainHostRead(f.handle, out, count);
  // A host error takes precedence over a short read, and bytes that came before it are still
  // counted. Asking for 512 bytes with 40 left returns 40 with 100 pending.
  if (r.error != 0) {
    SetIoError(DosCodeFromErrno(r.error, {}));
  } else if (r.got < count) {
    SetIoError(IO_SHORT_READ);
  }
  return r.got;
}

uint32_t BlockWrite(DosFile& f, const void* buffer, uint32_t count) {
  if (!f.is_open) {
    SetIoError(IO_NOT_OPEN);
    return 0;
  }
  // The file written may also be open for reading, and its buffer would go on giving the old
  // bytes.
  ForgetDosReadBuffers();
  uint32_t put = 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (put < count) {
    const ssize_t n = write(f.handle, in + put, count - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EBADF) {
      SetIoError(IO_ACCESS_DENIED);  // opened for reading only
      return put;
    }
    // Other errors and a write of nothing end the loop: a disk that fills after 300 of 512 bytes
    // returns 300 with 101 pending.
    if (n <= 0) break;
    put += static_cast<uint32_t>(n);
  }
  if (put < count) SetIoError(IO_DISK_WRITE);
  return put;
}

uint64_t FileSize(DosFile& f) {
  if (!f.is_open) {
    SetIoError(IO_NOT_OPEN);
    return 0;
  }
  const off_t here = lseek(f.handle, 0, SEEK_CUR);
  const off_t end = lseek(f.handle, 0, SEEK_END);
  lseek(f.handle, here, SEEK_SET);
  return end < 0 ? 0 : static_cast<uint64_t>(end);
}

void FileClose(DosFile& f) {
  if (!f.is_open) {
    SetIoError(IO_NOT_OPEN);
    return;
  }
  // The host may give the same descriptor number to the next file opened, which would then find
  // this file's bytes in the buffer.
  ReleaseDosReadBuffer(f.handle);
  close(f.handle);
  f = {};
}

void FileErase(std::string_view name) {
  const std::string host = HostName(name);
  if (unlink(host.c_str()) != 0) SetIoError(DosCodeFromErrno(errno, name));
}

void FileRename(std::string_view from, std::string_view to) {
  const std::string host = HostName(from);
  if (rename(host.c_str(), std::string(to).c_str()) != 0) SetIoError(DosCodeFromErrno(errno, from));
}

int IoResult() {
  const int code = dos.pending;
  dos.pending = 0;
  return code;
}

int IoPending() { return dos.pending; }

void SetIoError(int code) { dos.pending = code; }

void ConsoleWrite(std::string_view text) {
  // The screen gets DOS's CR LF; the host's standard output a plain LF.
  std::string host;
  host.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is dropped only directly before an LF: "A\r\n" becomes "A\n", while a lone CR or one
    // ending the text stays.
    if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') host += text[i];
  }
  // Goes through the display backend because the terminal one holds text back while its alternate
  // screen is up.
  CurrentDisplay().write_stdout(host);
  for (const char c : text) BiosTeletype(c);
}

void WriteText(std::string_view text) {
  if (dos.pending != 0) return;
  ConsoleWrite(text);
}

void WriteLine(std::string_view text) {
  if (dos.pending != 0) return;
  ConsoleWrite(std::string(text) + "\r\n");
}

std::optional<std::string> GetEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

// args[0] is the program itself and is not counted; the empty case would otherwise give -1.
int ParamCount() { return dos.args.empty() ? 0 : static_cast<int>(dos.args.size()) - 1; }

std::string ParamStr(int i) {
  if (i < 0 || static_cast<size_t>(i) >= dos.args.size()) return {};
  return dos.args[static_cast<size_t>(i)];
}

uint32_t TimeOfDayTicks() {
  if (CurrentTimeBase() == TimeBase::Virtual) {
    // Multiplying before dividing keeps the fraction of 18.2 ticks: one virtual second adds 18,
    // giving 786538. The remainder wraps the count at midnight.
    return static_cast<uint32_t>((VIRTUAL_START_TICKS + NowMicros() * TICKS_PER_DAY / (SECONDS_PER_DAY * 1000000)) %
                                 TICKS_PER_DAY);
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const uint64_t seconds = static_cast<uint64_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  // Noon is 43200 seconds and gives 786520, the same value virtual time starts from.
  return static_cast<uint32_t>(seconds * TICKS_PER_DAY / SECONDS_PER_DAY);
}

// In virtual time the seed depends only on the virtual time elapsed, so a call at the same moment
// repeats the same sequence.
void Randomize() { dos.rand_seed = TimeOfDayTicks(); }

uint16_t Random(uint16_t n) {
  dos.rand_seed = dos.rand_seed * 134775813u + 1;  // 32-bit wrap intended
  // The seed is scaled as a fraction of 2^32, so the result stays below n: a new seed of 80000000h
  // with n = 6 gives 3. The seed advances even when n is 0.
  return static_cast<uint16_t>((uint64_t{dos.rand_seed} * n) >> 32);
}
