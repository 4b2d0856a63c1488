#!/usr/bin/env bash
# cartix-import against Info-ZIP `zip -9` packing the same 1,000 cart-like
# images of 32 KiB, one archive each, side by side in one run. Prints the
# median times and the ratio.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
runs=${IMPORT_RUNS:-5}
count=${IMPORT_IMAGES:-1000}
for tool in "$bin/cartix-import" "$bin/cartgen"; do
  [ -x "$tool" ] || { echo "import: $tool is not built" >&2; exit 1; }
done
command -v zip >/dev/null || { echo "import: zip is not installed" >&2; exit 1; }
unset CARTIX_DRIVES

work=$(mktemp -d "$build/bench-import.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A proper header, then code and graphics that barely compress, padding and
# tables: random bytes, zeros and text, different in every image.
"$bin/cartgen" header.gb "BENCH CART" 1 32768
head -c 336 header.gb > header.bin
mkdir collection
for ((i = 1; i <= count; i++)); do
  { cat header.bin; head -c 16048 /dev/urandom; head -c 8192 /dev/zero; head -c 6144 /dev/urandom | base64 -w 0 | head -c 8192; } \
    > "collection/Bench Cart $i (World).gb"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ours() {
  rm -rf out && local s=$(date +%s%N)
  "$bin/cartix-import" collection out >/dev/null
  echo $(( $(date +%s%N) - s ))
}
theirs() {
  rm -rf out && mkdir out && local s=$(date +%s%N)
  for f in collection/*.gb; do
    zip -q -9 "out/$(basename "$f" .gb).zip" "$f"
  done
  echo $(( $(date +%s%N) - s ))
}

a=() b=()
# Alternating runs, so both see the same state of the machine.
for ((i = 0; i < runs; i++)); do
  a+=("$(ours)")
  b+=("$(theirs)")
done
ma=$(printf '%s\n' "${a[@]}" | median)
mb=$(printf '%s\n' "${b[@]}" | median)
awk -v l="cartix-import $count images" -v a="$ma" -v b="$mb" 'BEGIN {
  r = a / b
  printf "%-34s ours %7.2f ms  theirs %7.2f ms  ratio %.2f (target 1.50: %s)\n",
         l, a / 1e6, b / 1e6, r, r <= 1.5 ? "met" : "MISSED"
}'
