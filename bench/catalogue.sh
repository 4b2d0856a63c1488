#!/usr/bin/env bash
# The catalogue build against Info-ZIP unzip doing the same unpacking:
# cartix started headless on a folder of cart archives (Enter through the
# configuration and the build's listings, then Esc), side by side with a loop
# that, in the games folder itself, runs for each archive X.ZIP in turn
# `unzip -o -qq X.ZIP X.GB` and then removes X.GB, each its own process with
# its output on /dev/null. Then the time to the build's first listing in a
# terminal (tmux) against headless, and what a build writes to the terminal.
# The two sides alternate round by round; each figure is the median of the
# rounds, with their minimum and maximum in brackets.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
rounds=${CATALOGUE_RUNS:-5}
command -v unzip >/dev/null || { echo "catalogue: unzip is not installed" >&2; exit 1; }
for tool in cartix pkzip pkunzip cartgen; do
  [ -x "$bin/$tool" ] || { echo "catalogue: $bin/$tool is not built" >&2; exit 1; }
done

work=$(mktemp -d "$build/bench-catalogue.XXXXXX")
trap 'tmux -L "bench-catalogue-$$" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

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

# "median min max" of numbers, one a line.
spread() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'; }

drives() { echo "C=$work/$1/C;D=$work/$1/D"; }

# The whole build: Enter after the configured paths, four for the build, Esc.
cartix_run() {
  (cd "$work/$1/C" && CARTIX_DRIVES=$(drives "$1") CARTIX_CONSOLE=headless \
    CARTIX_KEYS='<Enter><Enter><Enter><Enter><Enter><Esc>' "$bin/cartix" >/dev/null)
}

unzip_loop() {
  (cd "$work/$1/D/GAMEBOY/GAMES" && for zip in *.ZIP; do
    unzip -o -qq "$zip" "${zip%.ZIP}.GB" >/dev/null 2>&1
    rm -f "${zip%.ZIP}.GB"
  done)
}

# measure NAME COUNT TARGET: the build against the unzip loop.
measure() {
  local name=$1 count=$2 target=$3 a=() b=() r=() s ta tb
  for ((round = 0; round < rounds; round++)); do
    s=$(now); cartix_run "$name"; ta=$(( ($(now) - s) / 1000000 ))
    s=$(now); unzip_loop "$name"; tb=$(( ($(now) - s) / 1000000 ))
    a+=("$ta") b+=("$tb") r+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { print a / b }')")
  done
  local dsc=$work/$name/D/GAMEBOY/GAMES/cartix.dsc
  [ "$(stat -c %s "$dsc")" -eq $((count * 58)) ] || { echo "catalogue: $name catalogued the wrong number of carts" >&2; exit 1; }
  read -r ma na xa < <(printf '%s\n' "${a[@]}" | spread)
  read -r mb nb xb < <(printf '%s\n' "${b[@]}" | spread)
  read -r mr nr xr < <(printf '%s\n' "${r[@]}" | spread)
  awk -v l="$name" -v n="$count" -v ma="$ma" -v na="$na" -v xa="$xa" -v mb="$mb" -v nb="$nb" -v xb="$xb" \
      -v mr="$mr" -v nr="$nr" -v xr="$xr" -v t="$target" 'BEGIN {
    printf "%-12s build %6d ms (%d-%d)  unzip loop %6d ms (%d-%d)  ratio %.2f (%.2f-%.2f) (target %.2f: %s)  %.2f ms/cart\n",
           l, ma, na, xa, mb, nb, xb, mr, nr, xr, t, mr <= t ? "met" : "MISSED", ma / n
  }'
}

# The last line of the build's first listing: that of the last archive.
listed() { printf -- '-C%07d.ZIP' $(($1 - 1)); }

# quit_after_build SESSION LAST: once the first listing ends with LAST, Enter
# through the build's waits and Esc out of the browser; waits for the end.
quit_after_build() {
  local tmux="tmux -L bench-catalogue-$$"
  until $tmux capture-pane -p -t "$1" | grep -qF -- "$2"; do sleep 0.005; done
  $tmux send-keys -t "$1" Enter Enter Enter Enter
  until $tmux capture-pane -p -t "$1" | grep -qF 'Current Command Line ='; do sleep 0.01; done
  $tmux send-keys -t "$1" Escape
  while $tmux has-session -t "$1" 2>/dev/null; do sleep 0.01; done
}

# first_listing NAME COUNT TARGET: from the Enter after the configured paths
# to the build's first listing, in a 100x30 tmux pane (of a server started
# beforehand) against headless, where the key script ends at that listing and
# the time to the Enter (a run whose script ends there) is taken off.
first_listing() {
  local name=$1 last=$(listed "$2") target=$3 a=() b=() r=() s ta tb t0
  command -v tmux >/dev/null || { echo "catalogue: tmux is not installed; no terminal figure" >&2; return; }
  local tmux="tmux -L bench-catalogue-$$"
  headless() {
    (cd "$work/$name/C" && CARTIX_DRIVES=$(drives "$name") CARTIX_CONSOLE=headless CARTIX_KEYS=$1 \
      "$bin/cartix" >/dev/null 2>&1) || true
  }
  $tmux -f /dev/null new-session -d -x 100 -y 30 -s idle "sleep 3600"
  for ((round = 0; round < rounds; round++)); do
    s=$(now); headless ''; t0=$(( $(now) - s ))
    s=$(now); headless '<Enter>'; tb=$(( ($(now) - s - t0) / 1000000 ))
    $tmux new-session -d -x 100 -y 30 -s run \
      "cd '$work/$name/C' && CARTIX_DRIVES='$(drives "$name")' TERM=tmux-256color exec '$bin/cartix'"
    until $tmux capture-pane -p -t run | grep -qF 'C:\UTIL\VGB-DOS.EXE'; do sleep 0.005; done
    s=$(now)
    $tmux send-keys -t run Enter
    until $tmux capture-pane -p -t run | grep -qF -- "$last"; do sleep 0.005; done
    ta=$(( ($(now) - s) / 1000000 ))
    quit_after_build run "$last"
    a+=("$ta") b+=("$tb") r+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { print a / b }')")
  done
  $tmux kill-server
  read -r ma na xa < <(printf '%s\n' "${a[@]}" | spread)
  read -r mb nb xb < <(printf '%s\n' "${b[@]}" | spread)
  read -r mr nr xr < <(printf '%s\n' "${r[@]}" | spread)
  awk -v l="$name" -v ma="$ma" -v na="$na" -v xa="$xa" -v mb="$mb" -v nb="$nb" -v xb="$xb" \
      -v mr="$mr" -v nr="$nr" -v xr="$xr" -v t="$target" 'BEGIN {
    printf "%-12s first listing in tmux %6d ms (%d-%d)  headless %6d ms (%d-%d)  ratio %.2f (%.2f-%.2f) (target %.2f: %s)\n",
           l, ma, na, xa, mb, nb, xb, mr, nr, xr, t, mr <= t ? "met" : "MISSED"
  }'
}

# terminal_traffic NAME COUNT: what cartix itself writes to the terminal, and
# its ioctl calls, for a whole build in tmux, to the browser and out again
# (under strace).
terminal_traffic() {
  local name=$1 last=$(listed "$2") log=$work/traffic.log
  command -v tmux >/dev/null && command -v strace >/dev/null || return 0
  strace -qq -o /dev/null true 2>/dev/null || return 0
  local tmux="tmux -L bench-catalogue-$$"
  $tmux -f /dev/null new-session -d -x 100 -y 30 -s run \
    "cd '$work/$name/C' && CARTIX_DRIVES='$(drives "$name")' TERM=tmux-256color exec strace -qq -y -o '$log' -e trace=write,ioctl '$bin/cartix'"
  until $tmux capture-pane -p -t run | grep -qF 'C:\UTIL\VGB-DOS.EXE'; do sleep 0.01; done
  $tmux send-keys -t run Enter
  quit_after_build run "$last"
  awk '/^write\([0-9]+<\/dev\/(tty|pts)/ { bytes += $NF } /^ioctl\(/ { calls++ }
       END { printf "%-12s a whole build in tmux writes %d bytes to the terminal, %d ioctl calls\n", "'"$name"'", bytes, calls }' "$log"
}

mixed=(32768 65536 131072 262144 524288 1048576)
tree small-300 300 32768
measure small-300 300 0.5
terminal_traffic small-300 300
if [ "${CATALOGUE_LARGE:-1}" = 1 ]; then
  tree mixed-2500 2500 "${mixed[@]}"
  measure mixed-2500 2500 0.5
  first_listing mixed-2500 2500 1.05
else
  first_listing small-300 300 1.05
fi
