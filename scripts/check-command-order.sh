#!/usr/bin/env bash
# A new user may run the demo command first and the test command after it, in
# one checkout. On a clean clone, configure as the demo command does, then as
# the test command does, and make sure the second still finds its tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q --no-hardlinks "$root" "$work/clone"
# The clone holds what is committed; the scripts under test are the working ones.
cp "$root"/scripts/*.sh "$root"/scripts/packages-*.txt "$work/clone/scripts/"
PW_CONFIGURE_ONLY=1 "$work/clone/scripts/run-demo.sh"
if ! PW_CONFIGURE_ONLY=1 "$work/clone/scripts/run-tests.sh"; then
  echo "check-command-order: after the demo command, the test command finds no tests" >&2
  exit 1
fi
echo "demo command, then test command: the tests are still configured"
