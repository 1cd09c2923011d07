#!/usr/bin/env bash
# Builds the show for a web page into build/web: index.html, one module (js +
# wasm) per program, the data files and the songs, nothing else. Serve it with
# any static server:  python3 -m http.server -d build/web
#
# Installs what it needs (Debian: emscripten, node-acorn, chromium, and the
# source packages of libxmp, zlib and libpng, built here with emscripten;
# npm: puppeteer-core for the browser tests). The native build (build/, or
# KAV_BUILD_DIR) gives the generated sources and the show folder; it is made
# first when it is not there. Everything else stays under build/web-build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
native=$(realpath -m "${KAV_BUILD_DIR:-build}")
work=$(realpath -m "${KAV_WEB_WORK_DIR:-build/web-build}")
out=$(realpath -m "${KAV_WEB_DIR:-build/web}")
jobs=${KAV_JOBS:-$(nproc)}
export NODE_PATH=/usr/share/nodejs
export EM_CACHE=$work/em-cache

need=()
for p in emscripten node-acorn chromium dpkg-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}" >/dev/null
fi

if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" -j"$jobs" >/dev/null

mkdir -p "$work"
# The emscripten cache starts as a copy of Debian's prebuilt one: its ports
# cannot be downloaded, and what it builds stays in this folder.
[ -d "$EM_CACHE" ] || cp -r /usr/share/emscripten/cache "$EM_CACHE"

# Debian source packages, from a list of our own so the machine's is untouched.
fetch_source() {  # package -> unpacked source in $work/src/package
  local pkg=$1 dir=$work/src/$1
  [ -d "$dir" ] && return
  mkdir -p "$work/apt/lists/partial" "$work/src/dl-$pkg"
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "deb-src http://deb.debian.org/debian $codename main" >"$work/apt/sources.list"
  local opts=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
              -o Dir::State::Lists="$work/apt/lists" -o Debug::NoDropPrivs=1 -q)
  [ -f "$work/apt/updated" ] || { apt-get "${opts[@]}" update >/dev/null; touch "$work/apt/updated"; }
  (cd "$work/src/dl-$pkg" && apt-get "${opts[@]}" source --download-only "$pkg" >/dev/null 2>&1)
  dpkg-source -q -x "$work/src/dl-$pkg"/*.dsc "$dir" >/dev/null 2>&1
}

prefix=$work/prefix
build_library() {  # package stamp configure-arguments...
  local pkg=$1 stamp=$prefix/lib/$2
  shift 2
  [ -f "$stamp" ] && return
  fetch_source "$pkg"
  (cd "$work/src/$pkg" && emconfigure ./configure --prefix="$prefix" "$@" >"$work/$pkg.log" 2>&1 &&
     emmake make -j"$jobs" >>"$work/$pkg.log" 2>&1 && emmake make install >>"$work/$pkg.log" 2>&1) ||
    { echo "build_web: building $pkg failed; see $work/$pkg.log" >&2; exit 1; }
}
build_library zlib libz.a --static
CPPFLAGS=-I$prefix/include LDFLAGS=-L$prefix/lib \
  build_library libpng1.6 libpng16.a --host=wasm32-unknown-emscripten --disable-shared --enable-static
# The songs are plain modules: libxmp's depackers and ProWizard stay out.
build_library libxmp libxmp.a --host=wasm32-unknown-emscripten --disable-shared --enable-static \
  --disable-depackers --disable-prowizard

emcmake cmake -S web -B "$work/cmake" -DCMAKE_BUILD_TYPE=Release -DKAV_NATIVE_BUILD="$native" \
  -DKAV_XMP_PREFIX="$prefix" -DKAV_PNG_PREFIX="$prefix" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/cmake" -j"$jobs" >>"$work/cmake.log" 2>&1 ||
  { grep -E -A5 'error' "$work/cmake.log" | head -40 >&2; echo "build_web: the web build failed; see $work/cmake.log" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
cp web/index.html web/kav.js "$out/"
for f in "$work/cmake"/*.js "$work/cmake"/*.wasm; do cp "$f" "$out/"; done
cp "$native"/show/kav.0* "$native/show/SNX.NFO" "$native/show/KAV.003" "$native/show/KAV.004" "$out/"

# The browser tests' driver.
if [ ! -d "$work/node/node_modules/puppeteer-core" ]; then
  mkdir -p "$work/node"
  cp web/test/package.json "$work/node/"
  (cd "$work/node" && npm install --no-audit --no-fund --silent >/dev/null)
fi
echo "build_web: $out ($(du -sh "$out" | cut -f1))"
