#!/usr/bin/env bash
# Configures and builds into the directory given as the first argument
# (default: build). Further arguments go to cmake's configure step.
set -euo pipefail
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
