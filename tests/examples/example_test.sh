#!/usr/bin/env bash
# The example as a user of the library builds it: tfx installed into a
# temporary prefix, the example built against that prefix alone, once
# through CMake's find_package and once through pkg-config, then run at
# three sizes and on bad input.
# Usage: example_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "example: $*" >&2; exit 1; }
prefix=$scratch/prefix

cmake --install "$build" --component tfx_dev --prefix "$prefix" > "$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }

# Each installed header compiles on its own, with nothing but the prefix.
for header in "$prefix"/include/tfx/*.h; do
  printf '#include <tfx/%s>\n' "${header##*/}" |
    c++ -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I"$prefix/include" -x c++ - ||
    fail "${header##*/} does not compile on its own"
done

# Through CMake: nothing but the prefix to find it in.
cmake -S "$source/examples" -B "$scratch/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF \
  -DCMAKE_BUILD_TYPE=Release > "$scratch/cmake.log" 2>&1 || { cat "$scratch/cmake.log" >&2; fail "configure failed"; }
cmake --build "$scratch/cmake" > "$scratch/build.log" 2>&1 || { cat "$scratch/build.log" >&2; fail "CMake build failed"; }

# Through pkg-config: only the prefix's pkgconfig folder searched.
flags=$(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" pkg-config --cflags --libs tfx) ||
  fail "pkg-config does not find tfx in the prefix"
c++ -std=c++17 -O2 -Wall -Wextra -Werror "$source/examples/tfx_example.cpp" $flags -o "$scratch/pkg-example" ||
  fail "pkg-config build failed"

# A 64x40 picture: a colour ramp with a bright bar across it.
picture=$scratch/ramp.ppm
LC_ALL=C awk 'BEGIN {
    printf "P6\n# ramp\n64 40\n255\n"
    for (y = 0; y < 40; y++) for (x = 0; x < 64; x++) {
        bar = y >= 18 && y < 22
        printf "%c%c%c", bar ? 250 : x * 4, bar ? 250 : y * 6, bar ? 240 : 255 - x * 3
    }
}' > "$picture"

export LC_ALL=C.UTF-8
esc=$'\e'
for example in "$scratch/cmake/tfx-example" "$scratch/pkg-example"; do
  for size in 37x11 300x7 3x40; do
    columns=${size%x*} rows=${size#*x}
    "$example" "$picture" "$size" > "$scratch/out" || fail "${example##*/} $size failed"
    mapfile -t lines < "$scratch/out"
    [[ ${#lines[@]} == "$rows" ]] || fail "${example##*/} $size: ${#lines[@]} lines, not $rows"
    for line in "${lines[@]}"; do
      [[ $line == *"${esc}[0m" ]] || fail "${example##*/} $size: a line does not end with the colours reset"
      [[ $line == *"${esc}[38;2;"* || $line == *"${esc}[48;2;"* ]] || fail "${example##*/} $size: no 24-bit colour"
      text=$(sed "s/${esc}\[[0-9;]*m//g" <<< "$line")
      [[ ${#text} == "$columns" ]] || fail "${example##*/} $size: a line of ${#text} cells, not $columns"
    done
  done
done

# Bad input: one clear line each, exit status 1, nothing on the standard output.
printf 'P3\n2 2\n255\n' > "$scratch/plain.ppm"
printf 'P6\n4 4\n255\n\x01\x02' > "$scratch/short.ppm"
printf 'P6\n4 x\n255\n' > "$scratch/header.ppm"
while IFS='|' read -r args expected; do
  set +e
  # shellcheck disable=SC2086
  "$scratch/pkg-example" $args > "$scratch/out" 2> "$scratch/err"
  status=$?
  set -e
  [[ $status == 1 && ! -s $scratch/out ]] || fail "'$args': status $status"
  grep -q "^tfx-example: .*$expected" "$scratch/err" || fail "'$args': $(cat "$scratch/err")"
done <<END
$picture|usage
$picture 0x5|is not COLSxROWS
$picture 10x|is not COLSxROWS
$scratch/none.ppm 10x5|cannot open
$scratch/plain.ppm 10x5|is not a binary PPM
$scratch/short.ppm 10x5|ends before its last pixel
$scratch/header.ppm 10x5|damaged PPM header
END
echo "example: built through CMake and pkg-config from the installed library alone; 37x11, 300x7 and 3x40 as asked"
