#!/usr/bin/env bash
# Installs what is missing, builds, and runs the furthest headless milestone:
# generating a map (summary and picture), then building a match from a
# settings file and stepping it headless, printing a digest of the world.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
build/tools/cv version
build/tools/cv map --type continental --size medium --seed 1 --players 4 --png build/map.png
build/tools/cv match --settings examples/match.json --ticks 600
