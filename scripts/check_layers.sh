#!/usr/bin/env bash
# Checks that no file includes a header of a layer above its own, by the
# rules of scripts/layer_rules.txt (the one list of them: data <- core <-
# client, the presentation beside the client, the engine stand-in alone, the
# engine-facing classes on the bindings' headers alone, ...), and four more
# that keep those rules readable:
#   include paths start at the repository root (or an include directory):
#   a relative one (`../`, `./`) would pass every rule unseen;
#   no source holds a line directive (`#line`, or a GNU marker `# 1 "f" 1`):
#   only the preprocessor writes them, and the compiled check below reads
#   them as where each line came from;
#   no file is a symbolic link (in the rules' folders, or tracked anywhere):
#   a linked folder gives its files a second path;
#   the engine-facing classes (gd/src, gd/extension) never name the engine
#   stand-in's own namespaces.
# It reads the folders that the rules name (a new folder is added to the
# rules with its layer), and prints every offending line and fails when
# there is one.
#
# The text check below reads include lines as they are spelled, which a
# macro, a continuation, an absolute path or another file extension walks
# past. It runs first because it needs no build and names the line;
# --compiled checks the same rules against what the compiler read
# (scripts/check_layers_compiled.pl, whose top comment says how far each
# rule reaches): every source of every compile command under a rule, the
# files each unit of a build opened (ninja's dependency records, read again
# by the preprocessor where they are older than what they list), and gd's
# translation units preprocessed as they are compiled, where the stand-in's
# namespaces are looked for with comments, continuations and macros gone.
# Neither check is proof against a change written to get past it (see the
# README); both are there to catch mistakes.
#
#   scripts/check_layers.sh [DIR]   checks DIR's text (default: this checkout)
#   scripts/check_layers.sh --compiled BUILD [DIR]
#     checks a built Ninja build directory of DIR (every unit of its
#     compile_commands.json: by ninja's dependency records where it built the
#     object and nothing the record lists changed since, by the preprocessor
#     where not); fails when there are no records to read; CV_JOBS
#     preprocessors at a time (default: every core)
#   scripts/check_layers.sh --probes
#     checks the checks: scratch trees, each with a file that must be
#     refused (and one of lines that must pass), are refused (passed);
#     CV_JOBS probes at a time; CV_PROBES_SHOW=1 prints what the compiled
#     check told each.
set -euo pipefail

if [ "${1:-}" = --compiled ]; then
  [ $# -ge 2 ] || { echo "usage: $0 --compiled BUILD [DIR]" >&2; exit 2; }
  exec perl "$(dirname "$0")/check_layers_compiled.pl" "${3:-$(dirname "$0")/..}" "$2" "${CV_JOBS:-$(nproc)}"
fi

if [ "${1:-}" = --probes ]; then
  self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  # The probes run in the background, CV_JOBS at a time (default: every
  # core; each is a few short processes), each printing to a file of its own
  # and leaving a mark when it passed: what they printed is shown in their
  # order at the end, and one that left no mark (its verdict was not the one
  # expected, or a command of it failed) fails the probes.
  max_jobs=${CV_JOBS:-$(nproc)}
  probes=0
  spawn() {
    while (($(jobs -rp | wc -l) >= max_jobs)); do wait -n || true; done
    local n
    probes=$((probes + 1))
    printf -v n '%03d' "$probes"
    { "$@"; touch "$scratch/passed.$n"; } >"$scratch/out.$n" 2>&1 &
  }
  # probe [--rules=LINE] [--git] <expected: pass|refuse> <file> <line...>: a
  # scratch tree of that one file (of a symbolic link, for <link>-><target>),
  # checked. --rules=LINE: the tree has a rule list of its own, the
  # project's and LINE; --git: the tree is a git checkout that tracks it.
  probe() { spawn probe_tree "$@"; }
  # shellcheck disable=SC2317 # run through spawn
  probe_tree() {
    local rules='' git=''
    while [[ $1 == --* ]]; do
      case $1 in
        --rules=*) rules=${1#--rules=} ;;
        --git) git=1 ;;
      esac
      shift
    done
    local expect=$1 file=$2
    shift 2
    local tree
    tree=$(mktemp -d "$scratch/tree.XXXX")
    mkdir -p "$tree/$(dirname "${file%%->*}")"
    if [[ $file == *"->"* ]]; then
      ln -s "${file#*->}" "$tree/${file%%->*}"
      file=${file%%->*}
    else
      printf '%s\n' "$@" >"$tree/$file"
    fi
    if [ -n "$rules" ]; then
      mkdir "$tree/scripts"
      { cat "$(dirname "$self")/layer_rules.txt" && echo "$rules"; } >"$tree/scripts/layer_rules.txt"
    fi
    if [ -n "$git" ]; then
      git -C "$tree" init -q && git -C "$tree" add -A
    fi
    # Refused means refused for this file: the check names it.
    local got=pass
    "$self" "$tree" 2>"$tree.err" || got=refuse
    [ "$got" = refuse ] && ! grep -q "^$file:" "$tree.err" && got="a failure that does not name $file"
    if [ "$got" != "$expect" ]; then
      echo "layering probe: expected $expect, got $got: $file: $*"
      cat "$tree.err"
      return 1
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
  # A line directive, however written (after a comment, across a
  # continuation, with the `%:` digraph), in any component.
  probe refuse core/src/sim/probe.cpp 'int a;' '/* moved */ # 12 "core/src/sim/other.hpp" 1'
  # shellcheck disable=SC1003 # a continuation, not an escaped quote
  probe refuse gd/src/probe.hpp '%:\' 'line 3 "x.hpp"'
  probe refuse gd/src/probe.cpp 'int n = sizeof(:: engine' '  :: host::Access);'
  # A folder is read once a rule names it (the tree's own rule list).
  probe --rules='extras/ | | engine/ |' refuse extras/bridge.cpp '#include "engine/src/host/access.hpp"'
  # A symbolic link: in a folder that a rule names, or tracked anywhere.
  probe refuse 'audio/src/voices->../../client/src/net'
  probe --git refuse 'extras/voices->../audio/src'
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
  # cprobe [--build=HOW] [--edit=<file>=<text>] [--pch=<text>] <pass|refuse>
  #        <file the refusal names> <words of its rule>
  #        <file>=<text>|<link>-><target>|unity=<source> <source>... ...:
  # @ROOT@ in a text stands for the tree's absolute path; a unity= spec
  # compiles its sources as one batch of the build directory (as CMake's
  # unity files do), not one by one; every other .cpp of the tree, in the
  # build directory too (a generated source), is a unit of its own. HOW is
  # how much of the build there is: all (the default), none (configured
  # only), only:<source> (that unit alone), make (another generator's
  # directory), deps-fail (`ninja -t deps` fails). --edit rewrites a file
  # after the build (newer than every object), as an edit not yet built;
  # --pch gives every unit a precompiled header of that text.
  cprobe() { spawn cprobe_tree "$@"; }
  # shellcheck disable=SC2317 # run through spawn
  cprobe_tree() {
    local how=all edit='' pch=''
    while [[ $1 == --* ]]; do
      case $1 in
        --build=*) how=${1#--build=} ;;
        --edit=*) edit=${1#--edit=} ;;
        --pch=*) pch=${1#--pch=} ;;
      esac
      shift
    done
    local expect=$1 named=$2 rule=$3
    shift 3
    local tree spec batches=0
    tree=$(mktemp -d "$scratch/ctree.XXXX")
    cp -al "$base/." "$tree/"
    mkdir "$tree/build"
    for spec in "$@"; do
      if [[ $spec == unity=* ]]; then
        local src
        for src in ${spec#unity=}; do echo "#include \"$tree/$src\""; done >"$tree/build/batch_$((batches++)).cxx"
      elif [[ $spec == *"->"* ]]; then
        mkdir -p "$tree/$(dirname "${spec%%->*}")"
        ln -s "${spec#*->}" "$tree/${spec%%->*}"
      else
        mkdir -p "$tree/$(dirname "${spec%%=*}")"
        printf '%s\n' "${spec#*=}" | sed "s|@ROOT@|$tree|g" >"$tree/${spec%%=*}"
      fi
    done
    # The units: the batches, and every source of the tree outside them.
    local units=() unit
    mapfile -t units < <(cd "$tree" && {
      find build -name 'batch_*.cxx'
      find . -name '*.cpp' | sed 's|^\./||' |
        grep -vxFf <(sed -n "s|^#include \"$tree/\(.*\)\"$|\1|p" build/batch_*.cxx 2>/dev/null) || true
    })
    local compile="${CXX:-c++} -std=c++20 -I$tree -I$tree/engine/include"
    {
      echo '['
      local sep=''
      if [ -n "$pch" ]; then
        # As CMake writes a precompiled header: its header, the command that
        # compiles it (not built here), and every unit including it first.
        printf '%s\n' "$pch" | sed "s|@ROOT@|$tree|g" >"$tree/build/cmake_pch.hxx"
        touch "$tree/build/cmake_pch.hxx.cxx"
        printf '{"directory": "%s", "command": "%s -x c++-header -include %s -o %s -c %s", "file": "%s"}\n' \
          "$tree/build" "$compile" "$tree/build/cmake_pch.hxx" cmake_pch.hxx.gch "$tree/build/cmake_pch.hxx.cxx" \
          "$tree/build/cmake_pch.hxx.cxx"
        sep=,
        compile+=" -include $tree/build/cmake_pch.hxx"
      fi
      for unit in "${units[@]}"; do
        printf '%s{"directory": "%s", "command": "%s -o %s.i -c %s", "file": "%s"}\n' \
          "$sep" "$tree/build" "$compile" "${unit//\//_}" "$tree/$unit" "$tree/$unit"
        sep=,
      done
      echo ']'
    } >"$tree/build/compile_commands.json"
    {
      printf 'rule pp\n  command = %s -MD -MF $out.d -E $in -o $out\n  depfile = $out.d\n  deps = gcc\n' "$compile"
      for unit in "${units[@]}"; do printf 'build %s.i: pp %s\n' "${unit//\//_}" "$tree/$unit"; done
    } >"$tree/build/build.ninja"
    local got=pass targets=() path=$PATH
    case $how in
      only:*) unit=${how#only:} && targets=("${unit//\//_}.i") ;;
      deps-fail)
        mkdir "$tree/bin"
        printf '#!/bin/sh\ncase "$*" in *"-t deps"*) echo "ninja: error: deps log unreadable" >&2; exit 1;; esac\nexec %s "$@"\n' \
          "$(command -v ninja)" >"$tree/bin/ninja"
        chmod +x "$tree/bin/ninja"
        path=$tree/bin:$PATH ;;
    esac
    if [ "$how" != none ] && ! ninja -C "$tree/build" "${targets[@]}" >"$tree.err" 2>&1; then
      got="a probe that does not preprocess"
    else
      if [ "$how" = make ]; then
        rm "$tree/build/build.ninja" "$tree/build/.ninja_deps" && touch "$tree/build/Makefile"
      fi
      if [ -n "$edit" ]; then
        printf '%s\n' "${edit#*=}" >"$tree/${edit%%=*}"
        touch -d '+1 second' "$tree/${edit%%=*}"
      fi
      PATH=$path CV_JOBS=2 "$self" --compiled "$tree/build" "$tree" 2>"$tree.err" || got=refuse
      if [ "$got" = refuse ] && ! { grep -q "^$named:" "$tree.err" && grep -qF -- "$rule" "$tree.err"; }; then
        got="a failure that does not name $named and the rule ($rule)"
      fi
      # A pass says what it looked at.
      if [ "$got" = pass ] && ! grep -q "checked .* sources in [1-9][0-9]* translation units" "$tree.err"; then
        got="a pass that does not say what it checked"
      fi
    fi
    # CV_PROBES_SHOW=1 prints what each probe was told.
    [ -z "${CV_PROBES_SHOW:-}" ] || { echo "== $how $expect: $*" && cat "$tree.err"; } >&2
    if [ "$got" != "$expect" ]; then
      echo "layering probe (compiled): expected $expect, got $got: $how: $*"
      cat "$tree.err"
      return 1
    fi
  }
  host='"engine/src/host/access.hpp"'
  gd_rule='gd/src/ and gd/extension/ must not include engine/, except engine/include/'
  # Includes of the stand-in's sources that no include line spells.
  cprobe refuse gd/src/probe.cpp "$gd_rule" \
    "gd/src/probe.cpp=#define STAND_IN $host"$'\n#include STAND_IN'
  cprobe refuse gd/src/probe.cpp "$gd_rule" "gd/src/probe.cpp=/* the host */ #include $host"
  cprobe refuse gd/src/probe.cpp "$gd_rule" "gd/src/probe.cpp=#include \\"$'\n'"$host"
  cprobe refuse gd/extension/probe.cpp "$gd_rule" \
    'gd/extension/probe.cpp=#include "@ROOT@/engine/src/host/access.hpp"'
  cprobe refuse gd/src/probe.inc "$gd_rule" "gd/src/probe.inc=#include $host" \
    'gd/src/probe.cpp=#include "gd/src/probe.inc"'
  cprobe refuse gd/src/probe.cpp "$gd_rule" 'gd/src/host->../../engine/src/host' \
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
  # The name's tokens, whatever lies between them: here the lines of an
  # empty header and 2,000 spaces between `::` and `engine`.
  cprobe refuse gd/src/probe.cpp 'must not name the engine stand-in' 'gd/src/probe_empty.hpp=// nothing' \
    "gd/src/probe.cpp=$bindings"$'\nnamespace cv_review_w = ::\n#include "gd/src/probe_empty.hpp"\n'"$(printf '%2000s' '')engine;"
  # A unity batch of gd is read as the batch: a later source sees the macros
  # of those before it.
  cprobe refuse gd/src/probe_b.cpp 'must not name the engine stand-in' \
    "gd/src/probe_a.cpp=$bindings"$'\n#define STAND_IN engine' 'gd/src/probe_b.cpp=using A = ::STAND_IN::host::Access;' \
    'unity=gd/src/probe_a.cpp gd/src/probe_b.cpp'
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
  # A hand-written GNU marker gives gd's lines after it to a file outside the
  # repository, where the namespace search does not look: refused as a line
  # directive, however written, in any file a unit reads.
  cprobe refuse gd/src/probe.cpp 'hold no line directive' \
    "gd/src/probe.cpp=$bindings"$'\n#define STAND_IN engine\n# 1 "/nowhere/x.hpp" 1\nusing ZZ = ::STAND_IN::host::Access;'
  cprobe refuse audio/src/probe.txt 'hold no line directive' 'audio/src/probe.txt=/* */ %: \
line 7 "x.hpp"' 'gd/src/probe.cpp=#include "audio/src/probe.txt"'
  # The global ::engine named below gd, in a header of another component that
  # a gd file reads: an alias, a qualified name, a using-directive.
  cprobe refuse audio/src/stand.hpp 'must not name the engine stand-in' 'audio/src/stand.hpp=namespace zz_stand = ::engine;' \
    "gd/src/probe.cpp=$bindings"$'\n#include "audio/src/stand.hpp"\nusing A = zz_stand::host::Access;'
  cprobe refuse render/src/stand.hpp 'must not name the engine stand-in' \
    'render/src/stand.hpp=struct Probe { static auto* chain(godot::Object* o) { return :: engine :: host::Access::object_chain(o); } };' \
    "gd/src/probe.cpp=$bindings"$'\n#include "render/src/stand.hpp"'
  # A header generated into the build directory is read as any other file
  # outside engine/ that gd reads.
  cprobe refuse build/gen/names.hpp 'must not name the engine stand-in' \
    'build/gen/names.hpp=namespace zz_stand = ::engine;' \
    "gd/src/probe.cpp=$bindings"$'\n#include "@ROOT@/build/gen/names.hpp"\nusing A = zz_stand::host::Access;'
  # A unity batch is read as a whole: of sources under one rule it breaks the
  # rule as its file would alone; sources under different rules in one batch
  # are refused, since its record cannot say which of them opened what.
  tables='data/src/data/buildings.hpp=struct Buildings {};'
  genkit='data/src/map/genkit.cpp=#define DEFS "data/src/data/buildings.hpp"'$'\n#include DEFS'
  cprobe refuse data/src/map/genkit.cpp 'data/src/map/ must not include data/src/data/' "$tables" "$genkit" \
    'data/src/map/shape.cpp=int shape;' 'unity=data/src/map/genkit.cpp data/src/map/shape.cpp'
  cprobe refuse data/src/data/units.cpp 'a unity batch holds only sources bound by the same rules' "$tables" "$genkit" \
    'data/src/data/units.cpp=#include "data/src/data/buildings.hpp"' 'unity=data/src/data/units.cpp data/src/map/genkit.cpp'
  # What a build opened, unread: no dependency records, another generator, a
  # failing `ninja -t deps`. A unit that is not built is read by its
  # preprocessor.
  world='client/src/world.hpp=struct World {};'
  clock='core/src/probe.cpp=#define CLOCK "client/src/world.hpp"'$'\n#include CLOCK'
  cprobe --build=none refuse "layering (as compiled)" 'has no dependency records' "$world" "$clock"
  cprobe --build=make refuse "layering (as compiled)" 'has no build.ninja' "$world" "$clock"
  cprobe --build=deps-fail refuse "layering (as compiled)" '-t deps` failed' "$world" "$clock"
  cprobe --build=only:core/src/other.cpp refuse core/src/probe.cpp 'core/ must not include client/' "$world" "$clock" \
    'core/src/other.cpp=int other;'
  # Every compiled source lies under a rule: a folder that no rule names, a
  # source generated into the build directory, and a generated file that
  # includes a source but adds a line of its own (not one of CMake's
  # wrappers, which hold only includes) are refused, whatever they include.
  unbound='lies under the FILES of a rule of scripts/layer_rules.txt'
  cprobe refuse extras/host_bridge.cpp "$unbound" "extras/host_bridge.cpp=#include $host"
  cprobe refuse build/gen/host_bridge.cpp "$unbound" "build/gen/host_bridge.cpp=#include $host"
  cprobe refuse build/gen/view.cpp "$unbound" 'gd/src/view.cpp=int view;' \
    'build/gen/view.cpp=#include "@ROOT@/gd/src/view.cpp"'$'\nusing A = ::engine::host::Access;'
  # A record is read as the build stands: one that names a file not there
  # (ninja folds `voices/..` by text, where voices is a symlink), and one
  # older than a file it lists, are read again by the preprocessor.
  cprobe refuse audio/src/spatial.cpp 'audio/ must not include client/' 'client/src/clock.hpp=struct Clock {};' \
    'client/src/net/link.hpp=struct Link {};' 'audio/src/voices->../../client/src/net' \
    'audio/src/spatial.cpp=#define CLOCK "audio/src/voices/../clock.hpp"'$'\n#include CLOCK'
  cprobe --edit='audio/src/shot_choice.cpp=#include "client/src/world.hpp"' refuse audio/src/shot_choice.cpp \
    'audio/ must not include client/' "$world" 'audio/src/shot_choice.cpp=int shot;'
  # A precompiled header compiles no source of its own: what it holds is
  # read as text by the units that use it, under their rules.
  cprobe --pch='#include <vector>' pass - - 'audio/src/mix.cpp=int mix;'
  cprobe --pch='#include "@ROOT@/client/src/world.hpp"' refuse audio/src/mix.cpp 'audio/ must not include client/' \
    "$world" 'audio/src/mix.cpp=int mix;'
  # The engine stand-in includes nothing of the programs that use it.
  cprobe refuse engine/src/probe.cpp 'engine/ must not include data/, core/, client/, gd/, render/, audio/, assets/, tools/, bench/ or fuzz/' \
    'bench/fixture.hpp=struct Fixture {};' 'engine/src/probe.cpp=#define FIXTURE "bench/fixture.hpp"'$'\n#include FIXTURE'
  # The tests' and tools' rules, where the test API opens some of the host's
  # headers itself: a test may read the test API, not the host's internals
  # through a macro; only cv frames may read gd/.
  cprobe refuse gd/tests/probe_test.cpp 'must not include engine/src/, except engine/src/testing/ and what it opens' \
    'gd/tests/probe_test.cpp=#define VALUES "engine/src/variant/access.hpp"'$'\n#include VALUES'
  cprobe pass - - 'gd/tests/probe_test.cpp=#include "engine/src/testing/testing.hpp"'
  cprobe refuse tools/cv/probe.cpp 'tools/ (but not tools/cv/frames*) must not include gd/' 'gd/src/view.hpp=struct View {};' \
    'tools/cv/probe.cpp=#define VIEW "gd/src/view.hpp"'$'\n#include VIEW'
  cprobe pass - - 'gd/src/view.hpp=struct View {};' 'tools/cv/frames_probe.cpp=#include "gd/src/view.hpp"'
  # What gd/ writes today: the bindings' headers and their GDCLASS, the
  # sound scheduler's namespace audio::engine, members named engine of other
  # names, and engine in text.
  cprobe pass - - 'audio/src/engine.hpp=namespace audio::engine { struct Cue {}; }
namespace audio { namespace engine { struct Voice {}; } namespace e = engine; using V = engine::Voice; }
namespace eng = ::audio::engine;' 'data/src/map/shape.cpp=int shape;' 'data/src/map/walk.cpp=int walk;' \
    'unity=data/src/map/shape.cpp data/src/map/walk.cpp' \
    'gd/src/audio/probe.cpp=#include <godot_cpp/classes/node.hpp>
#include "audio/src/engine.hpp"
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
  wait
  failed=0
  for out in "$scratch"/out.*; do
    cat "$out" >&2
    [ -f "$scratch/passed.${out##*.}" ] || failed=1
  done
  exit $failed
fi

scripts=$(cd "$(dirname "$0")" && pwd)
cd "${1:-$scripts/..}"

status=0
# The sources under the FILES of the tree's rules (scripts/layer_rules.txt:
# a new folder is read once a rule names it), each include line as it is
# spelled (#include_next and #import too): no path relative to the file,
# which would pass every rule unseen, no path a rule of the file forbids; and
# no line directive in any of them: one would give the lines after it to
# another file in what the compiled check reads (scripts/layer_rules.pm finds
# them however written). No symbolic link either, in those folders or
# tracked anywhere in a checkout: a linked folder gives its files a second
# path, which the rules read as spelled and ninja's records fold (`..` after
# a link is taken back textually, naming a file that is not there).
# shellcheck disable=SC2016 # a perl program, not a shell expansion
perl -I"$scripts" -Mlayer_rules -MFile::Find -e '
  my @rules = layer_rules::read_rules(".");
  my (@files, %hits, %links);
  my $hit = sub { my ($rule, $line) = @_; push @{$hits{$rule}}, $line; };
  my $RELATIVE = "include paths start at the repository root (no ./ or ../)";
  my $LINK = "the project\x27s files hold no symbolic link (a linked folder gives its files a second path)";
  find({no_chdir => 1, wanted => sub {
    if (-l) {
      $hit->($LINK, "$File::Find::name: a symbolic link to " . readlink($_)) unless $links{$File::Find::name}++;
      return;
    }
    push @files, $File::Find::name if -f && /\.(hpp|cpp|h)$/;
  }}, layer_rules::folders(\@rules, "."));
  if (-e ".git") {
    open my $git, "-|", "git", "ls-files", "-s", "-z" or die "layering: git ls-files: $!\n";
    local $/ = "\0";
    while (my $entry = <$git>) {
      chomp $entry;
      next unless $entry =~ /^120000 \S+ \d+\t(.*)$/s;
      $hit->($LINK, "$1: a symbolic link tracked by git") unless $links{$1}++;
    }
    close $git or die "layering: `git ls-files -s` failed: the tracked symbolic links are unread\n";
  }
  for my $file (sort @files) {
    open my $fh, "<", $file or die "$file: $!\n";
    my $text = do { local $/; <$fh> };
    my @bound = layer_rules::rules_for(\@rules, $file);
    my $n = 0;
    for my $line (split /\n/, $text) {
      $n++;
      next unless $line =~ /^\s*#\s*(?:include|include_next|import)\s*["<]([^">]*)/;
      my $path = $1;
      $hit->($RELATIVE, "$file:$n:$line") if $path =~ m{(?:^|/)\.\.?/};
      $hit->($_->{message}, "$file:$n:$line") for grep { layer_rules::forbids($_, $path) } @bound;
    }
    $hit->($layer_rules::MARKER_RULE, "$file:$_: a line directive") for layer_rules::line_markers($text);
  }
  for my $rule (sort keys %hits) {
    print STDERR "layering: $rule\n", map { "$_\n" } @{$hits{$rule}};
  }
  exit(%hits ? 1 : 0);
' || status=1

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
exit $status
