#!/usr/bin/env bash
# The long sweep of the client mirror, too long for CI: matches of computer
# players chosen to reach every rule the mirror carries (every map type,
# sizes tiny to gigantic, 2 to 24 seats, every level, rebellions on and
# fierce so that risings, revivals, secessions and unions happen, tactics on
# and off, start ages up to 8, every reveal setting and pace, depletion,
# captured cities, the bundled examples and scenarios), each played with
# `cv match --snapshots`: every seat's and a spectator's mirror follows its
# snapshots and is compared field by field with a mirror of one full
# snapshot every EVERY ticks (BETWEEN ticks in the replays of the later
# rounds and in the match of country renames, so that their checks fall on
# every place within a second, not only on whole seconds).
#   scripts/mirror_sweep.sh [-j JOBS] [-e EVERY] [-b BETWEEN] [-t MAX_TICKS] [-r ROUNDS] [-f FILTER]
# JOBS matches run at once (default: every core); EVERY defaults to 500,
# BETWEEN to 497;
# MAX_TICKS caps each row's ticks (default: the row's own, up to 36,000);
# ROUNDS plays each row of the table that many times with other seeds
# (default 2; the bundled files once); FILTER is a regular expression that
# the match names must match. Prints one
# line per match as it ends (name, ticks, seconds, the ticks between its
# checks, "mirror ok" for every
# viewer or each viewer's first difference, and the risings, revivals,
# secessions, unions and captures the match went through) and exits with
# status 1 when a match printed a difference, a snapshot breach, fewer
# "mirror ok" lines than its seats and the spectator, or failed.
# Expects
# build/tools/cv (scripts/build.sh build --target cv), or the cv named by $CV.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
every=500
between=497
cap=36000
filter=.
rounds=2
while getopts "j:e:b:t:r:f:" opt; do
  case $opt in
    j) jobs=$OPTARG ;;
    e) every=$OPTARG ;;
    b) between=$OPTARG ;;
    t) cap=$OPTARG ;;
    r) rounds=$OPTARG ;;
    f) filter=$OPTARG ;;
    *) exit 2 ;;
  esac
done
cv=${CV:-$PWD/build/tools/cv}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

nations=(greeks italians egyptians chinese british french germans mongolians japanese mexicans spanish
  turks russians americans koreans iranians brazilians argentineans colombians nigerians algerians
  moroccans southafricans norwegians)
levels=(easy moderate hard expert)

# settings NAME TYPE SIZE SEATS SEED EXTRA: a settings file of SEATS computer
# players of every level in turn, each on its own team, with EXTRA (JSON
# members, comma-led, or empty) after the players.
settings() {
  local name=$1 type=$2 size=$3 seats=$4 seed=$5 extra=$6 players="" i
  for ((i = 0; i < seats; i++)); do
    players+="${players:+, }{\"name\": \"P$i\", \"nation\": \"${nations[i]}\", \"team\": $i, \"ai\": \"${levels[(i + seed) % 4]}\"}"
  done
  printf '{"seed": %s, "mapType": "%s", "mapSize": "%s", "players": [%s]%s}\n' \
    "$seed" "$type" "$size" "$players" "$extra" >"$work/$name.json"
}

# The table: name, map type, size, seats, seed, ticks, extra settings.
rows=(
  "tiny-continental-2|continental|tiny|2|1|24000|, \"rebellions\": \"fierce\", \"tactics\": true"
  "tiny-lakes-3|lakes|tiny|3|2|24000|, \"rebellions\": \"on\", \"depletion\": \"fast\""
  "tiny-archipelago-2|archipelago|tiny|2|3|24000|, \"tactics\": true, \"startAge\": 6"
  "tiny-highlands-4|highlands|tiny|4|4|24000|, \"rebellions\": \"fierce\", \"reveal\": \"explored\""
  "tiny-world-2|world|tiny|2|5|24000|, \"startAge\": 8, \"tactics\": true"
  "tiny-mediterranean-3|mediterranean|tiny|3|6|24000|, \"pace\": \"epic\", \"rebellions\": \"on\""
  "small-continental-4|continental|small|4|7|36000|, \"rebellions\": \"fierce\", \"tactics\": true"
  "small-continental-4-war|continental|small|4|8|36000|, \"startAtWar\": true, \"everyoneMet\": true, \"rebellions\": \"on\", \"tactics\": true"
  "small-highlands-4-faith|highlands|small|4|404|24000|, \"reveal\": \"revealed\", \"rebellions\": \"on\", \"depletion\": \"fast\""
  "small-lakes-6|lakes|small|6|9|36000|, \"rebellions\": \"fierce\", \"depletion\": \"gradual\""
  "small-archipelago-4|archipelago|small|4|10|36000|, \"tactics\": true, \"rebellions\": \"on\""
  "small-archipelago-4-age5|archipelago|small|4|11|30000|, \"tactics\": true, \"startAge\": 5, \"startAtWar\": true"
  "small-mediterranean-5|mediterranean|small|5|12|36000|, \"rebellions\": \"fierce\", \"pace\": \"standard\""
  "small-world-6|world|small|6|13|36000|, \"rebellions\": \"on\", \"reveal\": \"explored\", \"tactics\": true"
  "small-highlands-3-age4|highlands|small|3|14|30000|, \"startAge\": 4, \"rebellions\": \"fierce\", \"startAtWar\": true"
  "small-continental-8-marathon|continental|small|8|15|30000|, \"pace\": \"marathon\", \"rebellions\": \"on\""
  "small-lakes-2-revealed|lakes|small|2|16|30000|, \"reveal\": \"revealed\", \"startAtWar\": true, \"everyoneMet\": true"
  "small-world-4-age7|world|small|4|17|24000|, \"startAge\": 7, \"tactics\": true, \"startAtWar\": true, \"everyoneMet\": true"
  "small-mediterranean-4-high|mediterranean|small|4|18|30000|, \"resources\": \"max\", \"rebellions\": \"fierce\", \"tactics\": true"
  "small-archipelago-6-pockets|archipelago|small|6|19|30000|, \"distribution\": \"pockets\", \"rebellions\": \"on\""
  "medium-continental-4|continental|medium|4|20|36000|, \"rebellions\": \"on\", \"tactics\": true"
  "medium-continental-8|continental|medium|8|21|30000|, \"rebellions\": \"fierce\", \"startAtWar\": true"
  "medium-world-12|world|medium|12|1111|24000|, \"rebellions\": \"on\", \"tactics\": true"
  "medium-lakes-6|lakes|medium|6|22|30000|, \"depletion\": \"moderate\", \"rebellions\": \"on\", \"reveal\": \"explored\""
  "medium-highlands-8|highlands|medium|8|23|30000|, \"rebellions\": \"fierce\", \"tactics\": true, \"startAge\": 3"
  "medium-archipelago-6|archipelago|medium|6|24|30000|, \"tactics\": true, \"startAge\": 6, \"startAtWar\": true"
  "medium-mediterranean-8|mediterranean|medium|8|25|24000|, \"rebellions\": \"on\", \"distribution\": \"clustered\""
  "large-continental-8|continental|large|8|26|24000|, \"rebellions\": \"on\", \"tactics\": true"
  "large-world-12|world|large|12|27|18000|, \"rebellions\": \"fierce\", \"startAtWar\": true"
  "large-archipelago-8|archipelago|large|8|28|18000|, \"tactics\": true, \"startAge\": 5"
  "huge-continental-8|continental|huge|8|29|15000|, \"rebellions\": \"on\", \"tactics\": true"
  "huge-highlands-8|highlands|huge|8|30|12000|, \"startAtWar\": true, \"everyoneMet\": true, \"rebellions\": \"fierce\""
  "gigantic-world-24|world|gigantic|24|31|12000|, \"rebellions\": \"on\", \"tactics\": true"
  "gigantic-continental-20|continental|gigantic|20|32|9000|, \"startAge\": 4, \"startAtWar\": true"
)
# The bundled settings and scenarios, the match of the README, two matches
# known to reach a rising with a faith (tick 21,911) and the revival of a
# fallen seat (tick 12,451), and one in which the seats rename their
# countries (with and without the article, to nothing, to their own name).
bundled=(
  "renames|--settings scripts/mirror_sweep/renames.json --commands scripts/mirror_sweep/renames_commands.json|12000|$between"
  "examples-ai_match|--settings examples/ai_match.json|20500"
  "examples-rising-long|--settings examples/rising.json|36000"
  "rising-faith|--settings scripts/mirror_sweep/rising_faith.json|24000"
  "revival-oil|--settings scripts/mirror_sweep/revival_oil.json|18000"
  "examples-ai_allies|--settings examples/ai_allies.json|24000"
  "examples-ai_war|--settings examples/ai_war.json|24000"
  "examples-ai_sea_war|--settings examples/ai_sea_war.json|24000"
  "examples-ai_silos|--settings examples/ai_silos.json|24000"
  "examples-match|--settings examples/match.json|12000"
  "examples-diplomacy|--settings examples/diplomacy.json --commands examples/diplomacy_commands.json|12000"
  "examples-rising|--settings examples/rising.json|32500"
  "scenario-opening|--settings tools/cv/scenarios/opening.json|12000"
  "scenario-air_sea|--settings tools/cv/scenarios/air_sea.json --commands tools/cv/scenarios/air_sea_commands.json|12000"
  "readme-medium-4|--size medium --ai 4 --players 4|22500"
  "small-8-seats|--size small --ai 8 --players 8 --level expert|30000"
)

jobs_file=$work/jobs
: >"$jobs_file"
for ((round = 0; round < rounds; round++)); do
  for row in "${rows[@]}"; do
    IFS='|' read -r name type size seats seed ticks extra <<<"$row"
    ((round == 0)) || name+="-r$round"
    [[ $name =~ $filter ]] || continue
    settings "$name" "$type" "$size" "$seats" "$((seed + 1000 * round))" "$extra"
    echo "$name|--settings $work/$name.json|$((ticks < cap ? ticks : cap))|$((round == 0 ? every : between))" >>"$jobs_file"
  done
done
for row in "${bundled[@]}"; do
  IFS='|' read -r name args ticks checks <<<"$row"
  [[ $name =~ $filter ]] || continue
  echo "$name|$args|$((ticks < cap ? ticks : cap))|${checks:-$every}" >>"$jobs_file"
done

# one NAME|ARGS|TICKS|EVERY: plays it and prints its line.
one() {
  local name ticks args checks start status verdict ok seats
  IFS='|' read -r name args ticks checks <<<"$1"
  start=$(date +%s)
  status=0
  # shellcheck disable=SC2086
  "$cv" match $args --ticks "$ticks" --mirror-every "$checks" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  if grep -q '^mirror differs' "$work/$name.out"; then
    verdict=$(grep '^mirror differs' "$work/$name.out" | sed 's/^mirror differs //' | paste -sd'|' | sed 's/|/ | /g')
    verdict="DIFFERS: $verdict"
  elif grep -q '^snapshot breach' "$work/$name.out"; then
    verdict="BREACH: $(grep '^snapshot breach' "$work/$name.out")"
  elif [ "$status" != 0 ]; then
    verdict="FAILED (status $status): $(tail -1 "$work/$name.err")"
  else
    # Every seat's mirror and the spectator's, or the check left one out.
    ok=$(grep -c '^mirror ok' "$work/$name.out" || true)
    seats=$(sed -n 's/^players [0-9]* (seats \([0-9]*\))$/\1/p' "$work/$name.out")
    if [ -n "$seats" ] && [ "$ok" = $((seats + 1)) ]; then
      verdict="mirror ok for $ok viewers"
    else
      verdict="SHORT: $ok viewers with \"mirror ok\", not the ${seats:-?} seats and the spectator"
    fi
  fi
  # What the match went through, from the run's rebel road and event totals.
  local seen
  seen=$(awk '$1 == "rebel" { n[$3]++ } $1 == "events" && $2 == "shots" { c = $NF }
    END { printf "risings %d (leaders %d), revived %d, seceded %d, unions %d, captures %d",
          n["agitator"], n["leader"], n["revived"], n["seceded"], n["united"] + n["absorbed"] + n["joined"], c }' \
    "$work/$name.out")
  printf '%-32s %6s ticks %5s s  every %4s  %s  (%s)\n' "$name" "$ticks" "$(($(date +%s) - start))" "$checks" \
    "$verdict" "$seen"
}
export -f one
export cv work

start=$(date +%s)
set +e
xargs -d '\n' -P "$jobs" -I{} bash -c 'one "$@"' _ {} <"$jobs_file" | tee "$work/lines"
set -e
total=$(wc -l <"$work/lines")
bad=$(grep -cv 'mirror ok for' "$work/lines" || true)
echo "$total matches, $bad with a difference or a failure, $(($(date +%s) - start)) s in all"
[ "$bad" = 0 ]
