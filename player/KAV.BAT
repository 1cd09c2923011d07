#!/bin/sh
# KAV.BAT: starts the show. Runs the setup with the given arguments; when it
# exits with 0, the music player runs the parts from the options file SNX.PRM.
#
# When the parts cannot be shown (no graphical display, or one that cannot be
# opened: tonvex --check-display says why), the show is rendered to a video
# file instead ($KAV_RENDER_FILE, default show.mp4 in the show folder), after
# one line saying so. On a terminal the
# setup's menus still come first; with no terminal on standard input nothing
# waits for keys: the setup runs with a parameter when SNX.CFG holds stored
# settings (no menus), else the player writes the default SNX.PRM (the setup's
# file for a stereo Sound Blaster at 44100 Hz).
# A help parameter (one with "?", "h" or "H" in it, as the setup reads its
# parameters) only shows the setup's help, which exits with 1: nothing plays.
cd "$(dirname "$0")" || exit 1

help_asked() {
  for arg in "$@"; do
    case $arg in *[?hH]*) return 0 ;; esac
  done
  return 1
}

write_default_options() {
  ./tonvex --default-options SNX.PRM || exit $?
}

if [ -x ./setup ] && help_asked "$@"; then
  exec ./setup "$@"
fi

if ! why=$(./tonvex --check-display); then
  if [ -t 0 ] && [ -x ./setup ]; then
    ./setup "$@" || exit $?
  elif [ -f SNX.CFG ] && [ -x ./setup ]; then
    if [ $# -gt 0 ]; then ./setup "$@" </dev/null; else ./setup x </dev/null; fi || exit $?
  else
    write_default_options
  fi
  out=${KAV_RENDER_FILE:-$PWD/show.mp4}
  echo "KAV.BAT: $why: rendering the show to $out instead"
  exec ./tonvex --render "$out" SNX.PRM
fi

if [ -x ./setup ]; then
  ./setup "$@" || exit $?
elif [ ! -f SNX.PRM ]; then
  write_default_options
fi
exec ./tonvex SNX.PRM
