#!/usr/bin/env bash
# Installs what is missing, builds, and runs the furthest headless milestone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
build/tools/cv version
