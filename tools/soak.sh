#!/usr/bin/env bash
# soak.sh [SHOWDIR] [SHOWS] — one player plays the whole show SHOWS times in a
# row (default 3: six launch lines), in real time, in a window on a private
# Xvfb server, with SDL's dummy sound driver. Every minute, and 5 s after each
# part starts, it samples the resident memory, open descriptors and threads of
# the player and of the part it runs. Run by hand (not in CI): three shows take
# about 12 minutes. Prints the samples, the player's once-a-minute sync lines
# (tonvex --verbose: sound against the wall clock, and how far the position
# given to the part is behind the sound) and a verdict: nothing grows from show
# to show, and the position stays within 10 ms of the sound.
set -euo pipefail
show=$(cd "${1:-build/show}" && pwd)
shows=${2:-3}
for tool in Xvfb pgrep; do command -v $tool >/dev/null || { echo "soak: needs $tool (tools/bootstrap.sh)"; exit 2; }; done
((shows >= 1 && shows <= 4)) || { echo "soak: 1 to 4 shows (the player takes 8 launch lines)"; exit 2; }

work=$(mktemp -d /tmp/kav-soak.XXXXXX)
xvfb_pid=""
player_pid=""
cleanup() {
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private X server; it writes its display number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "soak: Xvfb did not start"; exit 2; }
display=:$(head -n1 "$work/display")

cp -r "$show"/. "$work"/  # a copy: a rebuild meanwhile does not change the programs under test
main_part=KAV.051 end_part=KAV.052
[ -x "$show/KAV.051" ] || { main_part=KAV.001 end_part=KAV.002; }
{
  printf '/d:DMA-SB-Stereo\r\n/f:44100\r\n/v:80\r\n'
  for _ in $(seq "$shows"); do printf '  KAV.003 /sh:%s\r\n/ KAV.004 /sh:%s\r\n' $main_part $end_part; done
} > "$work/SNX.PRM"

# "name rss_kB fds threads" of one process
sample() {
  local pid=$1 name rss threads fds
  name=$(cat "/proc/$pid/comm" 2>/dev/null) || return 0
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 0
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 0
  fds=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l)
  printf '%s %s %s %s' "$name" "$rss" "$fds" "$threads"
}

samples="$work/samples"
: > "$samples"
echo "soak: $shows shows in one player from $show on display $display, SDL_AUDIODRIVER=dummy, load $(cut -d' ' -f1-3 /proc/loadavg)"
cd "$work"
# The end part's final picture waits for Escape: typed 24 s after each part starts.
env -u WAYLAND_DISPLAY DISPLAY="$display" SDL_AUDIODRIVER=dummy KAV_DISPLAY=window KAV_KEYS=24000:Esc \
  ./tonvex --verbose SNX.PRM > "$work/player.out" 2> "$work/player.err" &
player_pid=$!
printf '%-7s %-8s %7s %10s %5s %8s\n' second process pid rss_kB fds threads
started=$SECONDS
last_minute=-1
seen=" "
declare -A first_seen=()
while kill -0 "$player_pid" 2>/dev/null; do
  second=$((SECONDS - started))
  minute_due=0
  [ $((second / 60)) -gt $last_minute ] && { minute_due=1; last_minute=$((second / 60)); }
  for pid in $player_pid $(pgrep -P "$player_pid" || true); do
    due=$minute_due
    if [ "$pid" != "$player_pid" ] && [[ "$seen" != *" $pid "* ]]; then
      [ -z "${first_seen[$pid]:-}" ] && first_seen[$pid]=$second
      [ $((second - first_seen[$pid])) -ge 5 ] && { due=1; seen="$seen$pid "; }
    fi
    [ $due = 1 ] || continue
    line=$(sample "$pid")
    [ -n "$line" ] || continue
    set -- $line
    echo "$second $pid $line" >> "$samples"
    printf '%-7s %-8s %7s %10s %5s %8s\n' "$second" "$1" "$pid" "$2" "$3" "$4"
  done
  sleep 1
done
rc=0; wait "$player_pid" || rc=$?
player_pid=""
echo "soak: tonvex exited with $rc after $((SECONDS - started)) s"
grep -E "s of sound" "$work/player.err" || echo "soak: no sync lines from the player"
grep -vE "s of sound|called the entry" "$work/player.err" || true

# Verdict. Parts: the n-th sample of a part's k-th run against its first run.
# The player: every sample against its first one after the first part began.
awk '
  { second = $1; pid = $2; name = $3; rss = $4; fds = $5; thr = $6 }
  name == "tonvex" {
    if (!have_base && parts > 0) { base_rss = rss; base_fds = fds; base_thr = thr; have_base = 1; next }
    if (have_base) {
      if (rss - base_rss > player_grow) player_grow = rss - base_rss
      if (fds != base_fds || thr != base_thr) { print "soak: GROWS tonvex at " second " s: fds " fds " threads " thr " (first " base_fds ", " base_thr ")"; grow = 1 }
    }
    next
  }
  {
    if (!(pid in run)) { run[pid] = ++runs_of[name]; parts++ }
    n = ++count[pid]; key = name " " n
    if (run[pid] == 1) { r1[key] = rss; f1[key] = fds; t1[key] = thr; next }
    if (!(key in r1)) next
    if (rss - r1[key] > part_grow[name]) part_grow[name] = rss - r1[key]
    if (fds != f1[key] || thr != t1[key]) { print "soak: GROWS " name " run " run[pid] " sample " n ": fds " fds " threads " thr; grow = 1 }
  }
  END {
    printf "soak: tonvex resident memory at most %+d kB from its first sample\n", player_grow
    for (name in part_grow) printf "soak: %s (%d runs) resident memory at most %+d kB from its first run\n", name, runs_of[name], part_grow[name]
    if (player_grow > 1024) { print "soak: GROWS tonvex resident memory"; grow = 1 }
    for (name in part_grow) if (part_grow[name] > 4096) { print "soak: GROWS " name " resident memory"; grow = 1 }
    print grow ? "soak: something grew" : "soak: descriptors and threads the same throughout, memory within 1 MB (player) and 4 MB (parts)"
  }' "$samples"
awk '/s of sound/ {
    for (i = 1; i <= NF; ++i) { if ($i == "average,") avg = $(i - 4) + 0; if ($i == "most") most = $(i + 1) + 0 }
    if (avg > worst_avg) worst_avg = avg; if (most > worst) worst = most
  }
  END { printf "soak: position given to the parts %.2f ms behind the sound on average (worst minute), at most %.2f ms%s\n", worst_avg, worst, worst_avg <= 10 ? "" : " (MORE THAN 10 ms ON AVERAGE)" }' "$work/player.err"
