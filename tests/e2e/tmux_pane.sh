# Sourced by the end-to-end scripts that drive a program in one tmux pane:
# a private tmux server on a socket of its own and a scratch folder, both gone
# when the script exits, and `fail`, which shows the pane before giving up.
#   pw_tmux_begin <name> <label for failures>
# sets $socket and $work; `tm` runs tmux on the private server; the pane's
# session is named t.

pw_tmux_begin() {
  socket="pw-$1-$$"
  work=$(mktemp -d "/tmp/pw-$1.XXXXXX")
  pw_fail_label=$2
  trap pw_tmux_end EXIT
}

tm() { tmux -L "$socket" "$@"; }

pw_tmux_end() {
  tm kill-server 2>/dev/null || true
  # The pane's shell may still be writing its history as the server goes.
  rm -rf "$work" 2>/dev/null || { sleep 0.5; rm -rf "$work"; }
}

fail() {
  echo "FAIL${pw_fail_label:+ ($pw_fail_label)}: $*"
  echo "--- screen:"
  tm capture-pane -p -t t 2>/dev/null || true
  exit 1
}
