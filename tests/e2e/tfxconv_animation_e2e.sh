#!/usr/bin/env bash
# tfxconv playing an animation in a real terminal: tmux on a pseudo-terminal,
# 60x20, a private tmux server, an interactive shell in the pane.
#   tfxconv_animation_e2e.sh <gif|webp|png> <tfxconv> <tfxconv_animation_fixture>
# The fixture alternates two frames every tenth of a second, for ever. While
# it plays, the picture changes in place (the cursor hidden, no line added),
# and q, Escape or Ctrl-C stop it: the cursor shown again below the picture,
# the terminal's line editing and echo back. Ctrl-Z shows the cursor while it
# is stopped; after fg it plays on. Into a pipe only the first
# frame is written, and the tool ends by itself.
set -euo pipefail
format=$1
program=$(realpath "$2") fixture=$(realpath "$3")
source "$(dirname "$0")/tmux_pane.sh"
pw_tmux_begin tfxconv-anim "$format"
"$fixture" "$work"
picture="$work/anim.$format"

tm -f /dev/null new-session -d -x 60 -y 20 -s t \
  "env -i PATH='$PATH' HOME='$work' TERM=tmux-256color PS1='$ ' bash --norc --noprofile -i"
tm set -g status off
tm send-keys -t t "cd '$work'" Enter

pane() { tm capture-pane -p -e -t t; }
cursor() { tm display -p -t t '#{cursor_flag} #{cursor_y}'; }
# The rows of the pane that hold the picture: those with a 24-bit colour.
picture_rows() { pane | grep -c '48;2;' || true; }
# Gives the picture five seconds to reach $1 rows; the caller checks the count.
wait_rows() {
  for _ in $(seq 50); do
    [[ $(picture_rows) -ge $1 ]] && return 0
    sleep 0.1
  done
}

# Starts one command line in the pane (kept in a script, so that the line
# typed is short). The script survives Ctrl-C, reports the status and the
# terminal's modes, then END.
round=0
start() {
  round=$((round + 1))
  {
    echo "trap 'true' INT"
    echo "$1"
    echo "echo STATUS=\$?"
    echo "stty -a | tr ' ;' '\n\n' | grep -x -- '-\\?\\(icanon\\|echo\\)' | tr '\n' ' '; echo"
    echo "echo END$round"
  } >"$work/c$round.sh"
  tm send-keys -t t "clear" Enter
  sleep 0.2
  tm clear-history -t t
  tm send-keys -t t -l -- "bash c$round.sh"
  tm send-keys -t t Enter
}
wait_end() {
  for _ in $(seq 100); do
    tm capture-pane -p -t t | grep -q "^END$round\$" && return 0
    sleep 0.1
  done
  fail "round $round did not end"
}

playing() {
  start "LC_ALL=C.UTF-8 COLORTERM=truecolor '$program' -s 16x '$picture'"
  wait_rows 4
  [[ $(picture_rows) == 4 ]] || fail "$(picture_rows) picture rows while playing, not 4"
  sleep 0.3
  local where seen=() distinct
  where=$(cursor)
  [[ ${where%% *} == 0 ]] || fail "the cursor shows while it plays"
  for _ in $(seq 8); do
    seen+=("$(pane | md5sum)")
    sleep 0.07
  done
  distinct=$(printf '%s\n' "${seen[@]}" | sort -u | wc -l)
  [[ $distinct -ge 2 ]] || fail "the picture does not change while it plays"
  [[ $(cursor) == "$where" ]] || fail "the cursor moved from '$where' to '$(cursor)': the frames did not redraw in place"
  [[ $(tm display -p -t t '#{history_size}') == 0 ]] || fail "the pane scrolled while it played"
  [[ $(picture_rows) == 4 ]] || fail "$(picture_rows) picture rows after playing a while, not 4"
}

stopped() {  # <expected status> <how>
  wait_end
  local screen
  screen=$(tm capture-pane -p -t t)
  grep -q "^STATUS=$1\$" <<<"$screen" || fail "$2: not status $1"
  grep -q "^icanon echo *$" <<<"$screen" || fail "$2: line editing and echo not put back"
  [[ $(cursor) == 1\ * ]] || fail "$2: the cursor is hidden"
  # The picture stays, above the status line.
  [[ $(picture_rows) == 4 ]] || fail "$2: $(picture_rows) picture rows after it stopped, not 4"
  awk '/STATUS=/ { exit } { n++ } END { exit !(n >= 5) }' <<<"$screen" || fail "$2: the status line is not below the picture"
}

playing
tm send-keys -t t q
stopped 0 "q"

playing
tm send-keys -t t Escape
stopped 0 "Escape"

playing
tm send-keys -t t C-c
stopped 130 "Ctrl-C"

# Ctrl-Z: the cursor shown while it is stopped; after fg it plays on, drawn
# anew below what the shell wrote, until q.
playing
tm send-keys -t t C-z
for _ in $(seq 50); do
  tm capture-pane -p -t t | grep -q 'Stopped' && break
  sleep 0.1
done
tm capture-pane -p -t t | grep -q 'Stopped' || fail "Ctrl-Z did not stop it"
[[ $(cursor) == 1\ * ]] || fail "the cursor is hidden while it is stopped"
tm send-keys -t t "fg" Enter
wait_rows 8
[[ $(picture_rows) == 8 ]] || fail "$(picture_rows) picture rows after fg, not 8 (the old picture and the new)"
sleep 0.3
[[ $(cursor) == 0\ * ]] || fail "the cursor shows while it plays again"
tm send-keys -t t q
wait_end
grep -q "^icanon echo *$" <<<"$(tm capture-pane -p -t t)" || fail "after fg and q: line editing and echo not put back"
[[ $(cursor) == 1\ * ]] || fail "after fg and q: the cursor is hidden"

# Into a pipe: the first frame only, as lines, and the tool ends by itself.
start "LC_ALL=C.UTF-8 COLORTERM=truecolor '$program' -s 16x '$picture' | cat -v > piped.txt"
wait_end
[[ $(wc -l <"$work/piped.txt") == 4 ]] || fail "$(wc -l <"$work/piped.txt") rows into a pipe, not 4"
! grep -q '\^\[\[?25l' "$work/piped.txt" || fail "the cursor was hidden for a pipe"
echo "PASS"
