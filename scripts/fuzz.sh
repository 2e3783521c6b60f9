#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz,
# writes their seed corpora and runs each target.
#
#   scripts/fuzz.sh [--time SECONDS | --runs COUNT] [--max-len BYTES] [--seed N] [target...]
#
# --time: each target runs for that many seconds (default 60: the CI run).
# --runs: each target runs that many inputs instead (the long run).
# --max-len: the largest input the fuzzer makes (default: per target).
# --seed: the fuzzer's random seed, so that a run can be repeated.
# Targets: image music keys tfxconv animation (those built); all by default,
# side by side, one a core. Whatever a target finds is kept in
# build-fuzz/artifacts/<target>/ and the script fails. The growing corpora
# stay in build-fuzz/corpus/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
limit=(-max_total_time=60)
max_len=
seed=()
targets=()
while (($#)); do
  case $1 in
    --time) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
    --max-len) max_len=$2; shift 2 ;;
    --seed) seed=(-seed="$2"); shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done

mkdir -p "$build"
# A folder the fuzz build once made as a project of its own is configured afresh.
if [[ -f $build/CMakeCache.txt ]] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
# The program's own tree, with the fuzz targets and only the parts they use.
fuzz_targets=(image_fuzz keys_fuzz music_fuzz tfxconv_fuzz animation_fuzz make_seeds)
if ! { CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DPW_BUILD_FUZZ=ON -DPW_BUILD_TESTS=OFF -DPW_BUILD_BENCH=OFF -DPW_BUILD_RECORDER=OFF -DPW_BUILD_TOOLS=OFF &&
       cmake --build "$build" --target "${fuzz_targets[@]}" -j "$(nproc)"; } >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log"
  echo "FAIL: the fuzz targets did not build"
  exit 1
fi
if ((${#targets[@]} == 0)); then
  for t in image music keys tfxconv animation; do [[ -x $build/fuzz/${t}_fuzz ]] && targets+=("$t"); done
fi
"$build/fuzz/make_seeds" "$root" "$build/seeds"

# A small quarantine keeps the decoder's large buffers in warm memory.
export ASAN_OPTIONS=quarantine_size_mb=16:detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp
# One target a core at a time: each is a single process, and the CI run's
# minute a target then costs a minute for every core's worth of targets.
fuzz_one() {
  local t=$1 exe=$build/fuzz/${1}_fuzz extra
  case $t in
    keys) extra=(-max_len=512) ;;
    music) extra=(-max_len=65536) ;;
    *) extra=() ;;
  esac
  [[ -n $max_len ]] && extra=(-max_len="$max_len")
  # The picture reader reserves whatever a PNG data chunk declares, up to
  # 2 GiB, before it finds the data missing: untouched memory, not a fault.
  [[ $t == tfxconv || $t == animation ]] && extra+=(-malloc_limit_mb=4096)
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  "$exe" "${limit[@]}" "${seed[@]}" "${extra[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t/" "$build/corpus/$t" "$build/seeds/$t" >"$build/$t.log" 2>&1
}
report() {
  local t=$1 code=$2 log=$build/$1.log
  echo "== $t: ${limit[*]}"
  if ((code == 0)); then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)|^Done' "$log" || true
  else
    echo "FAIL: $t found a fault; log $log, input in $build/artifacts/$t/"
    grep -E -A30 '^==[0-9]+==ERROR|runtime error|^SUMMARY|deadly signal|timeout' "$log" | head -60 || true
  fi
}
for t in "${targets[@]}"; do
  [[ -x $build/fuzz/${t}_fuzz ]] || { echo "no fuzz target $t"; exit 2; }
done
status=0
jobs=$(nproc)
pending=("${targets[@]}")
while ((${#pending[@]})); do
  batch=("${pending[@]:0:jobs}")
  pending=("${pending[@]:jobs}")
  pids=()
  for t in "${batch[@]}"; do
    fuzz_one "$t" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    code=0
    wait "${pids[$i]}" || code=$?
    report "${batch[$i]}" "$code"
    ((code == 0)) || status=1
  done
done
exit $status
