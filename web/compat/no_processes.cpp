// A web page starts no other programs: the one spawn the platform has (the
// capture's ffmpeg for KAV_CAPTURE_VIDEO) fails as a missing ffmpeg would,
// and the capture says so.
#include <spawn.h>

#include <cerrno>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const[], char* const[]) {
  return ENOSYS;
}
