#!/usr/bin/env bash
# Builds everything twice (normal, and with AddressSanitizer + UBSan) and runs
# every test in both builds. KAV_BUILD_DIR names the normal build directory
# (default build; the sanitizer build goes beside it with -asan appended).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/bootstrap.sh --deps-only
jobs=$(nproc)
build=${KAV_BUILD_DIR:-build}
# The real-time tests (programs in tmux and under Xvfb) depend on the host's
# scheduling; a test that fails is run again, up to three times in all.
# Virtual-time tests are deterministic: a real fault fails every time.
repeat=(--repeat until-pass:3)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs" "${repeat[@]}"

cmake -S . -B "$build-asan" -DCMAKE_BUILD_TYPE=Debug -DKAV_SANITIZE=ON >/dev/null
cmake --build "$build-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$build-asan" --output-on-failure -j"$jobs" "${repeat[@]}"

# The fuzz targets (clang, libFuzzer): every seed and kept input once in each.
KAV_FUZZ_BUILD_DIR="$build-fuzz" KAV_FUZZ_CHECK=1 bash tools/fuzz.sh
