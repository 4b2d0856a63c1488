#!/usr/bin/env bash
# The catalogue build against the archiver work alone: cartix started
# headless on a directory of cart archives (Enter through the configuration
# and the build's listings, then Esc), side by side with a loop that starts
# Info-ZIP unzip once per archive on the same files, extracting the same
# member, and a loop of the shipped PKUNZIP doing the same (what is left of
# cartix's time is its own work).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
runs=${CATALOGUE_RUNS:-3}
command -v unzip >/dev/null || { echo "catalogue: unzip is not installed" >&2; exit 1; }
for tool in cartix pkzip pkunzip cartgen; do
  [ -x "$bin/$tool" ] || { echo "catalogue: $bin/$tool is not built" >&2; exit 1; }
done

work=$(mktemp -d "$build/bench-catalogue.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A cartix.cfg naming the archivers on C:.
config() {
  "$(dirname "$0")/../scripts/write-config" "$1" 0 0 0 0 0 \
    'C:\UTIL\VGB-DOS.EXE' 'C:\UTIL\PKUNZIP.EXE' 'C:\UTIL\PKZIP.EXE'
}

# tree NAME COUNT SIZES...: C: with the archivers, D:\GAMEBOY\GAMES with
# COUNT archives whose images take the sizes in turn.
tree() {
  local name=$1 count=$2
  shift 2
  local sizes=("$@") root=$work/$name
  mkdir -p "$root/C/UTIL" "$root/D/GAMEBOY/GAMES"
  ln -s "$bin/pkunzip" "$root/C/UTIL/PKUNZIP.EXE"
  ln -s "$bin/pkzip" "$root/C/UTIL/PKZIP.EXE"
  config "$root/C/CARTIX.CFG"
  local games=$root/D/GAMEBOY/GAMES
  for ((i = 0; i < count; i++)); do
    printf 'C%07d %s\n' "$i" "${sizes[i % ${#sizes[@]}]}"
  done | xargs -P "$(nproc)" -n 2 sh -c '
    cd "$0" && "$1/cartgen" "$2.GB" "CART $2" 1 "$3" && "$1/pkzip" -mex "$2.ZIP" "$2.GB" >/dev/null
  ' "$games" "$bin"
}

now() { date +%s%N; }

# The build: Enter after the configured paths, four for the build, Esc.
cartix_run() {
  local root=$work/$1
  (cd "$root/C" && CARTIX_DRIVES="C=$root/C;D=$root/D" CARTIX_CONSOLE=headless \
    CARTIX_KEYS='<Enter><Enter><Enter><Enter><Enter><Esc>' "$bin/cartix" >/dev/null)
}

# The archiver work alone: one extraction per archive, in the same folder.
# The images are removed afterwards, outside the timing, so deleting them
# counts as cartix's own work.
loop() {
  local root=$work/$1 tool=$2
  (cd "$root/D/GAMEBOY/GAMES" && export CARTIX_DRIVES="C=$root/C;D=$root/D" &&
    for zip in *.ZIP; do
      if [ "$tool" = unzip ]; then unzip -o -qq "$zip" "${zip%.ZIP}.GB"
      else "$root/C/UTIL/PKUNZIP.EXE" "$zip" "${zip%.ZIP}.GB" >/dev/null; fi
    done)
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure NAME COUNT REPEATS TARGET: alternating runs, medians in
# milliseconds; the ratio is cartix's build to the unzip loop.
measure() {
  local name=$1 count=$2 repeats=$3 target=$4 a=() b=() c=() s
  for ((r = 0; r < repeats; r++)); do
    s=$(now); cartix_run "$name"; a+=($(( ($(now) - s) / 1000000 )))
    s=$(now); loop "$name" unzip; b+=($(( ($(now) - s) / 1000000 )))
    rm -f "$work/$name"/D/GAMEBOY/GAMES/*.GB
    s=$(now); loop "$name" pkunzip; c+=($(( ($(now) - s) / 1000000 )))
    rm -f "$work/$name"/D/GAMEBOY/GAMES/*.GB
  done
  local dsc=$work/$name/D/GAMEBOY/GAMES/cartix.dsc
  [ "$(stat -c %s "$dsc")" -eq $((count * 58)) ] || { echo "catalogue: $name catalogued the wrong number of carts" >&2; exit 1; }
  local ma mb mc
  ma=$(printf '%s\n' "${a[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  mc=$(printf '%s\n' "${c[@]}" | median)
  awk -v l="$name" -v n="$count" -v a="$ma" -v b="$mb" -v c="$mc" -v t="$target" 'BEGIN {
    printf "%-12s cartix %7d ms  unzip loop %7d ms  ratio %.2f (target %.2f: %s)  pkunzip loop %7d ms  %.2f ms/cart\n",
           l, a, b, a / b, t, a / b <= t ? "met" : "MISSED", c, a / n
  }'
}

mixed=(32768 65536 131072 262144 524288 1048576)
tree small-300 300 32768
measure small-300 300 "$runs" 1.0
if [ "${CATALOGUE_LARGE:-1}" = 1 ]; then
  tree mixed-2500 2500 "${mixed[@]}"
  measure mixed-2500 2500 "$runs" 0.6
fi
