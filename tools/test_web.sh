#!/usr/bin/env bash
# The browser tests: builds build/web (tools/build_web.sh, which installs
# chromium and puppeteer-core) and runs web/test/run.mjs against it and the
# native show folder. KAV_BUILD_DIR names the native build (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(realpath -m "${KAV_BUILD_DIR:-build}")
work=$native/web-build
KAV_BUILD_DIR=$native KAV_WEB_WORK_DIR=$work KAV_WEB_DIR=$native/web bash tools/build_web.sh
# The tests import puppeteer-core from the driver's folder.
cp web/test/*.mjs "$work/node/"
KAV_WEB_DIR=$native/web KAV_SHOW_DIR=$native/show node "$work/node/run.mjs"
