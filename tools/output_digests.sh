#!/bin/sh
# Prints a SHA-256 digest of every output the show and tfxconv can make from
# our own data: the whole show as cells at two step lists, casts in both
# colour modes, pictures at several moments, and tfxconv in every converter,
# colour mode, density and format. Run it on two builds and diff the lists
# to show that a change of structure changed no output by a byte.
#
#   tools/output_digests.sh BUILD_DIR > digests.txt
set -eu

if [ $# -ne 1 ]; then
    echo "usage: tools/output_digests.sh BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
record="$build/src/record/paintitwarm-record"
tfxconv="$build/src/tfxconv/tfxconv"
for tool in "$record" "$tfxconv"; do
    [ -x "$tool" ] || { echo "output_digests: $tool is not built" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM HUP
# The recorder finds data/ in its working folder; tfxconv's answers must not
# follow the terminal it happens to run in.
cd "$root"
unset TERM COLORTERM TERM_PROGRAM LC_TERMINAL

digest() { # NAME FILE
    printf '%s %s\n' "$(sha256sum < "$2" | cut -c1-64)" "$1"
}

# A combination tfxconv refuses is listed with its message, so that what is
# refused cannot change unseen either.
convert() { # NAME TFXCONV_ARGUMENT...
    label=$1
    shift
    rm -f "$scratch/out"
    if "$tfxconv" "$@" --out "$scratch/out" 2> "$scratch/err"; then
        digest "$label" "$scratch/out"
    else
        printf 'refused %s: %s\n' "$label" "$(cat "$scratch/err")"
    fi
}

for steps in 10 7,13,1,25; do
    "$record" --format cells --step "$steps" --out "$scratch/out"
    digest "cells step $steps" "$scratch/out"
done
for colour in "" --truecolor; do
    "$record" --format cast --step 40 $colour --out "$scratch/out"
    digest "cast step 40 ${colour:-16-colour}" "$scratch/out"
done
for at in 0 2610 8000 40000 63330 95000 110810 120000; do
    "$record" --format png --at "$at" --out "$scratch/out"
    digest "png at $at" "$scratch/out"
done

# A picture with fine lines, flat areas, greys and transparency, at sizes
# that are not multiples of the demo's screen.
"$record" --format png --at 40000 --out "$scratch/layers.png"
pictures="$scratch/layers.png $root/data/1.bmp"
for picture in $pictures; do
    name=$(basename "$picture")
    for converter in symbols block halfblock ascii colascii; do
        for colours in 2 16 256 24; do
            for density in 1 2 4; do
                [ "$converter" = symbols ] && [ "$density" != 2 ] && continue
                for size in 80x50 123x37; do
                    convert "tfxconv $name $converter $colours $density $size" \
                        --converter "$converter" --colors "$colours" --density "$density" \
                        --size "$size" --cell-ratio 1/2 "$picture"
                done
            done
        done
        convert "tfxconv $name cells $converter" --format cells --converter "$converter" "$picture"
    done
    for format in sixel kitty iterm; do
        convert "tfxconv $name $format" --format "$format" --size 40x20 --cell-ratio 1/2 "$picture"
    done
done

# The converters' other paths: a picture partly clear (a 32-bit TGA written
# here: a colour ramp whose alpha falls off from the middle, with a hole), on
# the terminal's background and on --bg; symbols in the CP437 and the ASCII
# character sets; blocks larger than the demo's screen both ways.
LC_ALL=C awk 'BEGIN {
    w = 96; h = 64
    printf "%c%c%c%c%c%c%c%c%c%c%c%c", 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0
    printf "%c%c%c%c%c%c", w % 256, int(w / 256), h % 256, int(h / 256), 32, 40
    for (y = 0; y < h; y++) for (x = 0; x < w; x++) {
        d = (x - 48) * (x - 48) + (y - 32) * (y - 32)
        a = d < 100 ? 0 : (d > 1200 ? 0 : 255 - int(d / 5))
        if (a < 0) a = 0
        printf "%c%c%c%c", (x * 5 + y) % 256, (y * 4) % 256, (255 - x * 2) % 256, a
    }
}' > "$scratch/clear.tga"
for converter in symbols block halfblock colascii; do
    for colours in 16 256 24; do
        convert "tfxconv clear.tga $converter $colours" --converter "$converter" --colors "$colours" \
            --size 48x16 --cell-ratio 1/2 "$scratch/clear.tga"
        convert "tfxconv clear.tga $converter $colours on bg" --converter "$converter" --colors "$colours" \
            --size 48x16 --cell-ratio 1/2 --bg 203040 "$scratch/clear.tga"
    done
done
for locale in en_US.CP437 en_US.ISO-8859-1; do
    for picture in $pictures "$scratch/clear.tga"; do
        name=$(basename "$picture")
        for converter in symbols block halfblock; do
            for colours in 16 24; do
                (
                    LC_ALL=$locale
                    export LC_ALL
                    convert "tfxconv $name $converter $colours $locale" --converter "$converter" \
                        --colors "$colours" --size 60x30 --cell-ratio 1/2 "$picture"
                )
            done
        done
    done
done
for picture in $pictures; do
    name=$(basename "$picture")
    for converter in block halfblock ascii colascii; do
        for density in 1 2 4; do
            convert "tfxconv $name $converter 16 $density 170x120" --converter "$converter" --colors 16 \
                --density "$density" --size 170x120 --cell-ratio 1/2 "$picture"
        done
    done
done
