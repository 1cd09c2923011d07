#include "multiplex_process.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "link/environment.h"
#include "link/futex.h"
#include "link/page.h"

namespace {

constexpr size_t MAX_FD_DIGITS = 9;

// The descriptor number in KAV_PLAYER_FD; -1 unless it is a plain number
// past the standard streams.
int PageDescriptor(const char* text) {
  if (text == nullptr) return -1;
  const std::string_view digits(text);
  if (digits.empty() || digits.size() > MAX_FD_DIGITS || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return -1;
  }
  const int fd = std::atoi(text);
  return fd > STDERR_FILENO ? fd : -1;
}

// A sealed memory file can never shrink under the mapping.
uint8_t* MapPage(int fd, uint8_t* at) {
  if (reinterpret_cast<uintptr_t>(at) % PLAYER_PAGE_SIZE != 0) return nullptr;
  const int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & F_SEAL_SHRINK) == 0) return nullptr;
  struct stat info {};
  void* probe = MAP_FAILED;
  if (fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(PLAYER_PAGE_SIZE)) {
    probe = mmap(nullptr, PLAYER_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  void* fixed = MAP_FAILED;
  if (probe != MAP_FAILED) {
    // Only a page the player has finished may replace conventional memory.
    const bool ready = Shared(SyncOf(static_cast<uint8_t*>(probe)).magic).load() == PAGE_MAGIC;
    munmap(probe, PLAYER_PAGE_SIZE);
    if (ready) fixed = mmap(at, PLAYER_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
  }
  if (fixed == MAP_FAILED) return nullptr;
  close(fd);  // the mapping stays; nothing of the page is left to hand on
  return static_cast<uint8_t*>(fixed);
}

}  // namespace

uint8_t* MapHandedPage(uint8_t* at) {
  const int fd = PageDescriptor(std::getenv(ENV_PLAYER_FD));
  return fd < 0 ? nullptr : MapPage(fd, at);
}

void UnmapHandedPage(uint8_t* at) {
  mmap(at, PLAYER_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
}

uint32_t ParentPlayer(uint32_t player_pid) {
  return player_pid == static_cast<uint32_t>(getppid()) ? player_pid : 0;
}

bool StillParent(uint32_t player) { return static_cast<uint32_t>(getppid()) == player; }

void AwaitWord(uint32_t& word, uint32_t seen, uint32_t timeout_ms) { FutexWait(word, seen, timeout_ms); }

void WakeWord(uint32_t& word) { FutexWake(word); }
