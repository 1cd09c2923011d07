#!/usr/bin/env bash
# realtime_cpu.sh [SHOWDIR] [SKIP_S] [SPAN_S] — the show in real time in a window on a virtual X
# server (Xvfb, SDL's dummy sound driver): SKIP_S seconds into the show (default 20) it measures,
# over SPAN_S seconds (default 20), the processor time of the player `tonvex` and of the running
# part (all its threads: the window's presenter included) from /proc, and prints each as a share
# of one core. SHOWDIR defaults to build/show; KAV_BENCH_MAIN chooses the main part (KAV.051).
set -euo pipefail
show=$(cd "${1:-build/show}" && pwd)
skip=${2:-20}
span=${3:-20}
main=${KAV_BENCH_MAIN:-KAV.051}
work=$(mktemp -d /tmp/kav-realtime.XXXXXX)
screen=$((200 + RANDOM % 500))
xvfb_pid=""
player_pid=""
cleanup() {
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null && wait "$player_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$show"/. "$work"/
cd "$work"
printf '/d:DMA-SB-Stereo\r\n/f:44100\r\n/v:80\r\n  KAV.003 /sh:%s\r\n/ KAV.004 /sh:KAV.052\r\n' "$main" > SNX.PRM
Xvfb ":$screen" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do xdpyinfo -display ":$screen" >/dev/null 2>&1 && break; sleep 0.1; done
env -u KAV_KEYS -u KAV_MACHINE -u WAYLAND_DISPLAY DISPLAY=":$screen" SDL_AUDIODRIVER=dummy KAV_DISPLAY=window \
  ./tonvex SNX.PRM >/dev/null 2>player.err &
player_pid=$!
# user + system clock ticks of a process, all its threads
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
sleep "$skip"
part_pid=$(pgrep -P "$player_pid" | head -1)
[ -n "$part_pid" ] || { echo "no part running after ${skip} s"; cat player.err; exit 1; }
p0=$(ticks "$player_pid"); c0=$(ticks "$part_pid"); t0=$(date +%s.%N)
sleep "$span"
p1=$(ticks "$player_pid"); c1=$(ticks "$part_pid"); t1=$(date +%s.%N)
[ "$(pgrep -P "$player_pid" | head -1)" = "$part_pid" ] || echo "note: the part changed during the span"
hz=$(getconf CLK_TCK)
awk -v p="$((p1 - p0))" -v c="$((c1 - c0))" -v t0="$t0" -v t1="$t1" -v hz="$hz" -v part="$main" -v skip="$skip" '
  BEGIN {
    wall = t1 - t0
    printf "from %d s into the show, over %.1f s: %s %.2f %% of a core (presenter included), tonvex %.2f %%\n",
      skip, wall, part, 100 * c / hz / wall, 100 * p / hz / wall
  }'
