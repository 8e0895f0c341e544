#!/usr/bin/env bash
# What a header costs each file that includes it: compiles a file holding only
# `#include "<header>"` with clang's -ftime-trace, prints the CPU seconds of
# each header (slowest first), the same in multiples of a reference file (one
# including only <string>, <vector>, <optional>, <variant> and the ordered
# maps, which most simulation headers pay for), and, for the headers over their
# limit, the included headers, classes and templates that take the time. Run
# it before adding a family of records.
#
#   scripts/time_trace.sh                 # the simulation and saved-state headers
#   scripts/time_trace.sh -l 0.5 core/src/sim/game.hpp core/src/sim/nav.hpp
#   scripts/time_trace.sh -g -j 2         # also g++'s time; two compiles at once
#   scripts/time_trace.sh -k /tmp/traces  # keep the traces (open in chrome://tracing)
#   scripts/time_trace.sh -c -j 2         # what .ci/run checks
#
# Options: -l SECONDS (limit of a header without a budget below, default
# 1.0), -n N (lines of detail, default 8), -k DIR (keep the .json traces
# there), -g (time g++ too, the compiler of the main build; the limits apply
# to the slower of the two), -j N (compiles at once, default 1), -c (CI:
# every header of the libraries, the tools and the test fixtures, JSON sides
# included, each compiled alone once, so that one that does not include what
# it uses fails; only the budgets below are judged, since they are multiples
# of the reference and hold on a busy machine, while the one-second limit
# does not). Exits with status 1 when a header does not compile on its own
# or is over its limit. Times are CPU seconds of the
# compiler at -O0, so a busy machine inflates them only a little (budgets are
# in multiples of the reference, which a busy machine inflates less); the
# details come from the trace.
set -euo pipefail
cd "$(dirname "$0")/.."

# The headers that hold the world's records by value cost more than the
# limit; each may cost at most this many references, so that a new family of
# records that makes one of them heavier shows up here. Lower a budget when a
# header gets lighter; never raise one to let a change through without
# looking at the trace first. Set from one run on a busy shared machine
# (today's cost plus a quarter); on a quiet one, measure and lower them.
declare -A budget=(
  [core/src/sim/positions.hpp]=4.6
  [core/src/sim/systems_detail.hpp]=4.6
  [core/src/sim/people_detail.hpp]=4.5
  [core/src/sim/game_record.hpp]=4.4
  [core/src/sim/game.hpp]=4.3
  [core/src/sim/behavior.hpp]=3.4
  [core/src/state/codec/game_lists.hpp]=3.1
  [core/src/sim/air.hpp]=3.0
  [core/src/sim/entities.hpp]=3.0
  [core/src/sim/raft.hpp]=3.0
  [core/src/sim/commands.hpp]=2.9
  [core/src/sim/covert.hpp]=2.9
  [core/src/sim/people.hpp]=2.8
  [core/src/sim/game_settings.hpp]=2.6
  [core/src/sim/placement.hpp]=2.5
  [core/src/sim/convoy.hpp]=2.4
  [core/src/sim/nav.hpp]=2.3
  [core/src/state/codec.hpp]=2.1
  [core/src/sim/explore.hpp]=2.0
  [core/src/sim/player.hpp]=2.0
  [core/src/sim/roads.hpp]=1.9
  [core/src/state/codec_fwd.hpp]=1.8
  [core/src/sim/game_lists.hpp]=1.6
  [core/src/sim/groups.hpp]=1.6
  [core/src/sim/tactics.hpp]=1.6
  [core/src/sim/faith.hpp]=1.5
  [core/src/sim/events.hpp]=1.4
  [core/src/sim/government.hpp]=1.4
  [core/src/sim/spatial.hpp]=1.3
  [core/src/sim/exec.hpp]=1.3
  [core/src/state/codec_map.hpp]=1.2
  [core/src/sim/pocket.hpp]=1.1
  [core/src/sim/territory.hpp]=1.1
  [core/src/sim/depletion.hpp]=1.0
  [core/src/sim/vision.hpp]=1.0
  [core/src/state/mod.hpp]=1.0
  [core/src/sim/meddling.hpp]=1.1
  [core/src/sim/player_setup.hpp]=0.6
  [core/src/sim/exec_rules.hpp]=0.5
)

limit=1.0 detail=8 keep="" gcc=0 jobs=1 ci=0
while getopts "l:n:k:gj:c" opt; do
  case $opt in
    l) limit=$OPTARG ;;
    n) detail=$OPTARG ;;
    k) keep=$OPTARG ;;
    g) gcc=1 ;;
    j) jobs=$OPTARG ;;
    c) ci=1 ;;
    *) sed -n '2,29p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
CXX=${CXX_TRACE:-clang++}
GXX=${GXX_TRACE:-g++}

if (($# == 0)) && ((ci)); then
  set -- $(find core data tools -name '*.hpp' | sort)
elif (($# == 0)); then
  # The JSON side (`*_json.hpp`) includes the JSON library by design.
  set -- $(ls core/src/sim/*.hpp core/src/state/*.hpp core/src/state/*/*.hpp 2>/dev/null | grep -v '_json\.hpp$')
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "$keep" ] && mkdir -p "$keep"

# cpu <compiler> <n> <flags...>: compiles $work/<n>.cpp, prints the CPU seconds
cpu() {
  local cxx=$1 n=$2 TIMEFORMAT='%3U %3S' t
  shift 2
  # clang writes the trace beside the object: $work/<n>.json
  local obj=$work/$n.o
  [ "$cxx" = "$CXX" ] || obj=$work/$n.other.o
  t=$({ time "$cxx" -std=c++20 -I. -O0 -c "$@" "$work/$n.cpp" -o "$obj" 2>"$work/$n.err"; } 2>&1) || {
    echo "time_trace: $(head -1 "$work/$n.cpp") does not compile on its own ($cxx):" >&2
    cat "$work/$n.err" >&2
    return 1
  }
  awk '{ printf "%.2f\n", $1 + $2 }' <<<"$t"
}

# compile <source line> <n>: writes "<n> <clang s> <g++ s or ->" to $work/<n>.time
# and leaves the trace in $work/<n>.json
compile() {
  local line=$1 n=$2 c g=-
  printf '%b\n' "$line" >"$work/$n.cpp"
  c=$(cpu "$CXX" "$n" -ftime-trace -ftime-trace-granularity=20000) || return 1
  ((gcc)) && { g=$(cpu "$GXX" "$n") || return 1; }
  echo "$n $c $g" >"$work/$n.time"
}

# details <trace>: the largest included headers, class parses and template
# instantiations (milliseconds of trace time, nested events counted in each).
details() {
  command -v python3 >/dev/null || { echo "    (python3 is needed for the details)"; return; }
  python3 - "$1" "$detail" <<'EOF'
import json, sys
events = json.load(open(sys.argv[1]))["traceEvents"]
n = int(sys.argv[2])
def top(kind, label):
    rows = {}
    for e in events:
        if e.get("name") == kind and "detail" in e.get("args", {}):
            d = e["args"]["detail"]
            rows[d] = max(rows.get(d, 0), e["dur"])
    for d, us in sorted(rows.items(), key=lambda r: -r[1])[:n]:
        print(f"    {label:<12} {us / 1000:7.0f} ms  {d[-110:]}")
top("Source", "include")
top("ParseClass", "class")
top("InstantiateClass", "instantiate")
top("InstantiateFunction", "function")
EOF
}

# The floor, then every header, `jobs` compiles at a time.
# The reference ("floor" here) is the least of three compiles, at the start,
# the middle and the end.
floor_src='#include <optional>\n#include <string>\n#include <variant>\n#include <vector>\n#include "data/src/util/collections.hpp"'
floor() {
  compile "$floor_src" f$1
  [ -f "$work/floor.time" ] || { cp "$work/f$1.time" "$work/floor.time"; return; }
  read -r _ c g <"$work/f$1.time"
  read -r _ fc fg <"$work/floor.time"
  awk -v c="$c" -v g="$g" -v fc="$fc" -v fg="$fg" 'BEGIN {
    printf "floor %s %s\n", (c < fc ? c : fc), (g == "-" ? g : (g < fg ? g : fg)) }' >"$work/floor.time"
}
floor 0
i=0
for h in "$@"; do
  echo "$i $h" >>"$work/index"
  compile "#include \"$h\"" "$i" &
  i=$((i + 1))
  (($# > 2 && i == $# / 2)) && floor 1
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || exit 1; done
done
while (($(jobs -rp | wc -l) > 0)); do wait -n || exit 1; done
floor 2

read -r _ floor_c floor_g <"$work/floor.time"

# rows: each header's time, ratio, budget and verdict, slowest first.
rows() {
  while read -r n h; do
    read -r _ c g <"$work/$n.time"
    local fc=$floor_c fg=$floor_g
    [ -f "$work/$n.floor" ] && read -r fc fg <"$work/$n.floor"
    # The slower compiler counts, each against its own floor.
    awk -v c="$c" -v g="$g" -v fc="$fc" -v fg="$fg" -v h="$h" -v b="${budget[$h]:-}" -v l="$( ((ci)) || echo "$limit")" -v n="$n" 'BEGIN {
      secs = c; r = c / fc
      if (g != "-") { if (g > secs) secs = g; if (g / fg > r) r = g / fg }
      over = (b != "") ? (r > b) : (l != "" && secs > l)
      printf "%s %.2f %s %s %.1f %s %s\n", n, secs, c, g, r, (b != "" ? b : (l != "" ? l "s" : "-")), over ? h "   <-- over" : h
    }'
  done <"$work/index" | sort -k2 -rn >"$work/rows"
}
rows
# A header over its limit is timed three times more, one compile at a time,
# each time beside a fresh compile of the reference, and keeps the least of
# its ratios: a busy machine (a two-core CI machine with neighbours) slows a
# stretch of compiles by more than a budget's margin now and then, and a
# reference timed at its quietest moment then makes every later header look
# heavier. A header that really got heavier stays over against a reference
# timed in the same moment.
retimed=0
while read -r n _s _c _g _r _b h; do
  [[ $h == *"<-- over" ]] || continue
  retimed=1
  read -r _ fc fg <"$work/floor.time"
  echo "$fc $fg" >"$work/$n.floor"
  for again in 1 2 3; do
    cp "$work/$n.time" "$work/$n.kept"
    cp "$work/$n.json" "$work/$n.kept.json" 2>/dev/null || true
    compile "#include \"${h%%   <-- over}\"" "$n" || exit 1
    compile "$floor_src" "r$n" || exit 1
    read -r _ c g <"$work/$n.time"
    read -r _ rc rg <"$work/r$n.time"
    read -r _ kc kg <"$work/$n.kept"
    read -r kfc kfg <"$work/$n.floor"
    # keeps the pair with the smaller ratio (clang's, which CI judges; g++'s
    # ratio, when timed, follows the same pair)
    if awk -v c="$c" -v rc="$rc" -v kc="$kc" -v kfc="$kfc" 'BEGIN { exit !(kc / kfc <= c / rc) }'; then
      mv "$work/$n.kept" "$work/$n.time"
      mv "$work/$n.kept.json" "$work/$n.json" 2>/dev/null || true
    else
      echo "$rc $rg" >"$work/$n.floor"
      rm -f "$work/$n.kept" "$work/$n.kept.json"
    fi
  done
done <"$work/rows"
((retimed)) && rows

status=0
printf '%8s %8s %8s %8s  %s\n' "clang s" "g++ s" "x ref" "budget" "header"
printf '%8s %8s %8s %8s  %s\n' "$floor_c" "$floor_g" 1.0 "" "(the reference file)"
while read -r n _ c g r b h; do
  printf '%8s %8s %8s %8s  %s\n' "$c" "$g" "$r" "$b" "$h"
  if [[ $h == *"<-- over" ]]; then
    status=1
    details "$work/$n.json"
  fi
done <"$work/rows"
[ -n "$keep" ] && for f in "$work"/[0-9]*.json; do
  n=$(basename "$f" .json)
  h=$(awk -v n="$n" '$1 == n { print $2 }' "$work/index")
  cp "$f" "$keep/$(echo "${h:-floor}" | tr / _).json"
done
exit $status
