#!/usr/bin/env bash
# Installs what is missing, builds, and runs the furthest headless milestone:
# generating a map (summary and picture), then playing the bundled scenario
# headless: a match set up by a script (two nations at war, their buildings,
# armies, fleets and opening orders), stepped 3000 ticks, printing the
# camera point, each nation's units, buildings, kills and losses, a digest
# of the world and the ticks per second; then the air, sea and missile
# scenario with its script of commands: wings of fighters and bombers from
# an airport and a carrier, fleets firing by drill and a missile strike shot
# down, with the totals of what happened and what is still in the air.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Only the tool and what it links: the tests come with scripts/test.sh, the
# benchmarks with `--target benches`.
scripts/build.sh build --target cv
build/tools/cv version
build/tools/cv map --type continental --size medium --seed 1 --players 4 --png build/map.png
build/tools/cv match --settings tools/cv/scenarios/opening.json --ticks 3000
build/tools/cv match --settings tools/cv/scenarios/air_sea.json \
  --commands tools/cv/scenarios/air_sea_commands.json --ticks 1500
