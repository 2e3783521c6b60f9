#!/usr/bin/env bash
# Plays the whole presentation in tmux at 80x50 (silent sound) from the
# repository root and watches the screen once a second: the glyph-art titles,
# then the half-block picture, then the shade-block tunnel, then glyph art
# again for the closing text; the program must end with the music, exit 0.
#   presentation_e2e.sh <paintitwarm>
set -euo pipefail
program=$(realpath "$1")
source "$(dirname "$0")/tmux_pane.sh"
pw_tmux_begin show ""

tm -f /dev/null new-session -d -s t -x 80 -y 50 \
  "cd '$PWD' && SDL_AUDIODRIVER=dummy LANG=C.UTF-8 LC_ALL=C.UTF-8 '$program'; echo \$? > '$work/status'; sleep 600"

# One letter per look (about a second apart) at what the screen shows:
#   c countdown, g glyph art, h half blocks, s shade blocks, . anything else
classify() {
  local text=$1
  if grep -qF "The demo will start in:" <<<"$text"; then echo c
  elif grep -q '[░▒▓]' <<<"$text"; then echo s
  elif grep -q '[▄▌]' <<<"$text"; then echo h
  elif [[ $(tr -d ' \n' <<<"$text" | wc -m) -gt 200 ]]; then echo g
  else echo .
  fi
}

trace=""
start=$SECONDS
while (( SECONDS - start < 260 )); do
  [[ -s $work/status ]] && break
  trace+=$(classify "$(tm capture-pane -p -t t 2>/dev/null || true)")
  sleep 1
done
second=$((SECONDS - start))
[[ -s $work/status ]] || { echo "FAIL: still running after ${second} s; trace: $trace"; exit 1; }

status=$(cat "$work/status")
runs=$(sed -E 's/(.)\1*/\1/g' <<<"$trace")
echo "status $status, ${second} s, trace: $trace"
[[ $status == 0 ]] || { echo "FAIL: exit status $status"; exit 1; }
grep -qE 'c+.*g.*h.*s.*g' <<<"$trace" || { echo "FAIL: scenes not seen in order (runs: $runs)"; exit 1; }
# Countdown about 9 s and music about 130 s.
(( second >= 125 && second <= 200 )) || { echo "FAIL: ran ${second} s"; exit 1; }
echo "PASS"
