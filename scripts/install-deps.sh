#!/usr/bin/env bash
# Installs the missing Debian packages of the lists it is given:
#   install-deps.sh demo         what the demo, the recorder and tfxconv need
#   install-deps.sh demo tests   that and what the tests add
#   install-deps.sh web          what building the browser site needs
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
(($#)) || set -- demo
missing=()
for list in "$@"; do
  file="$here/packages-$list.txt"
  [[ -f "$file" ]] || { echo "install-deps.sh: no package list '$list'" >&2; exit 2; }
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
  done < "$file"
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
