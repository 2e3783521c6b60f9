#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the full
# suite on a release build, then the unit tests under ASan and UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" -j "$jobs"
# Unit tests side by side; the end-to-end runs one at a time, since they play
# in real time and must not starve each other.
(cd "$root/build" && ctest --output-on-failure -j "$jobs" -LE e2e)
(cd "$root/build" && ctest --output-on-failure -L e2e)

# Optimised, so that the start-up tables each test process builds stay quick.
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_SANITIZE=ON \
  -DPW_BUILD_BENCH=OFF -DPW_BUILD_TOOLS=OFF
cmake --build "$root/build-asan" -j "$jobs"
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" -L unit)
