#!/usr/bin/env bash
# compare.sh OLD_BUILD NEW_BUILD [ROUNDS] [FILTER]: the per-frame benchmarks of
# two builds side by side, as ratios measured in one run.
#
# Each round runs every benchmark program of the old build and then the same
# program of the new one, so both see the same load on a shared machine; after
# ROUNDS rounds (default 3) each benchmark prints the CPU time of every round,
# old and new, and the ratio old/new of the medians. FILTER (a regular
# expression, default all) picks benchmarks by name. Every benchmark program
# of the new build runs; one missing from the old build (a new benchmark)
# prints its new times alone. A program that fails or gives no result is named
# with what it said, and the script then ends with exit code 1.
#
# An old build to compare with, e.g. main before a change:
#   git worktree add /tmp/kav-old <commit> && cmake -S /tmp/kav-old -B /tmp/kav-old/build \
#     -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build /tmp/kav-old/build -j8
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 OLD_BUILD NEW_BUILD [ROUNDS] [FILTER]" >&2; exit 2; }
old=$1 new=$2 rounds=${3:-3} filter=${4:-.}
# Every benchmark program of the new build: build/bench/<folder>/<program>.
programs=$(cd "$new/bench" && find . -mindepth 2 -maxdepth 2 -type f -perm -u+x | sed 's|^\./||' | sort)
[ -n "$programs" ] || { echo "$0: no benchmark programs in $new/bench" >&2; exit 2; }
results=$(mktemp) output=$(mktemp) errors=$(mktemp)
trap 'rm -f "$results" "$output" "$errors"' EXIT
failed=0

# One program's benchmarks as "side program name milliseconds" lines. A
# program that fails, or gives not one line while the filter picks some of
# its benchmarks, is reported with the last line it wrote.
run() {
  local side=$1 build=$2 program=$3 status=0
  [ -x "$build/bench/$program" ] || return 0
  "$build/bench/$program" --benchmark_filter="$filter" --benchmark_min_time=0.2 --benchmark_color=false \
    >"$output" 2>"$errors" || status=$?
  awk -v side="$side" -v program="${program##*/}" '
    /^BM_/ && NF >= 5 {
      ms = $4; unit = $5
      if (unit == "ns") ms /= 1e6; else if (unit == "us") ms /= 1e3; else if (unit == "s") ms *= 1e3
      printf "%s %s %s %.6f\n", side, program, $1, ms
    }' "$output" >>"$results"
  # Without a result, whether the filter picks any of its benchmarks at all.
  local picked=0
  grep -q '^BM_' "$output" ||
    picked=$("$build/bench/$program" --benchmark_list_tests --benchmark_filter="$filter" 2>/dev/null | grep -c . || true)
  if [ "$status" -ne 0 ] || [ "$picked" -gt 0 ]; then
    echo "$0: $side $program gave no result (exit code $status): $(tail -n 1 "$errors")" >&2
    failed=1
  fi
}

for ((r = 1; r <= rounds; ++r)); do
  for p in $programs; do
    run old "$old" "$p"
    run new "$new" "$p"
  done
done

awk '
  function median(list,   n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n == 0 ? "" : (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2)
  }
  { key = $2 " " $3; if (!(key in seen)) { seen[key] = 1; order[++count] = key }
    times[$1, key] = times[$1, key] " " $4; shown[$1, key] = shown[$1, key] " " sprintf("%.3g", $4) }
  END {
    printf "%-16s %-28s %-30s %-30s %s\n", "program", "benchmark", "old ms (each round)", "new ms (each round)", "old/new"
    for (k = 1; k <= count; ++k) {
      key = order[k]; split(key, part, " ")
      o = median(times["old", key]); n = median(times["new", key])
      ratio = (o != "" && n > 0) ? sprintf("%.2f", o / n) : "-"
      printf "%-16s %-28s %-30s %-30s %s\n", part[1], part[2], shown["old", key] == "" ? "-" : shown["old", key], shown["new", key], ratio
    }
  }' "$results"
exit "$failed"
