#!/usr/bin/env bash
# The catalogue build against the archiver work it cannot avoid: cartix
# started headless on a directory of cart archives (Enter through the
# configuration and the build's listings, then Esc), side by side with a loop
# that only starts the configured PKUNZIP once per archive on the same files,
# extracting the same member. Prints both times, cartix's own share of its
# time, and how the build grows from 100 to 500 to 2000 archives.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
runs=${CATALOGUE_RUNS:-3}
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

# The archiver's share alone: PKUNZIP started once per archive, in the same
# DOS view, taking out the same member. The images are removed afterwards,
# outside the timing, so deleting them counts as cartix's own work.
unzip_loop() {
  local root=$work/$1
  (cd "$root/D/GAMEBOY/GAMES" && export CARTIX_DRIVES="C=$root/C;D=$root/D" &&
    for zip in *.ZIP; do
      "$root/C/UTIL/PKUNZIP.EXE" "$zip" "${zip%.ZIP}.GB" >/dev/null
    done)
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure NAME COUNT REPEATS: alternating runs, medians in milliseconds.
measure() {
  local name=$1 count=$2 repeats=$3 a=() b=() s
  for ((r = 0; r < repeats; r++)); do
    s=$(now); cartix_run "$name"; a+=($(( ($(now) - s) / 1000000 )))
    s=$(now); unzip_loop "$name"; b+=($(( ($(now) - s) / 1000000 )))
    rm -f "$work/$name"/D/GAMEBOY/GAMES/*.GB
  done
  local dsc=$work/$name/D/GAMEBOY/GAMES/cartix.dsc
  [ "$(stat -c %s "$dsc")" -eq $((count * 58)) ] || { echo "catalogue: $name catalogued the wrong number of carts" >&2; exit 1; }
  local ma mb
  ma=$(printf '%s\n' "${a[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  awk -v l="$name" -v n="$count" -v a="$ma" -v b="$mb" 'BEGIN {
    share = (a - b) / a
    printf "%-22s cartix %8d ms  pkunzip loop %8d ms  ratio %.2f  cartix share %4.1f%% (target < 30%%: %s)  %.2f ms/cart\n",
           l, a, b, a / b, 100 * share, share < 0.30 ? "met" : "MISSED", a / n
  }'
}

mixed=(32768 65536 131072 262144 524288 1048576)
tree mixed-100 100 "${mixed[@]}"
tree mixed-500 500 "${mixed[@]}"
tree small-100 100 32768
tree small-500 500 32768
tree small-2000 2000 32768
echo "archives of 32 KiB to 1 MiB images:"
measure mixed-100 100 "$runs"
measure mixed-500 500 "$runs"
echo "archives of 32 KiB images (growth):"
measure small-100 100 "$runs"
measure small-500 500 "$runs"
measure small-2000 2000 1
