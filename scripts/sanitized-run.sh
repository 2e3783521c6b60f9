#!/usr/bin/env bash
# The whole presentation through the recorder, once under AddressSanitizer and
# UndefinedBehaviorSanitizer (with leak checking) and once under valgrind.
# Either finding an error, or a leak, fails the script.
#
#   scripts/sanitized-run.sh [asan] [valgrind]     (both by default)
#
# Builds paintitwarm-record in build-sanitize (ASan + UBSan) and in
# build-valgrind (optimised, with debug information), and runs each from the
# repository root with the real data files: every 10 ms of music to the end.
# The converter set lives for the whole process by design: it is reachable
# from a program-wide pointer at exit, which neither checker counts as a leak.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
modes=("$@")
((${#modes[@]})) || modes=(asan valgrind)
cd "$root"
args=(--step 10 --format cells --out /dev/null)

for mode in "${modes[@]}"; do
  start=$(date +%s)
  case $mode in
    asan)
      cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_SANITIZE=ON \
        -DPW_BUILD_TESTS=OFF -DPW_BUILD_BENCH=OFF -DPW_BUILD_TOOLS=OFF >/dev/null
      cmake --build "$root/build-sanitize" -j "$jobs" --target paintitwarm-record >/dev/null
      ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$root/build-sanitize/src/record/paintitwarm-record" "${args[@]}"
      ;;
    valgrind)
      cmake -S "$root" -B "$root/build-valgrind" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPW_BUILD_TESTS=OFF -DPW_BUILD_BENCH=OFF -DPW_BUILD_TOOLS=OFF >/dev/null
      cmake --build "$root/build-valgrind" -j "$jobs" --target paintitwarm-record >/dev/null
      valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect,possible \
        --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes \
        "$root/build-valgrind/src/record/paintitwarm-record" "${args[@]}"
      ;;
    *) echo "unknown mode $mode (asan or valgrind)"; exit 2 ;;
  esac
  echo "$mode: clean, $(( $(date +%s) - start )) s"
done
