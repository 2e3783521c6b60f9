#!/usr/bin/env bash
# Installs what is missing, builds the demo, the recorder and tfxconv, and plays
# the presentation in this terminal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" demo
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release \
  -DPW_BUILD_TESTS=OFF -DPW_BUILD_BENCH=OFF -DPW_BUILD_TOOLS=ON > /dev/null
[[ "${PW_CONFIGURE_ONLY:-}" == 1 ]] && exit 0
cmake --build "$root/build" --target paintitwarm paintitwarm-record tfxconv -j "$(nproc)"
cd "$root"
exec "$root/build/src/platform/terminal/paintitwarm"
