#!/usr/bin/env bash
# The layer checks: which files may include which, by the rules of
# scripts/layer_rules.txt. The README's "The layer checks" says what each
# check reads and what is out of its reach.
#
#   scripts/check_layers.sh [DIR]
#     the include lines as spelled, in the folders that DIR's rules name
#     (scripts/check_layers_text.pl; DIR: this checkout by default)
#   scripts/check_layers.sh --compiled BUILD [DIR]
#     what a built Ninja build directory of DIR opened
#     (scripts/check_layers_compiled.pl); CV_JOBS preprocessors at a time
#     (default: every core)
#   scripts/check_layers.sh --probes
#     the checks' own cases: each mistake they must refuse, and what must
#     pass (scripts/layer_probes.pl); CV_JOBS cases at a time
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
case "${1:-}" in
  --compiled)
    if [ $# -lt 2 ] || [ $# -gt 3 ]; then echo "usage: $0 --compiled BUILD [DIR]" >&2; exit 2; fi
    exec perl "$scripts/check_layers_compiled.pl" "${3:-$(dirname "$scripts")}" "$2" "${CV_JOBS:-$(nproc)}" ;;
  --probes)
    [ $# -eq 1 ] || { echo "usage: $0 --probes" >&2; exit 2; }
    exec perl "$scripts/layer_probes.pl" "${CV_JOBS:-$(nproc)}" ;;
  -*)
    echo "usage: $0 [DIR] | --compiled BUILD [DIR] | --probes" >&2
    exit 2 ;;
  *)
    [ $# -le 1 ] || { echo "usage: $0 [DIR]" >&2; exit 2; }
    exec perl "$scripts/check_layers_text.pl" "${1:-$(dirname "$scripts")}" ;;
esac
