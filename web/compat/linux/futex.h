// <linux/futex.h> for the browser, where a program has no other process to
// wait for or to wake: a futex call returns at once, as a wake-up would, and
// every waiter re-checks its word.
#pragma once

#include <cerrno>

#define FUTEX_WAIT 0
#define FUTEX_WAKE 1
#ifndef SYS_futex
#define SYS_futex 240
#endif

inline long syscall(long, ...) {
  errno = ENOSYS;
  return -1;
}
