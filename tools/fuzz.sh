#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer + UBSan) and runs
# each for a given time on its seeds and kept inputs, printing executions and
# coverage per target.
#   tools/fuzz.sh [SECONDS [TARGET...]]     default 60 s each, every target
# KAV_FUZZ_BUILD_DIR: build directory (default build-fuzz); KAV_FUZZ_JOBS:
# parallel fuzzing processes per target (default 1); KAV_FUZZ_CHECK=1: only
# run every kept input once (-runs=0) and fail on any fault, as CI does.
# New inputs go to build-fuzz/fuzz/corpus/<target>/; a crashing input to
# build-fuzz/fuzz/findings/<target>/ (copy it into tests/fuzz/regressions/<target>/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
shift || true
build=${KAV_FUZZ_BUILD_DIR:-build-fuzz}
[[ $build = /* ]] || build="$root/$build"
jobs=${KAV_FUZZ_JOBS:-1}
cxx=$(command -v clang++-16 || command -v clang++)
cc=$(command -v clang-16 || command -v clang)

targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(ls tests/fuzz/corpus)
fi
# One build at a time in the folder, so that several runs can start together.
mkdir -p "$build"
(
  flock 9
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
    -DKAV_FUZZ=ON -DKAV_SANITIZE=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" --target kav_data_files kav_notes_file "${targets[@]/#/fuzz_}" >/dev/null
) 9>"$build/.fuzz-build.lock"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
printf '%-18s %12s %8s %8s  %s\n' target executions cov ft result
for t in "${targets[@]}"; do
  work="$build/fuzz/corpus/$t" findings="$build/fuzz/findings/$t" log="$build/fuzz/$t.log"
  mkdir -p "$work" "$findings"
  # Absolute paths: the targets run in a scratch folder of their own.
  dirs=("$work" "$root/tests/fuzz/corpus/$t")
  [ -d "$root/tests/fuzz/regressions/$t" ] && dirs+=("$root/tests/fuzz/regressions/$t")
  if [ "${KAV_FUZZ_CHECK:-0}" = 1 ]; then
    args=(-runs=0 "${dirs[@]:1}")
  else
    args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$findings/" "${dirs[@]}")
    ((jobs > 1)) && args=(-fork="$jobs" "${args[@]}")
  fi
  result=ok
  "$build/fuzz/fuzz_$t" "${args[@]}" >"$log" 2>&1 || { result="FAULT (see $log)"; failed=1; }
  # The last status line: "#N ... cov: C ft: F ...".
  status=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  execs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$status")
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$status")
  ft=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$status")
  printf '%-18s %12s %8s %8s  %s\n' "$t" "${execs:--}" "${cov:--}" "${ft:--}" "$result"
done
exit "$failed"
