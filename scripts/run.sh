#!/usr/bin/env bash
# Installs what is missing, builds the `cv` tool, and runs the furthest
# headless milestone: generating a map (summary and picture), then a match of
# four computer players at the default level on a medium continental map for
# 12,000 ticks (20 game minutes), printing per seat its name, age,
# population, units, buildings, technologies, kills and losses, the winner if
# the match ended, the world's digest (the same on every run and thread
# count) and the game seconds per wall second, and drawing the world at the
# end; then 600 frames of that match drawn headless through the engine
# layer (the extension loaded as an engine loads it, a session resuming the
# saved match, a game view under the scene root, the camera on a loop over
# the seats' homes), with what the engine recorded per kind of frame, the
# library's CPU time per frame and the check that nothing is left alive at
# the end; then the air, sea and missile scenario with its script of
# commands: wings of fighters and bombers from an airport and a carrier,
# fleets firing by drill and a missile strike shot down, with the totals of
# what happened and what is still in the air; and 600 frames of that battle
# drawn from tick 100 at four times the speed with the camera over Bo's
# capital, where the sounds started (by name, too) show that the battle in
# view is heard.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Only the tool and what it links: the tests come with scripts/test.sh, the
# benchmarks with `--target benches`.
scripts/build.sh build --target cv
build/tools/cv version
build/tools/cv map --type continental --size medium --seed 1 --players 4 --png build/map.png
build/tools/cv match --type continental --size medium --seed 1 --players 4 --ai 4 --ticks 12000 \
  --png build/match.png --save build/match.save
build/tools/cv frames --load build/match.save --frames 600
build/tools/cv match --settings tools/cv/scenarios/air_sea.json \
  --commands tools/cv/scenarios/air_sea_commands.json --ticks 1500
build/tools/cv frames --settings tools/cv/scenarios/air_sea.json \
  --commands tools/cv/scenarios/air_sea_commands.json --ticks 100 --seat 1 --speed 4
