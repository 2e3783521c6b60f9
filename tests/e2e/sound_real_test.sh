#!/usr/bin/env bash
# Real sound: plays the music into a PulseAudio null sink that this test starts
# on a socket of its own, records the sink's monitor, and checks that the
# recording is the decoded music, in order and without gaps.
#   sound_real_test.sh driver <sound_play> <sound_compare> [<sound_record>]
#                  the sound system alone, with the player stalled 100 ms three times
#   sound_real_test.sh demo <paintitwarm> <sound_compare> [<sound_record>]
#                  the whole demo in tmux
#   sound_real_test.sh offset <sound_play> <sound_compare> <sound_record>
#                                                 the music clock against the sound heard
#   sound_real_test.sh late <sound_play> <sound_compare> <sound_record>
#                  the same with the server stopped (SIGSTOP) as the music starts
#                  and continued 1.5 s later: the sound joins where the clock is
#   sound_real_test.sh stopped <paintitwarm> <sound_compare>
#                  the demo with the server stopped throughout: the tip and the
#                  countdown come at once, and Escape ends it within a second
# Run from the repository root.
#
# offset: the clock must show what is heard, within 10 ms. The player logs
# when its music clock (as the demo reads it) first shows each position; a
# recorder of our own takes the sink's monitor and logs, from the server's
# timing, when each chunk of the recording was played by the sink. parec
# would not do: what it records has been through its own buffering and the
# sink's, by amounts it does not tell. The server's latency figure for a
# monitor takes away both: it is negative by the sink's latency (the monitor
# sees a frame when the sink renders it, ahead of playing it) and counts the
# recorder's buffer. Both processes read CLOCK_MONOTONIC. sound_compare then
# finds every 100 ms mark of the music in the recording and compares the two
# times; the median decides, since a stall of the machine can shift a few.
#
# The program keeps 100 to 190 ms queued in the server, so that a stall of
# its own of 100 ms is not heard (the driver mode stalls it so). The recorder
# (sound_record where given, else parec) can lose sound too on a loaded
# machine; sound_record says when it did, so a failure names whose gap it
# was. A failed recording is tried again, up to three times, and every
# failure is shown; a real fault (wrong data, wrong order, regular gaps)
# fails every time.
set -uo pipefail
mode=$1 program=$2 compare=$3 recorder=${4:-}
root=$(pwd)
socket="pw-sound-$$"
tmp=""
pids=()

cleanup() {
  # A stopped server would hold its termination until it is continued.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; kill -CONT "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
  tmux -L "$socket" kill-server 2>/dev/null || true
  if [[ -n $tmp ]]; then
    if [[ -n ${PW_SOUND_KEEP:-} && -f $tmp/recording.raw ]]; then cp "$tmp/recording.raw" "$PW_SOUND_KEEP"; fi
    rm -rf "$tmp"
  fi
  tmp=""
}
trap cleanup EXIT

# Real-time scheduling for the test's own server and recorder where allowed:
# they should not be the ones to drop sound on a loaded machine.
realtime=()
if chrt -r 20 true 2>/dev/null; then realtime=(chrt -r 20); fi

attempt() {
  tmp=$(mktemp -d /tmp/pw-sound.XXXXXX)
  # A private server: its own home, runtime dir and socket, nothing of the user's.
  export HOME=$tmp XDG_RUNTIME_DIR=$tmp XDG_CONFIG_HOME=$tmp/config
  unset DISPLAY DBUS_SESSION_BUS_ADDRESS PULSE_COOKIE
  "${realtime[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --disable-shm=yes \
    -L "module-null-sink sink_name=pwtest rate=48000 channels=2 norewinds=1" \
    -L "module-native-protocol-unix socket=$tmp/native auth-anonymous=1" \
    >"$tmp/pulse.log" 2>&1 &
  local pulse_pid=$!
  pids+=($pulse_pid)
  export PULSE_SERVER=unix:$tmp/native
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  if ! pactl info >/dev/null 2>&1; then
    echo "FAIL: pulseaudio did not start"; cat "$tmp/pulse.log"; return 2
  fi
  # The server lowers its main thread, which serves the clients: raise it again.
  if ((${#realtime[@]})); then chrt -r -a -p 20 "$pulse_pid" >/dev/null 2>&1 || true; fi

  if [[ -n $recorder ]]; then
    "${realtime[@]}" "$recorder" pwtest.monitor "$tmp/recording.raw" "$tmp/timing.txt" 2>"$tmp/parec.log" &
  else
    "${realtime[@]}" parec -d pwtest.monitor --format=s16le --rate=48000 --channels=2 --raw \
      >"$tmp/recording.raw" 2>"$tmp/parec.log" &
  fi
  local parec_pid=$!
  pids+=($parec_pid)
  sleep 0.5

  local check_ms
  case $mode in
    driver)
      SDL_AUDIODRIVER=pulseaudio "$program" data/music.ogg 8 >"$tmp/play.out" &
      local play_pid=$!
      # The player stalls whole, as a loaded machine stalls it, for 100 ms at a
      # time: what it keeps queued must carry the sound over. The wait is
      # bash's own (a sleep process can take 50 ms more to start on a loaded
      # machine), and each stall is measured: a longer one is the test's.
      sleep 3
      local never stalls=""
      exec {never}<> <(:)
      for _ in 1 2 3; do
        local from=$EPOCHREALTIME
        kill -STOP "$play_pid"; read -rt 0.1 -u "$never"; kill -CONT "$play_pid"
        stalls+=" $(awk -v a="$from" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", (b - a) * 1000 }')"
        sleep 1
      done
      exec {never}<&-
      echo "the player stalled for (ms):$stalls"
      wait "$play_pid" || { echo "FAIL: $program failed"; return 2; }
      cat "$tmp/play.out"
      grep -qx "driver pulseaudio" "$tmp/play.out" || { echo "FAIL: not on the pulseaudio driver"; return 2; }
      local position
      position=$(awk '/^position/ {print $2}' "$tmp/play.out")
      (( position >= 7000 )) || { echo "FAIL: the clock reached only $position ms in 8 s"; return 2; }
      check_ms=$(( position - 500 ))
      ;;
    demo)
      # The countdown takes about 9 s; once the music is heard, let it play 7 s.
      tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 50 \
        "cd '$root' && env LANG=C.UTF-8 SDL_AUDIODRIVER=pulseaudio PULSE_SERVER='$PULSE_SERVER' \
         HOME='$HOME' XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR' '$program'; echo \$? > '$tmp/exit'; sleep 30"
      for _ in $(seq 300); do "$compare" --heard "$tmp/recording.raw" && break; sleep 0.1; done
      "$compare" --heard "$tmp/recording.raw" || { echo "FAIL: no sound within 30 s"; return 2; }
      sleep 7
      tmux -L "$socket" send-keys Escape
      for _ in $(seq 100); do [[ -s $tmp/exit ]] && break; sleep 0.1; done
      [[ -s $tmp/exit ]] || { echo "FAIL: the demo did not end on Escape"; return 2; }
      [[ $(cat "$tmp/exit") == 0 ]] || { echo "FAIL: exit code $(cat "$tmp/exit")"; return 2; }
      tmux -L "$socket" kill-server 2>/dev/null || true
      check_ms=5000
      ;;
    offset)
      SDL_AUDIODRIVER=pulseaudio "${realtime[@]}" "$program" data/music.ogg 6 "$tmp/clock.txt" >"$tmp/play.out" || {
        echo "FAIL: $program failed"; return 2; }
      grep -qx "driver pulseaudio" "$tmp/play.out" || { echo "FAIL: not on the pulseaudio driver"; return 2; }
      ;;
    late)
      kill -STOP "$pulse_pid"
      SDL_AUDIODRIVER=pulseaudio "${realtime[@]}" "$program" --at-once data/music.ogg 6 "$tmp/clock.txt" \
        >"$tmp/play.out" &
      local play_pid=$!
      sleep 1.5
      kill -CONT "$pulse_pid"
      wait "$play_pid" || { echo "FAIL: $program failed"; return 2; }
      grep -qx "driver pulseaudio" "$tmp/play.out" || { echo "FAIL: the sound never joined"; cat "$tmp/play.out"; return 2; }
      ;;
    stopped)
      kill -STOP "$pulse_pid"
      tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 50 \
        "cd '$root' && env LANG=C.UTF-8 SDL_AUDIODRIVER=pulseaudio PULSE_SERVER='$PULSE_SERVER' \
         HOME='$HOME' XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR' '$program'; echo \$? > '$tmp/exit'; sleep 30"
      # At once: a start that waited for the server would show nothing for a minute.
      local shown=""
      for _ in $(seq 50); do
        if tmux -L "$socket" capture-pane -p | grep -qF "The demo will start in:"; then shown=1; break; fi
        sleep 0.1
      done
      [[ -n $shown ]] || { echo "FAIL: no countdown within 5 s"; tmux -L "$socket" capture-pane -p; return 2; }
      tmux -L "$socket" capture-pane -p | grep -qF "Tip of the day:" || { echo "FAIL: no tip"; return 2; }
      sleep 1
      tmux -L "$socket" send-keys Escape
      local start_ns; start_ns=$(date +%s%N)
      for _ in $(seq 150); do [[ -s $tmp/exit ]] && break; sleep 0.02; done
      local elapsed=$((($(date +%s%N) - start_ns) / 1000000))
      [[ -s $tmp/exit ]] || { echo "FAIL: the demo did not end on Escape"; return 2; }
      [[ $(cat "$tmp/exit") == 0 ]] || { echo "FAIL: exit code $(cat "$tmp/exit")"; return 2; }
      # Within a second, with room for a loaded machine.
      ((elapsed <= 2000)) || { echo "FAIL: ended ${elapsed} ms after Escape"; return 2; }
      [[ $(tmux -L "$socket" display -p '#{alternate_on}') == 0 ]] || { echo "FAIL: alternate screen left on"; return 2; }
      echo "the demo ended ${elapsed} ms after Escape"
      return 0
      ;;
    *) echo "unknown mode $mode"; return 2 ;;
  esac

  sleep 0.5
  kill -INT "$parec_pid"
  wait "$parec_pid" 2>/dev/null || true
  if [[ $mode == offset ]]; then
    "$compare" --offset data/music.ogg "$tmp/recording.raw" "$tmp/timing.txt" "$tmp/clock.txt" 1000 5000 10
    return
  fi
  if [[ $mode == late ]]; then
    # From a second after the sound joined, the clock shows what is heard.
    "$compare" --late-offset data/music.ogg "$tmp/recording.raw" "$tmp/timing.txt" "$tmp/clock.txt" 2500 5500 10
    return
  fi
  "$compare" data/music.ogg "$tmp/recording.raw" "$check_ms" && return 0
  # Whose gap: the recorder tells the sound it lost itself; any other gap was
  # silence the sink played, the player's.
  if grep -q "lost sound" "$tmp/parec.log" 2>/dev/null; then
    echo "the recorder lost sound, not the player:"; cat "$tmp/parec.log"
  else
    echo "the player's sound had a gap (the recorder lost none)"
  fi
  return 1
}

for try in 1 2 3; do
  attempt
  result=$?
  cleanup
  # 0: the recording matched; 2: a failure that a second try cannot mend.
  if (( result == 0 )); then exit 0; fi
  if (( result == 2 )); then exit 1; fi
  echo "attempt $try: the recording did not match"
done
echo "FAIL: no attempt recorded the music whole"
exit 1
