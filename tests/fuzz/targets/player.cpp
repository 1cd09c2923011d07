// The player's options file SNX.PRM, and the player's shared page as a part
// sees it: whatever the page holds, the part's link reads and writes only
// inside conventional memory.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/page.h"
#include "link/page_file.h"
#include "platform/memory.h"
#include "platform/multiplex.h"
#include "platform/timebase.h"
#include "player/prm.h"
#include "show/player_link.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

// A part's steps on the page: find the player, call its entry, run its clock
// and follow the song for a few frames, as an effect does.
void FollowPlayer() {
  if (!DetectPlayer()) return;
  CallPlayerEntry();
  SetPlayerControl(-1);
  SetPlayerTimer(0);
  for (int frame = 0; frame < 4; ++frame) {
    uint8_t order = 0, row = 0;
    GetSongPosition(order, row);
    SetPlayerTimer(GetPlayerTimer() + order + row);
    WaitRefresh();
  }
}

}  // namespace

void FuzzPlayerOptions(FuzzInput input) {
  const std::string text(input.begin(), input.end());
  PlayerOptions options;
  std::string error;
  if (!ParsePlayerOptions(text, options, error)) return;
  (void)MixRate(options);
  (void)MixChannels(options);
  for (size_t i = 0; i < std::min(options.launch_count, MAX_LAUNCH_LINES); ++i) {
    (void)IsPlainFileName(options.launch[i].module);
    (void)IsPlainFileName(options.launch[i].program);
  }
}

void FuzzPlayerPage(FuzzInput input) {
  EnterScratchFolder();
  const int fd = CreatePageFile();
  if (fd < 0) return;
  void* view = mmap(nullptr, PLAYER_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    close(fd);
    return;
  }
  if (!input.empty()) std::memcpy(view, input.data(), std::min<size_t>(input.size(), PLAYER_PAGE_SIZE));
  // The one field a part takes as given: the pid of its player, which is
  // its parent. A page naming the parent makes the part wait for the
  // player in virtual time; here no one answers, so the page names no process.
  Shared(SyncOf(static_cast<uint8_t*>(view)).player_pid).store(0);
  munmap(view, PLAYER_PAGE_SIZE);
  // The part gets a descriptor of its own and closes it once it has mapped
  // the page; a page it refused leaves it open, to be closed here.
  const int handed = dup(fd);
  struct stat ours {};
  fstat(fd, &ours);
  setenv("KAV_PLAYER_FD", std::to_string(handed).c_str(), 1);
  RunProgram(FollowPlayer);
  unsetenv("KAV_PLAYER_FD");
  struct stat left {};
  if (fstat(handed, &left) == 0 && left.st_ino == ours.st_ino && left.st_dev == ours.st_dev) close(handed);
  close(fd);
}
