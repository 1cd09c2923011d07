#!/bin/sh
# install_test.sh BUILD: the installed show. `cmake --install --strip` puts
# stripped programs in lib/kav, the data files and the music in share/kav,
# the kav command, its man page and desktop entry, and nothing a user or a run
# writes; kav runs the show from the user's own folder, which keeps the user's
# files, and never writes the installed folders.
set -u
build=${1:?usage: install_test.sh BUILD}
root=$(mktemp -d /tmp/kav-install-XXXXXX)
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$root/usr" --strip >/dev/null || fail "cmake --install failed"
for f in bin/kav lib/kav/tonvex lib/kav/setup lib/kav/KAV.001 lib/kav/KAV.002 lib/kav/KAV.051 lib/kav/KAV.052 \
         lib/kav/KAV.BAT share/kav/KAV.003 share/kav/KAV.004 share/kav/SNX.NFO share/kav/kav.006 share/kav/kav.032 \
         share/man/man6/kav.6 share/applications/kav.desktop; do
  [ -e "$root/usr/$f" ] || fail "$f is not installed"
done
for p in tonvex setup KAV.001 KAV.051 KAV.052; do
  readelf -S "$root/usr/lib/kav/$p" | grep -q '\.symtab' && fail "$p is not stripped"
done
for f in SNX.PRM SNX.CFG show.mp4; do
  [ -e "$root/usr/lib/kav/$f" ] || [ -e "$root/usr/share/kav/$f" ] && fail "$f is installed"
done
if command -v man >/dev/null; then
  warnings=$(man --warnings -l -Tutf8 "$root/usr/share/man/man6/kav.6" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the man page: $warnings"
fi

# The user's folder: links to what is installed, beside the user's own files.
chmod -R a-w "$root/usr"
mkdir -p "$root/config/kav"
printf 'mine\r\n' > "$root/config/kav/SNX.PRM"
out=$(cd "$root" && XDG_CONFIG_HOME=$root/config "$root/usr/bin/kav" '?' </dev/null 2>&1)
code=$?
[ $code -eq 1 ] || fail "kav '?' exited with $code, not 1 (the setup's help): $out"
echo "$out" | grep -q "Use SETUP /? to see the help text\|help" || fail "no help: $out"
[ "$(readlink "$root/config/kav/tonvex")" = "$root/usr/lib/kav/tonvex" ] || fail "no link to the player"
[ "$(readlink "$root/config/kav/KAV.003")" = "$root/usr/share/kav/KAV.003" ] || fail "no link to the music"
[ "$(cat "$root/config/kav/SNX.PRM")" = "$(printf 'mine\r')" ] || fail "the user's SNX.PRM was replaced"
echo "install test: ok"
