#!/usr/bin/env bash
# Installs what is missing, builds the test programs (and the cv tool that
# their tests start), and runs the whole test suite. The benchmarks build with
# scripts/build.sh (and in the sanitizer pass of .ci/run).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build --target test_programs
ctest --test-dir build --output-on-failure --parallel "${CV_JOBS:-$(nproc)}"
