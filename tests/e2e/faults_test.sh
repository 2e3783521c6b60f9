#!/usr/bin/env bash
# Fault tests of the real program in tmux: what it does with broken data, a
# terminal that is too small, resized or suspended, signals, a closed input or
# output, and a sound device that is missing or goes away. Every case checks
# the exit status, the one message where there is one, and that the terminal
# is back as the user had it (main screen, cursor shown, same tty modes).
#
#   faults_test.sh <group> <paintitwarm> <faults_fixtures>
#
# Groups: startup countdown play signals stdio output music sound jobs.
# Run from the repository root (the data files are copied from data/).
set -euo pipefail
group=$1 program=$(realpath "$2") fixtures=$(realpath "$3")
root=$(pwd)
tmp=$(mktemp -d /tmp/pw-faults.XXXXXX)
socket="pw-faults-$group-$$"
pids=()
cleanup() {
  # A stopped server would keep the signal pending and the wait below waiting.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && kill -CONT "$pid" 2>/dev/null || true; done
  tmux -L "$socket" kill-server 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp" 2>/dev/null || { sleep 1; rm -rf "$tmp" || true; }
}
trap cleanup EXIT
"$fixtures" "$tmp"

fail() {
  echo "FAIL [$group${case_name:+/$case_name}]: $*"
  # What each session shows, for the log.
  for name in $(tmux -L "$socket" list-sessions -F '#{session_name}' 2>/dev/null); do
    echo "-- session $name: $(tmux -L "$socket" display -p -t "$name" \
      'alternate #{alternate_on} cursor #{cursor_flag} size #{pane_width}x#{pane_height}')"
    [[ -s $tmp/$name/err ]] && echo "stderr: $(head -c 300 "$tmp/$name/err")"
    local shell
    shell=$(tmux -L "$socket" display -p -t "$name" '#{pane_pid}')
    ps -o pid=,stat=,etime=,args= --ppid "$shell" || true
    if command -v gdb >/dev/null; then
      for pid in $(ps -o pid= --ppid "$shell"); do
        gdb -p "$pid" -batch -ex 'thread apply all bt' 2>/dev/null | grep -E '^#|^Thread' | head -n 40 || true
      done
    fi
    tmux -L "$socket" capture-pane -p -t "$name" | grep -v '^$' | tail -n 5 | cut -c1-100
  done
  exit 1
}
t() { tmux -L "$socket" "$@"; }

# Waits up to $1 tenths of a second for the command to succeed.
within() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do "$@" && return 0; sleep 0.1; done
  "$@"
}

# A work folder with the data files; music.ogg from the given file ("" = none).
workdir() {
  local name=$1 music=$2
  mkdir -p "$tmp/$name/data"
  cp "$root/data/1.bmp" "$root/data/font.bmp" "$tmp/$name/data/"
  [[ -n $music ]] && cp "$music" "$tmp/$name/data/music.ogg"
  return 0
}

# Opens a session: an interactive shell in the case's folder, in a terminal of
# the given size, with the terminal modes noted in `before`.
session() {
  local name=$1 cols=$2 rows=$3
  t -f /dev/null new-session -d -s "$name" -x "$cols" -y "$rows" -c "$tmp/$name" \
    "env -i PATH=/usr/bin:/bin HOME='$tmp' HISTFILE=/dev/null TERM=xterm-256color LANG=C.UTF-8 \
     SDL_AUDIODRIVER=dummy ${PULSE_SERVER:+PULSE_SERVER=$PULSE_SERVER XDG_RUNTIME_DIR=$tmp} \
     bash --norc --noprofile -i"
  t set-option -t "$name" status off
  t resize-window -t "$name" -x "$cols" -y "$rows"
  type_line "$name" "PS1='$ '; stty -g > before"
  within 50 test -s "$tmp/$name/before" || fail "the shell did not start"
}
type_line() { t send-keys -t "$1" -l "$2"; t send-keys -t "$1" Enter; }
shell_pid() { t display -p -t "$1" '#{pane_pid}'; }
# The program: the shell's child.
program_pid() { ps -o pid= --ppid "$(shell_pid "$1")" | head -n1 | tr -d ' '; }
running() { [[ -n $(program_pid "$1") ]]; }
stopped() { [[ -n $(program_pid "$1") ]] && [[ $(ps -o stat= -p "$(program_pid "$1")") == T* ]]; }
screen() { t capture-pane -p -t "$1"; }
# The presentation is on once the countdown text has made way for frames.
presenting() { ! screen "$1" | grep -q 'The demo will start in:'; }
counting() { screen "$1" | grep -q 'The demo will start in:'; }

# Starts the program in the case's shell; the rest of the line is its
# redirections and environment.
launch() {
  local name=$1 prefix=${2:-} redirect=${3:-}
  type_line "$name" "$prefix '$program' 2>err $redirect"
  within 50 running "$name" || fail "the program did not start"
}
# Waits for the sessions' programs to show the countdown and then the
# presentation (all of them side by side).
wait_start() {
  local -A seen=()
  local waiting=("$@") next name
  for ((i = 0; i < 450 && ${#waiting[@]} > 0; i++)); do
    next=()
    for name in "${waiting[@]}"; do
      if counting "$name"; then
        seen[$name]=1
        next+=("$name")
      elif [[ -z ${seen[$name]:-} ]] || ! running "$name"; then
        next+=("$name")
      fi
    done
    waiting=("${next[@]}")
    ((${#waiting[@]} == 0)) || sleep 0.1
  done
  ((${#waiting[@]} == 0)) || fail "no countdown followed by the presentation in ${waiting[*]}"
}

# Waits for the program to end, then notes its status and the terminal modes.
finish() {
  local name=$1 tenths=$2
  within "$tenths" bash -c "! ps -o pid= --ppid $(shell_pid "$name") | grep -q ." ||
    fail "the program did not end in time"
  type_line "$name" 'echo $? > rc; stty -g > after'
  within 50 test -s "$tmp/$name/after" || fail "the shell did not come back"
}
expect_status() { [[ $(cat "$tmp/$1/rc") == "$2" ]] || fail "exit status $(cat "$tmp/$1/rc"), not $2"; }
expect_restored() {
  local name=$1
  [[ $(t display -p -t "$name" '#{alternate_on} #{cursor_flag}') == "0 1" ]] ||
    fail "terminal not restored: alternate screen / cursor $(t display -p -t "$name" '#{alternate_on} #{cursor_flag}')"
  cmp -s "$tmp/$name/before" "$tmp/$name/after" || fail "terminal modes not restored"
}
expect_message() {
  local name=$1 message=$2
  [[ $(cat "$tmp/$name/err") == "$message" ]] || fail "message '$(cat "$tmp/$name/err")', not '$message'"
  [[ $(wc -l <"$tmp/$name/err") == $(printf '%s\n' "$message" | wc -l) ]] ||
    fail "not the message's lines alone on stderr"
}
expect_no_message() { [[ ! -s $tmp/$1/err ]] || fail "unexpected output on stderr: $(cat "$tmp/$1/err")"; }
# Sends a signal: a key (C-c, C-\) through the terminal, else by kill.
send_signal() {
  local name=$1 sig=$2
  if [[ $sig == C-* ]]; then t send-keys -t "$name" "$sig"; else kill -"$sig" "$(program_pid "$name")"; fi
}
# The status a shell reports for a program ended by the signal.
signal_status() {
  case $1 in C-c) echo 130 ;; 'C-\') echo 131 ;; *) echo $((128 + $(kill -l "$1"))) ;; esac
}
# Session names cannot hold every key's characters.
signal_name() { case $1 in C-c) echo INT ;; 'C-\') echo QUIT ;; *) echo "$1" ;; esac; }

# A specified failure message: its line as it stands, then one line of the
# program's own (their words are checked by the unit tests), unless the
# expected text gives both lines.
expect_failure_message() {
  local name=$1 message=$2
  if [[ $message == *$'\n'* ]]; then
    expect_message "$name" "$message"
    return
  fi
  [[ $(head -n1 "$tmp/$name/err") == "$message" ]] || fail "message '$(cat "$tmp/$name/err")', not '$message'"
  [[ $(wc -l <"$tmp/$name/err") == 2 && $(sed -n 2p "$tmp/$name/err") == "paintitwarm: "?* ]] ||
    fail "not the message and one line of the program's own: '$(cat "$tmp/$name/err")'"
}

# A start-up failure with the message in a file: no one to see it, so no
# prompt and no wait; status 1, terminal back.
start_failure() {
  local name=$1 message=$2 cols=${3:-100} rows=${4:-60} redirect=${5:-}
  case_name=$name
  session "$name" "$cols" "$rows"
  # Not launch: a program that fails at once may be gone before anyone looks
  # for it. The shell reads typed lines in turn, so finish's status line still
  # comes after the program.
  type_line "$name" "'$program' 2>err $redirect"
  finish "$name" 300
  expect_failure_message "$name" "$message"
  grep -q 'Press a key' "$tmp/$name/err" && fail "asked for a key with the message in a file"
  expect_status "$name" 1
  expect_restored "$name"
  t kill-session -t "$name"
}

cut_half() { head -c $(( $(stat -c %s "$1") / 2 )) "$1" >"$1.cut" && mv "$1.cut" "$1"; }
short=$tmp/short.ogg
music=$root/data/music.ogg

case $group in
  startup)
    workdir no-data "" && rm -rf "$tmp/no-data/data"
    start_failure no-data "An error occured when loading data/music.ogg"
    workdir music-missing ""
    start_failure music-missing "An error occured when loading data/music.ogg"
    workdir music-empty "" && : >"$tmp/music-empty/data/music.ogg"
    start_failure music-empty "unable to open data/music.ogg"
    workdir music-cut "$short" && cut_half "$tmp/music-cut/data/music.ogg"
    start_failure music-cut "unable to open data/music.ogg"
    workdir music-not-ogg "$root/data/1.bmp"
    start_failure music-not-ogg "unable to open data/music.ogg"
    for pic in font 1; do
      workdir "$pic-missing" "$short" && rm "$tmp/$pic-missing/data/$pic.bmp"
      start_failure "$pic-missing" "an error occured when loading data/$pic.bmp"
      workdir "$pic-empty" "$short" && : >"$tmp/$pic-empty/data/$pic.bmp"
      start_failure "$pic-empty" "an error occured when loading data/$pic.bmp"
      workdir "$pic-cut" "$short" && cut_half "$tmp/$pic-cut/data/$pic.bmp"
      start_failure "$pic-cut" "an error occured when loading data/$pic.bmp"
    done
    # Too small for its size: the picture where the font should be, and a
    # short text where the picture should be.
    workdir font-wrong "$short" && cp "$root/data/1.bmp" "$tmp/font-wrong/data/font.bmp"
    start_failure font-wrong "an error occured when loading data/font.bmp"
    workdir picture-wrong "$short" && echo "not a picture" >"$tmp/picture-wrong/data/1.bmp"
    start_failure picture-wrong "an error occured when loading data/1.bmp"
    # Music larger than a 32-bit length can hold: refused before it is read
    # (the file takes no room: it is sparse).
    workdir music-huge "" && truncate -s 2G "$tmp/music-huge/data/music.ogg"
    start_failure music-huge "An error occured when loading data/music.ogg"
    # A FIFO where a data file should be: refused at once, not waited on.
    workdir music-fifo "" && mkfifo "$tmp/music-fifo/data/music.ogg"
    start_failure music-fifo "An error occured when loading data/music.ogg"
    workdir font-fifo "$short" && rm "$tmp/font-fifo/data/font.bmp" && mkfifo "$tmp/font-fifo/data/font.bmp"
    start_failure font-fifo "an error occured when loading data/font.bmp"
    # Standard output not a terminal.
    workdir not-a-tty "$short"
    start_failure not-a-tty "GetStdHandle() failed" 100 60 ">out"
    [[ ! -s $tmp/not-a-tty/out ]] || fail "wrote to a standard output that is not a terminal"
    # A terminal under 80 x 50 in either direction, or an ordinary 80 x 24:
    # the console's line, then what is needed and what was found.
    for size in 79x60 120x49 80x24; do
      workdir "small-$size" "$short"
      start_failure "small-$size" "SetConsoleWindowInfo() failed. Too small screen resolution?
paintitwarm: it needs a terminal of at least 80x50 characters; this one is $size: make the window larger or its font smaller." "${size%x*}" "${size#*x}"
    done
    # Standard input not a terminal, or closed: no key to wait for, no hang.
    for input in "</dev/null" "<&-"; do
      case_name="failure with input $input"
      workdir input "$short" && rm "$tmp/input/data/font.bmp"
      session input 100 60
      type_line input "'$program' 2>err $input"
      finish input 100
      expect_failure_message input "an error occured when loading data/font.bmp"
      expect_status input 1
      expect_restored input
      t kill-session -t input
      rm -rf "$tmp/input"
    done
    ;;

  countdown)
    # Every signal whose default action ends the process, during the
    # countdown: it stops at once, the terminal comes back, and the program
    # ends by that signal. They run side by side.
    signals=(C-c 'C-\' TERM HUP USR1 USR2 ALRM XCPU XFSZ VTALRM PROF)
    for sig in "${signals[@]}"; do
      name=count-$(signal_name "$sig")
      workdir "$name" "$short"
      session "$name" 100 60
      launch "$name"
    done
    for sig in "${signals[@]}"; do
      name=count-$(signal_name "$sig")
      case_name="$sig during the countdown"
      within 300 counting "$name" || fail "no countdown"
    done
    sleep 0.5
    for sig in "${signals[@]}"; do send_signal "count-$(signal_name "$sig")" "$sig"; done
    for sig in "${signals[@]}"; do
      name=count-$(signal_name "$sig")
      case_name="$sig during the countdown"
      finish "$name" 30
      expect_status "$name" "$(signal_status "$sig")"
      expect_no_message "$name"
      expect_restored "$name"
    done
    ;;

  play)
    # Resized below 80 x 50 and above while playing, suspended and resumed,
    # with a picture larger than it needs to be (its last 160 x 100 pixels are
    # used); Escape ends it.
    case_name="resize and suspend"
    workdir play "$music"
    python3 - "$tmp/play/data/1.bmp" <<'EOF'
import struct, sys
w, h = 200, 150
pixels = bytes((x * 7 + y) & 0xFF for y in range(h) for x in range(w * 3))
header = b'BM' + struct.pack('<IHHI', 54 + len(pixels), 0, 0, 54)
header += struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], 'wb').write(header + pixels)
EOF
    session play 100 60
    launch play
    wait_start play
    for size in "60 30" "79 49" "130 70" "80 50"; do
      t resize-window -t play -x "${size% *}" -y "${size#* }"
      sleep 0.7
      running play || fail "ended after a resize to $size"
    done
    t send-keys -t play C-z
    within 30 stopped play || fail "not suspended by Ctrl-Z"
    [[ $(t display -p -t play '#{alternate_on} #{cursor_flag}') == "0 1" ]] ||
      fail "terminal not restored while suspended"
    type_line play "stty -g > during"
    within 30 test -s "$tmp/play/during" || fail "no shell while suspended"
    cmp -s "$tmp/play/before" "$tmp/play/during" || fail "terminal modes not restored while suspended"
    type_line play "fg"
    within 100 bash -c "[[ \$(tmux -L '$socket' display -p -t play '#{alternate_on} #{cursor_flag}') == '1 0' ]]" ||
      fail "presentation not back after fg"
    sleep 1
    stopped play && fail "still stopped after fg"
    running play || fail "ended after fg"
    # Ctrl-S is a key like any other: it does not stop the output (and with
    # it the program, Escape and all).
    t send-keys -t play C-s
    sleep 1
    t send-keys -t play Escape
    finish play 30
    expect_status play 0
    expect_no_message play
    expect_restored play
    ;;

  signals)
    # Ctrl-C, Ctrl-\, SIGTERM and SIGHUP while playing: the presentation
    # ends as with Escape, and then the program ends by the signal. They run
    # side by side.
    signals=(C-c 'C-\' TERM HUP)
    names=()
    for sig in "${signals[@]}"; do
      name=play-$(signal_name "$sig")
      names+=("$name")
      workdir "$name" "$music"
      session "$name" 100 60
      launch "$name"
    done
    wait_start "${names[@]}"
    sleep 1
    for sig in "${signals[@]}"; do send_signal "play-$(signal_name "$sig")" "$sig"; done
    for sig in "${signals[@]}"; do
      name=play-$(signal_name "$sig")
      case_name="$sig while playing"
      finish "$name" 30
      expect_status "$name" "$(signal_status "$sig")"
      expect_no_message "$name"
      expect_restored "$name"
    done
    ;;

  stdio)
    # Standard input not a terminal, closed, or never at its end: no Escape
    # key, so the presentation plays to the end of the music by itself.
    for input in null closed zero; do
      workdir "in-$input" "$short"
      session "in-$input" 100 60
    done
    launch in-null "" "</dev/null"
    launch in-closed "" "<&-"
    launch in-zero "" "</dev/zero"
    # Closed at start, descriptor 0 is /dev/null before anything else opens
    # a file: the keys are never read from a pipe or file the program opened.
    case_name="input closed"
    [[ $(readlink "/proc/$(program_pid in-closed)/fd/0") == /dev/null ]] ||
      fail "descriptor 0 is $(readlink "/proc/$(program_pid in-closed)/fd/0"), not /dev/null"
    wait_start in-null in-closed in-zero
    for input in null closed zero; do
      case_name="input $input"
      finish "in-$input" 150
      expect_status "in-$input" 0
      expect_no_message "in-$input"
      expect_restored "in-$input"
    done
    # Standard output closed: /dev/null, which is no terminal.
    workdir out-closed "$short"
    start_failure out-closed "GetStdHandle() failed" 100 60 ">&-"
    ;;

  output)
    # The terminal goes away while playing. With the hang-up the program ends
    # at once, by SIGHUP; without one (a program in a session of its own) its
    # writes fail and it plays on to the end of the music, status 0: no death
    # by SIGPIPE or any other signal.
    workdir gone-hup "$music"
    workdir gone-eio "$short"
    session gone-hup 100 60
    session gone-eio 100 60
    # The status is kept by a shell that survives the hang-up itself (a trap,
    # not an ignored signal, which the program would inherit); its own note
    # of the signal goes to the terminal, not to the program's err.
    printf '%s\n' 'trap : HUP' 'sh -c '"'"'exec 2>err; exec "$0"'"'"' "$1"' 'echo $? >status' \
      >"$tmp/gone-hup/keep-status.sh"
    type_line gone-hup "sh keep-status.sh '$program'"
    type_line gone-eio "setsid -w sh -c '\"\$0\" 2>err; echo \$? >status' '$program'"
    case_name="terminal gone"
    wait_start gone-hup gone-eio
    sleep 1
    t kill-session -t gone-hup
    t kill-session -t gone-eio
    sleep 1
    [[ ! -e $tmp/gone-eio/status ]] || fail "ended at once with its output gone, not at the end of the music"
    within 50 test -s "$tmp/gone-hup/status" || fail "did not end after the hang-up"
    [[ $(cat "$tmp/gone-hup/status") == 129 ]] || fail "status $(cat "$tmp/gone-hup/status") after the hang-up, not 129 (SIGHUP)"
    within 150 test -s "$tmp/gone-eio/status" || fail "did not end with its output gone"
    [[ $(cat "$tmp/gone-eio/status") == 0 ]] || fail "status $(cat "$tmp/gone-eio/status") with its output gone"
    [[ ! -s $tmp/gone-hup/err && ! -s $tmp/gone-eio/err ]] ||
      fail "unexpected output on stderr: $(cat "$tmp/gone-hup/err" "$tmp/gone-eio/err" | head -c 300)"
    ;;

  music)
    # Music with a hole, with no usable sound device; music whose last page
    # claims 2 s more than it holds; a whole stream behind a tag and before
    # padding: all play to their end, on time.
    workdir hole "$tmp/hole.ogg"
    workdir claims-more "$tmp/claims-more.ogg"
    workdir padded ""
    { printf 'ID3\4\0\0\0\0\0\20'; head -c 16 /dev/zero; cat "$short"; head -c 2048 /dev/zero; } \
      >"$tmp/padded/data/music.ogg"
    for name in hole claims-more padded; do session "$name" 100 60; done
    launch hole "SDL_AUDIODRIVER=no-such-driver"
    launch claims-more
    launch padded
    wait_start hole claims-more padded
    start=$(date +%s%N)
    for name in hole claims-more padded; do
      case_name=$name
      finish "$name" 150
      expect_status "$name" 0
      expect_no_message "$name"
      expect_restored "$name"
    done
    # The claimed length is 6 s: ending with the decoded 4 s would be too soon.
    elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
    ((elapsed >= 5000)) || fail "claims-more ended after $elapsed ms, before its 6 s"
    ;;

  sound)
    # The sound device goes away while playing: the music clock still runs to
    # the end and the program ends normally.
    export HOME=$tmp XDG_RUNTIME_DIR=$tmp XDG_CONFIG_HOME=$tmp/config
    unset DISPLAY DBUS_SESSION_BUS_ADDRESS PULSE_COOKIE
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
      --disable-shm=yes -L "module-null-sink sink_name=pwfaults rate=48000 channels=2" \
      -L "module-native-protocol-unix socket=$tmp/native auth-anonymous=1" >"$tmp/pulse.log" 2>&1 &
    pulse=$!
    pids+=($pulse)
    export PULSE_SERVER=unix:$tmp/native
    within 100 pactl info >/dev/null 2>&1 || { cat "$tmp/pulse.log"; fail "pulseaudio did not start"; }
    # Before it goes, the server stops answering (SIGSTOP): Escape and
    # SIGTERM still end the program within two seconds.
    for name in device-gone stalled-escape stalled-term; do
      workdir "$name" "$short"
      session "$name" 100 60
      launch "$name" "SDL_AUDIODRIVER=pulseaudio"
    done
    case_name="device gone"
    wait_start device-gone stalled-escape stalled-term
    within 30 bash -c "[[ \$(pactl list short sink-inputs | wc -l) -ge 3 ]]" ||
      fail "not playing on the sound server"
    sleep 1
    kill -STOP "$pulse"
    sleep 1
    t send-keys -t stalled-escape Escape
    kill -TERM "$(program_pid stalled-term)"
    for name in stalled-escape stalled-term; do
      case_name="$name with the sound server stopped"
      finish "$name" 20
    done
    expect_status stalled-escape 0
    expect_status stalled-term 143
    for name in stalled-escape stalled-term; do
      case_name="$name with the sound server stopped"
      expect_no_message "$name"
      expect_restored "$name"
    done
    case_name="device gone"
    kill -KILL "$pulse"
    wait "$pulse" 2>/dev/null || true
    finish device-gone 150
    expect_status device-gone 0
    expect_no_message device-gone
    expect_restored device-gone
    ;;

  jobs)
    # Started in the background: it stops before it touches the screen, and
    # plays once brought to the foreground.
    case_name="started in the background"
    workdir bg "$short"
    session bg 100 60
    type_line bg "'$program' 2>err &"
    within 50 stopped bg || fail "not stopped in the background"
    [[ $(t display -p -t bg '#{alternate_on} #{cursor_flag}') == "0 1" ]] ||
      fail "touched the screen from the background"
    type_line bg "fg"
    wait_start bg
    t send-keys -t bg Escape
    finish bg 30
    expect_status bg 0
    expect_no_message bg
    expect_restored bg
    # Stopped from outside, then brought back with fg: the shell's modes were
    # on the terminal meanwhile; the program takes its own back, so Escape
    # still works.
    case_name="stopped from outside"
    workdir stop "$music"
    session stop 100 60
    launch stop
    wait_start stop
    kill -STOP "$(program_pid stop)"
    within 30 stopped stop || fail "not stopped by SIGSTOP"
    type_line stop "fg"
    within 30 bash -c "! ps -o stat= -p $(program_pid stop) | grep -q T" || fail "not continued by fg"
    sleep 1
    t send-keys -t stop Escape
    finish stop 30
    expect_status stop 0
    expect_no_message stop
    expect_restored stop
    ;;

  *) echo "unknown group $group"; exit 2 ;;
esac
echo "PASS [$group]"
