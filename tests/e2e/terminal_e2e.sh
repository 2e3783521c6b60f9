#!/usr/bin/env bash
# The demo in a real terminal: tmux on a pseudo-terminal, a private tmux
# server, an interactive shell in the pane, silent sound.
#   terminal_e2e.sh <case> <paintitwarm> <repository data folder>
# Cases:
#   run        tip and countdown, frames, Ctrl-Z and fg, a resize, Escape
#   interrupt  Ctrl-C during the countdown ends the demo with the terminal restored,
#              and then the program by the signal
#   escape_countdown  Escape during the countdown ends the demo within a second,
#              status 0, the terminal restored
#   no_music   data/music.ogg missing: its message, exit 1 after a key
#   bad_music  data/music.ogg not Ogg Vorbis: "unable to open data/music.ogg"
#   small      an 80x24 terminal: the window message
#   redirected standard output to a file: the GetStdHandle message
#   nowait     the message in a file, or no keyboard: no prompt, no wait, exit 1
#   dumb       TERM=dumb or no TERM: one line, exit 1, the terminal untouched
#   blocked    the terminal stops reading (output blocked): Escape still ends it
# Every failure shown in the terminal comes with "Press a key to close."
set -euo pipefail
case_name=$1 program=$(realpath "$2") data=$(realpath "$3")
source "$(dirname "$0")/tmux_pane.sh"
pw_tmux_begin "term-$case_name" "$case_name"

screen() { tm capture-pane -p -t t; }
# The screen with lines the terminal wrapped joined again.
joined() { tm capture-pane -p -J -t t; }
pane() { tm display -p -t t "$1"; }

# Waits (up to $2 seconds, default 30) until the screen shows the text $1.
wait_for() {
  local text=$1 limit=${2:-30}
  for _ in $(seq $((limit * 10))); do
    joined | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  fail "\"$text\" did not appear"
}

# Waits until the pane's format $1 reads $2.
wait_pane() {
  for _ in $(seq 100); do
    [[ $(pane "$1") == "$2" ]] && return 0
    sleep 0.1
  done
  fail "$1 is $(pane "$1"), not $2"
}

# Runs a command line in the pane's shell.
type_line() { tm send-keys -t t -l -- "$1"; tm send-keys -t t Enter; }

# The terminal as the user had it: main screen, cursor shown, keys echoed in lines.
expect_restored() {
  wait_pane '#{alternate_on}' 0
  [[ $(pane '#{cursor_flag}') == 1 ]] || fail "cursor left hidden"
  [[ $(pane '#{pane_title}') != "vorn - Paint It Warm and Bright" ]] || fail "title left set"
  rm -f "$work/stty"
  type_line "stty -a > '$work/stty'"
  for _ in $(seq 50); do [[ -s $work/stty ]] && break; sleep 0.1; done
  tr ' ;' '\n\n' < "$work/stty" | grep -qx icanon || fail "input left non-canonical"
  tr ' ;' '\n\n' < "$work/stty" | grep -qx echo || fail "echo left off"
}

# The demo draws: the alternate screen, the countdown (about 9 s) gone, coloured cells.
expect_frames() {
  wait_pane '#{alternate_on}' 1
  for _ in $(seq 300); do
    if ! screen | grep -qF "The demo will start in:" &&
       [[ $(tm capture-pane -p -e -t t | grep -c $'\e\\[') -gt 10 ]]; then
      return 0
    fi
    sleep 0.1
  done
  fail "no frames"
}

start_shell() {
  local columns=$1 rows=$2
  tm -f /dev/null new-session -d -x "$columns" -y "$rows" -s t \
    "env -i PATH='$PATH' HOME='$work' TERM=tmux-256color PS1='$ ' bash --norc --noprofile -i"
  tm set -g status off
  tm set -g remain-on-exit on
  wait_for '$' 10
}

prepare_data() {
  mkdir -p "$work/data"
  cp "$data/font.bmp" "$data/1.bmp" "$work/data/"
  case $1 in
    good) cp "$data/music.ogg" "$work/data/" ;;
    missing) ;;
    bad) printf 'RIFF\0\0\0\0WAVEnot a vorbis stream at all\n' > "$work/data/music.ogg" ;;
  esac
}

run_line() {
  echo "cd '$work' && LC_ALL=C.UTF-8 SDL_AUDIODRIVER=dummy '$program'$1; echo EXIT=\$?"
}

# A start-up failure: the message, the program's own line, the prompt, a
# wait for a key, exit 1, the terminal as it was.
expect_failure() {
  local message=$1
  wait_for "$message"
  wait_for "Press a key to close."
  joined | grep -A1 -xF -- "$message" | tail -n1 | grep -q '^paintitwarm: ' ||
    fail "no line of the program's own after the message"
  sleep 0.5
  screen | grep -q '^EXIT=' && fail "did not wait for a key"
  tm send-keys -t t -l x
  wait_for "EXIT=1" 10
  expect_restored
}

case $case_name in
  run)
    prepare_data good
    start_shell 80 50
    type_line "$(run_line '')"
    wait_for "Tip of the day:"
    wait_for "Now is the perfect time to press alt + enter"
    wait_for "The demo will start in:"
    screen | grep -qE '^(10|[1-9]) *$' || fail "no countdown value"
    [[ $(pane '#{pane_title}') == "vorn - Paint It Warm and Bright" ]] || fail "title not set"
    [[ $(pane '#{cursor_flag}') == 0 ]] || fail "cursor not hidden"
    expect_frames

    # Ctrl-Z gives the shell a usable terminal; fg brings the picture back.
    tm send-keys -t t C-z
    wait_for "Stopped" 10
    expect_restored
    type_line "fg; echo EXIT=\$?"
    expect_frames
    [[ $(pane '#{cursor_flag}') == 0 ]] || fail "cursor not hidden after fg"

    # A larger window: the picture is drawn again, centred.
    tm resize-window -t t -x 100 -y 60
    sleep 1
    mapfile -t lines < <(screen)
    for row in 0 1 2 3 4 55 56 57 58 59; do
      [[ -z ${lines[row]// /} ]] || fail "row $row outside the picture is not blank"
    done
    for row in $(seq 5 54); do
      margin=${lines[row]:0:10}
      [[ -z ${margin// /} ]] || fail "left margin of row $row not blank"
    done
    drawn=0
    for row in $(seq 5 54); do [[ -n ${lines[row]// /} ]] && drawn=$((drawn + 1)); done
    ((drawn > 10)) || fail "the picture is missing after the resize"

    tm send-keys -t t Escape
    wait_for "EXIT=0" 10
    expect_restored
    ;;
  interrupt)
    prepare_data good
    start_shell 80 50
    type_line "$(run_line '')"
    wait_for "The demo will start in:"
    tm send-keys -t t C-c
    # The program ends by the signal, and the shell, seeing it, drops the rest
    # of the line (the echo): ask for the status once the program is gone.
    shell=$(pane '#{pane_pid}')
    for _ in $(seq 100); do ps -o pid= --ppid "$shell" | grep -q . || break; sleep 0.1; done
    type_line 'echo EXIT=$?'
    wait_for "EXIT=130" 10
    expect_restored
    ;;
  escape_countdown)
    prepare_data good
    start_shell 80 50
    type_line "$(run_line '')"
    wait_for "The demo will start in:"
    # Pressed early in the count: waiting for its end would take seconds.
    screen | grep -qE '^(10|[5-9]) *$' || fail "the countdown is already near its end"
    start=$(date +%s%N)
    tm send-keys -t t Escape
    for _ in $(seq 200); do
      screen | grep -q '^EXIT=' && break
      sleep 0.02
    done
    elapsed=$((($(date +%s%N) - start) / 1000000))
    screen | grep -q '^EXIT=0' || fail "no exit status 0 after Escape"
    ((elapsed <= 1000)) || fail "ended ${elapsed} ms after Escape"
    expect_restored
    ;;
  no_music)
    prepare_data missing
    start_shell 80 50
    type_line "$(run_line '')"
    expect_failure "An error occured when loading data/music.ogg"
    ;;
  bad_music)
    prepare_data bad
    start_shell 80 50
    type_line "$(run_line '')"
    expect_failure "unable to open data/music.ogg"
    ;;
  small)
    prepare_data good
    start_shell 80 24
    type_line "$(run_line '')"
    # The console's own line, then what this terminal lacks, on its own line.
    wait_for "paintitwarm: it needs a terminal of at least 80x50 characters; this one is 80x24: make the window larger or its font smaller."
    screen | grep -qx "SetConsoleWindowInfo() failed. Too small screen resolution? *" ||
      fail "the console's line is not a line of its own"
    expect_failure "SetConsoleWindowInfo() failed. Too small screen resolution?"
    ;;
  redirected)
    prepare_data good
    start_shell 80 50
    type_line "$(run_line " > '$work/out.txt'")"
    expect_failure "GetStdHandle() failed"
    [[ ! -s $work/out.txt ]] || fail "wrote to the redirected output: $(cat "$work/out.txt")"
    ;;
  nowait)
    prepare_data good
    start_shell 80 24
    # Nobody sees a message in a file, and no key comes from /dev/null: the
    # program ends at once, without asking.
    type_line "$(run_line " 2> '$work/err'")"
    wait_for "EXIT=1" 5
    grep -qx "SetConsoleWindowInfo() failed. Too small screen resolution?" "$work/err" || fail "err: $(cat "$work/err")"
    grep -q "Press a key" "$work/err" && fail "asked for a key with the message in a file"
    expect_restored
    type_line clear
    type_line "$(run_line " < /dev/null")"
    wait_for "EXIT=1" 5
    wait_for "SetConsoleWindowInfo() failed. Too small screen resolution?"
    joined | grep -q "Press a key" && fail "asked for a key with no keyboard"
    expect_restored
    ;;
  dumb)
    prepare_data good
    start_shell 80 50
    title=$(pane '#{pane_title}')
    for unset in "TERM=dumb" "-u TERM"; do
      type_line clear
      type_line "cd '$work' && env $unset LC_ALL=C.UTF-8 SDL_AUDIODRIVER=dummy '$program'; echo EXIT=\$?"
      wait_for "EXIT=1" 5
      # Not anchored: a command line that fills its last row exactly is joined
      # with the line after it.
      joined | grep -q "paintitwarm: this terminal (.*) cannot place the cursor or show colours: " ||
        fail "no refusal line ($unset)"
      joined | grep -q "Press a key" && fail "asked for a key ($unset)"
      [[ $(pane '#{pane_title}') == "$title" ]] || fail "the title changed ($unset)"
      expect_restored
    done
    ;;
  blocked)
    prepare_data good
    start_shell 80 50
    # The program's output goes to a pseudo-terminal of 80x50 whose far side
    # is held open and never read; the keys come from the pane.
    python3 -c '
import fcntl, os, pty, struct, sys, termios, time
master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 80, 0, 0))
with open(sys.argv[1] + ".part", "w") as f:
    f.write(os.ttyname(slave))
os.rename(sys.argv[1] + ".part", sys.argv[1])
time.sleep(120)' "$work/tty" &
    holder=$!
    trap 'kill $holder 2>/dev/null; pw_tmux_end' EXIT
    for _ in $(seq 50); do [[ -s $work/tty ]] && break; sleep 0.1; done
    [[ -s $work/tty ]] || fail "no pseudo-terminal"
    type_line "$(run_line " > $(cat "$work/tty")")"
    # The countdown (about 9 s), then frames until the terminal's buffer is full.
    sleep 12
    shell=$(pane '#{pane_pid}')
    ps -o pid= --ppid "$shell" | grep -q . || fail "the program is not running"
    tm send-keys -t t Escape
    # Seen at once; the restore then waits at most a second for the output.
    wait_for "EXIT=0" 4
    expect_restored
    ;;
  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
echo "PASS ($case_name)"
