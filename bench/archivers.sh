#!/usr/bin/env bash
# PKZIP and PKUNZIP against Info-ZIP zip and unzip, side by side in one run.
# Each round times a batch of runs of ours and then a batch of theirs, each
# run in a folder prepared before the clock starts (so nothing but the tools
# are timed), and takes the ratio of the two batches; the figures printed
# are the medians over the rounds, with their minimum and maximum. Peak
# memory comes from /usr/bin/time.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
rounds=${ARCHIVER_ROUNDS:-15}
batch=${ARCHIVER_BATCH:-20}
for tool in "$bin/pkzip" "$bin/pkunzip"; do
  [ -x "$tool" ] || { echo "archivers: $tool is not built" >&2; exit 1; }
done
for tool in zip unzip /usr/bin/time; do
  command -v $tool >/dev/null || { echo "archivers: $tool is not installed" >&2; exit 1; }
done
unset CARTIX_DRIVES

work=$(mktemp -d "$build/bench-archivers.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Cart-like bytes: code and graphics that barely compress, padding, tables.
cart() (
  set +o pipefail  # head ends the pipe early on purpose
  size=$1
  { head -c $((size * 5 / 8)) /dev/urandom; head -c $((size / 4)) /dev/zero
    head -c "$size" /dev/urandom | base64 -w 0; } | head -c "$size"
)
cart 32768 > small.bin
cart 1048576 > large.bin
for n in small large; do
  mkdir "src-$n" && cp "$n.bin" "src-$n/GAME.GB"
  (cd "src-$n" && zip -q -9 "../$n.zip" GAME.GB)
done

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# "median min max" of numbers, one a line.
spread() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'; }

# A batch: `batch` runs, the i-th in folder run.i, of the commands given,
# separated by ";;" (run one after the other, each its own process). Prints
# the seconds it took.
batch() {
  local side=$1
  shift
  local start=$EPOCHREALTIME end cmd=()
  for ((i = 0; i < batch; i++)); do
    cd "$work/$side/run.$i"
    cmd=()
    for word in "$@"; do
      if [ "$word" = ";;" ]; then "${cmd[@]}" >/dev/null 2>&1 || true; cmd=(); else cmd+=("$word"); fi
    done
    "${cmd[@]}" >/dev/null 2>&1 || true
  done
  end=$EPOCHREALTIME
  cd "$work"
  awk -v s="$start" -v e="$end" 'BEGIN { print e - s }'
}

# prepare SIDE FILE...: fresh run folders, each holding copies of FILE
# ("src/NAME" copies to NAME).
prepare() {
  local side=$1
  shift
  rm -rf "$work/$side"
  for ((i = 0; i < batch; i++)); do
    mkdir -p "$work/$side/run.$i"
    for f in "$@"; do cp "$work/${f%%:*}" "$work/$side/run.$i/${f##*:}"; done
  done
}

# compare LABEL TARGET FILES -- OURS... -- THEIRS...: the batches alternate;
# the figures are per run, the medians of the rounds with their minimum and
# maximum.
compare() {
  local label=$1 target=$2
  shift 2
  local files=() ours=() theirs=()
  while [ "$1" != -- ]; do files+=("$1"); shift; done
  shift
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  local a=() b=() r=()
  for ((round = 0; round < rounds; round++)); do
    prepare ours "${files[@]}"
    prepare theirs "${files[@]}"
    sync
    local ta tb
    ta=$(batch ours "${ours[@]}")
    tb=$(batch theirs "${theirs[@]}")
    a+=("$(awk -v t="$ta" -v n="$batch" 'BEGIN { print 1000 * t / n }')")
    b+=("$(awk -v t="$tb" -v n="$batch" 'BEGIN { print 1000 * t / n }')")
    r+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { print a / b }')")
  done
  read -r ma na xa < <(printf '%s\n' "${a[@]}" | spread)
  read -r mb nb xb < <(printf '%s\n' "${b[@]}" | spread)
  read -r mr nr xr < <(printf '%s\n' "${r[@]}" | spread)
  awk -v l="$label" -v ma="$ma" -v na="$na" -v xa="$xa" -v mb="$mb" -v nb="$nb" -v xb="$xb" \
      -v mr="$mr" -v nr="$nr" -v xr="$xr" -v t="$target" 'BEGIN {
    printf "%-46s ours %.3f ms (%.3f-%.3f)  theirs %.3f ms (%.3f-%.3f)  ratio %.2f (%.2f-%.2f)", l, ma, na, xa, mb, nb, xb, mr, nr, xr
    if (t != "-") printf " (target %.2f: %s)", t, mr <= t ? "met" : "MISSED"
    printf "\n"
  }'
}

compare "pkunzip, one 32 KiB member / unzip -o -qq" 0.8 small.zip:GAME.ZIP -- \
  "$bin/pkunzip" GAME.ZIP -- unzip -o -qq GAME.ZIP
compare "pkunzip start alone (no archive) / true" 1.5 -- \
  "$bin/pkunzip" NONE.ZIP -- /bin/true
compare "pkunzip, one 1 MiB member / unzip -o -qq" - large.zip:GAME.ZIP -- \
  "$bin/pkunzip" GAME.ZIP -- unzip -o -qq GAME.ZIP
# pkzip syncs the new archive and its folder before -m deletes anything; the
# peer is zip followed by sync of the same two.
compare "pkzip -mex / zip -m -9 + sync, 32 KiB image" 0.8 small.bin:GAME.GB -- \
  "$bin/pkzip" -mex GAME.ZIP GAME.GB -- zip -q -m -9 GAME.ZIP GAME.GB ";;" sync GAME.ZIP .
compare "pkzip -mex / zip -m -9, 32 KiB image (no sync)" - small.bin:GAME.GB -- \
  "$bin/pkzip" -mex GAME.ZIP GAME.GB -- zip -q -m -9 GAME.ZIP GAME.GB
compare "pkzip start alone (--help) / true" - -- \
  "$bin/pkzip" --help -- /bin/true

# A 32 KiB save added to a 1 GiB stored archive: pkzip copies the archive
# through fixed buffers, so its memory does not grow with it. The time
# includes making the new archive durable (zip does not sync).
if [ "${ARCHIVER_BIG:-1}" = 1 ]; then
  mkdir big && head -c 1073741824 /dev/zero > big/BIG.BIN
  (cd big && zip -q -0 ../big.zip BIG.BIN) && rm -rf big
  cart 32768 > save.bin
  # One run in a fresh copy: prints its peak KiB and seconds.
  measured() {
    rm -rf one && mkdir one && cp big.zip one/GAME.ZIP && cp save.bin one/GAME.SAV && sync
    (cd one && /usr/bin/time -f '%M %e' -o ../time.out "$@" >/dev/null) && cat time.out
  }
  ours=() theirs=()
  for ((round = 0; round < 3; round++)); do
    ours+=("$(measured "$bin/pkzip" -ex GAME.ZIP GAME.SAV)")
    theirs+=("$(measured zip -q -9 GAME.ZIP GAME.SAV)")
  done
  rm -rf one big.zip

  # pkunzip on a 64 MiB member: large members stream through fixed buffers.
  mkdir huge && cart 67108864 > huge/HUGE.BIN && (cd huge && zip -q -6 ../huge.zip HUGE.BIN) && rm -rf huge
  mkdir one && (cd one && /usr/bin/time -f '%M %e' -o ../time.out "$bin/pkunzip" ../huge.zip >/dev/null)
  read -r kib secs < time.out
  awk -v k="$kib" -v s="$secs" 'BEGIN {
    printf "%-44s peak %6.1f MiB (bounded: %s)  %.2f s\n", "pkunzip, one 64 MiB member", k / 1024,
           k / 1024 < 64 ? "yes" : "NO", s
  }'
  rm -rf one huge.zip
  printf '%s\n' "${ours[@]}" | sort -n | tail -1 | {
    read -r kib _
    om=$(printf '%s\n' "${ours[@]}" | awk '{ print $2 }' | median)
    tm=$(printf '%s\n' "${theirs[@]}" | awk '{ print $2 }' | median)
    awk -v k="$kib" -v a="$om" -v b="$tm" 'BEGIN {
      printf "%-44s peak %6.1f MiB (target < 100: %s)  ours %.2f s  zip %.2f s  ratio %.2f\n",
             "pkzip, 32 KiB into a 1 GiB stored archive", k / 1024, k / 1024 < 100 ? "met" : "MISSED", a, b, a / b
    }'
  }
fi
