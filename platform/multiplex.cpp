// The part's side of the resident player: maps the player's page into
// conventional memory, answers the player's INT 2Fh request from it, turns far
// calls into the page into requests, and in virtual time asks the player to
// mix up to the part's clock after every advance of time (lockstep), waiting
// for its answer so the sound, the ticks and the position never run ahead of
// or behind the part.
#include "multiplex.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "memory.h"
#include "platform_local.h"
#include "player/futex.h"
#include "player/player_page.h"
#include "timebase.h"

namespace {

constexpr uint32_t ANSWER_POLL_MS = 100;  // how often a waiting part checks that the player lives
constexpr size_t MAX_SHM_NAME = 250;

struct Multiplex {
  bool tried = false;     // AttachPlayer looked at the environment
  uint8_t* page = nullptr;  // the player's page at PLAYER_SEGMENT, when attached
  pid_t player = 0;
  uint64_t requested_us = 0;
};
Multiplex mux = {};

uint8_t* PageAddress() { return ConventionalBase() + static_cast<uint32_t>(PLAYER_SEGMENT) * 16; }

bool ValidName(std::string_view name) {
  return name.size() > 1 && name.size() <= MAX_SHM_NAME && name.front() == '/' &&
         name.find('/', 1) == std::string_view::npos;
}

// The page the player filled in, mapped where the part's far pointers find it.
uint8_t* MapPage(const char* name) {
  if (reinterpret_cast<uintptr_t>(PageAddress()) % PLAYER_PAGE_SIZE != 0) return nullptr;
  const int fd = shm_open(name, O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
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
    if (ready) fixed = mmap(PageAddress(), PLAYER_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
  }
  close(fd);
  return fixed == MAP_FAILED ? nullptr : static_cast<uint8_t*>(fixed);
}

void LockstepHook(uint64_t now_us) {
  if (mux.page == nullptr || now_us <= mux.requested_us) return;
  mux.requested_us = now_us;
  PlayerSync& sync = SyncOf(mux.page);
  Shared(sync.request_us).store(now_us);
  const uint32_t seq = Shared(sync.request_seq).fetch_add(1, std::memory_order_acq_rel) + 1;
  FutexWake(sync.request_seq);
  for (;;) {
    const uint32_t answered = Shared(sync.answer_seq).load(std::memory_order_acquire);
    if (answered == seq) return;
    if (getppid() != mux.player) {
      // The player is gone: the part runs on with what the record last held.
      SetTimeHook(nullptr);
      PlatformMessage("the music player has gone away");
      return;
    }
    FutexWait(sync.answer_seq, answered, ANSWER_POLL_MS);
  }
}

}  // namespace

void AttachPlayer() {
  if (mux.tried) return;
  mux.tried = true;
  const char* name = std::getenv("KAV_PLAYER_SHM");
  if (name == nullptr || !ValidName(name)) return;
  uint8_t* page = MapPage(name);
  if (page == nullptr) return;
  mux.page = page;
  mux.requested_us = NowMicros();
  PlayerSync& sync = SyncOf(page);
  mux.player = static_cast<pid_t>(Shared(sync.player_pid).load());
  const bool lockstep = CurrentTimeBase() == TimeBase::Virtual;
  Shared(sync.time_base).store(static_cast<uint32_t>(lockstep ? PartTimeBase::VirtualTime : PartTimeBase::RealTime));
  Shared(sync.attach_us).store(mux.requested_us);
  Shared(sync.attach_seq).fetch_add(1, std::memory_order_release);
  FutexWake(sync.attach_seq);
  if (lockstep) SetTimeHook(LockstepHook);
}

void DetachPlayer() {
  if (mux.page != nullptr) {
    SetTimeHook(nullptr);
    mmap(mux.page, PLAYER_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  }
  mux = {};
}

void MultiplexInterrupt(Regs& r) {
  const bool signature = r.ax == SignatureWord(0) && r.bx == SignatureWord(2) && r.cx == SignatureWord(4);
  if (!signature) return;
  AttachPlayer();
  if (mux.page == nullptr) return;
  Shared(SyncOf(mux.page).detect_calls).fetch_add(1);
  r.ax = 0;
  r.bx = GetWord(mux.page + PAGE_ANSWER_WORDS);
  r.cx = GetWord(mux.page + PAGE_ANSWER_WORDS + 2);
  r.es = PLAYER_SEGMENT;
  r.di = PAGE_RECORD_POINTER + 4;
}

void FarCall(uint32_t far_address, uint16_t argument) {
  if (mux.page == nullptr) return;
  const FarPtr target = FarPtr::FromPacked(far_address);
  const uint32_t linear = static_cast<uint32_t>(target.segment) * 16 + target.offset;
  const uint32_t page_linear = static_cast<uint32_t>(PLAYER_SEGMENT) * 16;
  if (linear < page_linear || linear >= page_linear + PLAYER_PAGE_SIZE) return;
  PlayerSync& sync = SyncOf(mux.page);
  Shared(argument == 0 ? sync.entry_calls : sync.entry_other).fetch_add(1);
}
