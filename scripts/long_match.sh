#!/usr/bin/env bash
# The long run of the saved-state guard, too long for CI: eight computer
# players on a small continental map play 60,000 ticks (100 game minutes)
# straight through; the same match played in stretches of 5,000 ticks, each
# saved and loaded for the next, and every one of those saves loaded and
# played on to the end, must all end with the digest and the saved body's
# hash of the straight run. The straight run takes one thread, the resumed
# ones eight.
#   scripts/long_match.sh [TICKS [EVERY [SEATS [SEED]]]]   (default 60000 5000 8 1)
# Prints each run's digest and body hash, the last standings, and "same" or
# the first run that differs (exit status 1). Expects build/tools/cv
# (scripts/build.sh build --target cv).
set -euo pipefail
cd "$(dirname "$0")/.."
ticks=${1:-60000}
every=${2:-5000}
seats=${3:-8}
seed=${4:-1}
cv=build/tools/cv
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
match=(--type continental --size small --seed "$seed" --players "$seats" --ai "$seats")

# "digest X hash Y" of a run's output.
ends() { printf 'digest %s hash %s' "$(sed -n 's/^digest //p' "$1")" "$(sed -n 's/^body hash //p' "$1")"; }

start=$(date +%s)
"$cv" match "${match[@]}" --ticks "$ticks" --threads 1 --save "$work/through" >"$work/through.out"
want=$(ends "$work/through.out")
echo "through $ticks ticks: $want ($(($(date +%s) - start)) s)"
grep -E '^(player [0-9]|over|winner)' "$work/through.out"

status=0
check() { # name, output file
  local got
  got=$(ends "$2")
  echo "$1: $got"
  if [ "$got" != "$want" ]; then
    echo "$1 differs from the run through" >&2
    status=1
  fi
}

# Stretches: the first from the settings, the rest each from the save before.
"$cv" match "${match[@]}" --ticks "$every" --threads 1 --save "$work/save_$every" >/dev/null
for ((at = every; at + every < ticks; at += every)); do
  "$cv" match --load "$work/save_$at" --ticks "$every" --threads 8 --save "$work/save_$((at + every))" >/dev/null
done
"$cv" match --load "$work/save_$at" --ticks $((ticks - at)) --threads 8 --save "$work/stretches" >"$work/stretches.out"
check "in stretches of $every" "$work/stretches.out"

# Every save played on to the end in one go.
for ((at = every; at < ticks; at += every)); do
  "$cv" match --load "$work/save_$at" --ticks $((ticks - at)) --threads 8 --save "$work/from_$at" >"$work/from_$at.out"
  check "saved at $at, played on" "$work/from_$at.out"
done
if [ "$status" = 0 ]; then echo same; fi
echo "$(($(date +%s) - start)) s in all"
exit "$status"
