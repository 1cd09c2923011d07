#!/usr/bin/env bash
# realtime_cpu.sh [SHOWDIR] [SKIP_S] [SPAN_S] [BESIDE_SHOWDIR] — the show in real time in a window
# on a virtual X server (Xvfb, SDL's dummy sound driver): SKIP_S seconds into the show (default 20)
# it measures, over SPAN_S seconds (default 20), the processor time of the player `tonvex`, of the
# running part (all its threads: the window's presenter included) and of the X server, from /proc,
# and prints each as a share of one core. SHOWDIR defaults to build/show; KAV_BENCH_MAIN chooses
# the main part (KAV.051). With BESIDE_SHOWDIR (another build's show folder) both shows run at the
# same time, each on its own X server, so that the two lines compare under the same load.
# SKIP_S `scenes` measures every scene of `tonvex --scenes` in one run of the whole show instead,
# from 1.5 s after its start to 1.5 s before the next (SPAN_S is then unused).
set -euo pipefail
skip=${2:-20}
span=${3:-20}
main=${KAV_BENCH_MAIN:-KAV.051}
work=$(mktemp -d /tmp/kav-realtime.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# One show: its folder is copied to $work/N, its X server, player and part pids go to $work/N/pids.
start_show() {
  local n=$1 show
  show=$(cd "$2" && pwd)
  mkdir -p "$work/$n"
  cp -r "$show"/. "$work/$n"/
  cd "$work/$n"
  printf '/d:DMA-SB-Stereo\r\n/f:44100\r\n/v:80\r\n  KAV.003 /sh:%s\r\n/ KAV.004 /sh:KAV.052\r\n' "$main" > SNX.PRM
  # An X server of its own, started as the window tests start theirs.
  local display xvfb
  read -r display xvfb < <("$xvfb_tool" "$work/$n/xvfb.txt" -screen 0 1280x1024x24) ||
    { echo "no X server of its own: $(cat "$work/$n/xvfb.txt")"; exit 1; }
  pids+=("$xvfb")
  env -u KAV_KEYS -u KAV_MACHINE -u WAYLAND_DISPLAY DISPLAY="$display" SDL_AUDIODRIVER=dummy KAV_DISPLAY=window \
    ./tonvex SNX.PRM >/dev/null 2>player.err &
  pids+=("$!")
  echo "$xvfb $!" > pids
  cd - >/dev/null
}

# user + system clock ticks of a process, all its threads
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

shows=("${1:-build/show}")
# The first show's build starts the X servers (a build with the tests).
xvfb_tool=$(dirname "$(cd "${shows[0]}" && pwd)")/tests/support/kav_xvfb
[ -x "$xvfb_tool" ] || { echo "needs $xvfb_tool (a build with the tests)"; exit 1; }
[ -n "${4:-}" ] && shows+=("$4")
hz=$(getconf CLK_TCK)

# measure LABEL SPAN — each show's shares over the next SPAN seconds
measure() {
  local label=$1 span=$2 i xvfb player part
  declare -A before
  for i in "${!shows[@]}"; do
    read -r xvfb player _ < "$work/$i/pids"
    part=$(pgrep -P "$player" | head -1)
    [ -n "$part" ] || { echo "${shows[$i]}: no part running at $label"; cat "$work/$i/player.err"; exit 1; }
    echo "$xvfb $player $part" > "$work/$i/pids"
    before[$i]="$(ticks "$xvfb") $(ticks "$player") $(ticks "$part")"
  done
  local t0 t1
  t0=$(date +%s.%N)
  sleep "$span"
  t1=$(date +%s.%N)
  for i in "${!shows[@]}"; do
    read -r xvfb player part < "$work/$i/pids"
    read -r x0 p0 c0 <<<"${before[$i]}"
    x1=$(ticks "$xvfb"); p1=$(ticks "$player"); c1=$(ticks "$part")
    [ "$(pgrep -P "$player" | head -1)" = "$part" ] || echo "note: the part changed during the span"
    awk -v show="${shows[$i]}" -v x="$((x1 - x0))" -v p="$((p1 - p0))" -v c="$((c1 - c0))" -v t0="$t0" -v t1="$t1" \
      -v hz="$hz" -v part="$(tr -d '\0' < "/proc/$part/comm" 2>/dev/null || echo part)" -v label="$label" '
      BEGIN {
        wall = t1 - t0
        printf "%s, %s, over %.1f s: %s %.2f %% of a core (presenter included), tonvex %.2f %%, X server %.2f %%\n",
          show, label, wall, part, 100 * c / hz / wall, 100 * p / hz / wall, 100 * x / hz / wall
      }'
  done
}

if [ "$skip" != scenes ]; then
  for i in "${!shows[@]}"; do start_show "$i" "${shows[$i]}"; done
  sleep "$skip"
  measure "from $skip s into the show" "$span"
  exit 0
fi

# The scenes' start times (m:ss.mmm) as seconds, from the first show's own list.
mapfile -t scenes < <(cd "${shows[0]}" && printf '/d:Silence\r\n  KAV.003 /sh:%s\r\n/ KAV.004 /sh:KAV.052\r\n' "$main" \
  > "$work/scenes.prm" && ./tonvex --scenes "$work/scenes.prm" 2>/dev/null |
  awk 'NF >= 4 && $4 ~ /^[0-9]+:[0-9]+\.[0-9]+$/ { split($4, t, ":"); print $1, t[1] * 60 + t[2] }')
[ "${#scenes[@]}" -gt 0 ] || { echo "no scenes from tonvex --scenes"; exit 1; }
start=$(date +%s.%N)
for i in "${!shows[@]}"; do start_show "$i" "${shows[$i]}"; done
for n in "${!scenes[@]}"; do
  read -r name from <<<"${scenes[$n]}"
  read -r _ to <<<"${scenes[$((n + 1))]:-end 258.6}"
  wait_s=$(awk -v s="$start" -v f="$from" -v now="$(date +%s.%N)" 'BEGIN { w = s + f + 1.5 - now; print (w > 0 ? w : 0) }')
  span=$(awk -v f="$from" -v t="$to" 'BEGIN { printf "%.1f", t - f - 3 }')
  sleep "$wait_s"
  measure "scene $name" "$span"
done
