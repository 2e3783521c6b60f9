#!/usr/bin/env bash
# Installs what is missing, builds, and plays the presentation in this terminal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DPW_BUILD_TESTS=OFF -DPW_BUILD_BENCH=OFF > /dev/null
cmake --build "$root/build" --target paintitwarm -j "$(nproc)"
cd "$root"
exec "$root/build/src/app/paintitwarm"
