#!/usr/bin/env bash
# soak.sh [SHOWDIR] [SHOWS] — one player plays the whole show SHOWS times in a
# row (default 3: six launch lines), in real time, in a window on a private
# Xvfb server, with SDL's dummy sound driver. Every minute, and 5 s after each
# part starts, it samples the resident memory, open descriptors and threads of
# the player and of the part it runs. Run by hand (not in CI): three shows take
# about 12 minutes. Prints the samples, the player's once-a-minute sync lines
# (tonvex --verbose: sound against the wall clock, and how far the position
# given to the part strays from the sound) and a verdict: nothing grows from
# show to show, and the position stays within 10 ms of the sound.
set -euo pipefail
show=$(cd "${1:-build/show}" && pwd)
shows=${2:-3}
for tool in Xvfb pgrep; do command -v $tool >/dev/null || { echo "soak: needs $tool (tools/bootstrap.sh)"; exit 2; }; done
# The build's own starter of X servers, beside the show folder.
xvfb_tool=$(dirname "$show")/tests/support/kav_xvfb
[ -x "$xvfb_tool" ] || { echo "soak: needs $xvfb_tool (a build with the tests)"; exit 2; }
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

# A private X server, started as the window tests start theirs: on a display
# number no server uses, known to be the one that answers there.
read -r display xvfb_pid < <("$xvfb_tool" "$work/xvfb.txt" -screen 0 1024x768x24) ||
  { echo "soak: no X server of its own: $(cat "$work/xvfb.txt")"; exit 2; }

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
    echo "$second $1 $pid $2 $3 $4" >> "$samples"
    printf '%-7s %-8s %7s %10s %5s %8s\n' "$second" "$1" "$pid" "$2" "$3" "$4"
  done
  sleep 1
done
rc=0; wait "$player_pid" || rc=$?
player_pid=""
echo "soak: tonvex exited with $rc after $((SECONDS - started)) s"
grep -E "s of sound" "$work/player.err" || echo "soak: no sync lines from the player"
grep -vE "s of sound|called the entry" "$work/player.err" || true

# Verdict. A part's run against its first run: resident memory at the same
# sample, descriptors and threads at its last sample (a descriptor open for a
# moment is no leak). The player: every sample against its first one after the
# first part began, and its last sample's descriptors and threads.
awk '
  { second = $1; name = $2; pid = $3; rss = $4; fds = $5; thr = $6 }
  name == "tonvex" {
    if (!have_base && parts > 0) { base_rss = rss; base_fds = fds; base_thr = thr; have_base = 1 }
    if (have_base && rss - base_rss > player_grow) player_grow = rss - base_rss
    last_fds = fds; last_thr = thr
    next
  }
  {
    if (!(pid in run)) { run[pid] = ++runs_of[name]; parts++; pids[name, run[pid]] = pid }
    n = ++count[pid]
    if (run[pid] == 1) first_rss[name, n] = rss
    else if ((name, n) in first_rss && rss - first_rss[name, n] > part_grow[name]) part_grow[name] = rss - first_rss[name, n]
    end_fds[pid] = fds; end_thr[pid] = thr
  }
  END {
    if (last_fds != base_fds || last_thr != base_thr) { print "soak: GROWS tonvex: fds " base_fds " -> " last_fds ", threads " base_thr " -> " last_thr; grow = 1 }
    printf "soak: tonvex resident memory at most %+d kB from its first sample, fds %d, threads %d at the end\n", player_grow, last_fds, last_thr
    if (player_grow > 1024) { print "soak: GROWS tonvex resident memory"; grow = 1 }
    for (name in runs_of) {
      p1 = pids[name, 1]
      for (r = 2; r <= runs_of[name]; ++r) {
        p = pids[name, r]
        if (end_fds[p] != end_fds[p1] || end_thr[p] != end_thr[p1]) { print "soak: GROWS " name " run " r ": fds " end_fds[p] " threads " end_thr[p] " at its end (first run " end_fds[p1] ", " end_thr[p1] ")"; grow = 1 }
      }
      printf "soak: %s (%d runs) resident memory at most %+d kB from its first run, fds %d, threads %d at its end\n", name, runs_of[name], part_grow[name], end_fds[p1], end_thr[p1]
      if (part_grow[name] > 4096) { print "soak: GROWS " name " resident memory"; grow = 1 }
    }
    print grow ? "soak: something grew" : "soak: nothing grew: descriptors and threads the same at the end of every run, memory within 1 MB (player) and 4 MB (parts)"
  }' "$samples"
awk '/s of sound/ {
    for (i = 1; i <= NF; ++i) {
      if ($i == "average,") avg = $(i - 4) + 0
      if ($i == "most" && $(i + 3) ~ /^behind/) behind = $(i + 1) + 0
      if ($i == "most" && $(i + 3) ~ /^ahead/) ahead = $(i + 1) + 0
    }
    if (avg > worst_avg) worst_avg = avg; if (behind > worst) worst = behind; if (ahead > worst_ahead) worst_ahead = ahead
  }
  END { printf "soak: position given to the parts %.2f ms behind the sound on average (worst minute), at most %.2f ms behind, at most %.2f ms ahead%s\n", worst_avg, worst, worst_ahead, worst_avg <= 10 && worst <= 10 && worst_ahead <= 10 ? "" : " (MORE THAN 10 ms)" }' "$work/player.err"
