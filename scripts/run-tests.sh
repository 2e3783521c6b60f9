#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the full
# suite on a release build, then the unit tests under ASan and UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-deps.sh" demo tests web
# The browser tests' npm packages, exactly as their lock file pins them, from
# npm's cache where it holds them; configuring registers the tests once they are in.
if [[ "${PW_CONFIGURE_ONLY:-}" != 1 ]]; then
  command -v npm >/dev/null || { echo "run-tests.sh: the browser tests need npm (it comes with node)" >&2; exit 1; }
  (cd "$root/tests/web" && npm ci --no-audit --no-fund --prefer-offline --loglevel=error)
fi

# Every option is set here, so a build folder the demo command configured
# without tests is turned back into a full one.
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release \
  -DPW_BUILD_TESTS=ON -DPW_BUILD_BENCH=ON -DPW_BUILD_TOOLS=ON -DPW_SANITIZE=OFF
if [[ "${PW_CONFIGURE_ONLY:-}" == 1 ]]; then
  # ctest -N reports success even when it lists nothing: count instead.
  (cd "$root/build" && ctest -N -L e2e | grep -q '^Total Tests: [1-9]')
  exit 0
fi
"$root/scripts/check-command-order.sh"
cmake --build "$root/build" -j "$jobs"
# Unit tests side by side; the end-to-end runs one at a time, since they play
# in real time and must not starve each other.
(cd "$root/build" && ctest --no-tests=error --output-on-failure -j "$jobs" -LE e2e)
(cd "$root/build" && ctest --no-tests=error --output-on-failure -L e2e)

# Optimised, so that the start-up tables each test process builds stay quick.
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_SANITIZE=ON \
  -DPW_BUILD_BENCH=OFF -DPW_BUILD_TOOLS=OFF
cmake --build "$root/build-asan" -j "$jobs"
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --no-tests=error --output-on-failure -j "$jobs" -L unit)

# The whole presentation under ASan and UBSan, through the recorder: every
# 10 ms of music to the end, no error and no leak.
(cd "$root" && ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$root/build-asan/src/record/paintitwarm-record" --step 10 --format cells --out /dev/null)
echo "whole presentation under ASan and UBSan: clean"

# Every fuzz target for a bounded time.
"$root/scripts/fuzz.sh" --time 60 --seed 1
