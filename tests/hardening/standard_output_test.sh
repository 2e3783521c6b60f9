#!/usr/bin/env bash
# Each program's --help and --version where the standard output cannot take
# them (a full device, a descriptor the user closed): status 1 and one line
# on the standard error stream that says so, never a silent failure.
#
# Usage: standard_output_test.sh PROGRAM...
set -uo pipefail
scratch=$(mktemp -d /tmp/pw-stdout.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
for program in "$@"; do
  name=${program##*/}
  for option in --help --version; do
    for output in full closed; do
      case $output in
        full) "$program" "$option" >/dev/full 2>"$scratch/err" ;;
        closed) "$program" "$option" >&- 2>"$scratch/err" ;;
      esac
      status=$?
      reason=$([[ $output == full ]] && echo "No space left on device" || echo "Bad file descriptor")
      expected="$name: cannot write the standard output: $reason"
      if [[ $status != 1 || $(cat "$scratch/err") != "$expected" ]]; then
        echo "FAIL [$name $option, output $output]: status $status, said '$(head -c 300 "$scratch/err")'"
        failures=$((failures + 1))
      fi
    done
  done
done
((failures == 0)) || exit 1
echo "standard output: every failed answer said so, status 1"
