#!/usr/bin/env bash
# PKZIP and PKUNZIP against Info-ZIP zip and unzip on the same 1 MiB cart-like
# file, side by side in one run: pkunzip of a deflated member against
# `unzip -o -q`, and `pkzip -mex` (which syncs the archive to disk before it
# deletes the file) against `zip -m -9`. Prints the median times and ratios.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
runs=${ARCHIVER_RUNS:-31}
for tool in "$bin/pkzip" "$bin/pkunzip"; do
  [ -x "$tool" ] || { echo "archivers: $tool is not built" >&2; exit 1; }
done
for tool in zip unzip; do
  command -v $tool >/dev/null || { echo "archivers: $tool is not installed" >&2; exit 1; }
done
unset CARTIX_DRIVES

work=$(mktemp -d "$build/bench-archivers.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Much of a cart image is code and graphics that barely compress, some is
# padding and some is tables: random bytes, zeros and text.
{ head -c 655360 /dev/urandom; head -c 262144 /dev/zero; head -c 98304 /dev/urandom | base64 -w 0 | head -c 131072; } > cart.bin
mkdir ours theirs
cp cart.bin ours/GAME.GB && (cd ours && "$bin/pkzip" -ex GAME.ZIP GAME.GB >/dev/null && rm GAME.GB)
cp cart.bin theirs/GAME.GB && (cd theirs && zip -q -9 GAME.ZIP GAME.GB && rm GAME.GB)

# The median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One timed run in nanoseconds of "$@" in folder $1, after the setup $2.
timed() {
  local dir=$1 setup=$2
  shift 2
  (cd "$dir" && eval "$setup" && s=$(date +%s%N) && "$@" >/dev/null && echo $(( $(date +%s%N) - s )))
}

compare() {
  local label=$1 ours_setup=$2 ours_cmd=$3 theirs_setup=$4 theirs_cmd=$5
  local a=() b=()
  # Alternating runs, so both see the same state of the machine.
  for ((i = 0; i < runs; i++)); do
    a+=("$(timed ours "$ours_setup" $ours_cmd)")
    b+=("$(timed theirs "$theirs_setup" $theirs_cmd)")
  done
  local ma mb
  ma=$(printf '%s\n' "${a[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  awk -v l="$label" -v a="$ma" -v b="$mb" 'BEGIN {
    r = a / b
    printf "%-34s ours %7.2f ms  theirs %7.2f ms  ratio %.2f (target 1.50: %s)\n",
           l, a / 1e6, b / 1e6, r, r <= 1.5 ? "met" : "MISSED"
  }'
}

compare "pkunzip GAME.ZIP GAME.GB" \
  "rm -f GAME.GB" "$bin/pkunzip GAME.ZIP GAME.GB" \
  "rm -f GAME.GB" "unzip -o -q GAME.ZIP GAME.GB"
compare "pkzip -mex NEW.ZIP GAME.GB" \
  "rm -f NEW.ZIP && cp ../cart.bin GAME.GB" "$bin/pkzip -mex NEW.ZIP GAME.GB" \
  "rm -f NEW.ZIP && cp ../cart.bin GAME.GB" "zip -q -m -9 NEW.ZIP GAME.GB"
