#!/usr/bin/env bash
# Cross-compiles paintitwarm.exe with Debian's mingw-w64.
#   scripts/windows-build.sh [build dir] [--with-tests]     (default: build-win)
# The program is <build dir>/paintitwarm.exe; it needs only system DLLs. Run
# it from a folder holding data/ (music.ogg, font.bmp, 1.bmp). --with-tests
# also builds windows_backend_tests.exe, the back-ends' tests for wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-win}
if ! command -v x86_64-w64-mingw32-g++ > /dev/null; then
  echo "x86_64-w64-mingw32-g++ not found: install g++-mingw-w64-x86-64 (scripts/install-deps.sh demo tests)" >&2
  exit 1
fi
tests=OFF targets=(paintitwarm)
if [[ ${2:-} == --with-tests ]]; then
  tests=ON targets+=(windows_backend_tests)
fi
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DPW_WINDOWS_TESTS=$tests > /dev/null
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"
echo "$build/paintitwarm.exe"
