#!/usr/bin/env bash
# What .ci/run costs a new user: clones the given commit (default HEAD) into a
# fresh directory, runs .ci/run on two cores (taskset -c 0,1) with an empty
# compiler cache, and prints the wall time of each phase and the CPU seconds
# of the compiles, split by build (main g++ / sanitizer clang) and by kind
# (libraries, tests, tools and benchmarks), then the CPU seconds of each test
# run (measured again after the run, since ctest's children are not counted
# per phase). Links and cmake are the rest of the total.
#
#   scripts/ci_cost.sh [commit] [work directory (default: a new one under /tmp)]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# /usr/bin/time (Debian package `time`) is not on a fresh machine.
command -v /usr/bin/time >/dev/null || apt-get install -y -qq time >/dev/null
rev=${1:-HEAD}
work=${2:-$(mktemp -d)}
mkdir -p "$work"
git clone -q --no-hardlinks "$repo" "$work/src"
git -C "$work/src" checkout -q "$(git -C "$repo" rev-parse "$rev")"

# Every compile that misses the cache runs through this wrapper, which logs
# its CPU seconds and output file.
cat >"$work/cpu" <<'WRAP'
#!/usr/bin/env bash
"$@"; rc=$?
out=; prev=
for a in "$@"; do [ "$prev" = -o ] && out=$a; prev=$a; done
times >"$CV_CPU_LOG.$$"
cpu=$(tail -1 "$CV_CPU_LOG.$$" | awk '{ t = 0; for (i = 1; i <= 2; i++) { f = $i; sub(/s$/, "", f); split(f, a, "m"); t += a[1] * 60 + a[2] } print t }')
rm -f "$CV_CPU_LOG.$$"
echo "$cpu ${1##*/} $out" >>"$CV_CPU_LOG"
exit $rc
WRAP
chmod +x "$work/cpu"

export CCACHE_DIR=$work/ccache CCACHE_PREFIX=$work/cpu CV_CPU_LOG=$work/compiles.log
: >"$CV_CPU_LOG"
cd "$work/src"
# A trace with a time stamp on each line shows where each phase starts (set
# inside: bash takes no PS4 from the environment when run as root).
/usr/bin/time -f "%e s wall, %U s user, %S s sys" -o "$work/total" \
  taskset -c 0,1 bash -c 'PS4="+ \$EPOCHREALTIME "; set -x; . .ci/run' .ci/run >"$work/run.log" 2>"$work/trace.log" || {
  echo "ci_cost: .ci/run failed, see $work/run.log" >&2
  exit 1
}
end=$EPOCHREALTIME
echo "total: $(cat "$work/total")"
echo "phases (wall seconds from each traced top-level command to the next):"
grep -E '^\+\+ [0-9.]+ (scripts/|cmake|ctest|CXX=|GTEST_FILTER=)' "$work/trace.log" | awk -v end="$end" '
  { t = $2; $1 = $2 = ""; if (n) printf "  %7.1f  %s\n", t - t0, cmd; t0 = t; cmd = substr($0, 3); n++ }
  END { if (n) printf "  %7.1f  %s\n", end - t0, cmd }'
echo "compile CPU seconds:"
awk '{
  b = ($2 ~ /clang/) ? "sanitizer" : "main";
  k = ($3 ~ /_tests\.dir/) ? "tests" : ($3 ~ /CMakeFiles\/(data|core)\.dir/) ? "libraries" : "tools+benches";
  s[b " " k] += $1; t[b] += $1 } END { for (x in s) printf "  %-24s %8.0f\n", x, s[x]; for (x in t) printf "  %-24s %8.0f\n", x " total", t[x] }' "$work/compiles.log" | sort
echo "slowest compiles:"
sort -rn "$work/compiles.log" | head -12 | sed 's/^/  /'
for d in build build-asan; do
  filter='*'
  [ "$d" = build-asan ] && filter=-Sizes/ArchipelagoDigest.StableAtEverySize/gigantic
  GTEST_FILTER=$filter /usr/bin/time -f "%U %S" -o "$work/t.$d" taskset -c 0,1 ctest --test-dir "$d" --parallel 2 >/dev/null 2>&1 || true
  echo "test run CPU seconds ($d, again): $(awk '{ print $1 + $2 }' "$work/t.$d")"
done
echo "work directory: $work"
