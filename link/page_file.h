// The page as a file, when the player and the part are two processes: a
// sealed memory file with no name, created by the player, inherited by the
// part (its descriptor number in KAV_PLAYER_FD) and mapped by both.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "link/page.h"

// The seals a part requires of the page's file: it can never shrink under
// the part's mapping (nor grow, nor be unsealed).
inline constexpr int PAGE_SEALS = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

// A new page file: one zeroed page, sealed, closed on exec unless the player
// hands it down; -1 with errno when the system refuses.
inline int CreatePageFile() {
  const int fd = memfd_create("kav-player-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (ftruncate(fd, PLAYER_PAGE_SIZE) != 0 || fcntl(fd, F_ADD_SEALS, PAGE_SEALS) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}
