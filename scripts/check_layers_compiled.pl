#!/usr/bin/perl
# The compiled layer check: the rules of scripts/layer_rules.txt against
# what a build's compiler opened, rather than against how the include lines
# are spelled (a macro, a continuation, an absolute path, a symlinked folder
# or a file of any extension all end in the compiler's record of the files
# it read). The README's "The layer checks" says what it reads and what it
# cannot see.
#
#   check_layers_compiled.pl ROOT BUILD [JOBS]
#
# BUILD is a Ninja build directory that CMake configured from ROOT. Prints
# what it checked (standard output), then each breach under its rule
# (standard error), and exits 1 when there is one; exits 2, saying why, when
# it cannot read what the build opened.
# The steps, in order: the build directory as it stands (open_build); the
# files each translation unit opened (units, read_unbuilt); the rules
# against them (unbound_sources, mixed_batches, breaches, line_markers_in);
# gd's units preprocessed (gd_names).
use strict;
use warnings;
use Cwd qw(realpath);
use File::Basename qw(dirname);
use File::Spec;
use File::Temp qw(tempdir);
use Time::HiRes ();
use JSON::PP;
use Text::ParseWords qw(shellwords);
use lib dirname(realpath(__FILE__));
use layer_rules;

# What it cannot read fails the check (exit status 2), before any verdict.
sub fail { print STDERR "layering (as compiled): $_[0]\n"; exit 2; }

sub slurp {
  my ($file) = @_;
  open my $fh, '<', $file or return undef;
  local $/;
  return <$fh> // '';
}

# ---- The build directory as it stands: what it was configured from and
# with, and what it compiles. Returns the context every step reads: root,
# build, rules, db (the compile commands), jobs, and the paths resolved so
# far. Each way the build can differ from the tree (another tree, rules or
# build files changed since the configure step, sources added, moved or
# removed since) fails here with what to do: a build that does not compile
# what the tree holds would pass without reading it.
sub open_build {
  my ($root_arg, $build_arg, $jobs) = @_;
  my $root = realpath($root_arg) // fail("no directory $root_arg");
  my $build = realpath($build_arg) // fail("no build directory $build_arg");
  my @rules = eval { layer_rules::read_rules($root) };
  fail($@ =~ s/^layering: //r =~ s/\n\z//r) if $@;
  fail("$build has no build.ninja: the check reads ninja's dependency records, so it needs a build "
       . "directory of CMake's Ninja generator (cmake -G Ninja)") unless -f "$build/build.ninja";
  configured_from($root, $build, $build_arg);
  configured_rules($build, $build_arg, \@rules);
  my $ctx = {
    root => $root, root_arg => File::Spec->rel2abs($root_arg), build => $build, rules => \@rules,
    db => compile_commands($build), jobs => $jobs || 2,
    build_rel => index($build, "$root/") == 0 ? substr($build, length($root) + 1) : undef,
    gd => [layer_rules::bindings_only(\@rules)], paths => {}, opens => {},
  };
  sources_there($ctx, $build_arg);
  configuration_stands($root, $build, $build_arg);
  return $ctx;
}

# The source tree the build was configured from (CMake's cache) is ROOT.
sub configured_from {
  my ($root, $build, $build_arg) = @_;
  my ($home) = (slurp("$build/CMakeCache.txt") // '') =~ /^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$/m;
  fail("$build has no CMakeCache.txt naming its source tree: configure it with CMake first") unless defined $home;
  fail("$build was configured from another source tree ($home), not $root: check it against that tree "
       . "(check_layers.sh --compiled $build_arg $home), or configure a build of this one")
    if (realpath($home) // $home) ne $root;
}

# The rules as the configure step read them (the copy CMakeLists.txt keeps,
# which its unity batches follow) say what the tree's say.
sub configured_rules {
  my ($build, $build_arg, $rules) = @_;
  my @configured = eval { layer_rules::read_rule_file("$build/layer_rules.configured.txt") };
  fail("$build holds no copy of the rules it was configured with that reads (layer_rules.configured.txt): "
       . "reconfigure it (cmake $build_arg)") unless @configured;
  fail("the rules of $layer_rules::RULES_FILE changed since $build was configured, and its unity batches follow "
       . "the rules as they were: reconfigure and build it again (cmake --build $build_arg)")
    unless layer_rules::same_rules(\@configured, $rules);
}

# No file the build was configured from (the inputs of build.ninja's
# RERUN_CMAKE edge: CMakeLists.txt, the rules and their reader, ...) is newer
# than build.ninja, and the folders that CMakeLists.txt globs hold the
# sources they held (CMake's own check, CMakeFiles/VerifyGlobs.cmake, run on
# a copy that prints what it finds in place of marking the build to be
# configured again). Ninja would configure the build again before building
# it; a check before that reads an older list of what is compiled.
sub configuration_stands {
  my ($root, $build, $build_arg) = @_;
  my $again = "build it again (cmake --build $build_arg), which configures it first";
  my $manifest = slurp("$build/build.ninja") =~ s/\$\n\s*//gr;
  my ($edge) = $manifest =~ /^build build\.ninja: RERUN_CMAKE (.*)$/m;
  fail("$build/build.ninja names no files it was configured from (no RERUN_CMAKE edge): not a build directory "
       . "of CMake's Ninja generator") unless defined $edge;
  my $built = (Time::HiRes::stat("$build/build.ninja"))[9];
  for my $input (grep { $_ ne '|' && !m{/cmake\.verify_globs$} } split /(?<!\$) +/, $edge) {
    $input =~ s/\$(.)/$1/g;
    $input = "$build/$input" unless $input =~ m{^/};
    my @st = Time::HiRes::stat($input);
    fail("$build was configured before $input " . (@st ? 'changed' : 'was removed') . ": $again")
      if !@st || $st[9] > $built;
  }
  my $globs = slurp("$build/CMakeFiles/VerifyGlobs.cmake") // return;
  my $marks = ($globs =~ s/file\(TOUCH_NOCREATE [^\n]*\)/message("cv-glob-new \${NEW_GLOB}")\n  message("cv-glob-old \${OLD_GLOB}")/g);
  fail("$build/CMakeFiles/VerifyGlobs.cmake holds no glob this check reads") unless $marks;
  my $tmp = tempdir(CLEANUP => 1);
  open my $fh, '>', "$tmp/globs.cmake" or fail("cannot write $tmp/globs.cmake: $!");
  print $fh $globs;
  close $fh;
  my $said = qx{cmake -P "$tmp/globs.cmake" 2>&1};
  fail("cmake -P on a copy of $build/CMakeFiles/VerifyGlobs.cmake failed:\n$said") if $?;
  my (@added, @removed);
  while ($said =~ /^cv-glob-new (.*)\ncv-glob-old (.*)$/mg) {
    my %new = map { $_ => 1 } split /;/, $1;
    my %old = map { $_ => 1 } split /;/, $2;
    push @added, map { s{^\Q$root\E/}{}r } grep { !$old{$_} } sort keys %new;
    push @removed, map { s{^\Q$root\E/}{}r } grep { !$new{$_} } sort keys %old;
  }
  fail("sources were added to or removed from the folders that $build globs since it was configured ("
       . join('; ', (@added ? 'added ' . join(', ', @added) : ()), (@removed ? 'removed ' . join(', ', @removed) : ()))
       . "), so its compile commands do not list them: $again") if @added || @removed;
}

# The compile commands, each with its directory, file, and command or
# arguments.
sub compile_commands {
  my ($build) = @_;
  my $db_text = slurp("$build/compile_commands.json");
  my $db = defined $db_text && $db_text =~ /\S/ ? eval { decode_json($db_text) } : undef;
  fail("$build has no readable compile_commands.json (configure it with CMAKE_EXPORT_COMPILE_COMMANDS)")
    unless ref $db eq 'ARRAY' && @$db;
  for my $i (0 .. $#$db) {
    my $e = $db->[$i];
    fail("$build/compile_commands.json: entry $i is not a compile command (directory, file, and command or "
         . 'arguments)') unless ref $e eq 'HASH' && defined $e->{directory} && defined $e->{file}
         && (defined $e->{command} || ref $e->{arguments} eq 'ARRAY');
  }
  return $db;
}

# A source moved or removed since the build was configured: CMake still
# compiles it from where it was.
sub sources_there {
  my ($ctx, $build_arg) = @_;
  my %seen;
  my @gone = map { resolve($ctx, $_)->{spelled} || $_ } grep { !-e $_ && !$seen{$_}++ }
    map { ($_->{file}, sources_of($ctx, $_->{file})) } grep { !writes_pch($_) } @{$ctx->{db}};
  fail("$ctx->{build} compiles sources that are not there (moved or removed since it was configured): "
       . join(', ', @gone) . ": reconfigure and build it again (cmake --build $build_arg)") if @gone;
}

# ---- Paths. A path as a compiler wrote it (absolute, or from the build
# directory), resolved once: `spelled`, from the root as written (which
# rules bind a source), '' outside the root; `real`, from the root with
# symlinks followed (which file was read), '' outside the repository;
# `generated`, whether the file lies in the build directory; `own`, whether
# the project wrote it (in the repository, not generated).
sub resolve {
  my ($ctx, $p) = @_;
  $p = "$ctx->{build}/$p" unless $p =~ m{^/};
  return $ctx->{paths}{$p} //= do {
    my ($root, $build) = @$ctx{qw(root build)};
    my $r = realpath($p) // '';
    my $real = index($r, "$root/") == 0 ? substr($r, length($root) + 1) : '';
    my ($spelled) = map { index($p, "$_/") == 0 ? substr($p, length($_) + 1) : () } $root, $ctx->{root_arg};
    my $generated = index($r, "$build/") == 0;
    {
      path => $p, spelled => $spelled // '', real => $real, generated => $generated ? 1 : 0,
      own => $real ne '' && !$generated ? 1 : 0,
      mtime => do { my @st = Time::HiRes::stat($p); @st ? $st[9] : -1 },
    };
  };
}

# ---- Compile commands.

sub arguments_of {
  my ($entry) = @_;
  return $entry->{arguments} ? @{$entry->{arguments}} : shellwords($entry->{command});
}

# The sources of a compiled file: itself, or, for a file of the build tree
# that holds nothing but includes of files by absolute path and comments (a
# unity batch, a benchmark's syntax check, as CMake writes them), those. A
# generated file with any line of its own is its own source, which no rule
# binds in the build directory.
sub sources_of {
  my ($ctx, $file) = @_;
  return ($file) unless resolve($ctx, $file)->{generated};
  (my $text = slurp($file) // return ($file)) =~ s{/\*.*?\*/}{}sg;
  my @srcs;
  for my $line (split /\n/, $text) {
    next if $line =~ /^\s*$/;
    return ($file) unless $line =~ m{^\s*#\s*include\s+"(/[^"]+)"\s*$};
    push @srcs, $1;
  }
  return @srcs ? @srcs : ($file);
}

# A compile command that writes a precompiled header compiles no source of
# its own: its header (cmake_pch.hxx, which CMake writes from the target's
# list) is read again, as text, by the preprocessor run of every unit that
# uses it (preprocess_command), under the rules of that unit's sources.
sub writes_pch {
  my @a = arguments_of($_[0]);
  return scalar grep { $a[$_] eq '-emit-pch' || ($a[$_] eq '-x' && ($a[$_ + 1] // '') eq 'c++-header') } 0 .. $#a;
}
sub uses_pch { return scalar grep { /cmake_pch/ } arguments_of($_[0]); }

# The object a compile command writes, as ninja names it (from the build
# directory).
sub object_of {
  my ($build, $entry) = @_;
  my @a = arguments_of($entry);
  for my $i (0 .. $#a - 1) {
    next unless $a[$i] eq '-o';
    my $o = $a[$i + 1];
    $o = "$entry->{directory}/$o" unless $o =~ m{^/};
    $o =~ s{/\./}{/}g;
    return index($o, "$build/") == 0 ? substr($o, length($build) + 1) : $o;
  }
  return undef;
}

# A compile command turned into a preprocessor run of its file: no object,
# no dependency file, a precompiled header's header read as text (g++ reads
# no precompiled header when it only preprocesses; clang's is dropped, its
# header kept); `-E` for the text, `-M` for the files it opens.
sub preprocess_command {
  my ($entry, $mode) = @_;
  my @a = arguments_of($entry);
  my @cmd;
  for (my $i = 0; $i < @a; $i++) {
    my $x = $a[$i];
    if ($x =~ /^-(o|MF|MT|MQ)$/) { $i++; next; }
    next if $x =~ /^-(c|MD|MMD|Winvalid-pch|fsyntax-only)$/;
    if ($x eq '-Xclang' && ($a[$i + 1] // '') eq '-include-pch') { $i += 3; next; }
    push @cmd, $x;
  }
  return (@cmd, $mode);
}
# A unit's preprocessor output: the text (-E) or the files it opened (-M).
sub preprocess {
  my ($entry, $mode) = @_;
  chdir $entry->{directory} or die "no directory $entry->{directory}\n";
  open my $pp, '-|', preprocess_command($entry, $mode) or die "$!\n";
  my $out = do { local $/; <$pp> } // '';
  close $pp or die "the preprocessor failed\n";
  return $out if $mode eq '-E';
  $out =~ s/\\\n/ /g;
  $out =~ s/^[^:]*://;
  return grep { $_ ne '' } split /\s+/, $out;
}

# Runs a job per item in a child, JOBS at a time; a job returns lines of
# text. Per item: the lines (undef when the job died) and what it printed.
sub run_parallel {
  my ($jobs, $work, @items) = @_;
  my $tmp = tempdir(CLEANUP => 1);
  my (%running, @results);
  my $next = 0;
  while ($next < @items || %running) {
    while ($next < @items && keys(%running) < $jobs) {
      my $i = $next++;
      my $pid = fork() // fail("fork: $!");
      if ($pid == 0) {
        open STDERR, '>', "$tmp/$i.err" or die;
        my @lines = eval { $work->($items[$i]) };
        print STDERR $@ if $@;
        open my $out, '>', "$tmp/$i.out" or die;
        print $out $@ ? "failed\n" : "ok\n", map { "$_\n" } @lines;
        close $out;
        exit 0;
      }
      $running{$pid} = $i;
    }
    my $pid = wait();
    delete $running{$pid} if $pid > 0;
  }
  for my $i (0 .. $#items) {
    open my $in, '<', "$tmp/$i.out" or fail("a preprocessor run left no result");
    chomp(my @lines = <$in>);
    my $status = shift(@lines) // 'failed';
    push @results, [$status eq 'ok' ? \@lines : undef, slurp("$tmp/$i.err") // ''];
  }
  return @results;
}

# ---- What each translation unit opened.

# The dependency records of the objects ninja built: object -> [files].
sub ninja_records {
  my ($build) = @_;
  fail("$build has no dependency records (.ninja_deps): nothing of it was built, so there is nothing to "
       . "check (build it first)") unless -f "$build/.ninja_deps";
  open my $deps, '-|', 'ninja', '-C', $build, '-t', 'deps' or fail("ninja -t deps: $!");
  my (%records, $current);
  while (my $line = <$deps>) {
    if ($line =~ /^(\S.*): #deps \d+, deps mtime \d+ \((\w+)\)$/) {
      # A stale record belongs to an older object than the sources' own.
      $current = $2 eq 'VALID' ? ($records{$1} = []) : undef;
      next;
    }
    next if $line =~ /^\s*$/;
    fail("`ninja -C $build -t deps` printed a line this check does not read: $line")
      unless $line =~ /^\s+(\S.*)$/;
    push @$current, $1 if $current;
  }
  close $deps or fail("`ninja -C $build -t deps` failed (exit status " . ($? >> 8) . "): its records are unread");
  return \%records;
}

# Whether a record reads as the build stands: every file it lists is there,
# and none is newer than the object (ninja marks a record stale only when the
# object was rewritten without one, not when a source changed after it). A
# record that names a file not there may also come from a path that ninja
# folded (`dir/../x.hpp` taken as `x.hpp`, where dir is a symlink).
sub record_stands {
  my ($ctx, $object, $files) = @_;
  my $built = resolve($ctx, $object)->{mtime};
  return 0 if $built < 0;
  for my $f (@$files) {
    my $m = resolve($ctx, $f)->{mtime};
    return 0 if $m < 0 || $m > $built;
  }
  return 1;
}

# The units of the compile database: { entry, srcs (resolved), opened (the
# files of its record, when the record stands), reread (a record that does
# not) }. A unit compiled with a precompiled header opened the header's own
# includes when the header was built, not itself: its record lacks them. A
# unit that no record gives is listed once per set of sources (the
# benchmarks' syntax checks compile the benchmarks' sources again).
sub units {
  my ($ctx, $records) = @_;
  my (@units, %seen);
  for my $entry (@{$ctx->{db}}) {
    next if writes_pch($entry);
    my @srcs = map { resolve($ctx, $_) } sources_of($ctx, $entry->{file});
    my $object = object_of($ctx->{build}, $entry);
    my $record = defined $object && !uses_pch($entry) ? $records->{$object} : undef;
    my $unit = {entry => $entry, srcs => \@srcs};
    if ($record && record_stands($ctx, $object, $record)) {
      $unit->{opened} = $record;
    } else {
      next if $seen{join "\n", map { $_->{path} } @srcs}++;
      $unit->{reread} = 1 if $record;
    }
    push @units, $unit;
  }
  return @units;
}

# The units without a standing record, read by their preprocessor (-M).
sub read_unbuilt {
  my ($ctx, @units) = @_;
  my @unread = grep { !$_->{opened} } @units;
  my @results = run_parallel($ctx->{jobs}, sub { preprocess($_[0]{entry}, '-M') }, @unread);
  for my $i (0 .. $#unread) {
    my ($lines, $err) = @{$results[$i]};
    fail("$unread[$i]{entry}{file} is not built as it stands and does not preprocess, so what it opens is "
         . "unknown:\n$err") unless $lines;
    $unread[$i]{opened} = $lines;
  }
}

# ---- The rules against what the units opened. Each step returns its
# findings: [rule, line].

my $UNBOUND_RULE = 'every source a build compiles lies under the FILES of a rule of scripts/layer_rules.txt';

# Each source of a unit lies under a rule, as spelled (which rules apply)
# and as read (a symlink to a file outside them, or outside the repository,
# binds nothing).
sub unbound_sources {
  my ($ctx, @units) = @_;
  my @found;
  for my $src (map { @{$_->{srcs}} } @units) {
    my ($s, $r) = @$src{qw(spelled real)};
    next if $s ne '' && $src->{own} && layer_rules::rules_for($ctx->{rules}, $s)
      && layer_rules::rules_for($ctx->{rules}, $r);
    my $why = $src->{generated}
      ? 'generated into the build directory, where no rule binds a file: generate a header there instead, and '
        . 'include it from a source of the layer it belongs to (what it opens is then read under that source\'s rules)'
      : $r eq '' ? 'outside the repository, where no rule binds a file'
      : "under no rule: add its folder to $layer_rules::RULES_FILE with the rules of its layer";
    $why .= " (read as $r)" if $src->{own} && $r ne $s;
    push @found, [$UNBOUND_RULE, ($s || $src->{path}) . ": $why"];
  }
  return @found;
}

# A unity batch opens the files of all its sources as one set, which cannot
# say which of them opened what: CMakeLists.txt puts in a batch only sources
# bound by the same rules, and a batch that mixes them is refused.
sub mixes {
  my ($ctx, $unit) = @_;
  my %classes = map { layer_rules::class_of($ctx->{rules}, $_->{spelled}) => 1 } @{$unit->{srcs}};
  return keys %classes > 1;
}
sub mixed_batches {
  my ($ctx, @units) = @_;
  my @found;
  for my $unit (grep { mixes($ctx, $_) } @units) {
    my @srcs = map { $_->{spelled} } @{$unit->{srcs}};
    my %class = map { $_ => layer_rules::class_of($ctx->{rules}, $_) } @srcs;
    my $bound = sub {
      my @lines = map { $_->{line} } layer_rules::rules_for($ctx->{rules}, $_[0]);
      return "$_[0] by no rule" unless @lines;
      my $last = pop @lines;
      return "$_[0] by the rules on line" . (@lines ? 's ' . join(', ', @lines) . " and $last" : " $last");
    };
    my ($first, @rest) = @srcs;
    my @other = grep { $class{$_} ne $class{$first} } @rest;
    push @found, ['a unity batch holds only sources bound by the same rules (CMakeLists.txt, cv_unity)',
      "$first: in a unity batch with " . join(', ', @rest) . ", which other rules bind: "
      . join('; ', map { $bound->($_) } $first, @other) . " of $layer_rules::RULES_FILE"];
  }
  return @found;
}

# What a rule's `+` exceptions open (the test API opens some of the host's
# headers): each header under the prefix, at any depth, and what it
# includes, preprocessed with the include paths of the first compile
# command.
sub allowed_opens {
  my ($ctx, $rule) = @_;
  my %set;
  for my $prefix (@{$rule->{opens}}) {
    my $opened = $ctx->{opens}{$prefix} //= do {
      my %files;
      my @args = arguments_of($ctx->{db}[0]);
      my @flags = ((grep { /^-(I|D|std=|isystem)/ } @args), "-I$ctx->{root}/$layer_rules::BINDINGS");
      my ($headers) = layer_rules::files_under($ctx->{root}, qr/\.(?:hpp|h)$/,
                                               layer_rules::paths_named($ctx->{root}, $prefix));
      fail("no header under $prefix, which $layer_rules::RULES_FILE allows with what it opens") unless @$headers;
      for my $h (map { "$ctx->{root}/$_" } @$headers) {
        $files{resolve($ctx, $h)->{real}} = 1;
        open my $pp, '-|', $args[0], @flags, '-x', 'c++', '-M', $h or fail("$args[0]: $!");
        my $deps = do { local $/; <$pp> } // '';
        close $pp or fail("$h does not preprocess: what $prefix opens is unknown");
        $deps =~ s/\\\n/ /g;
        $files{resolve($ctx, $_)->{real}} = 1 for grep { m{^/} } split /\s+/, $deps;
      }
      \%files;
    };
    %set = (%set, %$opened);
  }
  return \%set;
}

# The rules of a file (a path from the root) that it breaks by opening
# another ('' outside the repository breaks none).
sub broken {
  my ($ctx, $from, $to) = @_;
  return () if $from eq '' || $to eq '';
  return map { $_->{message} }
    grep { layer_rules::forbids($_, $to, @{$_->{opens}} ? allowed_opens($ctx, $_) : undef) }
    layer_rules::rules_for($ctx->{rules}, $from);
}

# The files each unit opened under the rules of its sources (all bound by
# the same rules, or refused above). A breach names the source that opened
# the file and the includes that brought it in, from the unit's preprocessed
# text (only units with a breach are preprocessed).
sub breaches {
  my ($ctx, @units) = @_;
  my @breached;
  for my $unit (@units) {
    my @srcs = @{$unit->{srcs}};
    next if grep { $_->{spelled} eq '' } @srcs;
    my %seen;
    my @hits = map {
      my $to = resolve($ctx, $_)->{real};
      $seen{$to}++ ? () : map { [$_, $to] } broken($ctx, $srcs[0]{spelled}, $to);
    } @{$unit->{opened}};
    push @breached, [$unit, \@hits] if @hits;
  }
  my @results = run_parallel($ctx->{jobs}, sub {
    my ($unit, $hits) = @{$_[0]};
    return include_chains($ctx, $unit, map { $_->[1] } @$hits);
  }, @breached);
  my @found;
  for my $i (0 .. $#breached) {
    my ($unit, $hits) = @{$breached[$i]};
    my %chain = map { split /\t/, $_, 2 } @{$results[$i][0] // []};
    my @srcs = map { $_->{spelled} } @{$unit->{srcs}};
    my %in = map { $_ => 1 } @srcs;
    for my $hit (@$hits) {
      my ($rule, $to) = @$hit;
      my ($src, $how) = split /\t/, $chain{$to} // "$srcs[0]\tits include chain is unknown: it does not preprocess";
      $src = $srcs[0] unless $in{$src};
      my $batch = @srcs > 1 ? '; in a unity batch with ' . join(', ', grep { $_ ne $src } @srcs) : '';
      push @found, [$rule, "$src: opens $to ($how$batch)"];
    }
  }
  return @found;
}

# For each file a unit opened: "file \t source \t how" (the unit's source
# that opened it and the includes from that source down to it), from the
# preprocessor's line markers.
sub include_chains {
  my ($ctx, $unit, @targets) = @_;
  my $text = preprocess($unit->{entry}, '-E');
  my $main = resolve($ctx, $unit->{entry}{file});
  my (undef, $edges) = unit_lines(\$text, raw_literals(\$text));
  my %by_included;
  for my $e (@$edges) {
    my $to = resolve($ctx, $e->[1])->{real};
    $by_included{$to} //= $e;
  }
  my @out;
  for my $target (@targets) {
    my (@steps, %seen);
    my ($at, $src) = ($target, '');
    while (my $e = $by_included{$at}) {
      last if $seen{$at}++;
      my $name = $at eq $target ? 'it' : $at;
      if ($e->[0] =~ /^</) {
        unshift @steps, "the command line includes $name";
        last;
      }
      my $from = resolve($ctx, $e->[0]);
      # A unity batch's own file, which holds only its sources' includes.
      last if $from->{generated} && $from->{path} eq $main->{path};
      my $from_name = $from->{spelled} || $from->{real} || $e->[0];
      unshift @steps, ($e->[2] ? "$from_name:$e->[2]" : $from_name) . " includes $name";
      $src = $from_name;
      $at = $from->{real};
    }
    push @out, "$target\t$src\t" . (@steps ? join(', ', @steps) : 'by a path the preprocessor does not show');
  }
  return @out;
}

# Line directives in the project's files the units opened: one would give
# the lines after it to another file, which the preprocessed text is read
# by.
sub line_markers_in {
  my ($ctx, @units) = @_;
  my %files;
  for my $unit (@units) {
    $files{$_} = 1 for map { my $r = resolve($ctx, $_); $r->{own} ? $r->{real} : () } @{$unit->{opened}};
  }
  my @found;
  for my $f (sort keys %files) {
    my $text = slurp("$ctx->{root}/$f") // next;
    push @found, [$layer_rules::MARKER_RULE, "$f:$_: a line directive"] for layer_rules::line_markers($text);
  }
  return (\@found, scalar keys %files);
}

# ---- A preprocessed translation unit.

# The [start, end) of each raw string literal: a line marker or a name
# inside one is text.
sub raw_literals {
  my ($t) = @_;
  my @raw;
  for (my $p = index($$t, 'R"'); $p >= 0; $p = index($$t, 'R"', $p + 1)) {
    next if @raw && $p < $raw[-1][1];
    my $head = substr($$t, $p > 3 ? $p - 3 : 0, $p > 3 ? 3 : $p);
    next unless $head =~ /(?:^|[^\w])(?:u8|[uUL])?$/;
    next unless substr($$t, $p + 2, 18) =~ /^([^()\\\s"]{0,16})\(/;
    my $close = ")$1\"";
    my $end = index($$t, $close, $p + 3 + length($1));
    last if $end < 0;
    push @raw, [$p, $end + length($close)];
  }
  return \@raw;
}

# The files of a unit's lines, from the preprocessor's line markers:
# segments [position, file, first line] (the lines from position on came
# from file) and include edges [includer, included, line of the include].
sub unit_lines {
  my ($t, $raw) = @_;
  my (@segments, @edges, @stack, @edge_at);
  my $r = 0;
  my @starts = ($$t =~ /^#/ ? (0) : ());
  for (my $p = index($$t, "\n#"); $p >= 0; $p = index($$t, "\n#", $p + 1)) { push @starts, $p + 1; }
  for my $start (@starts) {
    $r++ while $r < @$raw && $raw->[$r][1] <= $start;
    next if $r < @$raw && $raw->[$r][0] <= $start;
    my $eol = index($$t, "\n", $start);
    $eol = length($$t) if $eol < 0;
    next unless substr($$t, $start, $eol - $start) =~ /^#\s*(\d+)\s+"((?:[^"\\]|\\.)*)"([ \d]*)$/;
    my ($line, $file, $flags) = ($1, $2, $3);
    $file =~ s/\\(.)/$1/g;
    if ($flags =~ /\b1\b/) {
      if (@stack) { push @edge_at, scalar(@edges); push @edges, [$stack[-1], $file, 0]; }
      else { push @edge_at, undef; }
      push @stack, $file;
    } elsif ($flags =~ /\b2\b/ && @stack > 1) {
      pop @stack;
      my $e = pop @edge_at;
      $edges[$e][2] = $line - 1 if defined $e;
      $stack[-1] = $file if $stack[-1] =~ /^</ || $file =~ /^</;
    } elsif (!@stack) {
      push @stack, $file;
    } elsif ($stack[-1] =~ /^</ || $file =~ /^</) {
      # The start of the unit. Any other marker without flags is a jump within
      # the file or a `#line` directive that renames it, which changes nothing
      # of which file the lines came from.
      $stack[-1] = $file;
    }
    push @segments, [$eol + 1, $stack[-1], $line];
  }
  return (\@segments, \@edges);
}

# ---- gd's units preprocessed as they are compiled: a unity batch as the
# batch (one run for its sources, each of which sees the macros and includes
# of those before it), a source compiled alone as itself. On the lines of
# the files that see the bindings alone, and of every file generated into
# the build directory that such a unit reads, the stand-in's names are
# refused in every spelling; on the lines of every other file of the
# repository outside the stand-in, in the spellings that can only mean the
# global one (a plain `engine` there may be a namespace of its own, as
# audio::engine is). Each include edge is checked under its includer's
# rules too.
sub gd_units {
  my ($ctx) = @_;
  my (@units, %seen);
  for my $entry (@{$ctx->{db}}) {
    next if writes_pch($entry) || $seen{$entry->{file}}++;
    my @srcs = map { resolve($ctx, $_) } sources_of($ctx, $entry->{file});
    push @units, [$entry, \@srcs] if grep { layer_rules::under($_->{spelled}, @{$ctx->{gd}}) } @srcs;
  }
  return @units;
}
sub gd_names {
  my ($ctx, @units) = @_;
  my @results = run_parallel($ctx->{jobs}, sub {
    my ($entry) = @{$_[0]};
    my $text = preprocess($entry, '-E');
    return map { join "\t", @$_ } unit_findings($ctx, \$text);
  }, @units);
  my @found;
  for my $i (0 .. $#units) {
    my ($lines, $err) = @{$results[$i]};
    my @srcs = @{$units[$i][1]};
    if (!$lines) {
      push @found, ['the units of the files that see the bindings alone must preprocess',
        $srcs[0]{spelled} . (@srcs > 1 ? ' (in a unity batch)' : '') . ": could not be preprocessed\n$err"];
      next;
    }
    for my $src (@srcs) {
      push @found, [$_, "$src->{spelled}: is $src->{real}"] for broken($ctx, $src->{spelled}, $src->{real});
    }
    push @found, map { [split /\t/, $_, 2] } @$lines;
  }
  return @found;
}
# One gd unit's findings: [rule, line].
sub unit_findings {
  my ($ctx, $t) = @_;
  my $raw = raw_literals($t);
  my ($segments, $edges) = unit_lines($t, $raw);
  my @found;
  for my $e (@$edges) {
    my ($from, $to) = map { resolve($ctx, $_)->{real} } @$e[0, 1];
    my $where = $e->[2] ? "$from:$e->[2]" : $from;
    push @found, [$_, "$where: includes $to"] for broken($ctx, $from, $to);
  }
  my $s = 0;
  for my $hit (layer_rules::stand_in_names($t, $raw)) {
    my ($at, $why, $global) = @$hit;
    $s++ while $s + 1 < @$segments && $segments->[$s + 1][0] <= $at;
    next unless @$segments && $segments->[$s][0] <= $at;
    my ($seg_start, $file, $first) = @{$segments->[$s]};
    my $from = resolve($ctx, $file);
    my $held = $from->{generated} || layer_rules::under($from->{real}, @{$ctx->{gd}});
    next unless $held || ($from->{own} && !layer_rules::under($from->{real}, $layer_rules::STAND_IN) && $global);
    my $line = $first + (substr($$t, $seg_start, $at - $seg_start) =~ tr/\n//);
    my $name = $from->{real} || $file;
    push @found, [$layer_rules::NAME_RULE, "$name:$line: $why: " . layer_rules::line_at($t, $at)];
  }
  return @found;
}

sub main {
  my ($root_arg, $build_arg, $jobs) = @ARGV;
  die "usage: check_layers_compiled.pl ROOT BUILD [JOBS]\n" unless defined $build_arg;
  my $ctx = open_build($root_arg, $build_arg, $jobs);
  my @units = units($ctx, ninja_records($ctx->{build}));
  my $recorded = grep { $_->{opened} } @units;
  my $reread = grep { $_->{reread} } @units;
  read_unbuilt($ctx, @units);
  my @found = (unbound_sources($ctx, @units), mixed_batches($ctx, @units));
  # A mixed batch's set of files says nothing of its sources one by one.
  push @found, breaches($ctx, grep { !mixes($ctx, $_) } @units);
  my ($markers, $marked) = line_markers_in($ctx, @units);
  push @found, @$markers;
  my @gd = gd_units($ctx);
  push @found, gd_names($ctx, @gd);

  my $sources = 0;
  $sources += @{$_->{srcs}} for @units;
  my $gd_sources = 0;
  $gd_sources += @{$_->[1]} for @gd;
  print "layering (as compiled): checked $ctx->{build}: ", scalar(@{$ctx->{db}}), ' compile commands, ',
    "$sources sources in ", scalar(@units), ' translation units (', scalar(grep { @{$_->{srcs}} > 1 } @units),
    " unity batches; $recorded from ninja's records of the objects built, ", @units - $recorded - $reread,
    " not built and $reread whose record lists a file newer than the object or not there, read by their "
    . "preprocessor), $marked of the project's files read for line directives, $gd_sources of the sources that "
    . 'see the bindings alone preprocessed in ' . scalar(@gd) . " translation units\n";
  my %by_rule;
  $by_rule{$_->[0]}{$_->[1]} = 1 for @found;
  for my $rule (sort keys %by_rule) {
    print STDERR "layering (as compiled): $rule\n", map { "$_\n" } sort keys %{$by_rule{$rule}};
  }
  exit(@found ? 1 : 0);
}

main() unless caller;
