#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer + UBSan) and runs
# them for a given time on their seeds and kept inputs, several side by side,
# printing executions, executions a second and coverage per target.
#   tools/fuzz.sh [SECONDS [TARGET...]]     default 60 s each
# Without TARGETs: the fast targets, i.e. each data file's "_read" target (its
# reader alone or with one frame of what it feeds) instead of the whole-effect
# one, and every other reader's target; name a whole-effect target to fuzz it.
# KAV_FUZZ_BUILD_DIR: build directory (default build-fuzz); KAV_FUZZ_JOBS:
# fuzzing processes per target (-fork, default 1); KAV_FUZZ_PARALLEL: targets
# run at the same time (default: half the processors); KAV_FUZZ_CHECK=1: only
# run every kept input once through every target, whole-effect ones included
# (-runs=0), and fail on any fault, as CI does.
# New inputs go to build-fuzz/fuzz/corpus/<target>/; a crashing input to
# build-fuzz/fuzz/findings/<target>/ (copy it into tests/fuzz/regressions/<folder>/,
# the folder of the target's kept inputs: its name without "_read").
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
shift || true
build=${KAV_FUZZ_BUILD_DIR:-build-fuzz}
[[ $build = /* ]] || build="$root/$build"
jobs=${KAV_FUZZ_JOBS:-1}
parallel=${KAV_FUZZ_PARALLEL:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
check=${KAV_FUZZ_CHECK:-0}
cxx=$(command -v clang++-16 || command -v clang++)
cc=$(command -v clang-16 || command -v clang)

has_fast_twin() { grep -qw "${1}_read" tests/fuzz/CMakeLists.txt; }
targets=("$@")
if ((${#targets[@]} == 0)); then
  for folder in $(ls tests/fuzz/corpus); do
    if [ "$check" = 1 ]; then
      targets+=("$folder")
      has_fast_twin "$folder" && targets+=("${folder}_read")
    elif has_fast_twin "$folder"; then
      targets+=("${folder}_read")
    else
      targets+=("$folder")
    fi
  done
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

# One target: its log, and its exit status in <log>.status.
run_target() {
  local t=$1 folder=${1%_read}
  local work="$build/fuzz/corpus/$t" findings="$build/fuzz/findings/$t" log="$build/fuzz/$t.log"
  mkdir -p "$work" "$findings"
  # Absolute paths: the targets run in a scratch folder of their own.
  local dirs=("$work" "$root/tests/fuzz/corpus/$folder")
  [ -d "$root/tests/fuzz/regressions/$folder" ] && dirs+=("$root/tests/fuzz/regressions/$folder")
  local args
  if [ "$check" = 1 ]; then
    args=(-runs=0 "${dirs[@]:1}")
  else
    args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$findings/" "${dirs[@]}")
    ((jobs > 1)) && args=(-fork="$jobs" "${args[@]}")
  fi
  local status=0
  "$build/fuzz/fuzz_$t" "${args[@]}" >"$log" 2>&1 || status=$?
  echo "$status" >"$log.status"
}

running=0
for t in "${targets[@]}"; do
  rm -f "$build/fuzz/$t.log.status"
  run_target "$t" &
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
printf '%-22s %12s %8s %8s %8s  %s\n' target executions exec/s cov ft result
for t in "${targets[@]}"; do
  log="$build/fuzz/$t.log"
  result=ok
  [ "$(cat "$log.status" 2>/dev/null || echo 1)" = 0 ] || { result="FAULT (see $log)"; failed=1; }
  # The last status line: "#N ... cov: C ft: F ... exec/s: E ..." (with -fork: "#N: cov: ...").
  status=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  execs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$status")
  rate=$(sed -nE 's/.*exec\/s:? ([0-9]+).*/\1/p' <<<"$status")
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$status")
  ft=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$status")
  printf '%-22s %12s %8s %8s %8s  %s\n' "$t" "${execs:--}" "${rate:--}" "${cov:--}" "${ft:--}" "$result"
done
exit "$failed"
