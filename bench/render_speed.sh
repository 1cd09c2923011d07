#!/usr/bin/env bash
# bench/render_speed.sh [SHOWDIR [tonvex render options]] — renders the whole show
# (KAV.051 then KAV.052, 44100 Hz stereo) with `tonvex --render` in a copy of the
# show folder and prints, for each run, the show's length, the wall time and
# their ratio. RUNS=N repeats it (the machine is shared: compare runs side by side).
#   bash bench/render_speed.sh build/show
#   RUNS=3 taskset -c 0,1 bash bench/render_speed.sh build/show --size 640x480
set -euo pipefail
show=$(cd "${1:-build/show}" && pwd)
[ $# -gt 0 ] && shift
work=$(mktemp -d "${TMPDIR:-/tmp}/kav-render-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$show"/. "$work"/
cd "$work"
printf '/d:DMA-SB-Stereo\r\n/f:44100\r\n/v:80\r\n  KAV.003 /sh:KAV.051\r\n/ KAV.004 /sh:KAV.052\r\n' > SNX.PRM
for run in $(seq "${RUNS:-1}"); do
  rm -f show.mp4 show.mkv
  out=show.mp4
  case " $* " in *" --lossless "*) out=show.mkv ;; esac
  start=$(date +%s.%N)
  if ! ./tonvex --render "$out" "$@" SNX.PRM >/dev/null 2>render.log; then
    cat render.log >&2
    exit 1
  fi
  end=$(date +%s.%N)
  show_s=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out")
  awk -v run="$run" -v s="$show_s" -v a="$start" -v b="$end" -v cpus="$(nproc)" \
    'BEGIN { w = b - a; printf "run %d (%d cores): show %.1f s, wall %.1f s, %.2fx real time\n", run, cpus, s, w, s / w }'
done
