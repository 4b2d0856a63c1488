#!/usr/bin/env bash
# cartix-preview's cost per picture, side by side in one run: making the
# pictures of 30 carts, against starting the program as often and stopping
# at once (the share the start takes, mostly loading libmgba's libraries),
# and against making them into a cache that already holds 16,000 pictures
# (what the trim after each picture costs). Prints the medians, the ratios
# and the peak memory of one picture of a 32 KiB and of an 8 MiB cart.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
runs=${PREVIEW_RUNS:-5}
count=${PREVIEW_CARTS:-30}
for tool in "$bin/cartix-preview" "$bin/cartgen"; do
  [ -x "$tool" ] || { echo "preview: $tool is not built" >&2; exit 1; }
done
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "preview: zip and unzip are needed" >&2; exit 1; }

work=$(mktemp -d "$build/bench-preview.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Carts that differ in their titles, so each has a CRC-32 of its own.
mkdir carts
for ((i = 1; i <= count; i++)); do
  "$bin/cartgen" "P$i.GB" "PREVIEW $i" 0x03 32768 picture
  zip -q "carts/P$i.ZIP" "P$i.GB" && rm "P$i.GB"
done
# The image's CRC-32 as the archive's directory gives it.
crc() { unzip -v "$1" | awk 'NR == 4 { print toupper($7) }'; }
jobs=()
for ((i = 1; i <= count; i++)); do jobs+=("carts/P$i.ZIP P$i.GB $(crc "carts/P$i.ZIP")"); done

# A cache holding 16,000 pictures besides the ones made.
"$bin/cartix-preview" carts/P1.ZIP P1.GB "$(crc carts/P1.ZIP)" sample >/dev/null
mkdir full
perl -e 'local $/; open my $in, "<:raw", $ARGV[0] or die; my $bytes = <$in>;
  for my $i (0 .. 15999) {
    open my $out, ">:raw", sprintf("full/%08X.preview", 0x10000000 + $i) or die; print $out $bytes;
  }' sample/*.preview

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

make_all() {  # into folder $1, emptied of the pictures made last time
  local folder=$1 job
  for job in "${jobs[@]}"; do rm -f "$folder/$(echo "$job" | awk '{ print $3 }').preview"; done
  local s=$(date +%s%N)
  for job in "${jobs[@]}"; do
    # shellcheck disable=SC2086
    "$bin/cartix-preview" $job "$folder"
  done
  echo $(( $(date +%s%N) - s ))
}
start_only() {
  local s=$(date +%s%N) i
  for ((i = 0; i < count; i++)); do "$bin/cartix-preview" 2>/dev/null || true; done
  echo $(( $(date +%s%N) - s ))
}

a=() b=() c=()
# Alternating runs, so all three see the same state of the machine.
for ((i = 0; i < runs; i++)); do
  a+=("$(make_all empty)")
  b+=("$(start_only)")
  c+=("$(make_all full)")
done
ma=$(printf '%s\n' "${a[@]}" | median)
mb=$(printf '%s\n' "${b[@]}" | median)
mc=$(printf '%s\n' "${c[@]}" | median)

"$bin/cartgen" BIG.GB "PREVIEW BIG" 0x19 8388608 picture
zip -q big.zip BIG.GB
peak() { /usr/bin/time -f %M "$bin/cartix-preview" "$@" 2>&1 >/dev/null | tail -1; }
small=$(peak carts/P1.ZIP P1.GB "$(crc carts/P1.ZIP)" memory)
large=$(peak big.zip BIG.GB "$(crc big.zip)" memory)

awk -v n="$count" -v a="$ma" -v b="$mb" -v c="$mc" -v s="$small" -v l="$large" 'BEGIN {
  printf "%-34s %7.1f ms a picture; the start alone %5.1f ms (ratio %.2f)\n", "cartix-preview " n " carts", a / n / 1e6, b / n / 1e6, b / a
  printf "%-34s %7.1f ms a picture (ratio %.2f to an empty cache)\n", "  into 16,000 cached pictures", c / n / 1e6, c / a
  printf "%-34s %7.1f MiB for a 32 KiB cart, %.1f MiB for an 8 MiB cart\n", "  peak memory", s / 1024, l / 1024
}'
