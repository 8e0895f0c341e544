#!/usr/bin/env bash
# What a header costs each file that includes it: compiles a file holding only
# `#include "<header>"` with clang's -ftime-trace, prints the CPU seconds of
# each header (slowest first) and, for those over the limit, the included
# headers, classes and templates that take the time. Run it before adding a
# family of records, and keep every simulation header under about a second.
#
#   scripts/time_trace.sh                 # the simulation and saved-state headers
#   scripts/time_trace.sh -l 0.5 core/src/sim/game.hpp core/src/sim/nav.hpp
#   scripts/time_trace.sh -k /tmp/traces  # keep the traces (open in chrome://tracing)
#
# Options: -l SECONDS (limit, default 1.0), -n N (lines of detail, default 8),
# -k DIR (keep the .json traces there). Exits with status 1 when a header is
# over the limit. Times are CPU seconds of the compiler at -O0, so a busy
# machine inflates them only a little; the details come from the trace.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=1.0 detail=8 keep=""
while getopts "l:n:k:" opt; do
  case $opt in
    l) limit=$OPTARG ;;
    n) detail=$OPTARG ;;
    k) keep=$OPTARG ;;
    *) sed -n '2,16p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
CXX=${CXX_TRACE:-clang++}

if (($# == 0)); then
  # The JSON side (`*_json.hpp`) includes the JSON library by design.
  set -- $(ls core/src/sim/*.hpp core/src/state/*.hpp core/src/state/*/*.hpp 2>/dev/null | grep -v '_json\.hpp$')
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "$keep" ] && mkdir -p "$keep"

# compile <header> <n>: prints "<cpu seconds> <header>" and leaves $work/<n>.json
compile() {
  local h=$1 n=$2 TIMEFORMAT='%3U %3S'
  printf '#include "%s"\n' "$h" >"$work/$n.cpp"
  local t
  t=$({ time "$CXX" -std=c++20 -I. -O0 -c -ftime-trace -ftime-trace-granularity=20000 \
    "$work/$n.cpp" -o "$work/$n.o" 2>"$work/$n.err"; } 2>&1) || {
    echo "time_trace: $h does not compile on its own:" >&2
    cat "$work/$n.err" >&2
    return 1
  }
  awk -v h="$h" '{ printf "%.2f %s\n", $1 + $2, h }' <<<"$t"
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

i=0
for h in "$@"; do
  compile "$h" "$i" >>"$work/times"
  [ -n "$keep" ] && cp "$work/$i.json" "$keep/$(echo "$h" | tr / _).json"
  echo "$i $h" >>"$work/index"
  i=$((i + 1))
done

status=0
printf '%8s  %s\n' "cpu s" "header (limit ${limit} s)"
while read -r secs h; do
  over=$(awk -v s="$secs" -v l="$limit" 'BEGIN { print (s > l) ? 1 : 0 }')
  printf '%8s  %s%s\n' "$secs" "$h" "$( ((over)) && echo "   <-- over" || true)"
  if ((over)); then
    status=1
    details "$work/$(awk -v h="$h" '$2 == h { print $1 }' "$work/index").json"
  fi
done < <(sort -rn "$work/times")
exit $status
