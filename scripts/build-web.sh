#!/usr/bin/env bash
# Builds the show for the browser: the program in WebAssembly with its page
# and the data files, in a static site folder, installing what is missing of
# scripts/packages-web.txt first.
#   build-web.sh [BUILD]   the site goes to BUILD/site (default build-web/site)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-web}
"$root/scripts/install-deps.sh" web
# Debian's emscripten finds its JavaScript tools (acorn) on the system's node
# path, and works offline only with its packaged, frozen library cache.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
unset EM_CACHE EM_CONFIG
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPW_PLATFORM=web
cmake --build "$build" -j "$(nproc)"
echo "The site is in $build/site: serve that folder from any static web server."
echo "The show in one file, to open from the file system: $build/paintitwarm.html"
