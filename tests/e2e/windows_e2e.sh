#!/usr/bin/env bash
# The Windows build under wine, in a detached 80x50 tmux session on a private
# socket, with a fresh wine prefix and no display.
#   windows_e2e.sh <case> <cross build dir> <music tool> <source dir> <work dir>
# Cases:
#   play-silent     no wave device: paintitwarm.exe plays silently on time, to
#                   the end of a short music, and exits with 0
#   play-sound      the same with a PulseAudio null sink: the music reaches it
#   missing-data    no data folder: the loading message and where it looked, exit status 1 at once
#   backend-silent  windows_backend_tests.exe without a wave device
#   backend-sound   windows_backend_tests.exe with the PulseAudio null sink
# Keys sent by tmux do not reach GetAsyncKeyState under wine's terminal console,
# so the played runs end by the end of the music, not by Escape.
set -uo pipefail

case_name=$1 build=$2 music_tool=$3 src=$4 work=$5
fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

case $case_name in
  play-* | missing-data) exe=$build/paintitwarm.exe ;;
  backend-*) exe=$build/windows_backend_tests.exe ;;
  *) fail "unknown case" ;;
esac
for tool in wine wineserver tmux; do
  command -v "$tool" > /dev/null || fail "$tool not found"
done
[[ -f $exe ]] || fail "$exe not built"

mkdir -p "$work"
tmp=$(mktemp -d "$work/$case_name.XXXXXX")
sock=pw-win-$case_name-$$
pulse_pid= record_pid=
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all HOME=$tmp
cleanup() {
  tmux -L "$sock" kill-server 2> /dev/null
  wineserver -k 2> /dev/null
  for pid in $record_pid $pulse_pid; do
    kill "$pid" 2> /dev/null && wait "$pid" 2> /dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# No add-on installers, and no sound driver but PulseAudio where the case wants sound.
with_sound=0
[[ $case_name == *-sound ]] && with_sound=1
overrides="mscoree,mshtml,winealsa.drv,wineoss.drv"
((with_sound)) || overrides+=",winepulse.drv"
export WINEDLLOVERRIDES="$overrides="

# A fresh prefix takes several seconds to set up: do it before the clock matters.
env -u DISPLAY -u WAYLAND_DISPLAY wineboot -i > "$tmp/wineboot.log" 2>&1
wineserver -w

run=$tmp/run
mkdir -p "$run"
program_env=()
case $case_name in
  play-*)
    mkdir -p "$run/data"
    for f in font.bmp 1.bmp; do
      [[ -f $src/data/$f ]] || fail "$src/data/$f missing"
      cp "$src/data/$f" "$run/data/"
    done
    "$music_tool" "$run/data/music.ogg" 8 || fail "could not make the test music"
    ;;
  backend-*)
    "$music_tool" "$run/music.ogg" 2 || fail "could not make the test music"
    program_env=(PW_TEST_MUSIC=music.ogg PW_TEST_MUSIC_MS=2000 PW_EXPECT_WAVE_DEVICE=$with_sound)
    ;;
esac

program_env+=(PULSE_SERVER=unix:$tmp/no-sound-server)
if ((with_sound)); then
  command -v pulseaudio > /dev/null && command -v pactl > /dev/null && command -v parec > /dev/null ||
    fail "pulseaudio, pactl and parec are needed"
  mkdir -p "$tmp/pulse"
  XDG_RUNTIME_DIR=$tmp/pulse PULSE_RUNTIME_PATH=$tmp/pulse \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    -L "module-null-sink sink_name=pwnull" \
    -L "module-native-protocol-unix socket=$tmp/pulse/native auth-anonymous=1" \
    > "$tmp/pulse.log" 2>&1 &
  pulse_pid=$!
  server=PULSE_SERVER=unix:$tmp/pulse/native
  program_env[-1]=$server
  for _ in $(seq 50); do
    env "$server" pactl info > /dev/null 2>&1 && break
    sleep 0.1
  done
  env "$server" pactl info > /dev/null 2>&1 || fail "the PulseAudio server did not start"
  env "$server" parec -d pwnull.monitor --raw --format=s16le --channels=2 --rate=48000 \
    > "$tmp/sink.raw" 2> /dev/null &
  record_pid=$!
fi

args=()
[[ $case_name == backend-* ]] && args=(--gtest_output=xml:result.xml)
printf -v launch 'cd %q && env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 %s wine %q %s 2> %q; echo $? > %q; exec sleep 600' \
  "$run" "$(printf '%q ' "${program_env[@]}")" "$exe" "${args[*]}" "$tmp/stderr" "$tmp/status"
tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 50 -s demo "$launch" || fail "tmux did not start"

mkdir -p "$tmp/panes"
deadline=$((SECONDS + 120))
n=0 sink_seen=0
while [[ ! -s $tmp/status ]]; do
  ((SECONDS < deadline)) || fail "no exit within 120 s"
  sleep 0.5
  tmux -L "$sock" capture-pane -p -e -t demo > "$tmp/panes/$(printf %04d $n)" 2> /dev/null
  n=$((n + 1))
  if ((with_sound && !sink_seen)) && [[ -n $(env "$server" pactl list sink-inputs short 2> /dev/null) ]]; then
    sink_seen=1
  fi
done
status=$(< "$tmp/status")

heard() {
  ((sink_seen)) || fail "no stream reached the PulseAudio sink"
  local loud
  loud=$(od -An -v -td2 -w2 "$tmp/sink.raw" | awk '$1 > 2000 || $1 < -2000 { n++ } END { print n + 0 }')
  # A run that reaches the sink leaves 46,000 to 110,000 loud samples, by how
  # much of the sound wine's output has sent when the test ends it; a silent
  # one none. An eighth of a second of both channels tells them apart.
  ((loud > 12000)) || fail "the sink heard almost nothing ($loud loud samples)"
}

case $case_name in
  missing-data)
    # The message goes to a file: no one to ask for a key, so no wait.
    [[ $status == 1 ]] || fail "exit status $status, expected 1"
    # The C runtime's text mode ends the line with a carriage return and a line feed.
    tr -d '\r' < "$tmp/stderr" | grep -qx 'An error occured when loading data/music.ogg' ||
      fail "stderr: $(cat "$tmp/stderr")"
    tr -d '\r' < "$tmp/stderr" | grep -q '^paintitwarm: no music.ogg in .*: run it from the folder that holds' ||
      fail "no line saying where the data were looked for: $(cat "$tmp/stderr")"
    grep -q 'Press a key' "$tmp/stderr" && fail "asked for a key with the message in a file"
    echo "PASS ($case_name): the loading message and where it looked, then exit status 1 at once"
    ;;
  backend-*)
    [[ -f $run/result.xml ]] || fail "no test report (exit status $status)"
    grep -q '<testcase name="OpensAndPresentsCellForCell" [^>]*result="completed"' "$run/result.xml" ||
      fail "the console test did not run: $(grep -A2 OpensAndPresents "$run/result.xml")"
    if [[ $status != 0 ]]; then
      tr -d '\r' < "$run/result.xml" | grep -A3 '<failure' >&2
      fail "exit status $status"
    fi
    ((with_sound)) && heard
    echo "PASS ($case_name): $(grep -o 'tests="[0-9]*" failures="0"' "$run/result.xml" | head -1)"
    ;;
  play-*)
    [[ $status == 0 ]] || fail "exit status $status, expected 0; stderr: $(cat "$tmp/stderr")"
    grep -qh 'Now is the perfect time to press alt + enter' "$tmp"/panes/* || fail "the tip never showed"
    grep -qh 'The demo will start in:' "$tmp"/panes/* || fail "the countdown never showed"
    # A frame of the presentation fills the window with characters in many colours.
    frames=0
    for pane in "$tmp"/panes/*; do
      glyphs=$(sed 's/\x1b\[[0-9;]*m//g' "$pane" | tr -d ' \n' | wc -m)
      colours=$(grep -o $'\e\\[[0-9;]*m' "$pane" | sort -u | wc -l)
      ((glyphs >= 1500 && colours >= 6)) && frames=$((frames + 1))
    done
    ((frames >= 3)) || fail "only $frames of $n panes showed a coloured frame"
    ((with_sound)) && heard
    echo "PASS ($case_name): $frames coloured frames in $n panes, exit status 0"
    ;;
esac
exit 0
