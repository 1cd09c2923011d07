#!/usr/bin/env bash
# web.sh — the web build's figures (bench/web_bench.mjs): the whole show in
# virtual time in the page against the native tonvex, each refresh's cost in
# the page by scene, the time to the setup's first screen and the download
# sizes. Builds build/web first (tools/build_web.sh); KAV_BUILD_DIR names the
# native build (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(realpath -m "${KAV_BUILD_DIR:-build}")
KAV_BUILD_DIR=$native KAV_WEB_WORK_DIR=$native/web-build KAV_WEB_DIR=$native/web bash tools/build_web.sh >/dev/null
cp web/test/page.mjs bench/web_bench.mjs "$native/web-build/node/"
KAV_WEB_DIR=$native/web KAV_SHOW_DIR=$native/show node "$native/web-build/node/web_bench.mjs"
