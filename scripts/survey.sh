#!/usr/bin/env bash
# Plays matches of computer players over several seeds and prints, per seed,
# how each ended (rule, tick, winners) or the standings at the last tick,
# with the blows and shots exchanged: a survey of how the computer players'
# matches go. The matches run one after another on one thread each.
#   scripts/survey.sh [SEEDS [TICKS [SEATS [SIZE]]]]   (default 10 60000 2 small)
# Expects build/tools/cv (scripts/build.sh build --target cv).
set -euo pipefail
cd "$(dirname "$0")/.."
seeds=${1:-10}
ticks=${2:-60000}
seats=${3:-2}
size=${4:-small}
for ((seed = 1; seed <= seeds; ++seed)); do
  out=$(build/tools/cv match --type continental --size "$size" --seed "$seed" --players "$seats" --ai "$seats" \
    --ticks "$ticks" --threads 1)
  echo "== seed $seed: $(grep '^digest' <<<"$out")"
  grep -E '^(player [0-9]|over|winner|ended|events|war )' <<<"$out" | sed 's/^/  /'
  grep -E '^game seconds per wall second' <<<"$out" | sed 's/^/  /'
done
