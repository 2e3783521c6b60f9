#!/usr/bin/env bash
# Speed goal of the video recorder: the whole show as MP4 at the default
# settings (60 frames a second, 1280x1200, H.264 and AAC) in at most half the
# music's playing time of wall time. Other work on the machine slows a run
# down, so the best of RUNS counts; the processor time is shown beside it.
# usage: record_video_speed.sh PATH/TO/paintitwarm-record [REPOSITORY_ROOT] [RUNS]
set -euo pipefail
recorder=$(realpath "$1")
root=${2:-$(cd "$(dirname "$0")/.." && pwd)}
runs=${3:-1}
cd "$root"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The recorder names the music's length when asked for a moment past it.
length_ms=$({ "$recorder" --format png --at 2147483647 --out "$scratch/none.png" 2>&1 || true; } |
  sed -n 's/.*past the end of the music (\([0-9]*\) ms).*/\1/p')
[[ -n "$length_ms" ]] || { echo "cannot find the music's length" >&2; exit 1; }
limit_ms=$((length_ms / 2))

best=
TIMEFORMAT='%3R %3U %3S'
for ((i = 1; i <= runs; i++)); do
  { time "$recorder" --format mp4 --out "$scratch/show.mp4" 2> "$scratch/err"; } 2> "$scratch/time"
  read -r real user sys < "$scratch/time"
  ms=$(awk -v s="$real" 'BEGIN { printf "%d", s * 1000 }')
  bytes=$(stat -c %s "$scratch/show.mp4")
  echo "run $i: $length_ms ms of show in $ms ms, $bytes bytes (processor: user ${user} s, system ${sys} s)"
  if [[ -z "$best" || $ms -lt $best ]]; then best=$ms; fi
done
echo "best: $best ms (limit $limit_ms ms, half of $length_ms ms)"
((best <= limit_ms))
