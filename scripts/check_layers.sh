#!/usr/bin/env bash
# Checks that no file includes a header of a layer above its own:
#   data/ includes nothing of core/, client/, gd/ (nor of the other components
#   that sit beside or above core);
#   core/ includes nothing of client/, gd/ or audio/;
#   client/ includes nothing of gd/ nor of the engine-side components
#   (render/, audio/, assets/, engine/);
#   audio/ includes nothing of client/, render/ or assets/ (only core and data);
#   the map generators (data/src/map) include nothing of the definition
#   tables (data/src/data): what they need comes in through their options;
#   include paths start at the repository root (or an include directory):
#   a relative one (`../`, `./`) would pass every rule below unseen;
#   the engine-facing classes (gd/src, gd/extension) see only the bindings'
#   headers of the engine stand-in and never name its own namespaces.
# Prints every offending line and fails when there is one.
#
# The text check below reads include lines as they are spelled, which a
# macro, a continuation, an absolute path, a symlinked folder or another file
# extension walks past. It runs first because it needs no build and names
# the line; --compiled checks the same rules against what the compiler read
# (scripts/check_layers_compiled.pl): the files each object of a build
# opened (ninja's dependency records), and gd's translation units
# preprocessed, where the stand-in's namespaces are looked for with comments,
# continuations and macros gone.
#
#   scripts/check_layers.sh [DIR]   checks DIR's text (default: this checkout)
#   scripts/check_layers.sh --compiled BUILD [DIR]
#     checks a configured build directory of DIR (its compile_commands.json,
#     and the dependency records of whatever it has built); CV_JOBS
#     preprocessors at a time (default: every core)
#   scripts/check_layers.sh --probes
#     checks the checks: scratch trees, each with a file that must be
#     refused (and one of lines that must pass), are refused (passed);
#     CV_PROBES_SHOW=1 prints what the compiled check told each.
set -euo pipefail

if [ "${1:-}" = --compiled ]; then
  [ $# -ge 2 ] || { echo "usage: $0 --compiled BUILD [DIR]" >&2; exit 2; }
  exec perl "$(dirname "$0")/check_layers_compiled.pl" "${3:-$(dirname "$0")/..}" "$2" "${CV_JOBS:-$(nproc)}"
fi

if [ "${1:-}" = --probes ]; then
  self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  failed=0
  # probe <expected: pass|refuse> <file> <line...>: a scratch tree of that
  # one file, checked.
  probe() {
    local expect=$1 file=$2
    shift 2
    local tree
    tree=$(mktemp -d "$scratch/tree.XXXX")
    mkdir -p "$tree/$(dirname "$file")"
    printf '%s\n' "$@" >"$tree/$file"
    # Refused means refused for this file: the check names it.
    local got=pass
    "$self" "$tree" 2>"$tree.err" || got=refuse
    [ "$got" = refuse ] && ! grep -q "^$file:" "$tree.err" && got="a failure that does not name $file"
    if [ "$got" != "$expect" ]; then
      echo "layering probe: expected $expect, got $got: $file: $*" >&2
      cat "$tree.err" >&2
      failed=1
    fi
  }
  # A relative include into the stand-in's sources, from gd/src and through
  # the bindings' include directory.
  probe refuse gd/src/session/probe.cpp '#include "../../engine/src/host/access.hpp"'
  probe refuse gd/src/probe.cpp '#include <godot_cpp/../../src/host/access.hpp>'
  probe refuse core/src/sim/probe.hpp '#include "../../../client/src/world.hpp"'
  # gd/extension: the stand-in's sources, by path or by name.
  probe refuse gd/extension/probe.cpp '#include "engine/src/host/access.hpp"'
  probe refuse gd/extension/probe.cpp '#include_next "engine/src/testing/testing.hpp"'
  probe refuse gd/extension/probe.cpp 'using A = engine::host::Access;'
  # The host's namespace however spaced, or across lines.
  probe refuse gd/src/probe.cpp 'namespace engine :: host {' 'struct Access {};' '}'
  probe refuse gd/src/probe.cpp 'namespace engine {' 'namespace host {' 'struct Access {};' '}' '}'
  probe refuse gd/extension/probe.cpp 'int n = sizeof(engine :: host :: Access);'
  probe refuse gd/src/probe.cpp 'int n = sizeof(:: engine' '  :: host::Access);'
  # What gd/ writes today: the bindings' headers, the library's own, and
  # the sound scheduler's namespace audio::engine.
  probe pass gd/src/audio/probe.cpp '#include <godot_cpp/classes/node.hpp>' '#include "audio/src/audio.hpp"' \
    'void apply(const ::audio::engine::Op& op);' 'int n = audio :: engine :: VOICE_SLOTS;' \
    '// the engine calls this once a frame'

  # The compiled check, on scratch trees that hold a copy of the stand-in
  # and the probe's files, configured as a build would be: a compile
  # database and a ninja build that preprocesses each source (recording
  # what it opened, as a build's objects do).
  base=$scratch/base
  mkdir -p "$base/engine/src"
  cp -r "$(dirname "$self")/../engine/include" "$base/engine/"
  (cd "$(dirname "$self")/../engine/src" && find . -name '*.hpp' -exec cp --parents {} "$base/engine/src/" \;)
  # cprobe <pass|refuse> <file the refusal names> <words of its rule> <file>=<text>|<link>-><target> ...:
  # @ROOT@ in a text stands for the tree's absolute path.
  cprobe() {
    local expect=$1 named=$2 rule=$3
    shift 3
    local tree spec
    tree=$(mktemp -d "$scratch/ctree.XXXX")
    cp -al "$base/." "$tree/"
    for spec in "$@"; do
      if [[ $spec == *"->"* ]]; then
        mkdir -p "$tree/$(dirname "${spec%%->*}")"
        ln -s "${spec#*->}" "$tree/${spec%%->*}"
      else
        mkdir -p "$tree/$(dirname "${spec%%=*}")"
        printf '%s\n' "${spec#*=}" | sed "s|@ROOT@|$tree|g" >"$tree/${spec%%=*}"
      fi
    done
    mkdir "$tree/build"
    local compile="${CXX:-c++} -std=c++20 -I$tree -I$tree/engine/include"
    {
      echo '['
      local sep='' src
      while IFS= read -r src; do
        printf '%s{"directory": "%s", "command": "%s -o %s.o -c %s", "file": "%s"}\n' \
          "$sep" "$tree/build" "$compile" "$src" "$tree/$src" "$tree/$src"
        sep=,
      done < <(cd "$tree" && find . -path ./engine -prune -o -name '*.cpp' -print | sed 's|^\./||')
      echo ']'
    } >"$tree/build/compile_commands.json"
    {
      printf 'rule pp\n  command = %s -MD -MF $out.d -E $in -o $out\n  depfile = $out.d\n  deps = gcc\n' "$compile"
      (cd "$tree" && find . -path ./engine -prune -o -name '*.cpp' -print | sed 's|^\./||') |
        while IFS= read -r src; do printf 'build %s.i: pp %s\n' "${src//\//_}" "$tree/$src"; done
    } >"$tree/build/build.ninja"
    local got=pass
    if ! ninja -C "$tree/build" >"$tree.err" 2>&1; then
      got="a probe that does not preprocess"
    else
      CV_JOBS=2 "$self" --compiled "$tree/build" "$tree" 2>"$tree.err" || got=refuse
      if [ "$got" = refuse ] && ! { grep -q "^$named:" "$tree.err" && grep -qF "$rule" "$tree.err"; }; then
        got="a failure that does not name $named and the rule ($rule)"
      fi
    fi
    # CV_PROBES_SHOW=1 prints what each probe was told.
    [ -z "${CV_PROBES_SHOW:-}" ] || { echo "== $expect: $*" && cat "$tree.err"; } >&2
    if [ "$got" != "$expect" ]; then
      echo "layering probe (compiled): expected $expect, got $got: $*" >&2
      cat "$tree.err" >&2
      failed=1
    fi
  }
  host='"engine/src/host/access.hpp"'
  # Includes of the stand-in's sources that no include line spells.
  cprobe refuse gd/src/probe.cpp 'must not include engine/src' \
    "gd/src/probe.cpp=#define STAND_IN $host"$'\n#include STAND_IN'
  cprobe refuse gd/src/probe.cpp 'must not include engine/src' "gd/src/probe.cpp=/* the host */ #include $host"
  cprobe refuse gd/src/probe.cpp 'must not include engine/src' "gd/src/probe.cpp=#include \\"$'\n'"$host"
  cprobe refuse gd/extension/probe.cpp 'must not include engine/src' \
    'gd/extension/probe.cpp=#include "@ROOT@/engine/src/host/access.hpp"'
  cprobe refuse gd/src/probe.inc 'must not include engine/src' "gd/src/probe.inc=#include $host" \
    'gd/src/probe.cpp=#include "gd/src/probe.inc"'
  cprobe refuse gd/src/probe.cpp 'must not include engine/src' 'gd/src/host->../../engine/src/host' \
    'gd/src/probe.cpp=#include "gd/src/host/access.hpp"'
  # The stand-in's namespaces named however the text hides them.
  bindings='#include <godot_cpp/classes/object.hpp>'
  cprobe refuse gd/src/probe.cpp 'must not name the engine stand-in' \
    "gd/src/probe.cpp=$bindings"$'\nnamespace stand_in = engine;\nusing A = stand_in::host::Access;'
  cprobe refuse gd/src/probe.cpp 'must not name the engine stand-in' \
    "gd/src/probe.cpp=$bindings"$'\nusing A = engine /* the host */ :: host::Access;'
  cprobe refuse gd/src/probe.cpp 'must not name the engine stand-in' \
    "gd/src/probe.cpp=$bindings"$'\n#define STAND_IN engine\nusing A = STAND_IN::host::Access;'
  cprobe refuse gd/src/probe.cpp 'must not name the engine stand-in' \
    "gd/src/probe.cpp=$bindings"$'\nusing A = eng\\\nine::host::Access;'
  cprobe refuse gd/src/probe.cpp 'must not name the engine stand-in' \
    "gd/src/probe.cpp=$bindings"$'\nauto* probe(godot::Object* o) { return ::engine::host::Access::object_chain(o); }'
  cprobe refuse gd/extension/probe.cpp 'must not name the engine stand-in' \
    "gd/extension/probe.cpp=$bindings"$'\nconst unsigned long n = sizeof ::engine::host::Access::probe;'
  # The bindings-side alias of the host's access struct, which GDCLASS
  # befriends: named anywhere else, however spelled, it reaches the host.
  cprobe refuse gd/src/probe.cpp 'must not name the engine stand-in' \
    "gd/src/probe.cpp=$bindings"$'\nusing A = godot::internal::HostAccess;'
  cprobe refuse gd/src/probe.cpp 'must not name the engine stand-in' \
    "gd/src/probe.cpp=$bindings"$'\n#define KEY Host##Access\nstruct Probe { friend ::godot::internal::KEY; using A = ::godot::internal::KEY; };'
  # A `#line` directive does not make gd's lines the stand-in's; a file of
  # another component reached by a macro is seen by the dependency records.
  cprobe refuse gd/src/probe.cpp 'must not name the engine stand-in' \
    "gd/src/probe.cpp=$bindings"$'\n#line 1 "@ROOT@/engine/src/host/access.hpp"\nusing A = ::engine::host::Access;'
  cprobe refuse core/src/probe.cpp 'core/ must not include client/' 'client/src/world.hpp=struct World {};' \
    'core/src/probe.cpp=#define WORLD "client/src/world.hpp"'$'\n#include WORLD'
  # The tests' and tools' rules, where the test API opens some of the host's
  # headers itself: a test may read the test API, not the host's internals
  # through a macro; only cv frames may read gd/.
  cprobe refuse gd/tests/probe_test.cpp 'nothing else of engine/src' \
    'gd/tests/probe_test.cpp=#define VALUES "engine/src/variant/access.hpp"'$'\n#include VALUES'
  cprobe pass - - 'gd/tests/probe_test.cpp=#include "engine/src/testing/testing.hpp"'
  cprobe refuse tools/cv/probe.cpp 'tools/ must not include gd/' 'gd/src/view.hpp=struct View {};' \
    'tools/cv/probe.cpp=#define VIEW "gd/src/view.hpp"'$'\n#include VIEW'
  cprobe pass - - 'gd/src/view.hpp=struct View {};' 'tools/cv/frames_probe.cpp=#include "gd/src/view.hpp"'
  # What gd/ writes today: the bindings' headers and their GDCLASS, the
  # sound scheduler's namespace audio::engine, members named engine of other
  # names, and engine in text.
  cprobe pass - - 'gd/src/audio/probe.cpp=#include <godot_cpp/classes/node.hpp>
namespace audio::engine { struct Op {}; constexpr int VOICE_SLOTS = 4; }
namespace eng = ::audio::engine;
void apply(const ::audio::engine::Op& op);
int n = audio :: engine :: VOICE_SLOTS;
template <class T> struct Box { using engine = T; };
using B = Box<int>::engine;
int engine_count = 0;
const char* text = "::engine::host";
const char* lines = R"x(
#line 1 "engine/src/host/access.hpp"
::engine::host
)x";
// the engine calls this once a frame
class Probe : public godot::Node {
  GDCLASS(Probe, godot::Node)
};'
  exit $failed
fi

cd "${1:-$(dirname "$0")/..}"

status=0
sources=(--include='*.hpp' --include='*.cpp' --include='*.h')
# An include line, however written (#include_next too), up to its path.
include='^[[:space:]]*#[[:space:]]*(include|include_next|import)[[:space:]]*["<]'
# check <what> <directory> <pattern of forbidden include paths>
check() {
  local what=$1 dir=$2 pattern=$3
  [ -d "$dir" ] || return 0
  local hits
  hits=$(grep -rnE "${sources[@]}" "$include($pattern)" "$dir" || true)
  if [ -n "$hits" ]; then
    echo "layering: $what" >&2
    echo "$hits" >&2
    status=1
  fi
}

for d in data core client render audio assets engine gd tools bench fuzz; do
  check "$d/: include paths start at the repository root (no ./ or ../)" "$d" '([^">]*/)?\.\.?/'
done

check "data/ must not include core/, client/, gd/, render/, audio/, assets/, engine/ or godot_cpp/" \
  data '(core|client|gd|render|audio|assets|engine|godot_cpp)/'
check "core/ must not include client/, gd/, render/, audio/, assets/, engine/ or godot_cpp/" core \
  '(client|gd|render|audio|assets|engine|godot_cpp)/'
check "client/ must not include gd/, render/, audio/, assets/, engine/ or godot_cpp/" client '(gd|render|audio|assets|engine|godot_cpp)/'
check "data/src/map must not include data/src/data" data/src/map 'data/src/data/'
# The presentation's plain C++ stays engine-free and below the client.
check "render/ must not include client/, gd/, audio/, assets/, engine/ or godot_cpp/" render \
  '(client|gd|audio|assets|engine|godot_cpp)/'
for c in audio assets; do
  check "$c/ must not include client/, gd/, engine/ or godot_cpp/" "$c" '(client|gd|engine|godot_cpp)/'
done
check "audio/ must not include client/, render/ or assets/" audio '(client|render|assets)/'
# Model packs stand on the definitions alone (data/), below every drawing layer.
check "assets/ must not include core/, client/, render/, audio/, gd/ or engine/" assets '(core|client|render|audio|gd|engine)/'
# `cv frames` is the one part of the tool that plays the engine: it loads the
# extension into the engine layer's host and reads what the host recorded,
# as the extension's tests do. Its files (tools/cv/frames*) may include gd/,
# the bindings' headers and the engine's test API; no other tool file may.
tool_hits=$( ([ -d tools ] && grep -rlE "${sources[@]}" "$include(gd|engine|godot_cpp)/" tools) |
  grep -vE '^tools/cv/frames[^/]*\.(cpp|hpp)$' || true)
if [ -n "$tool_hits" ]; then
  echo "layering: tools/ must not include gd/, engine/ or godot_cpp/ (only tools/cv/frames* may)" >&2
  echo "$tool_hits" >&2
  status=1
fi
check "tools/cv/frames* may include the engine's test API (engine/src/testing/), nothing else of engine/" \
  tools 'engine/(include|src/(variant|core|classes|host|scene))/'
# The engine stand-in stands alone, and the engine-facing classes see only
# the bindings' public headers, never the stand-in's internals or test API
# (their tests, the benchmarks and the fuzz targets may use that API, and
# only that part of the stand-in's sources).
check "engine/ must not include data/, core/, client/, render/, audio/, assets/ or gd/" \
  engine '(data|core|client|render|audio|assets|gd)/'
for d in gd/src gd/extension; do
  check "$d must not include engine/" "$d" 'engine/'
done
# Every engine class names the engine's own access struct a friend; only the
# engine defines it, so the extension's sources never name the engine's
# namespaces at all (its tests may, through the test API): no `namespace
# engine`, and no `engine::` that is not a member of another namespace (as
# audio::engine is), however spaced and across lines.
gd_dirs=()
for d in gd/src gd/extension; do [ -d "$d" ] && gd_dirs+=("$d"); done
name_hits=
if ((${#gd_dirs[@]})); then
  # shellcheck disable=SC2016 # a perl program, not a shell expansion
  name_hits=$(find "${gd_dirs[@]}" \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 -r perl -0777 -ne '
      while (/\bnamespace\s+engine\b|\bengine\s*::/g) {
        my ($at, $hit) = ($-[0], $&);
        if ($hit !~ /^namespace/) {
          (my $before = substr($_, 0, $at)) =~ s/\s+$//;
          next if $before =~ /::$/ && substr($before, 0, -2) =~ /[\w>]\s*$/;
        }
        my $line = 1 + (substr($_, 0, $at) =~ tr/\n//);
        my $start = rindex($_, "\n", $at) + 1;
        my $end = index($_, "\n", $at);
        $end = length($_) if $end < 0;
        print "$ARGV:$line:", substr($_, $start, $end - $start), "\n";
      }')
fi
if [ -n "$name_hits" ]; then
  echo "layering: gd/src and gd/extension must not name the engine stand-in's own namespaces (engine::)" >&2
  echo "$name_hits" >&2
  status=1
fi
for d in gd/tests bench fuzz; do
  check "$d/ may include the engine's test API (engine/src/testing/), nothing else of engine/" \
    "$d" 'engine/(include|src/(variant|core|classes|host))/'
done
exit $status
