#!/usr/bin/env bash
# Builds everything twice (normal, and with AddressSanitizer + UBSan) and runs
# every test in both builds. KAV_BUILD_DIR names the normal build directory
# (default build; the sanitizer build goes beside it with -asan appended).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/bootstrap.sh --deps-only
jobs=$(nproc)
build=${KAV_BUILD_DIR:-build}
# The real-time tests (label "realtime": programs in tmux and under Xvfb)
# depend on the host's scheduling; one that fails is run again, up to three
# times in all. Every other test runs in virtual time and runs once: a fault
# there fails every time.
run_tests() {
  local dir=$1 failed=0
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --label-exclude realtime || failed=1
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --label-regex realtime --repeat until-pass:3 || failed=1
  return "$failed"
}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"
run_tests "$build"

cmake -S . -B "$build-asan" -DCMAKE_BUILD_TYPE=Debug -DKAV_SANITIZE=ON >/dev/null
cmake --build "$build-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests "$build-asan"

# The fuzz targets (clang, libFuzzer): every seed and kept input once in each.
KAV_FUZZ_BUILD_DIR="$build-fuzz" KAV_FUZZ_CHECK=1 bash tools/fuzz.sh

# The browser tests: the show built for the web, in Debian's chromium.
KAV_BUILD_DIR="$build" bash tools/test_web.sh
