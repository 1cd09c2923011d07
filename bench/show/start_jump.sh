#!/bin/bash
# How long a start inside the show takes to show its first refresh: tonvex
# --start WHERE in a window (a virtual X server when there is no display), the
# time from launch to the first row of its timeline, repeated. Beside it, the
# same run into a WAV file (virtual time all the way) for the whole main part,
# as the ratio's yardstick.
#   bash bench/show/start_jump.sh [build/show] [WHERE] [runs]
set -u
show=$(cd "${1:-build/show}" && pwd)
where=${2:-glossy}
runs=${3:-3}
work=$(mktemp -d /tmp/kav-jump-XXXXXX)
trap 'rm -rf "$work"; [ -n "${xvfb:-}" ] && kill "$xvfb"' EXIT
cd "$work"
for f in "$show"/*; do ln -s "$f" .; done
rm -f SNX.PRM
printf '/d:DMA-SB-Stereo\r\n/f:44100\r\n  KAV.003 /sh:KAV.051\r\n/ KAV.004 /sh:KAV.052\r\n' > SNX.PRM
if [ -z "${DISPLAY:-}" ]; then
  # An X server of its own, started as the window tests start theirs.
  read -r DISPLAY xvfb < <("$(dirname "$show")/tests/support/kav_xvfb" "$work/xvfb.txt" -screen 0 1280x1024x24) ||
    { echo "no X server of its own (the build's tests/support/kav_xvfb): $(cat "$work/xvfb.txt" 2>/dev/null)"; exit 1; }
  export DISPLAY
fi
now() { date +%s.%N; }
for i in $(seq "$runs"); do
  rm -f t.csv
  start=$(now)
  KAV_DISPLAY=window ./tonvex --start "$where" --timeline t.csv SNX.PRM >/dev/null 2>err.txt &
  pid=$!
  while [ "$(wc -l 2>/dev/null < t.csv || echo 0)" -lt 2 ]; do
    kill -0 $pid 2>/dev/null || { echo "tonvex ended early: $(cat err.txt)"; exit 1; }
    sleep 0.02
  done
  shown=$(now)
  kill $pid; wait $pid 2>/dev/null
  first=$(sed -n 2p t.csv)
  start_wav=$(now)
  KAV_DISPLAY=none ./tonvex --wav w.wav SNX.PRM >/dev/null 2>&1
  whole=$(now)
  echo "run $i: --start $where first refresh after $(echo "$shown - $start" | bc) s (row: $first);" \
       "the whole show in virtual time, no picture: $(echo "$whole - $start_wav" | bc) s"
done
