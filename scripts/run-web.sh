#!/usr/bin/env bash
# Builds the browser site and serves it on this machine only, at
# http://127.0.0.1:8000/ (PORT=N for another port), until Ctrl-C.
#   run-web.sh [BUILD]   the build folder (default build-web)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-web}
port=${PORT:-8000}
if [[ ! "$port" =~ ^[0-9]{1,5}$ ]] || ((port < 1 || port > 65535)); then
  echo "run-web.sh: PORT must be a port number (1-65535), not '$port'" >&2
  exit 2
fi
"$root/scripts/build-web.sh" "$build"
echo "The show is at http://127.0.0.1:$port/ (Ctrl-C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$build/site"
