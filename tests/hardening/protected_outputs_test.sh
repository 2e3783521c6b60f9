#!/usr/bin/env bash
# Both tools' --out against files they must not replace, and names at the
# length limit. A file the user could not open for writing (mode 444, or
# another user's 644 in a folder anyone may write) is refused with one line
# and status 1 and stays as it was; a name of 250 characters is written,
# one too long for the folder is refused at once; nothing is left behind.
#
# Modes mean nothing to root: run as root, the tools run as `nobody`
# (setpriv), from copies in a folder that user can reach, and the cases
# that need another user's file are added. Otherwise they run as the user.
#
# Usage: protected_outputs_test.sh RECORDER TFXCONV DATA_DIR
set -euo pipefail
recorder=$1 tfxconv=$2 data=$3
scratch=$(mktemp -d /tmp/pw-protected.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
failures=0
fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }

mkdir "$scratch/bin" "$scratch/work"
cp "$recorder" "$tfxconv" "$scratch/bin/"
cp -r "$data" "$scratch/work/data"
# A 2x2 picture for tfxconv.
printf 'P3 2 2 255 255 0 0 0 255 0 0 0 255 255 255 255\n' >"$scratch/work/p.ppm"
chmod -R a+rX "$scratch"
run=()
if [[ $(id -u) == 0 ]]; then
  run=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups --)
  chown nobody "$scratch/work"
  case_name=setup
  [[ $("${run[@]}" id -u) != 0 ]] || { fail "the tools would run as root"; exit 1; }
fi
cd "$scratch/work"

declare -A tool_args=(
  [paintitwarm-record]="--until 50 --out"
  [tfxconv]="--out"
)
tool_tail() { [[ $1 == tfxconv ]] && echo p.ppm || true; }
listing() { ls -A | { grep -v '^data$\|^p\.ppm$' || true; } | sort | tr '\n' ' '; }

# check TOOL OUT STATUS ERR: the tool writes OUT; STATUS and the
# whole standard error are checked, and that the folder then holds exactly
# what it held, plus OUT where it succeeded.
check() {
  local tool=$1 out=$2 status=$3 err=$4 before after got
  before=$(listing)
  set +e
  # shellcheck disable=SC2086,SC2046
  "${run[@]}" "$scratch/bin/$tool" ${tool_args[$tool]} "$out" $(tool_tail "$tool") 2>"$scratch/err" >/dev/null
  got=$?
  set -e
  [[ $got == "$status" ]] || fail "$tool: status $got, not $status ($(head -c 300 "$scratch/err"))"
  [[ $(cat "$scratch/err") == "$err" ]] || fail "$tool: said '$(head -c 300 "$scratch/err")', not '$err'"
  after=$(listing)
  if [[ $status == 0 && $before != *"$out "* ]]; then
    before=$(printf '%s\n' $before "$out" | sort | tr '\n' ' ')
  fi
  [[ $after == "$before" ]] || fail "$tool: the folder holds '$after', not '$before'"
}

long=$(printf 'n%.0s' {1..246}).bin  # 250 characters
too_long=$(printf 'n%.0s' {1..252}).bin  # 256
for tool in paintitwarm-record tfxconv; do
  case_name="$tool read-only"
  echo kept >ro.txt
  [[ ${#run[@]} == 0 ]] || chown nobody ro.txt
  chmod 444 ro.txt
  check "$tool" ro.txt 1 "$tool: cannot open ro.txt for writing: Permission denied"
  cmp -s ro.txt <(echo kept) || fail "ro.txt was changed"
  [[ $(stat -c %a ro.txt) == 444 ]] || fail "ro.txt has mode $(stat -c %a ro.txt)"
  rm -f ro.txt

  case_name="$tool writable"
  echo old >own.txt
  [[ ${#run[@]} == 0 ]] || chown nobody own.txt
  chmod 640 own.txt
  check "$tool" own.txt 0 ""
  ! cmp -s own.txt <(echo old) && [[ $(stat -c %a own.txt) == 640 ]] || fail "own.txt not replaced with its mode kept"
  rm -f own.txt

  case_name="$tool long name"
  check "$tool" "$long" 0 ""
  [[ -s $long ]] || fail "nothing written to the 250-character name"
  rm -f "$long"
  case_name="$tool name too long"
  check "$tool" "$too_long" 1 "$tool: cannot open $too_long for writing: File name too long"

  if [[ ${#run[@]} != 0 ]]; then
    # root's file in a folder anyone may write to, without the sticky bit:
    # the user could rename over it, but not write it.
    case_name="$tool another user's file"
    chmod 777 .
    echo "root's" >theirs.txt
    chmod 644 theirs.txt
    check "$tool" theirs.txt 1 "$tool: cannot open theirs.txt for writing: Permission denied"
    cmp -s theirs.txt <(echo "root's") && [[ $(stat -c %U theirs.txt) == root ]] || fail "theirs.txt was changed"
    chmod 755 .
    # root replacing a user's file leaves it theirs.
    case_name="$tool owner kept"
    echo old >users.txt
    chown nobody users.txt
    saved=("${run[@]}")
    run=()
    check "$tool" users.txt 0 ""
    run=("${saved[@]}")
    ! cmp -s users.txt <(echo old) && [[ $(stat -c %U users.txt) == nobody ]] ||
      fail "users.txt now owned by $(stat -c %U users.txt)"
    rm -f theirs.txt users.txt
  fi
done
((failures == 0)) || exit 1
echo "protected outputs: refused and kept as they were${run:+ (run as nobody)}"
