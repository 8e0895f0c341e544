#!/usr/bin/perl
# Checks the layer checks (scripts/check_layers.sh, as text and --compiled):
# each case below is a scratch tree of a few files, or a one-line edit of its
# rule list, standing for one mistake (a rule the readers must not take for
# another, an include of a layer above, spelled or hidden so that a reading
# of the lines alone would miss it, a build directory that does not stand as
# the tree does) or for what the project writes today, and the check must
# refuse the tree, naming the file and the cause, or pass it. What
# the checks read, and what is out of their reach, is in the README's "The
# layer checks".
#
#   perl scripts/layer_probes.pl [JOBS]
#
# JOBS cases at a time (default: CV_JOBS, or every core); each case that does
# not get its verdict is printed with what the check said; CV_PROBES_SHOW=1
# prints what the check said to every case. Exits 0 when every case got its
# verdict. The checks are found beside this file, so the table can be run
# against another copy of them.
use strict;
use warnings;

# ---- The cases.
#
# about    why the case is there: the mistake it stands for
# check    text: `check_layers.sh TREE`, on a tree of the fixture alone;
#          compiled: `check_layers.sh --compiled TREE/build TREE`, on a tree
#          that also holds a copy of the engine stand-in's headers and a
#          Ninja build of its sources (each unit preprocessed, so that ninja
#          records what it opened as a build's objects do)
# expect   refuse or pass
# names    for a refusal: the file that a line of the check's output starts
#          with (`FILE:`), or `layering (as compiled)` when the compiled
#          check cannot read the build
# rule     words of the check's output that give the cause, or a list of
#          texts that must all be there (required for a compiled refusal)
# files    path => text; @ROOT@ stands for the tree's absolute path; a text
#          gets a final newline when it has none
# links    path => target of a symbolic link
# unity    batches of sources compiled as one unit, as CMake's unity files do
#          (build/batch_N.cxx, of `#include "<absolute path>"` lines); every
#          other .cpp of the tree, in build/ too, is a unit of its own
# rules_add   a line added to the tree's rule list (scripts/layer_rules.txt,
#             a copy of the project's in every tree)
# rules_edit  [qr/PATTERN/, 'replacement']: the first line of that list that
#             matches has the match replaced
# git      the tree is a git checkout tracking its files
# build    (compiled) how much of the build there is: all (the default), none
#          (configured only), only:<source> (that unit alone), make (another
#          generator's directory), deps-fail (`ninja -t deps` fails),
#          deps-garbled (it prints a line that is no record)
# db_edit  (compiled) [qr/PATTERN/, 'replacement']: a one-line edit of the
#          compile database after the build
# dir      (text) the folder of the tree to check, in place of its root
# edit     (compiled) path => text written after the build, a second newer
#          than every object: an edit not built yet
# moved    (compiled) path => new path: a source moved after the build
#          (as `git mv` does), not yet configured again
# pch      (compiled) text of a precompiled header that every unit includes
# configured  (compiled) what CMake's configure step left in the build
#          directory: the tree's (the default), other-tree (CMakeCache.txt
#          names another source tree) or stale-rules (the configured copy of
#          the rule list predates the case's rules_add and rules_edit)

# Fragments that several cases share.
my $GD_RULE = 'gd/src/ and gd/extension/ must not include engine/, except engine/include/';
my $NAMES_STAND_IN = 'must not name the engine stand-in';
my $UNBOUND = 'lies under the FILES of a rule of scripts/layer_rules.txt';
my $HOST_INCLUDE = '#include "engine/src/host/access.hpp"';
my %BUILDINGS = ('data/src/data/buildings.hpp' => 'struct Buildings {};');
my %GENKIT = ('data/src/map/genkit.cpp' => <<~'EOT');
  #define DEFS "data/src/data/buildings.hpp"
  #include DEFS
  EOT
my %WORLD = ('client/src/world.hpp' => 'struct World {};');
my %CLOCK = ('core/src/probe.cpp' => <<~'EOT');
  #define CLOCK "client/src/world.hpp"
  #include CLOCK
  EOT

my @CASES = (
  # -- The rule list, read strictly by every reader: a line is a comment, a
  # blank or a rule understood whole.
  { about => 'a comment after a rule\'s fields, whose words would become EXCEPT prefixes (engine among them)',
    check => 'text', expect => 'refuse', names => 'layering',
    rule => ['scripts/layer_rules.txt:', 'a comment takes a line of its own'],
    rules_edit => [qr{^audio/.*\K}, ' # sound only: never the engine'],
    files => { 'audio/src/probe.cpp' => '#include "engine/src/testing/wall_clock.hpp"' } },
  { about => 'the same comment after a rule\'s fields, before the compiled check',
    check => 'compiled', expect => 'refuse', names => 'layering (as compiled)',
    rule => ['scripts/layer_rules.txt:', 'a comment takes a line of its own'],
    rules_edit => [qr{^audio/.*\K}, ' # sound only: never the engine'],
    files => { 'audio/src/probe.cpp' => '#include "engine/src/testing/wall_clock.hpp"' } },
  { about => 'a fifth field',
    check => 'text', expect => 'refuse', names => 'layering', rule => 'a rule has four fields',
    rules_edit => [qr{^audio/.*\K}, ' | engine/'], files => { 'audio/src/probe.cpp' => 'int probe;' } },
  { about => 'a rule with an empty FILES',
    check => 'text', expect => 'refuse', names => 'layering', rule => 'FILES is empty',
    rules_add => ' | | engine/ |', files => { 'audio/src/probe.cpp' => 'int probe;' } },
  { about => 'a prefix that climbs out of the repository',
    check => 'text', expect => 'refuse', names => 'layering', rule => '`../engine/` in MUST NOT INCLUDE',
    rules_add => 'audio/ | | ../engine/ |', files => { 'audio/src/probe.cpp' => 'int probe;' } },
  { about => 'an EXCEPT that lies under nothing the rule forbids (a typo)',
    check => 'text', expect => 'refuse', names => 'layering', rule => "EXCEPT `engine/scr/testing/+` lies under no prefix",
    rules_edit => [qr{engine/src/testing/\+$}, 'engine/scr/testing/+'], files => { 'audio/src/probe.cpp' => 'int probe;' } },
  { about => 'the bindings-only rule widened, so that nothing is searched for the stand-in\'s names',
    check => 'text', expect => 'refuse', names => 'layering', rule => 'allows of engine/ only engine/include/',
    rules_edit => [qr{\| engine/include/$}, '| engine/include/ engine/src/testing/'],
    files => { 'gd/src/probe.cpp' => 'using A = engine::host::Access;' } },
  { about => 'tabs between a rule\'s prefixes are whitespace as spaces are',
    check => 'text', expect => 'refuse', names => 'audio/src/probe.cpp', rule => 'audio/ must not include client/',
    rules_edit => [qr{^audio/.*}, "audio/\t|\t|\tclient/\tgd/\trender/\tassets/\tengine/\tgodot_cpp/\t|"],
    files => { 'audio/src/probe.cpp' => '#include "client/src/world.hpp"' } },
  { about => 'a checkout whose rules name no folder that holds a source: nothing read, nothing passed',
    check => 'text', expect => 'refuse', names => 'layering', rule => 'read no source',
    files => { 'docs/notes.txt' => 'the sources moved to src/' } },
  # The text check reads the checkout it is given from its root: a folder
  # below it has no rule list of its own.
  { about => 'the text check given a folder of the checkout',
    check => 'text', expect => 'refuse', names => 'layering', rule => 'is not the root of a checkout',
    dir => 'core', files => { 'core/src/probe.hpp' => '#include "client/src/world.hpp"' } },
  # -- The text check: include lines as spelled.
  # A relative include passes every rule unseen.
  { about => 'a relative include from gd/src into the stand-in\'s sources',
    check => 'text', expect => 'refuse', names => 'gd/src/session/probe.cpp',
    files => { 'gd/src/session/probe.cpp' => '#include "../../engine/src/host/access.hpp"' } },
  { about => 'a relative include into the stand-in\'s sources through the bindings\' include directory',
    check => 'text', expect => 'refuse', names => 'gd/src/probe.cpp',
    files => { 'gd/src/probe.cpp' => '#include <godot_cpp/../../src/host/access.hpp>' } },
  { about => 'a relative include from the core up into the client',
    check => 'text', expect => 'refuse', names => 'core/src/sim/probe.hpp',
    files => { 'core/src/sim/probe.hpp' => '#include "../../../client/src/world.hpp"' } },
  # gd/extension reaching the stand-in's sources, by path or by name.
  { about => 'gd/extension includes a header of the stand-in\'s sources',
    check => 'text', expect => 'refuse', names => 'gd/extension/probe.cpp',
    files => { 'gd/extension/probe.cpp' => $HOST_INCLUDE } },
  { about => 'gd/extension reaches the stand-in\'s sources by #include_next',
    check => 'text', expect => 'refuse', names => 'gd/extension/probe.cpp',
    files => { 'gd/extension/probe.cpp' => '#include_next "engine/src/testing/testing.hpp"' } },
  { about => 'gd/extension names the host\'s namespace',
    check => 'text', expect => 'refuse', names => 'gd/extension/probe.cpp',
    files => { 'gd/extension/probe.cpp' => 'using A = engine::host::Access;' } },
  # The host's namespace however spaced, or across lines.
  { about => 'gd opens the host\'s namespace with spaces around `::`',
    check => 'text', expect => 'refuse', names => 'gd/src/probe.cpp',
    files => { 'gd/src/probe.cpp' => <<~'EOT' } },
      namespace engine :: host {
      struct Access {};
      }
      EOT
  { about => 'gd opens the host\'s namespace one level a line',
    check => 'text', expect => 'refuse', names => 'gd/src/probe.cpp',
    files => { 'gd/src/probe.cpp' => <<~'EOT' } },
      namespace engine {
      namespace host {
      struct Access {};
      }
      }
      EOT
  { about => 'gd/extension names the host\'s struct with spaces around `::`',
    check => 'text', expect => 'refuse', names => 'gd/extension/probe.cpp',
    files => { 'gd/extension/probe.cpp' => 'int n = sizeof(engine :: host :: Access);' } },
  # A line directive, however written: it would give the lines after it to
  # another file in what the compiled check reads.
  { about => 'a GNU line marker after a comment',
    check => 'text', expect => 'refuse', names => 'core/src/sim/probe.cpp',
    files => { 'core/src/sim/probe.cpp' => <<~'EOT' } },
      int a;
      /* moved */ # 12 "core/src/sim/other.hpp" 1
      EOT
  { about => 'a #line spelled with the `%:` digraph across a continuation',
    check => 'text', expect => 'refuse', names => 'gd/src/probe.hpp',
    files => { 'gd/src/probe.hpp' => <<~'EOT' } },
      %:\
      line 3 "x.hpp"
      EOT
  { about => 'gd names ::engine split across lines',
    check => 'text', expect => 'refuse', names => 'gd/src/probe.cpp',
    files => { 'gd/src/probe.cpp' => <<~'EOT' } },
      int n = sizeof(:: engine
        :: host::Access);
      EOT
  # A folder is read once a rule names it (the tree's own rule list).
  { about => 'a folder that a rule added to the tree\'s list names is read',
    check => 'text', expect => 'refuse', names => 'extras/bridge.cpp',
    rules_add => 'extras/ | | engine/ |',
    files => { 'extras/bridge.cpp' => $HOST_INCLUDE } },
  # A symbolic link gives the files of a folder a second path.
  { about => 'a symbolic link in a folder that a rule names',
    check => 'text', expect => 'refuse', names => 'audio/src/voices',
    links => { 'audio/src/voices' => '../../client/src/net' } },
  { about => 'a symbolic link that git tracks, in a folder no rule names',
    check => 'text', expect => 'refuse', names => 'extras/voices', git => 1,
    links => { 'extras/voices' => '../audio/src' } },
  { about => 'what gd writes today: the bindings\' headers, the library\'s own, the sound scheduler\'s audio::engine',
    check => 'text', expect => 'pass',
    files => { 'gd/src/audio/probe.cpp' => <<~'EOT' } },
      #include <godot_cpp/classes/node.hpp>
      #include "audio/src/audio.hpp"
      void apply(const ::audio::engine::Op& op);
      int n = audio :: engine :: VOICE_SLOTS;
      // the engine calls this once a frame
      EOT

  # -- The compiled check: what the compiler opened and read.
  # Includes of the stand-in's sources that no include line spells.
  { about => 'gd includes the host through a macro',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.cpp', rule => $GD_RULE,
    files => { 'gd/src/probe.cpp' => <<~'EOT' } },
      #define STAND_IN "engine/src/host/access.hpp"
      #include STAND_IN
      EOT
  { about => 'gd includes the host after a comment on the line',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.cpp', rule => $GD_RULE,
    files => { 'gd/src/probe.cpp' => '/* the host */ #include "engine/src/host/access.hpp"' } },
  { about => 'gd includes the host across a continuation',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.cpp', rule => $GD_RULE,
    files => { 'gd/src/probe.cpp' => <<~'EOT' } },
      #include \
      "engine/src/host/access.hpp"
      EOT
  { about => 'gd/extension includes the host by absolute path',
    check => 'compiled', expect => 'refuse', names => 'gd/extension/probe.cpp', rule => $GD_RULE,
    files => { 'gd/extension/probe.cpp' => '#include "@ROOT@/engine/src/host/access.hpp"' } },
  { about => 'gd includes the host from a file of another extension (.inc)',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.inc', rule => $GD_RULE,
    files => { 'gd/src/probe.inc' => $HOST_INCLUDE,
               'gd/src/probe.cpp' => '#include "gd/src/probe.inc"' } },
  { about => 'gd includes the host through a symbolic link into engine/src',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.cpp', rule => $GD_RULE,
    links => { 'gd/src/host' => '../../engine/src/host' },
    files => { 'gd/src/probe.cpp' => '#include "gd/src/host/access.hpp"' } },
  # The stand-in's namespaces named however the text hides them.
  { about => 'gd aliases the stand-in\'s namespace and reaches the host through the alias',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.cpp', rule => $NAMES_STAND_IN,
    files => { 'gd/src/probe.cpp' => <<~'EOT' } },
      #include <godot_cpp/classes/object.hpp>
      namespace stand_in = engine;
      using A = stand_in::host::Access;
      EOT
  { about => 'gd names the host with a comment between the tokens',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.cpp', rule => $NAMES_STAND_IN,
    files => { 'gd/src/probe.cpp' => <<~'EOT' } },
      #include <godot_cpp/classes/object.hpp>
      using A = engine /* the host */ :: host::Access;
      EOT
  { about => 'gd names the stand-in\'s namespace through a macro',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.cpp', rule => $NAMES_STAND_IN,
    files => { 'gd/src/probe.cpp' => <<~'EOT' } },
      #include <godot_cpp/classes/object.hpp>
      #define STAND_IN engine
      using A = STAND_IN::host::Access;
      EOT
  { about => 'gd names the stand-in\'s namespace split by a continuation',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.cpp', rule => $NAMES_STAND_IN,
    files => { 'gd/src/probe.cpp' => <<~'EOT' } },
      #include <godot_cpp/classes/object.hpp>
      using A = eng\
      ine::host::Access;
      EOT
  { about => 'gd calls into the host by its global ::engine name',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.cpp', rule => $NAMES_STAND_IN,
    files => { 'gd/src/probe.cpp' => <<~'EOT' } },
      #include <godot_cpp/classes/object.hpp>
      auto* probe(godot::Object* o) { return ::engine::host::Access::object_chain(o); }
      EOT
  { about => 'gd/extension names the host in an unparenthesised sizeof',
    check => 'compiled', expect => 'refuse', names => 'gd/extension/probe.cpp', rule => $NAMES_STAND_IN,
    files => { 'gd/extension/probe.cpp' => <<~'EOT' } },
      #include <godot_cpp/classes/object.hpp>
      const unsigned long n = sizeof ::engine::host::Access::probe;
      EOT
  # The name's tokens, whatever lies between them: here the lines of an
  # empty header and 2,000 spaces between `::` and `engine`.
  { about => 'gd aliases ::engine with an include and 2,000 spaces between the tokens',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.cpp', rule => $NAMES_STAND_IN,
    files => { 'gd/src/probe_empty.hpp' => '// nothing',
               'gd/src/probe.cpp' => <<~'EOT' . (' ' x 2000) . 'engine;' } },
      #include <godot_cpp/classes/object.hpp>
      namespace cv_review_w = ::
      #include "gd/src/probe_empty.hpp"
      EOT
  # A unity batch of gd is read as the batch: a later source sees the macros
  # of those before it.
  { about => 'a gd source uses a macro that an earlier source of its unity batch defines',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe_b.cpp', rule => $NAMES_STAND_IN,
    files => { 'gd/src/probe_a.cpp' => <<~'EOT',
                 #include <godot_cpp/classes/object.hpp>
                 #define STAND_IN engine
                 EOT
               'gd/src/probe_b.cpp' => 'using A = ::STAND_IN::host::Access;' },
    unity => [['gd/src/probe_a.cpp', 'gd/src/probe_b.cpp']] },
  # The bindings-side alias of the host's access struct, which GDCLASS
  # befriends: named anywhere else, however spelled, it reaches the host.
  { about => 'gd names the bindings-side alias of the host\'s access struct',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.cpp', rule => $NAMES_STAND_IN,
    files => { 'gd/src/probe.cpp' => <<~'EOT' } },
      #include <godot_cpp/classes/object.hpp>
      using A = godot::internal::HostAccess;
      EOT
  { about => 'gd pastes the access struct\'s alias together and befriends it as GDCLASS does',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.cpp', rule => $NAMES_STAND_IN,
    files => { 'gd/src/probe.cpp' => <<~'EOT' } },
      #include <godot_cpp/classes/object.hpp>
      #define KEY Host##Access
      struct Probe { friend ::godot::internal::KEY; using A = ::godot::internal::KEY; };
      EOT
  # A `#line` directive does not make gd's lines the stand-in's; a file of
  # another component reached by a macro is seen by the dependency records.
  { about => 'gd gives its lines to the host\'s header with #line before naming ::engine',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.cpp', rule => $NAMES_STAND_IN,
    files => { 'gd/src/probe.cpp' => <<~'EOT' } },
      #include <godot_cpp/classes/object.hpp>
      #line 1 "@ROOT@/engine/src/host/access.hpp"
      using A = ::engine::host::Access;
      EOT
  { about => 'the core includes the client through a macro',
    check => 'compiled', expect => 'refuse', names => 'core/src/probe.cpp', rule => 'core/ must not include client/',
    files => { %WORLD, 'core/src/probe.cpp' => <<~'EOT' } },
      #define WORLD "client/src/world.hpp"
      #include WORLD
      EOT
  # A hand-written GNU marker gives gd's lines after it to a file outside the
  # repository, where the namespace search does not look: refused as a line
  # directive, however written, in any file a unit reads.
  { about => 'a GNU marker in gd hands its later lines to a file outside the repository',
    check => 'compiled', expect => 'refuse', names => 'gd/src/probe.cpp', rule => 'hold no line directive',
    files => { 'gd/src/probe.cpp' => <<~'EOT' } },
      #include <godot_cpp/classes/object.hpp>
      #define STAND_IN engine
      # 1 "/nowhere/x.hpp" 1
      using ZZ = ::STAND_IN::host::Access;
      EOT
  { about => 'a digraph #line across a continuation in a .txt file that gd includes',
    check => 'compiled', expect => 'refuse', names => 'audio/src/probe.txt', rule => 'hold no line directive',
    files => { 'audio/src/probe.txt' => <<~'EOT',
                 /* */ %: \
                 line 7 "x.hpp"
                 EOT
               'gd/src/probe.cpp' => '#include "audio/src/probe.txt"' } },
  # The global ::engine named below gd, in a header of another component that
  # a gd file reads: an alias, a qualified name, a using-directive.
  { about => 'an audio header that gd reads aliases ::engine',
    check => 'compiled', expect => 'refuse', names => 'audio/src/stand.hpp', rule => $NAMES_STAND_IN,
    files => { 'audio/src/stand.hpp' => 'namespace zz_stand = ::engine;',
               'gd/src/probe.cpp' => <<~'EOT' } },
      #include <godot_cpp/classes/object.hpp>
      #include "audio/src/stand.hpp"
      using A = zz_stand::host::Access;
      EOT
  { about => 'a render header that gd reads calls into ::engine',
    check => 'compiled', expect => 'refuse', names => 'render/src/stand.hpp', rule => $NAMES_STAND_IN,
    files => {
      'render/src/stand.hpp' =>
        'struct Probe { static auto* chain(godot::Object* o) { return :: engine :: host::Access::object_chain(o); } };',
      'gd/src/probe.cpp' => <<~'EOT' } },
        #include <godot_cpp/classes/object.hpp>
        #include "render/src/stand.hpp"
        EOT
  # A header generated into the build directory is read as any other file
  # outside engine/ that gd reads.
  { about => 'a header generated into the build directory aliases ::engine for gd',
    check => 'compiled', expect => 'refuse', names => 'build/gen/names.hpp', rule => $NAMES_STAND_IN,
    files => { 'build/gen/names.hpp' => 'namespace zz_stand = ::engine;',
               'gd/src/probe.cpp' => <<~'EOT' } },
      #include <godot_cpp/classes/object.hpp>
      #include "@ROOT@/build/gen/names.hpp"
      using A = zz_stand::host::Access;
      EOT
  { about => 'a header generated for gd names the stand-in\'s namespace without the leading ::',
    check => 'compiled', expect => 'refuse', names => 'build/generated/gd/probe_host.inc', rule => $NAMES_STAND_IN,
    files => { 'build/generated/gd/probe_host.inc' => 'using ProbeHost = engine::host::Access;',
               'gd/src/probe.cpp' => <<~'EOT' } },
      #include <godot_cpp/classes/object.hpp>
      #include "@ROOT@/build/generated/gd/probe_host.inc"
      EOT
  # A unity batch is read as a whole: of sources under one rule it breaks the
  # rule as its file would alone; sources under different rules in one batch
  # are refused, since its record cannot say which of them opened what.
  { about => 'a map generator in a unity batch includes the definitions through a macro',
    check => 'compiled', expect => 'refuse', names => 'data/src/map/genkit.cpp',
    rule => 'data/src/map/ must not include data/src/data/',
    files => { %BUILDINGS, %GENKIT, 'data/src/map/shape.cpp' => 'int shape;' },
    unity => [['data/src/map/genkit.cpp', 'data/src/map/shape.cpp']] },
  { about => 'a breach in a unity batch names the source that opened the file and its include, not the first source',
    check => 'compiled', expect => 'refuse', names => 'data/src/map/genkit.cpp',
    rule => ['data/src/map/ must not include data/src/data/', 'data/src/map/genkit.cpp:2 includes it'],
    files => { %BUILDINGS, %GENKIT, 'data/src/map/shape.cpp' => 'int shape;' },
    unity => [['data/src/map/shape.cpp', 'data/src/map/genkit.cpp']] },
  { about => 'a breach through a header names each include on the way',
    check => 'compiled', expect => 'refuse', names => 'core/src/probe.cpp',
    rule => ['core/ must not include client/', 'core/src/probe.cpp:1 includes core/src/probe.hpp, '
             . 'core/src/probe.hpp:2 includes it'],
    files => { %WORLD, 'core/src/probe.hpp' => "#pragma once\n#include \"client/src/world.hpp\"",
               'core/src/probe.cpp' => '#include "core/src/probe.hpp"' } },
  { about => 'a unity batch mixes sources under different rules',
    check => 'compiled', expect => 'refuse', names => 'data/src/data/units.cpp',
    rule => 'a unity batch holds only sources bound by the same rules',
    files => { %BUILDINGS, %GENKIT, 'data/src/data/units.cpp' => '#include "data/src/data/buildings.hpp"' },
    unity => [['data/src/data/units.cpp', 'data/src/map/genkit.cpp']] },
  # A build directory that does not stand as the tree does: each says what
  # to do.
  { about => 'a build directory configured from another source tree',
    check => 'compiled', expect => 'refuse', names => 'layering (as compiled)',
    rule => 'configured from another source tree (/nowhere)', configured => 'other-tree',
    files => { %WORLD, %CLOCK } },
  { about => 'the rule list edited since the build was configured',
    check => 'compiled', expect => 'refuse', names => 'layering (as compiled)',
    rule => 'changed since', configured => 'stale-rules', rules_add => 'extras/ | | engine/ |',
    files => { %WORLD, %CLOCK } },
  { about => 'a source moved across layers (git mv) before the build was configured again',
    check => 'compiled', expect => 'refuse', names => 'layering (as compiled)',
    rule => ['not there (moved or removed since it was configured): audio/src/probe.cpp', 'reconfigure'],
    files => { %WORLD, 'audio/src/probe.cpp' => '#include "client/src/world.hpp"' },
    moved => { 'audio/src/probe.cpp' => 'client/src/probe.cpp' } },
  { about => 'a source added to a globbed folder and checked before building, which would list it',
    check => 'compiled', expect => 'refuse', names => 'layering (as compiled)',
    rule => ['added audio/src/added.cpp', 'build it again'],
    files => { %WORLD, 'audio/src/mix.cpp' => 'int mix;' },
    edit => { 'audio/src/added.cpp' => "#define WORLD \"client/src/world.hpp\"\n#include WORLD" } },
  { about => 'CMakeLists.txt edited (a new folder of sources) and checked before building, which configures',
    check => 'compiled', expect => 'refuse', names => 'layering (as compiled)',
    rule => ['configured before', 'CMakeLists.txt changed'],
    files => { %WORLD, 'audio/src/mix.cpp' => 'int mix;' },
    edit => { 'CMakeLists.txt' => 'add_subdirectory(extras)', 'extras/bridge.cpp' => '#include "client/src/world.hpp"' } },
  # What a build opened, unread: no dependency records, another generator, a
  # failing `ninja -t deps`. A unit that is not built is read by its
  # preprocessor.
  { about => 'a build directory configured but not built has no records to read',
    check => 'compiled', expect => 'refuse', names => 'layering (as compiled)', rule => 'has no dependency records',
    build => 'none', files => { %WORLD, %CLOCK } },
  { about => 'a build directory of another generator than Ninja',
    check => 'compiled', expect => 'refuse', names => 'layering (as compiled)', rule => 'has no build.ninja',
    build => 'make', files => { %WORLD, %CLOCK } },
  { about => '`ninja -t deps` fails, so the records are unread',
    check => 'compiled', expect => 'refuse', names => 'layering (as compiled)', rule => '-t deps` failed',
    build => 'deps-fail', files => { %WORLD, %CLOCK } },
  { about => '`ninja -t deps` prints a line that is no record: refused, not skipped',
    check => 'compiled', expect => 'refuse', names => 'layering (as compiled)',
    rule => 'printed a line this check does not read: deps log v5', build => 'deps-garbled', files => { %WORLD, %CLOCK } },
  { about => 'a compile command without its file: refused, not read as no source',
    check => 'compiled', expect => 'refuse', names => 'layering (as compiled)',
    rule => 'entry 0 is not a compile command', db_edit => [qr/"file" :/, '"source" :'], files => { %WORLD, %CLOCK } },
  { about => 'a unit not built is read by its preprocessor',
    check => 'compiled', expect => 'refuse', names => 'core/src/probe.cpp', rule => 'core/ must not include client/',
    build => 'only:core/src/other.cpp', files => { %WORLD, %CLOCK, 'core/src/other.cpp' => 'int other;' } },
  # Every compiled source lies under a rule: a folder that no rule names, a
  # source generated into the build directory, and a generated file that
  # includes a source but adds a line of its own (not one of CMake's
  # wrappers, which hold only includes) are refused, whatever they include.
  { about => 'a source in a folder that no rule names',
    check => 'compiled', expect => 'refuse', names => 'extras/host_bridge.cpp', rule => $UNBOUND,
    files => { 'extras/host_bridge.cpp' => $HOST_INCLUDE } },
  { about => 'a source generated into the build directory, told what a generated file can do instead',
    check => 'compiled', expect => 'refuse', names => 'build/gen/host_bridge.cpp',
    rule => [$UNBOUND, 'generate a header there instead'],
    files => { 'build/gen/host_bridge.cpp' => $HOST_INCLUDE } },
  { about => 'a generated wrapper of a gd source that adds a line of its own',
    check => 'compiled', expect => 'refuse', names => 'build/gen/view.cpp', rule => $UNBOUND,
    files => { 'gd/src/view.cpp' => 'int view;',
               'build/gen/view.cpp' => <<~'EOT' } },
      #include "@ROOT@/gd/src/view.cpp"
      using A = ::engine::host::Access;
      EOT
  # A record is read as the build stands: one that names a file not there
  # (ninja folds `voices/..` by text, where voices is a symlink), and one
  # older than a file it lists, are read again by the preprocessor.
  { about => 'a record that ninja folded through a symlinked folder names a file not there',
    check => 'compiled', expect => 'refuse', names => 'audio/src/spatial.cpp', rule => 'audio/ must not include client/',
    links => { 'audio/src/voices' => '../../client/src/net' },
    files => { 'client/src/clock.hpp' => 'struct Clock {};',
               'client/src/net/link.hpp' => 'struct Link {};',
               'audio/src/spatial.cpp' => <<~'EOT' } },
      #define CLOCK "audio/src/voices/../clock.hpp"
      #include CLOCK
      EOT
  { about => 'a source edited after the build to include the client: its record is older',
    check => 'compiled', expect => 'refuse', names => 'audio/src/shot_choice.cpp', rule => 'audio/ must not include client/',
    files => { %WORLD, 'audio/src/shot_choice.cpp' => 'int shot;' },
    edit => { 'audio/src/shot_choice.cpp' => '#include "client/src/world.hpp"' } },
  # A precompiled header compiles no source of its own: what it holds is
  # read as text by the units that use it, under their rules.
  { about => 'a precompiled header of the standard library is no unit under a rule',
    check => 'compiled', expect => 'pass', pch => '#include <vector>',
    files => { 'audio/src/mix.cpp' => 'int mix;' } },
  { about => 'a precompiled header that includes the client, used by an audio unit',
    check => 'compiled', expect => 'refuse', names => 'audio/src/mix.cpp', rule => 'audio/ must not include client/',
    pch => '#include "@ROOT@/client/src/world.hpp"',
    files => { %WORLD, 'audio/src/mix.cpp' => 'int mix;' } },
  # The engine stand-in includes nothing of the programs that use it.
  { about => 'the stand-in includes a benchmark\'s header through a macro',
    check => 'compiled', expect => 'refuse', names => 'engine/src/probe.cpp',
    rule => 'engine/ must not include data/, core/, client/, gd/, render/, audio/, assets/, tools/, bench/ or fuzz/',
    files => { 'bench/fixture.hpp' => 'struct Fixture {};',
               'engine/src/probe.cpp' => <<~'EOT' } },
      #define FIXTURE "bench/fixture.hpp"
      #include FIXTURE
      EOT
  # The tests' and tools' rules, where the test API opens some of the host's
  # headers itself: a test may read the test API, not the host's internals
  # through a macro; only cv frames may read gd/.
  { about => 'a gd test includes the host\'s internals through a macro',
    check => 'compiled', expect => 'refuse', names => 'gd/tests/probe_test.cpp',
    rule => 'must not include engine/src/, except engine/src/testing/ and what it opens',
    files => { 'gd/tests/probe_test.cpp' => <<~'EOT' } },
      #define VALUES "engine/src/variant/access.hpp"
      #include VALUES
      EOT
  { about => 'a gd test reads the test API, which opens some of the host\'s headers itself',
    check => 'compiled', expect => 'pass',
    files => { 'gd/tests/probe_test.cpp' => '#include "engine/src/testing/testing.hpp"' } },
  { about => 'a header of the test API in a folder below it opens a header of the host itself',
    check => 'compiled', expect => 'pass',
    files => { 'engine/src/testing/values/probe.hpp' => '#include "engine/src/variant/access.hpp"',
               'gd/tests/probe_test.cpp' => '#include "engine/src/testing/values/probe.hpp"' } },
  { about => 'a tool other than cv frames includes gd through a macro',
    check => 'compiled', expect => 'refuse', names => 'tools/cv/probe.cpp',
    rule => 'tools/ (but not tools/cv/frames*) must not include gd/',
    files => { 'gd/src/view.hpp' => 'struct View {};',
               'tools/cv/probe.cpp' => <<~'EOT' } },
      #define VIEW "gd/src/view.hpp"
      #include VIEW
      EOT
  { about => 'cv frames reads gd',
    check => 'compiled', expect => 'pass',
    files => { 'gd/src/view.hpp' => 'struct View {};',
               'tools/cv/frames_probe.cpp' => '#include "gd/src/view.hpp"' } },
  # What gd/ writes today: the bindings' headers and their GDCLASS, the
  # sound scheduler's namespace audio::engine, members named engine of other
  # names, and engine in text.
  { about => 'what gd writes today: GDCLASS, audio::engine, members named engine, engine in text, a unity batch of one rule',
    check => 'compiled', expect => 'pass',
    files => {
      'audio/src/engine.hpp' => <<~'EOT',
        namespace audio::engine { struct Cue {}; }
        namespace audio { namespace engine { struct Voice {}; } namespace e = engine; using V = engine::Voice; }
        namespace eng = ::audio::engine;
        EOT
      'data/src/map/shape.cpp' => 'int shape;',
      'data/src/map/walk.cpp' => 'int walk;',
      'gd/src/audio/probe.cpp' => <<~'EOT' },
        #include <godot_cpp/classes/node.hpp>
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
        };
        EOT
    unity => [['data/src/map/shape.cpp', 'data/src/map/walk.cpp']] },
);

# ---- The harness.

use Cwd qw(realpath);
use File::Basename qw(dirname);
use File::Copy qw(copy);
use File::Find qw(find);
use File::Path qw(make_path);
use File::Temp qw(tempdir);
use JSON::PP ();
use POSIX ();
use Time::HiRes ();

my $SCRIPTS = dirname(realpath(__FILE__));
my $CHECK = "$SCRIPTS/check_layers.sh";
my $RULES = "$SCRIPTS/layer_rules.txt";
my $SCRATCH;

my %KNOBS = (
  text => [qw(about check expect names rule files links rules_add rules_edit git dir)],
  compiled => [qw(about check expect names rule files links rules_add rules_edit git unity build edit moved db_edit pch
                  configured)],
);
# A mistyped knob would be ignored and the case would test less than it says.
sub validate {
  my ($case) = @_;
  my $check = $case->{check} // '';
  die "`check` is text or compiled\n" unless $KNOBS{$check};
  my %known = map { $_ => 1 } @{$KNOBS{$check}};
  my @unknown = grep { !$known{$_} } sort keys %$case;
  die "knobs that a $check case does not take: @unknown\n" if @unknown;
  die "no `about`\n" unless ($case->{about} // '') ne '';
  die "`expect` is refuse or pass\n" unless ($case->{expect} // '') =~ /^(refuse|pass)$/;
  if ($case->{expect} eq 'refuse') {
    die "a refusal says which file it `names`\n" unless ($case->{names} // '') ne '';
    die "a compiled refusal gives words of its `rule`\n" if $check eq 'compiled' && !rule_words($case);
  }
  die "`build` is all, none, make, deps-fail, deps-garbled or only:<source>\n"
    if defined $case->{build} && $case->{build} !~ /^(all|none|make|deps-fail|deps-garbled|only:.+)$/;
  die "`configured` is other-tree or stale-rules\n"
    if defined $case->{configured} && $case->{configured} !~ /^(other-tree|stale-rules)$/;
  for my $knob ('rules_edit', 'db_edit') {
    die "`$knob` is [qr/PATTERN/, 'replacement']\n"
      if defined $case->{$knob} && !(ref $case->{$knob} eq 'ARRAY' && @{$case->{$knob}} == 2);
  }
}

# The words that a refusal's output must hold: one text, or several.
sub rule_words {
  my ($case) = @_;
  my $rule = $case->{rule} // return ();
  return grep { $_ ne '' } ref $rule eq 'ARRAY' ? @$rule : ($rule);
}

sub slurp {
  my ($path) = @_;
  open my $fh, '<', $path or die "$path: $!\n";
  local $/;
  return scalar(<$fh> // '');
}
# Writes a new file (removing what is there first: a file of the shared base
# is a hard link, which writing through would change in every tree).
sub spew {
  my ($path, $text) = @_;
  make_path(dirname($path));
  unlink $path;
  open my $fh, '>', $path or die "$path: $!\n";
  print $fh $text;
  close $fh or die "$path: $!\n";
}
# A fixture's text as a file holds it.
sub fixture_text {
  my ($tree, $text) = @_;
  $text =~ s/\@ROOT\@/$tree/g;
  return $text =~ /\n\z/ ? $text : "$text\n";
}

# Runs a command with its standard output and error into files (the same
# file for both when they are one); returns its exit status ($?).
sub run_into {
  my ($out, $err, $env, @cmd) = @_;
  my $pid = fork() // die "fork: $!\n";
  if ($pid == 0) {
    open STDOUT, '>', $out or POSIX::_exit(127);
    if ($err eq $out) { open STDERR, '>&', \*STDOUT or POSIX::_exit(127); }
    else { open STDERR, '>', $err or POSIX::_exit(127); }
    @ENV{keys %$env} = values %$env;
    exec { $cmd[0] } @cmd or do { print STDERR "$cmd[0]: $!\n"; POSIX::_exit(127); };
  }
  waitpid($pid, 0);
  return $?;
}

# The tree's rule list: the project's, then the case's added line and edit.
# Returns the list as it stood before them too (a stale configured copy).
sub plant_rules {
  my ($tree, $case) = @_;
  my $before = slurp($RULES);
  my $rules = $before;
  $rules .= "$case->{rules_add}\n" if defined $case->{rules_add};
  if (my $edit = $case->{rules_edit}) {
    my ($pattern, $replacement) = @$edit;
    my @lines = split /^/m, $rules;
    my ($i) = grep { $lines[$_] =~ $pattern } 0 .. $#lines;
    die "rules_edit: no line of the rule list matches $pattern\n" unless defined $i;
    $lines[$i] =~ $pattern;
    substr($lines[$i], $-[0], $+[0] - $-[0]) = $replacement;
    $rules = join '', @lines;
  }
  spew("$tree/scripts/layer_rules.txt", $rules);
  return ($rules, $before);
}

# The case's files, links and rule list, and its git checkout.
sub plant_fixture {
  my ($tree, $case) = @_;
  my @rules = plant_rules($tree, $case);
  my ($files, $links) = ($case->{files} // {}, $case->{links} // {});
  spew("$tree/$_", fixture_text($tree, $files->{$_})) for sort keys %$files;
  for my $link (sort keys %$links) {
    make_path(dirname("$tree/$link"));
    symlink($links->{$link}, "$tree/$link") or die "symlink $link: $!\n";
  }
  if ($case->{git}) {
    run_into('/dev/null', "$tree.git", {}, 'git', '-C', $tree, 'init', '-q') == 0
      && run_into('/dev/null', "$tree.git", {}, 'git', '-C', $tree, 'add', '-A') == 0
      or die "git could not track the tree: " . slurp("$tree.git");
  }
  return @rules;
}

# What CMake's configure step leaves in a build directory for the checks:
# the source tree it configured, and the rule list as it read it.
sub configure_stamp {
  my ($tree, $case, $rules, $before) = @_;
  my $configured = $case->{configured} // '';
  my $home = $configured eq 'other-tree' ? '/nowhere' : $tree;
  spew("$tree/build/CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=$home\n");
  if ($configured eq 'stale-rules') {
    die "configured => 'stale-rules' needs a rules_add or rules_edit to be stale against\n" if $before eq $rules;
    $rules = $before;
  }
  spew("$tree/build/layer_rules.configured.txt", $rules);
  # The files it was configured from, as build.ninja's edge that configures
  # the build again lists them, and the folders of the tree's sources
  # globbed, as CMake's CMakeFiles/VerifyGlobs.cmake checks them.
  spew("$tree/CMakeLists.txt", "# configured by the probe\n");
  my %folders;
  find({no_chdir => 1, wanted => sub {
    $folders{dirname($File::Find::name)} = 1 if /\.cpp\z/ && !-d && index($File::Find::name, "$tree/build/") != 0;
  }}, $tree);
  # CMake writes the file only when there is a glob.
  spew("$tree/build/CMakeFiles/VerifyGlobs.cmake", join '', map {
    my $dir = $_;
    my @old = sort glob("$dir/*.cpp");
    "file(GLOB NEW_GLOB LIST_DIRECTORIES true \"$dir/*.cpp\")\nset(OLD_GLOB\n"
      . join('', map { "  \"$_\"\n" } @old) . "  )\n"
      . "if(NOT \"\${NEW_GLOB}\" STREQUAL \"\${OLD_GLOB}\")\n  message(\"-- GLOB mismatch!\")\n"
      . "  file(TOUCH_NOCREATE \"$tree/build/CMakeFiles/cmake.verify_globs\")\nendif()\n\n";
  } sort keys %folders) if %folders;
  my $ninja = slurp("$tree/build/build.ninja");
  spew("$tree/build/build.ninja", $ninja . "rule RERUN_CMAKE\n  command = touch build.ninja\n  generator = 1\n"
       . "build build.ninja: RERUN_CMAKE | $tree/CMakeLists.txt\n");
}

# The copy of the stand-in that every compiled tree holds (engine/include and
# the headers of engine/src), made once and hard-linked into each tree.
sub make_base {
  my $base = "$SCRATCH/base";
  my $engine = realpath("$SCRIPTS/../engine") // die "no engine/ beside scripts/\n";
  find({no_chdir => 1, wanted => sub {
    return if $File::Find::name eq $engine;
    my $rel = substr($File::Find::name, length($engine) + 1);
    return if $rel !~ m{^include(/|$)} && !(-f && $rel =~ m{^src/.*\.hpp$});
    if (-d) { make_path("$base/engine/$rel"); return; }
    make_path(dirname("$base/engine/$rel"));
    copy($File::Find::name, "$base/engine/$rel") or die "copy $rel: $!\n";
  }}, $engine);
  return $base;
}
sub link_base {
  my ($tree) = @_;
  my $base = "$SCRATCH/base";
  find({no_chdir => 1, wanted => sub {
    my $to = $tree . substr($File::Find::name, length $base);
    if (-d) { make_path($to); return; }
    link($File::Find::name, $to) or die "link $to: $!\n";
  }}, $base);
}

sub command_path {
  my ($name) = @_;
  for my $dir (split /:/, $ENV{PATH} // '') {
    return "$dir/$name" if $dir ne '' && -x "$dir/$name" && !-d _;
  }
  die "no $name on PATH\n";
}

# The units of a compiled tree: the unity batches, then every other .cpp of
# the tree, a source generated into build/ too.
sub plant_units {
  my ($tree, $case) = @_;
  my (@units, %batched);
  my $batches = $case->{unity} // [];
  for my $i (0 .. $#$batches) {
    spew("$tree/build/batch_$i.cxx", join '', map { "#include \"$tree/$_\"\n" } @{$batches->[$i]});
    $batched{$_} = 1 for @{$batches->[$i]};
    push @units, "build/batch_$i.cxx";
  }
  my @sources;
  find({no_chdir => 1, wanted => sub {
    push @sources, substr($File::Find::name, length($tree) + 1) if /\.cpp\z/ && !-d;
  }}, $tree);
  push @units, grep { !$batched{$_} } sort @sources;
  return @units;
}

# A compiled tree configured as a build would be: a compile database and a
# ninja build that preprocesses each unit, recording what it opened as a
# build's objects do.
sub plant_build {
  my ($tree, $case) = @_;
  my @units = plant_units($tree, $case);
  my $compile = ($ENV{CXX} || 'c++') . " -std=c++20 -I$tree -I$tree/engine/include";
  my @db;
  if (defined $case->{pch}) {
    # As CMake writes a precompiled header: its header, the command that
    # compiles it (not built here), and every unit including it first.
    spew("$tree/build/cmake_pch.hxx", fixture_text($tree, $case->{pch}));
    spew("$tree/build/cmake_pch.hxx.cxx", '');
    push @db, {directory => "$tree/build", file => "$tree/build/cmake_pch.hxx.cxx",
               command => "$compile -x c++-header -include $tree/build/cmake_pch.hxx -o cmake_pch.hxx.gch "
                          . "-c $tree/build/cmake_pch.hxx.cxx"};
    $compile .= " -include $tree/build/cmake_pch.hxx";
  }
  my %object = map { $_ => (s{/}{_}gr) . '.i' } @units;
  push @db, map { {directory => "$tree/build", file => "$tree/$_",
                   command => "$compile -o $object{$_} -c $tree/$_"} } @units;
  spew("$tree/build/compile_commands.json", JSON::PP->new->pretty->canonical->encode(\@db));
  spew("$tree/build/build.ninja", join '',
       "rule pp\n  command = $compile -MD -MF \$out.d -E \$in -o \$out\n  depfile = \$out.d\n  deps = gcc\n",
       map { "build $object{$_}: pp $tree/$_\n" } @units);
  return %object;
}

# One case: its tree, the check's run, and the verdict it got (pass, refuse,
# or what went otherwise) with what the check printed.
sub run_case {
  my ($case, $n) = @_;
  my $tree = sprintf '%s/case%03d', $SCRATCH, $n;
  my ($out, $err) = ("$tree.out", "$tree.err");
  mkdir $tree or die "$tree: $!\n";
  my %env;
  my @command = ($CHECK, $tree);
  if ($case->{check} eq 'compiled') {
    link_base($tree);
    make_path("$tree/build");
    my ($rules, $before) = plant_fixture($tree, $case);
    my %object = plant_build($tree, $case);
    configure_stamp($tree, $case, $rules, $before);
    my $how = $case->{build} // 'all';
    my @targets;
    if ($how =~ /^only:(.*)$/) {
      @targets = ($object{$1} // die "build => '$how': no such unit\n");
    } elsif ($how =~ /^deps-(fail|garbled)$/) {
      # A ninja whose `-t deps` fails, or prints a line after its records.
      my $deps = $how eq 'deps-fail' ? 'echo "ninja: error: deps log unreadable" >&2; exit 1'
        : "@{[command_path('ninja')]} \"\$@\"; echo 'deps log v5: 3 records'";
      spew("$tree/bin/ninja", <<~"EOT");
        #!/bin/sh
        case "\$*" in *"-t deps"*) $deps;; esac
        exec @{[command_path('ninja')]} "\$@"
        EOT
      chmod 0755, "$tree/bin/ninja" or die "chmod: $!\n";
      $env{PATH} = "$tree/bin:$ENV{PATH}";
    }
    if ($how ne 'none' && run_into($err, $err, {}, 'ninja', '-C', "$tree/build", @targets) != 0) {
      return ('a fixture that does not preprocess', slurp($err));
    }
    if ($how eq 'make') {
      unlink("$tree/build/$_") or die "build => 'make': no $_ to remove\n" for 'build.ninja', '.ninja_deps';
      spew("$tree/build/Makefile", '');
    }
    my $moved = $case->{moved} // {};
    for my $from (sort keys %$moved) {
      make_path(dirname("$tree/$moved->{$from}"));
      rename("$tree/$from", "$tree/$moved->{$from}") or die "moved: $from: $!\n";
    }
    if (my $db_edit = $case->{db_edit}) {
      my $db = slurp("$tree/build/compile_commands.json");
      $db =~ s/$db_edit->[0]/$db_edit->[1]/ or die "db_edit: nothing in the compile database matches $db_edit->[0]\n";
      spew("$tree/build/compile_commands.json", $db);
    }
    my $edit = $case->{edit} // {};
    my $later = Time::HiRes::time() + 1;
    for my $path (sort keys %$edit) {
      spew("$tree/$path", fixture_text($tree, $edit->{$path}));
      Time::HiRes::utime($later, $later, "$tree/$path") or die "utime $path: $!\n";
    }
    $env{CV_JOBS} = 2;
    @command = ($CHECK, '--compiled', "$tree/build", $tree);
  } else {
    plant_fixture($tree, $case);
    @command = ($CHECK, "$tree/$case->{dir}") if defined $case->{dir};
  }

  my $status = run_into($out, $err, \%env, @command);
  my ($said, $printed) = (slurp($err), slurp($out));
  my $shown = $said . ($printed eq '' ? '' : "(on its standard output:)\n$printed");
  my $got = $status == 0 ? 'pass' : 'refuse';
  # Refused means refused for this file (and this cause): the check says so.
  if ($got eq 'refuse') {
    my $names = $case->{names} // '';
    my @words = rule_words($case);
    my $named = $said =~ /^\Q$names\E:/m;
    if (!$named || grep { index($said, $_) < 0 } @words) {
      $got = "a failure that does not name $names" . (@words ? ' and the cause (' . join('; ', @words) . ')' : '');
    }
  }
  # A pass says what it looked at, on standard output, and nothing on
  # standard error (where a breach, or what could not be read, goes).
  my $read = $case->{check} eq 'compiled' ? qr/checked .* sources in [1-9][0-9]* translation units/
    : qr/checked .*: [1-9][0-9]* sources/;
  if ($got eq 'pass') {
    $got = $printed !~ $read ? 'a pass that does not say what it checked'
      : $said ne '' ? 'a pass that writes to standard error' : 'pass';
  }
  return ($got, $shown);
}

sub cores {
  my $n = `nproc 2>/dev/null` // '';
  chomp $n;
  return $n =~ /^[1-9]\d*$/ ? $n : 2;
}

sub main {
  my $jobs = $ARGV[0] // (($ENV{CV_JOBS} // '') ne '' ? $ENV{CV_JOBS} : cores());
  if (@ARGV > 1 || $jobs !~ /^[1-9]\d*$/) {
    print STDERR "usage: perl scripts/layer_probes.pl [JOBS]\n";
    return 2;
  }
  $SCRATCH = tempdir('layer_probes.XXXX', TMPDIR => 1, CLEANUP => 1);
  make_base();
  $| = 1;

  # Each case in a child of its own, JOBS at a time, leaving its verdict and
  # what the check printed in a file: they are shown in the table's order.
  my (%running, $next);
  $next = 0;
  while ($next < @CASES || %running) {
    while ($next < @CASES && keys(%running) < $jobs) {
      my $n = $next++;
      my $pid = fork() // die "fork: $!\n";
      if ($pid == 0) {
        my ($got, $shown) = eval { validate($CASES[$n]); run_case($CASES[$n], $n) };
        ($got, $shown) = ('a case that could not be set up', $@) unless defined $got;
        open my $fh, '>', sprintf('%s/verdict%03d', $SCRATCH, $n) or POSIX::_exit(1);
        print $fh "$got\n$shown";
        close $fh;
        POSIX::_exit(0);
      }
      $running{$pid} = $n;
    }
    my $pid = wait();
    die "lost track of the cases' processes\n" if $pid < 0;
    delete $running{$pid};
  }

  my $failed = 0;
  for my $n (0 .. $#CASES) {
    my $case = $CASES[$n];
    my $file = sprintf '%s/verdict%03d', $SCRATCH, $n;
    my ($got, $shown) = -f $file ? split(/\n/, slurp($file), 2) : ('no verdict (its process died)', '');
    $shown //= '';
    my $expect = $case->{expect} // '?';
    my $ok = $got eq $expect;
    next if $ok && !$ENV{CV_PROBES_SHOW};
    $failed++ unless $ok;
    printf "%s layering probe %d (%s): %s\n  expected %s, got %s; the check printed:\n%s",
      $ok ? '==' : 'FAILED', $n + 1, $case->{check} // '?', $case->{about} // '?', $expect, $got, $shown;
  }
  print "layering probes: ", scalar(@CASES), ' cases, ',
    $failed ? "$failed not as expected\n" : "all as expected\n";
  return $failed ? 1 : 0;
}

exit main();
