#!/usr/bin/perl
# The layer rules (scripts/layer_rules.txt), checked against what the
# compiler opened rather than against how the include lines are spelled:
# a macro, a continuation, an absolute path, a symlinked folder or a file of
# any extension all end in the compiler's record of the files it read.
#
#   check_layers_compiled.pl ROOT BUILD [JOBS]
#
# What it reads of a build directory (CMake's Ninja generator):
#  - the sources of every compile command (the files that a unity batch or a
#    benchmark's syntax check includes, as CMake writes them): each lies
#    under the FILES of a rule, or is refused by name, a source generated
#    into the build directory too; the rules are the tree's own list
#    (ROOT/scripts/layer_rules.txt);
#  - the files each translation unit opened: ninja's dependency records
#    (`ninja -t deps`) of the objects it built, and, for a unit whose object
#    is not built, whose record is stale, older than a file it lists or names
#    a file that is not there (ninja folds `link/..` by text), or lacks what
#    a precompiled header holds, its compile command's preprocessor run for
#    the list (-M). A unity batch opens the files of all its sources as one
#    set, so CMakeLists.txt puts in a batch only sources bound by the same
#    rules; a batch that mixes them fails here, since its set cannot say
#    which of its sources opened what;
#  - gd/src's and gd/extension's translation units preprocessed with their
#    compile commands as they are compiled (a unity batch in one run, its
#    later sources seeing the macros of the earlier ones): the
#    preprocessor's line markers give each file's includer, and the lines
#    that each file contributed, with comments gone, continuations joined
#    and macros expanded. The stand-in's own namespaces are looked for
#    there, token by token whatever lies between the tokens: on gd's own
#    lines in every spelling (namespace engine, engine::, an alias of it); on
#    the lines of every other file of the repository outside engine/ that gd
#    reads (and of a file generated into the build directory), in the spellings that can only mean the global namespace
#    (::engine, an alias of ::engine), since a plain `engine` there may be a
#    namespace of its own (audio's);
#  - the text of every file of the repository that a unit opened, outside the
#    build directory (where generated files are): a line directive (#line, or
#    a GNU marker `# 1 "file" 1`) there would give the lines after it to
#    another file, which the search above takes on trust.
# It fails, saying why, when it cannot read what the build opened (not a
# Ninja directory, nothing built, `ninja -t deps` failing, a unit that does not
# preprocess). Prints what it checked, then each breach under its rule, and
# exits 1 when there is one.
use strict;
use warnings;
use Cwd qw(realpath);
use File::Basename qw(dirname);
use File::Temp qw(tempdir);
use Time::HiRes ();
use JSON::PP;
use Text::ParseWords qw(shellwords);
use lib dirname(realpath(__FILE__));
use layer_rules;

my ($root_arg, $root, $build, $build_rel, $jobs, @RULES);

# Paths inside the repository, relative to its root: `spelled` keeps the path
# as written (which component compiled a source), `real` follows symlinks
# (which file was read).
my %real_cache;
sub real {
  my ($p) = @_;
  $p = "$build/$p" unless $p =~ m{^/};
  return $real_cache{$p} //= do {
    my $r = realpath($p);
    (defined $r && index($r, "$root/") == 0) ? substr($r, length($root) + 1) : '';
  };
}
# Whether a path (as a compiler wrote it) lies in the build directory.
my %generated_cache;
sub generated {
  my ($p) = @_;
  $p = "$build/$p" unless $p =~ m{^/};
  return $generated_cache{$p} //= index(realpath($p) // '', "$build/") == 0 ? 1 : 0;
}
sub spelled {
  my ($p) = @_;
  for my $r ($root, $root_arg) {
    return substr($p, length($r) + 1) if index($p, "$r/") == 0;
  }
  return '';
}
# A file the project wrote (not generated into the build directory).
sub own {
  my ($rel) = @_;
  return $rel ne '' && !(defined $build_rel && index($rel, "$build_rel/") == 0);
}

# What it cannot read fails the check (exit status 2), before any verdict.
sub fail { print STDERR "layering (as compiled): $_[0]\n"; exit 2; }

my %found;  # rule -> { line => 1 }
sub report { my ($rule, $line) = @_; $found{$rule}{$line} = 1; }

# What a rule's `+` exceptions open (the test API opens some of the host's
# headers): each header under the prefix and what it includes, preprocessed
# with the include paths of the first compile command.
my @db;
sub arguments_of {
  my ($entry) = @_;
  my @a = $entry->{arguments} ? @{$entry->{arguments}} : shellwords($entry->{command});
  return @a;
}
my %opens_cache;
sub opened_by_prefix {
  my ($prefix) = @_;
  return $opens_cache{$prefix} //= do {
    my %set;
    my @flags = ((grep { /^-(I|D|std=|isystem)/ } arguments_of($db[0])), "-I$root/engine/include");
    my $compiler = (arguments_of($db[0]))[0];
    my @headers = grep { -f } glob("$root/$prefix*.hpp");
    fail("no header under $prefix, which scripts/layer_rules.txt allows with what it opens") unless @headers;
    for my $h (@headers) {
      $set{real($h)} = 1;
      open my $pp, '-|', $compiler, @flags, '-x', 'c++', '-M', $h or fail("$compiler: $!");
      my $deps = do { local $/; <$pp> } // '';
      close $pp or fail("$h does not preprocess: what $prefix opens is unknown");
      $deps =~ s/\\\n/ /g;
      $set{real($_)} = 1 for grep { m{^/} } split /\s+/, $deps;
    }
    \%set;
  };
}
# The rules a file breaks by including `to`.
sub broken {
  my ($to, @rules) = @_;
  return () if $to eq '';
  for my $rule (grep { @{$_->{opens}} && !$_->{also} } @rules) {
    $rule->{also} = {map { %{opened_by_prefix($_)} } @{$rule->{opens}}};
  }
  return map { $_->{message} } grep { layer_rules::forbids($_, $to, $_->{also}) } @rules;
}
sub broken_rules {
  my ($from, $to) = @_;
  return $from eq '' ? () : broken($to, layer_rules::rules_for(\@RULES, $from));
}

# The sources of a compiled file: itself, or, for a file of the build tree
# that holds nothing but includes of files by absolute path and comments (a
# unity batch, a benchmark's syntax check, as CMake writes them), those. A
# generated file with any line of its own is its own source, which no rule
# binds in the build directory.
sub sources_of {
  my ($file) = @_;
  return ($file) unless generated($file);
  open my $fh, '<', $file or return ($file);
  (my $text = do { local $/; <$fh> } // '') =~ s{/\*.*?\*/}{}sg;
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

# The object a compile command writes, as ninja names it (from the build
# directory).
sub object_of {
  my ($entry) = @_;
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

# ---- The dependency records of the objects ninja built: object -> [files].
sub ninja_records {
  fail("$build has no build.ninja: the check reads ninja's dependency records, so it needs a build "
       . "directory of CMake's Ninja generator (cmake -G Ninja)") unless -f "$build/build.ninja";
  fail("$build has no dependency records (.ninja_deps): nothing of it was built, so there is nothing to "
       . "check (build it first)") unless -f "$build/.ninja_deps";
  open my $deps, '-|', 'ninja', '-C', $build, '-t', 'deps' or fail("ninja -t deps: $!");
  my (%records, $current);
  while (my $line = <$deps>) {
    if ($line =~ /^(\S.*): #deps \d+, deps mtime \d+ \((\w+)\)/) {
      # A stale record belongs to an older object than the sources' own.
      $current = $2 eq 'VALID' ? ($records{$1} = []) : undef;
      next;
    }
    push @$current, $1 if $current && $line =~ /^\s+(\S.*)$/;
  }
  close $deps or fail("`ninja -C $build -t deps` failed (exit status " . ($? >> 8) . "): its records are unread");
  return \%records;
}

# Whether a record reads as the build stands: every file it lists is there,
# and none is newer than the object (ninja marks a record stale only when the
# object was rewritten without one, not when a source changed after it). A
# record that names a file not there may also come from a path that ninja
# folded (`dir/../x.hpp` taken as `x.hpp`, where dir is a symlink).
my %mtime_cache;
sub mtime {
  my ($p) = @_;
  $p = "$build/$p" unless $p =~ m{^/};
  return $mtime_cache{$p} //= do { my @st = Time::HiRes::stat($p); @st ? $st[9] : -1 };
}
sub record_stands {
  my ($object, $files) = @_;
  my $built = mtime($object);
  return 0 if $built < 0;
  for my $f (@$files) {
    my $m = mtime($f);
    return 0 if $m < 0 || $m > $built;
  }
  return 1;
}

# Runs each job in a child, JOBS at a time; a job returns lines of text, and a
# job that dies fails the check with what it said.
sub run_parallel {
  my ($work, @jobs) = @_;
  my $tmp = tempdir(CLEANUP => 1);
  my (%running, @results);
  my $next = 0;
  while ($next < @jobs || %running) {
    while ($next < @jobs && keys(%running) < $jobs) {
      my $i = $next++;
      my $pid = fork() // fail("fork: $!");
      if ($pid == 0) {
        open STDERR, '>', "$tmp/$i.err" or die;
        my @lines = eval { $work->($jobs[$i]) };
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
  for my $i (0 .. $#jobs) {
    open my $in, '<', "$tmp/$i.out" or fail("a preprocessor run left no result");
    chomp(my @lines = <$in>);
    my $status = shift(@lines) // 'failed';
    if ($status ne 'ok') {
      my $err = do { local $/; open my $e, '<', "$tmp/$i.err"; <$e> } // '';
      push @results, undef, $err;
      next;
    }
    push @results, \@lines, '';
  }
  return @results;  # per job: lines (undef when it failed), what it printed
}

# The files a unit opened, by its preprocessor (-M).
sub opened_by_preprocessor {
  my ($entry) = @_;
  chdir $entry->{directory} or die "no directory $entry->{directory}\n";
  open my $pp, '-|', preprocess_command($entry, '-M') or die "$!\n";
  my $deps = do { local $/; <$pp> } // '';
  close $pp or die "the preprocessor failed\n";
  $deps =~ s/\\\n/ /g;
  $deps =~ s/^[^:]*://;
  return grep { $_ ne '' } split /\s+/, $deps;
}

# ---- Every unit of the compile database: each of its sources under a rule,
# and the files it opened under the rules of its sources.
my $UNBOUND_RULE = 'every source a build compiles lies under the FILES of a rule of scripts/layer_rules.txt '
  . '(a new folder is added there with the rules of its layer)';
my %opened_files;  # every file a unit opened, once
my %count = (objects => 0, preprocessed => 0, reread => 0, sources => 0, batches => 0, gd => 0, gd_units => 0);
sub check_units {
  my $records = ninja_records();
  my (@units, @unbuilt, %seen_sources);
  for my $entry (@db) {
    next if writes_pch($entry);
    my @srcs = sources_of($entry->{file});
    my $object = object_of($entry);
    my $unit = {entry => $entry, srcs => \@srcs};
    # A unit compiled with a precompiled header opened the header's own
    # includes when the header was built, not itself: its record lacks them.
    my $pch = grep { /cmake_pch/ } arguments_of($entry);
    my $record = defined $object && !$pch ? $records->{$object} : undef;
    if ($record && record_stands($object, $record)) {
      $unit->{opened} = $record;
      $count{objects}++;
    } else {
      # A unit that no object records as it stands, once per set of sources
      # (the benchmarks' syntax checks compile the benchmarks' sources again).
      next if $seen_sources{join "\n", @srcs}++;
      $unit->{reread} = 1 if $record;
      push @unbuilt, $unit;
    }
    push @units, $unit;
  }
  my @results = run_parallel(sub { opened_by_preprocessor($_[0]{entry}) }, @unbuilt);
  for my $i (0 .. $#unbuilt) {
    my ($lines, $err) = @results[2 * $i, 2 * $i + 1];
    fail("$unbuilt[$i]{entry}{file} is not built as it stands and does not preprocess, so what it opens is unknown:\n$err")
      unless $lines;
    $unbuilt[$i]{opened} = $lines;
    $count{$unbuilt[$i]{reread} ? 'reread' : 'preprocessed'}++;
  }
  for my $unit (@units) {
    my @srcs = map { spelled($_) } @{$unit->{srcs}};
    $count{sources} += @srcs;
    $count{batches}++ if @srcs > 1;
    # Bound as spelled (which rules apply) and as read (a symlink to a file
    # outside them, or outside the repository, binds nothing).
    for my $i (0 .. $#srcs) {
      my $src = $unit->{srcs}[$i];
      my ($s, $r) = ($srcs[$i], real($src));
      next if $s ne '' && own($r) && layer_rules::rules_for(\@RULES, $s) && layer_rules::rules_for(\@RULES, $r);
      my $where = generated($src) ? 'generated into the build directory, under no rule'
        : $r eq '' ? 'outside the repository, under no rule' : 'under no rule';
      $where .= " (read as $r)" if own($r) && $r ne $s;
      report($UNBOUND_RULE, ($s || $src) . ": $where");
    }
    my %classes = map { layer_rules::class_of(\@RULES, $_) => $_ } @srcs;
    my $who = ($srcs[0] || $unit->{entry}{file})
      . (@srcs > 1 ? ': in a unity batch with ' . join(', ', @srcs[1 .. $#srcs]) : '');
    if (keys %classes > 1) {
      report('a unity batch holds only sources bound by the same rules (CMakeLists.txt, cv_unity)',
             "$who: mixes " . join(' with ', map { $classes{$_} } sort keys %classes));
      next;
    }
    my @rules = layer_rules::rules_for(\@RULES, $srcs[0]);
    my %seen;
    for my $f (@{$unit->{opened}}) {
      my $to = real($f);
      next if $seen{$to}++;
      $opened_files{$to} = 1 if own($to);
      report($_, "$who: opens $to") for broken($to, @rules);
    }
  }
}

# ---- Line directives in the files the units opened.
sub check_line_markers {
  for my $f (sort keys %opened_files) {
    open my $fh, '<', "$root/$f" or next;
    my $text = do { local $/; <$fh> } // '';
    report($layer_rules::MARKER_RULE, "$f:$_: a line directive") for layer_rules::line_markers($text);
  }
}

# ---- gd's translation units, preprocessed.
my %KEYWORDS = map { $_ => 1 } qw(
  alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
  char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
  co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
  extern false float for friend goto if inline int long mutable namespace new noexcept not
  not_eq nullptr operator or or_eq private protected public register reinterpret_cast requires
  return short signed sizeof static static_assert static_cast struct switch template this
  thread_local throw true try typedef typeid typename union unsigned using virtual void volatile
  wchar_t while xor xor_eq);
my $NAME_RULE = 'gd/src and gd/extension must not name the engine stand-in\'s own namespaces (engine, engine::host, ...) '
  . 'nor its host\'s access struct, and no file they read outside engine/ may name the global ::engine '
  . '(nor alias it) or that struct';

# The tokens of a preprocessed text next to a position, whatever lies
# between: spaces and newlines of any length, and the lines of directives
# (the preprocessor writes its line markers and pragmas on lines of their
# own; comments are gone). A token is a word, `::` or one other character,
# with where it starts; '' at either end. The text is passed by reference:
# a unit is megabytes.
sub token_before {
  my ($t, $p) = @_;
  while ($p > 0) {
    my $c = substr($$t, $p - 1, 1);
    if ($c =~ /\s/) { $p--; next; }
    my $ls = rindex($$t, "\n", $p - 1) + 1;
    if (substr($$t, $ls, 1) eq '#') { $p = $ls; next; }
    if ($c =~ /\w/) {
      my $s = $p - 1;
      $s-- while $s > 0 && substr($$t, $s - 1, 1) =~ /\w/;
      return (substr($$t, $s, $p - $s), $s);
    }
    return ('::', $p - 2) if $c eq ':' && $p > 1 && substr($$t, $p - 2, 1) eq ':';
    return ($c, $p - 1);
  }
  return ('', 0);
}
sub token_after {
  my ($t, $p) = @_;
  my $n = length $$t;
  while ($p < $n) {
    my $c = substr($$t, $p, 1);
    if ($c eq '#' && ($p == 0 || substr($$t, $p - 1, 1) eq "\n")) {
      my $eol = index($$t, "\n", $p);
      $p = $eol < 0 ? $n : $eol;
      next;
    }
    if ($c =~ /\s/) { $p++; next; }
    pos($$t) = $p;
    return ($1, $p) if $$t =~ /\G(\w+|::)/gc;
    return ($c, $p);
  }
  return ('', $n);
}

# Whether the tokens before a position end with a template-id (`name<...>`),
# so that a `::` there qualifies a name nested in it.
sub ends_with_template_id {
  my ($t, $end) = @_;
  my $depth = 0;
  for (my ($tok, $p) = token_before($t, $end); $tok ne ''; ($tok, $p) = token_before($t, $p)) {
    return 0 if $tok =~ /^[;{}]$/;
    if ($tok eq '>') { $depth++; }
    elsif ($tok eq '<' && --$depth == 0) {
      my ($head) = token_before($t, $p);
      return $head =~ /^\w+$/ && !$KEYWORDS{$head};
    }
  }
  return 0;
}

# Why the token `engine` at a position of the text names the stand-in's
# namespace, or '' when it does not (a member of another namespace, or a
# plain name).
sub names_engine {
  my ($t, $at) = @_;
  my ($prev, $prev_at) = token_before($t, $at);
  return 'names namespace engine' if $prev eq 'namespace';
  if ($prev eq '=') {
    my ($alias, $alias_at) = token_before($t, $prev_at);
    return 'aliases namespace engine' if $alias =~ /^\w+$/ && (token_before($t, $alias_at))[0] eq 'namespace';
  }
  if ($prev eq '::') {
    my ($qualifier, $q_at) = token_before($t, $prev_at);
    return '' if $qualifier =~ /^\w+$/ && !$KEYWORDS{$qualifier} && $qualifier !~ /^\d/;
    return '' if $qualifier eq '>' && ends_with_template_id($t, $q_at + 1);
    return $qualifier ne '' ? "names ::engine (after `$qualifier`)" : 'names ::engine';
  }
  return 'names engine:: unqualified' if (token_after($t, $at + 6))[0] eq '::';
  return '';
}

# Why `HostAccess` at a position of the text reaches the stand-in's host, or
# '' for the friend declaration of GDCLASS (which grants the host access and
# takes nothing): the real bindings have no such name.
sub names_host_access {
  my ($t, $at) = @_;
  my @before;
  for (my ($n, $p) = (6, $at); $n > 0; $n--) {
    (my $tok, $p) = token_before($t, $p);
    unshift @before, $tok;
  }
  return '' if "@before" eq 'friend :: godot :: internal ::' && (token_after($t, $at + 10))[0] eq ';';
  return 'names the host\'s access struct (godot::internal::HostAccess)';
}

# One preprocessed translation unit: the include edges (includer, included,
# line of the include) and the uses of the stand-in's namespaces on gd's
# lines. A unit is megabytes of text with a few dozen `engine`s in it, so
# each kind of thing is found by a plain search of its own (an alternation
# of them all costs a second a unit): the raw string literals first (a line
# marker or a name inside one is text), then the line markers, then the
# names, each looked at only if it is on a line of gd.
sub analyse {
  my ($text) = @_;
  my @raw;  # [start, end) of each raw string literal
  for (my $p = index($text, 'R"'); $p >= 0; $p = index($text, 'R"', $p + 1)) {
    next if @raw && $p < $raw[-1][1];
    my $head = substr($text, $p > 3 ? $p - 3 : 0, $p > 3 ? 3 : $p);
    next unless $head =~ /(?:^|[^\w])(?:u8|[uUL])?$/;
    next unless substr($text, $p + 2, 18) =~ /^([^()\\\s"]{0,16})\(/;
    my $close = ")$1\"";
    my $end = index($text, $close, $p + 3 + length($1));
    last if $end < 0;
    push @raw, [$p, $end + length($close)];
  }
  my $r = 0;
  my $in_raw = sub {  # positions asked in increasing order
    my ($at) = @_;
    $r++ while $r < @raw && $raw[$r][1] <= $at;
    return $r < @raw && $raw[$r][0] <= $at;
  };

  my (@out, @stack, @edge_at);
  my @segments;  # [position, file, first line]: the lines from position on
  my @starts = ($text =~ /^#/ ? (0) : ());
  for (my $p = index($text, "\n#"); $p >= 0; $p = index($text, "\n#", $p + 1)) { push @starts, $p + 1; }
  for my $start (@starts) {
    next if $in_raw->($start);
    my $eol = index($text, "\n", $start);
    $eol = length($text) if $eol < 0;
    next unless substr($text, $start, $eol - $start) =~ /^#\s*(\d+)\s+"((?:[^"\\]|\\.)*)"([ \d]*)$/;
    my ($line, $file, $flags) = ($1, $2, $3);
    $file =~ s/\\(.)/$1/g;
    if ($flags =~ /\b1\b/) {
      if (@stack) { push @edge_at, scalar(@out); push @out, ['edge', $stack[-1], $file, 0]; }
      else { push @edge_at, undef; }
      push @stack, $file;
    } elsif ($flags =~ /\b2\b/ && @stack > 1) {
      pop @stack;
      my $e = pop @edge_at;
      $out[$e][3] = $line - 1 if defined $e;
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

  # Each word of the rule in a pass of its own: `engine` where it names the
  # namespace, and the bindings-side alias of the host's access struct
  # anywhere but in the friend declaration that GDCLASS writes.
  for my $word ('engine', 'HostAccess') {
  my $n = length($word);
  $r = 0;
  my $s = 0;
  for (my $at = index($text, $word); $at >= 0; $at = index($text, $word, $at + $n)) {
    next if $at > 0 && substr($text, $at - 1, 1) =~ /\w/;
    next if substr($text, $at + $n, 1) =~ /\w/;
    next if $in_raw->($at);
    $s++ while $s + 1 < @segments && $segments[$s + 1][0] <= $at;
    next unless @segments && $segments[$s][0] <= $at;
    my ($seg_start, $file, $first) = @{$segments[$s]};
    my $from = real($file);
    my $in_gd = $from =~ m{^gd/(src|extension)/};
    # A file generated into the build directory is read as any other file
    # of the repository outside engine/ (a copy of one would be).
    next unless $in_gd || generated($file) || (own($from) && $from !~ m{^engine/});
    # Inside a string or character literal of its line (only raw ones span
    # lines)?
    my $ls = rindex($text, "\n", $at) + 1;
    $ls = $raw[$r - 1][1] if $r > 0 && $raw[$r - 1][1] > $ls && $raw[$r - 1][1] <= $at;
    my $head = substr($text, $ls, $at - $ls);
    $head =~ s/(?<![\w])(?:u8|[uUL])?"(?:[^"\\]|\\.)*"|(?<![\w])(?:u8|[uUL])?'(?:[^'\\]|\\.)*'|(?<![\w.])\.?\d(?:[\w.]|'\w|[eEpP][+-])*//g;
    next if $head =~ /["']/;
    my $why = $word eq 'engine' ? names_engine(\$text, $at) : names_host_access(\$text, $at);
    next if $why eq '';
    # Outside gd a plain `engine` may be a namespace of that file's own.
    next if !$in_gd && $word eq 'engine' && $why !~ /^names ::engine/;
    my $line = $first + (substr($text, $seg_start, $at - $seg_start) =~ tr/\n//);
    my $le = index($text, "\n", $at);
    (my $shown = substr($text, $ls, ($le < 0 ? length($text) : $le) - $ls)) =~ s/^\s+|\s+$//g;
    $shown =~ s/\s+/ /g;
    $shown = substr($shown, 0, 200) . ' ...' if length($shown) > 200;
    push @out, ['name', $from, $line, $why, $shown];
  }
  }
  return @out;
}


# ---- gd's units preprocessed as they are compiled: a unity batch as the
# batch (one run for its sources, each of which sees the macros and includes
# of those before it), a source compiled alone as itself.
sub check_gd_units {
  my (@units, %seen);  # [entry, its sources]
  for my $entry (@db) {
    next if writes_pch($entry) || $seen{$entry->{file}}++;
    my @srcs = sources_of($entry->{file});
    push @units, [$entry, \@srcs] if grep { spelled($_) =~ m{^gd/(src|extension)/} } @srcs;
  }
  $count{gd_units} = @units;
  my @results = run_parallel(sub {
    my ($entry) = @{$_[0]};
    chdir $entry->{directory} or die "no directory $entry->{directory}\n";
    open my $pp, '-|', preprocess_command($entry, '-E') or die "$!\n";
    my $text = do { local $/; <$pp> } // '';
    close $pp or die "the preprocessor failed\n";
    return map { join("\t", @$_) } analyse($text);
  }, @units);
  for my $i (0 .. $#units) {
    my ($lines, $err) = @results[2 * $i, 2 * $i + 1];
    my @srcs = @{$units[$i][1]};
    $count{gd} += @srcs;
    my $who = spelled($srcs[0]) . (@srcs > 1 ? ' (in a unity batch)' : '');
    if (!$lines) {
      report('gd/src and gd/extension: every translation unit must preprocess', "$who: could not be preprocessed\n$err");
      next;
    }
    for my $src (@srcs) {
      my ($s, $r) = (spelled($src), real($src));
      report($_, "$s: is $r") for broken_rules($s, $r);
    }
    for my $line (@$lines) {
      my ($kind, @f) = split /\t/, $line, -1;
      if ($kind eq 'edge') {
        my ($from, $to, $at) = (real($f[0]), real($f[1]), $f[2]);
        my $where = $at ? "$from:$at" : $from;
        report($_, "$where: includes $to") for broken_rules($from, $to);
      } else {
        my ($from, $at, $why, $shown) = @f;
        report($NAME_RULE, "$from:$at: $why: $shown");
      }
    }
  }
}

sub main {
  ($root_arg, $build, $jobs) = @ARGV;
  die "usage: check_layers_compiled.pl ROOT BUILD [JOBS]\n" unless defined $build;
  $jobs ||= 2;
  $root = realpath($root_arg) // fail("no directory $root_arg");
  $build = realpath($build) // fail("no build directory $ARGV[1]");
  $build_rel = index($build, "$root/") == 0 ? substr($build, length($root) + 1) : undef;
  @RULES = layer_rules::read_rules($root);
  if (-f "$build/compile_commands.json") {
    open my $fh, '<', "$build/compile_commands.json" or fail("cannot read $build/compile_commands.json");
    local $/;
    @db = @{decode_json(<$fh>)};
  }
  fail("$build has no compile_commands.json (configure it first)") unless @db;
  check_units();
  check_line_markers();
  check_gd_units();

  print STDERR "layering (as compiled): checked $build: ", scalar(@db), ' compile commands, ',
    "$count{sources} sources in ", $count{objects} + $count{preprocessed} + $count{reread}, ' translation units ',
    "($count{batches} unity batches; $count{objects} from ninja's records of the objects built, ",
    "$count{preprocessed} not built and $count{reread} whose record lists a file newer than the object or not there, ",
    'read by their preprocessor), ',
    scalar(keys %opened_files), ' of the project\'s files read for line directives, ',
    "$count{gd} of gd's sources preprocessed in $count{gd_units} translation units\n";
  for my $rule (sort keys %found) {
    print STDERR "layering (as compiled): $rule\n";
    print STDERR "$_\n" for sort keys %{$found{$rule}};
  }
  exit(%found ? 1 : 0);
}

main() unless caller;
