#!/usr/bin/env bash
# Regenerates the README's pictures of the presentation, one per scene, with
# the recorder (step 10).
# usage: src/record/readme_pictures.sh PATH/TO/paintitwarm-record
set -euo pipefail
recorder=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
mkdir -p docs
# Music times inside each scene: the titles, the picture layers turning, the
# dot cube over the tunnel, the closing text over the sphere.
for shot in scene1:3500 scene2:40000 scene3:95000 scenex:110000; do
  "$recorder" --format png --at "${shot#*:}" --out "docs/${shot%%:*}.png"
done
