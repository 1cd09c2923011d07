#!/usr/bin/env bash
# show_speed.sh [SHOWDIR] [RUNS] — the whole show in virtual time (`tonvex --wav`, both launch
# lines: the main part, then the end part) RUNS times (default 3); for each run it prints the
# show's seconds, the wall seconds and their ratio, and the player's lockstep round trips per
# refresh. SHOWDIR defaults to build/show; KAV_BENCH_MAIN/KAV_BENCH_END choose the programs
# (default KAV.051 and KAV.052).
set -euo pipefail
show=$(cd "${1:-build/show}" && pwd)
runs=${2:-3}
main=${KAV_BENCH_MAIN:-KAV.051}
end=${KAV_BENCH_END:-KAV.052}
work=$(mktemp -d /tmp/kav-speed.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp -r "$show"/. "$work"/
cd "$work"
printf '/d:DMA-SB-Stereo\r\n/f:44100\r\n/v:80\r\n  KAV.003 /sh:%s\r\n/ KAV.004 /sh:%s\r\n' "$main" "$end" > SNX.PRM
for ((i = 1; i <= runs; ++i)); do
  start=$(date +%s.%N)
  env -u KAV_KEYS -u KAV_MACHINE KAV_DISPLAY=none KAV_LOCKSTEP_STATS=1 ./tonvex --wav show.wav SNX.PRM >/dev/null 2> stats.txt
  stop=$(date +%s.%N)
  # 44-byte header, 16-bit stereo at 44100 Hz
  bytes=$(stat -c %s show.wav)
  awk -v b="$bytes" -v t0="$start" -v t1="$stop" -v run="$i" '
    /lockstep:/ { for (f = 1; f <= NF; ++f) { if ($f == "round") trips += $(f - 1); if ($f == "refreshes") refreshes += $(f - 1) } }
    END {
      show = (b - 44) / 4 / 44100; wall = t1 - t0
      line = sprintf("run %d: show %.1f s, wall %.3f s, %.1fx real time", run, show, wall, show / wall)
      if (refreshes > 0) line = line sprintf(", lockstep %d round trips over %d refreshes = %.3f per refresh", trips, refreshes, trips / refreshes)
      print line
    }' stats.txt
done
