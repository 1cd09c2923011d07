#!/usr/bin/env bash
# update_golden.sh [BUILDDIR] — after an intended change of what the show shows
# or plays: records the whole show in both builds (the end-to-end test with
# KAV_UPDATE_GOLDEN=1), rewrites tests/show_e2e/show_scenes.golden and prints
# the scenes whose frames or sound changed. Commit the file with the change.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j"$(nproc)" --target mainpart_e2e_tests >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
KAV_UPDATE_GOLDEN=1 "$build/tests/show_e2e/mainpart_e2e_tests" > "$log" 2>&1 || status=$?
if grep -q '^golden: ' "$log"; then
  sed -n 's/^golden: //p' "$log"
else
  echo "no scene changed"
fi
if [ $status -ne 0 ]; then
  echo "update_golden: the end-to-end test failed besides the digests (see below)"
  grep -vE '^golden: ' "$log" | grep -E 'Failure|FAILED|error' -A3 | head -40
  exit $status
fi
