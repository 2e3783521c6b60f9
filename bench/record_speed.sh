#!/usr/bin/env bash
# Speed goal of the recorder: the whole presentation with steps of 10 ms
# (about 13,000 frames) in cells format within 10 seconds of wall time.
# Other work on the machine slows a run down, so the best of RUNS counts;
# the processor time is shown beside it.
# usage: record_speed.sh PATH/TO/paintitwarm-record [REPOSITORY_ROOT] [RUNS]
set -euo pipefail
recorder=$(realpath "$1")
root=${2:-$(cd "$(dirname "$0")/.." && pwd)}
runs=${3:-3}
limit_ms=10000
cd "$root"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

best=
TIMEFORMAT='%3R %3U %3S'
for ((i = 1; i <= runs; i++)); do
  { time "$recorder" --step 10 --format cells | wc -c > "$scratch/bytes"; } 2> "$scratch/time"
  read -r real user sys < "$scratch/time"
  ms=$(awk -v s="$real" 'BEGIN { printf "%d", s * 1000 }')
  frames=$(($(cat "$scratch/bytes") / 8004))
  echo "run $i: $frames frames in $ms ms (processor: user ${user} s, system ${sys} s)"
  if [[ -z "$best" || $ms -lt $best ]]; then best=$ms; fi
done
echo "best: $best ms (limit $limit_ms ms)"
((best <= limit_ms))
