#!/usr/bin/env bash
# tfxconv in a real terminal: tmux on a pseudo-terminal, 100x30, a private
# tmux server, an interactive shell in the pane.
#   tfxconv_e2e.sh <tfxconv> <a 160x100 picture>
# The picture fills the terminal less one row, keeping its shape on cells
# twice as tall as wide (93x29); 24-bit colour only when COLORTERM says so,
# else the 256 colours TERM (tmux-256color) promises; --size and a
# redirection leave the terminal's size aside.
set -euo pipefail
program=$(realpath "$1") picture=$(realpath "$2")
source "$(dirname "$0")/tmux_pane.sh"
pw_tmux_begin tfxconv ""

tm -f /dev/null new-session -d -x 100 -y 30 -s t \
  "env -i PATH='$PATH' HOME='$work' TERM=tmux-256color PS1='$ ' bash --norc --noprofile -i"
tm set -g status off
tm set -g history-limit 5000
tm send-keys -t t "cd '$work'" Enter

# Runs one command line (kept in a script, so that the line typed is short)
# and prints the rows it left in the pane, with their colours, between the
# typed line and its END marker.
round=0
run() {
  round=$((round + 1))
  printf '%s\n' "$1" >"$work/c$round.sh"
  tm send-keys -t t "clear" Enter
  sleep 0.2
  tm clear-history -t t
  tm send-keys -t t -l -- "bash c$round.sh; echo END$round=\$?"
  tm send-keys -t t Enter
  for _ in $(seq 100); do
    tm capture-pane -p -t t -S - | grep -q "^END$round=" && break
    sleep 0.1
  done
  local all
  all=$(tm capture-pane -p -e -t t -S -)
  grep -q "END$round=0" <<<"$all" || fail "'$1' did not end with status 0"
  awk -v end="END$round=" -v typed="bash c$round.sh" \
    'started && index($0, end) { exit } started { print } index($0, typed) { started = 1 }' <<<"$all"
}

rows() { grep -c . <<<"$1" || true; }

out=$(run "LC_ALL=C.UTF-8 COLORTERM=truecolor '$program' '$picture'")
[[ $(rows "$out") == 29 ]] || fail "$(rows "$out") rows in a 100x30 terminal, not 29"
grep -q '38;2;' <<<"$out" || fail "no 24-bit colour with COLORTERM=truecolor"

out=$(run "LC_ALL=C.UTF-8 COLORTERM= '$program' '$picture'")
[[ $(rows "$out") == 29 ]] || fail "$(rows "$out") rows without COLORTERM, not 29"
! grep -q '38;2;' <<<"$out" || fail "24-bit colour without COLORTERM"
grep -q '[34]8;5;' <<<"$out" || fail "no 256 colours in a terminal whose TERM ends in 256color"

out=$(run "LC_ALL=C.UTF-8 '$program' --size 40x '$picture'")
[[ $(rows "$out") == 13 ]] || fail "$(rows "$out") rows for --size 40x, not 13"

# Into a file: the default 80x50 area, whatever the terminal, in the colours
# the environment names (a file is most often shown on that terminal later).
run "LC_ALL=C.UTF-8 COLORTERM=truecolor '$program' '$picture' > '$work/out.txt'" >/dev/null
[[ $(wc -l <"$work/out.txt") == 25 ]] || fail "$(wc -l <"$work/out.txt") rows into a file, not 25"
grep -q '38;2;' "$work/out.txt" || fail "no 24-bit colour into a file with COLORTERM=truecolor"
run "LC_ALL=C.UTF-8 TERM=dumb COLORTERM= '$program' '$picture' > '$work/out.txt'" >/dev/null
! grep -q -E '[34]8;[25];' "$work/out.txt" || fail "more than 16 colours into a file when nothing says more"
echo "PASS"
