#!/usr/bin/env bash
# Regenerates the README's pictures of the presentation, one per scene, with
# the recorder (step 10).
# usage: src/record/readme_pictures.sh PATH/TO/paintitwarm-record
set -euo pipefail
recorder=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
mkdir -p docs
# Music times inside each scene: all three title lines on the screen with
# "vorn" whole, the picture layers turning, the dot cube over the tunnel, and
# the closing text's first three lines over the dotted screen with "to"
# crossing the middle.
for shot in scene1:2610 scene2:40000 scene3:95000 scenex:110810; do
  "$recorder" --format png --at "${shot#*:}" --out "docs/${shot%%:*}.png"
done
