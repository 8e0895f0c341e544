#!/usr/bin/env bash
# Configures and builds into the directory given as the first argument
# (default: build). Further arguments go to cmake's configure step, except
# that `--target T...` (last) builds only those targets instead of all.
#   scripts/build.sh build
#   scripts/build.sh build-asan -DCV_SANITIZE=ON --target core_tests
# CV_UNITY=ON in the environment makes it a unity build (each target's
# sources compiled in batches: a cold build in about half the time, an
# incremental one slower); unset or OFF, file by file. CV_EXTENSION=ON also
# builds the engine extension's shared library (every object then compiles
# position-independent) and the test of its exported symbols. CV_JOBS caps
# the parallel jobs (default: every core).
set -euo pipefail
dir=${1:-build}
shift || true
configure=()
while (($#)) && [ "$1" != --target ]; do
  configure+=("$1")
  shift
done
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCV_UNITY="${CV_UNITY:-OFF}" \
  -DCV_EXTENSION="${CV_EXTENSION:-OFF}" "${configure[@]}" >/dev/null
cmake --build "$dir" --parallel "${CV_JOBS:-$(nproc)}" "$@"
