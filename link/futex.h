// Waiting on a 32-bit word of the shared page across processes (Linux futex).
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>

// Sleeps while `word` holds `expected`, at most timeout_us; returns early on a
// wake-up, a change of the word or a signal. The caller re-checks the word.
inline void FutexWaitMicros(uint32_t& word, uint32_t expected, uint64_t timeout_us) {
  timespec timeout{static_cast<time_t>(timeout_us / 1000000), static_cast<long>(timeout_us % 1000000) * 1000L};
  syscall(SYS_futex, &word, FUTEX_WAIT, expected, &timeout, nullptr, 0);
}
inline void FutexWait(uint32_t& word, uint32_t expected, uint32_t timeout_ms) {
  FutexWaitMicros(word, expected, uint64_t{timeout_ms} * 1000);
}

inline void FutexWake(uint32_t& word) { syscall(SYS_futex, &word, FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0); }
