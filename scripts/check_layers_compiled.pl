#!/usr/bin/perl
# The layer rules of scripts/check_layers.sh, checked against what the
# compiler opened rather than against how the include lines are spelled:
# a macro, a continuation, an absolute path, a symlinked folder or a file of
# any extension all end in the compiler's record of the files it read.
#
#   check_layers_compiled.pl ROOT BUILD [JOBS]
#
# Two records of a build directory:
#  - the dependency records that ninja keeps of every object it built
#    (`ninja -t deps`): the files each translation unit opened, as a set
#    (for a unity batch, or a file that only includes sources, the set of
#    its sources together);
#  - gd/src's and gd/extension's translation units preprocessed one by one
#    with their compile commands from compile_commands.json: the preprocessor's
#    line markers give each file's includer, and the lines that each file
#    contributed, with comments gone, continuations joined and macros
#    expanded. The stand-in's own namespaces are looked for there, in every
#    line of the repository outside engine/ (gd's own and whatever headers of
#    other components it reads).
# Prints each breach under its rule and exits 1 when there is one.
use strict;
use warnings;
use Cwd qw(realpath);
use File::Temp qw(tempdir);
use JSON::PP;
use Text::ParseWords qw(shellwords);

my ($root_arg, $root, $build, $jobs);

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
sub spelled {
  my ($p) = @_;
  for my $r ($root, $root_arg) {
    return substr($p, length($r) + 1) if index($p, "$r/") == 0;
  }
  return '';
}

# The rules. A source's rules come from its directory; a file it opens that
# matches `forbidden` breaks the rule. The test API (engine/src/testing) is
# the part of the stand-in that tests, benchmarks, fuzz targets and
# `cv frames` may use: it opens some of the host's headers itself, so for
# those the rule is "nothing of engine/src beyond what the test API opens".
my %test_api;
my @RULES = (
  [qr{^data/}, qr{^(core|client|gd|render|audio|assets|engine)/},
   'data/ must not include core/, client/, gd/, render/, audio/, assets/ or engine/'],
  [qr{^data/src/map/}, qr{^data/src/data/}, 'data/src/map must not include data/src/data'],
  [qr{^core/}, qr{^(client|gd|render|audio|assets|engine)/},
   'core/ must not include client/, gd/, render/, audio/, assets/ or engine/'],
  [qr{^client/}, qr{^(gd|render|audio|assets|engine)/},
   'client/ must not include gd/, render/, audio/, assets/ or engine/'],
  [qr{^render/}, qr{^(client|gd|audio|assets|engine)/},
   'render/ must not include client/, gd/, audio/, assets/ or engine/'],
  [qr{^audio/}, qr{^(client|gd|render|assets|engine)/},
   'audio/ must not include client/, gd/, render/, assets/ or engine/'],
  [qr{^assets/}, qr{^(core|client|render|audio|gd|engine)/},
   'assets/ must not include core/, client/, render/, audio/, gd/ or engine/'],
  [qr{^engine/}, qr{^(data|core|client|render|audio|assets|gd|tools|bench|fuzz)/},
   'engine/ must not include data/, core/, client/, render/, audio/, assets/ or gd/'],
  [qr{^gd/(src|extension)/}, qr{^engine/src/},
   'gd/src and gd/extension must not include engine/src (only the bindings\' headers, engine/include)'],
  [qr{^(gd/tests|bench|fuzz)/|^tools/cv/frames[^/]*$}, sub { $_[0] =~ m{^engine/src/} && !$test_api{$_[0]} },
   'tests, benchmarks, fuzz targets and tools/cv/frames* may include the engine\'s test API (engine/src/testing/), nothing else of engine/src'],
  [qr{^tools/(?!cv/frames[^/]*$)}, qr{^(gd|engine)/},
   'tools/ must not include gd/ or engine/ (only tools/cv/frames* may)'],
);
sub rules_for {
  my ($from) = @_;
  return grep { $from =~ $_->[0] } @RULES;
}
sub broken {
  my ($to, @rules) = @_;
  return () if $to eq '';
  return map { $_->[2] } grep { ref $_->[1] eq 'CODE' ? $_->[1]->($to) : $to =~ $_->[1] } @rules;
}
sub broken_rules {
  my ($from, $to) = @_;
  return $from eq '' ? () : broken($to, rules_for($from));
}

my %found;  # rule -> { line => 1 }
sub report { my ($rule, $line) = @_; $found{$rule}{$line} = 1; }

# The sources of a compiled file: itself, or, for a file of the build tree
# that only includes sources by absolute path (a unity batch, a benchmark's
# syntax check), those.
sub sources_of {
  my ($file) = @_;
  return ($file) unless index($file, "$build/") == 0 || $file =~ m{/Unity/unity_\d+_cxx\.cxx$};
  open my $fh, '<', $file or return ($file);
  my @srcs = map { m{^\s*#\s*include\s+"(/[^"]+)"} ? $1 : () } <$fh>;
  return @srcs ? @srcs : ($file);
}

my @db;

sub arguments_of {
  my ($entry) = @_;
  my @a = $entry->{arguments} ? @{$entry->{arguments}} : shellwords($entry->{command});
  return @a;
}
# A compile command turned into a preprocessor run of one source: no object,
# no dependency file, no precompiled header (which would hide the headers it
# holds), the source in place of the compiled file.
sub preprocess_command {
  my ($entry, $src) = @_;
  my @a = arguments_of($entry);
  my @cmd;
  for (my $i = 0; $i < @a; $i++) {
    my $x = $a[$i];
    if ($x =~ /^-(o|MF|MT|MQ)$/) { $i++; next; }
    next if $x =~ /^-(c|MD|MMD|Winvalid-pch)$/;
    if ($x eq '-include' && ($a[$i + 1] // '') =~ /cmake_pch/) { $i++; next; }
    if ($x eq '-Xclang' && ($a[$i + 1] // '') =~ /^-include(-pch)?$/) { $i += 3; next; }
    if ($x eq $entry->{file}) { push @cmd, $src; next; }
    push @cmd, $x;
  }
  return (@cmd, '-E');
}

# What the test API opens of engine/src: its headers preprocessed with the
# include paths of the first compile command.
sub load_test_api {
  my @flags = ((grep { /^-(I|D|std=|isystem)/ } arguments_of($db[0])), "-I$root/engine/include");
  my $compiler = (arguments_of($db[0]))[0];
  for my $h (glob("$root/engine/src/testing/*.hpp")) {
    $test_api{real($h)} = 1;
    open my $pp, '-|', $compiler, @flags, '-x', 'c++', '-M', $h or next;
    local $/;
    my $deps = <$pp> // '';
    close $pp;
    $deps =~ s/\\\n/ /g;
    $test_api{real($_)} = 1 for grep { m{^/} } split /\s+/, $deps;
  }
}

# ---- The dependency records of every object ninja built.
sub check_ninja_deps {
  return unless -f "$build/build.ninja" && -f "$build/.ninja_deps";
  load_test_api();
  open my $deps, '-|', 'ninja', '-C', $build, '-t', 'deps' or die "ninja -t deps: $!";
  my @objects;
  while (my $line = <$deps>) {
    if ($line =~ /^(\S.*): #deps/) { push @objects, []; next; }
    push @{$objects[-1]}, $1 if @objects && $line =~ /^\s+(\S.*)$/;
  }
  close $deps;
  for my $opened (@objects) {
    next unless @$opened;
    my $compiled = $opened->[0];
    $compiled = "$build/$compiled" unless $compiled =~ m{^/};
    my @srcs = map { spelled($_) } sources_of($compiled);
    next if grep { $_ eq '' } @srcs;
    # A batch breaks a rule only when every source of it is bound by the
    # rule: a batch of tools/cv mixes frames.cpp (which may include gd/)
    # with files that may not, and the set does not say which opened what.
    my %bound;
    $bound{$_->[2]}++ for map { my %once = map { $_->[2] => $_ } rules_for($_); values %once } @srcs;
    my @rules = grep { ($bound{$_->[2]} // 0) == @srcs } @RULES;
    next unless @rules;
    my $who = @srcs == 1 ? $srcs[0] : "$srcs[0] (a batch of " . scalar(@srcs) . ' sources: ' . join(', ', @srcs) . ')';
    my %seen;
    for my $f (@$opened) {
      my $to = real($f);
      next if $seen{$to}++;
      report($_, "$who: opens $to") for broken($to, @rules);
    }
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
my $NAME_RULE = 'gd/src and gd/extension must not name the engine stand-in\'s own namespaces (engine, engine::host, ...) nor its host\'s access struct';

# Whether the text before a `::` ends with a template-id (`name<...>`), so that
# the `::` qualifies a name nested in it.
sub ends_with_template_id {
  my ($t) = @_;
  my $depth = 0;
  for (my $i = length($t) - 1; $i >= 0; $i--) {
    my $c = substr($t, $i, 1);
    if ($c eq '>') { $depth++; }
    elsif ($c eq '<') {
      $depth--;
      if ($depth == 0) {
        my $head = substr($t, 0, $i);
        return $head =~ /(\w+)\s*$/ && !$KEYWORDS{$1};
      }
    }
    elsif ($c =~ /[;{}]/) { return 0; }
  }
  return 0;
}

# Why the token `engine` at a position of the text names the stand-in's
# namespace, or '' when it does not (a member of another namespace, or a
# plain name).
sub names_engine {
  my ($text, $at) = @_;
  my $from = $at > 600 ? $at - 600 : 0;
  my $before = substr($text, $from, $at - $from);
  my $after = substr($text, $at + 6, 200);
  s/^#[^\n]*$//mg for $before, $after;
  return 'names namespace engine' if $before =~ /\bnamespace\s*$/;
  return 'aliases namespace engine' if $before =~ /\bnamespace\s+\w+\s*=\s*$/;
  if ($before =~ /::\s*$/) {
    my $qualifier = $`;
    return '' if $qualifier =~ /(\w+)\s*$/ && !$KEYWORDS{$1} && $1 !~ /^\d/;
    return '' if $qualifier =~ />\s*$/ && ends_with_template_id($qualifier);
    my ($prev) = $qualifier =~ /(\w+|\S)\s*$/;
    return defined $prev ? "names ::engine (after `$prev`)" : 'names ::engine';
  }
  return 'names engine:: unqualified' if $after =~ /^\s*::/;
  return '';
}

# Why `HostAccess` at a position of the text reaches the stand-in's host, or
# '' for the friend declaration of GDCLASS (which grants the host access and
# takes nothing): the real bindings have no such name.
sub names_host_access {
  my ($text, $at) = @_;
  my $from = $at > 200 ? $at - 200 : 0;
  my $before = substr($text, $from, $at - $from);
  my $after = substr($text, $at + 10, 50);
  return '' if $before =~ /\bfriend\s*::\s*godot\s*::\s*internal\s*::\s*$/ && $after =~ /^\s*;/;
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
    next unless $from =~ m{^gd/(src|extension)/};
    # Inside a string or character literal of its line (only raw ones span
    # lines)?
    my $ls = rindex($text, "\n", $at) + 1;
    $ls = $raw[$r - 1][1] if $r > 0 && $raw[$r - 1][1] > $ls && $raw[$r - 1][1] <= $at;
    my $head = substr($text, $ls, $at - $ls);
    $head =~ s/(?<![\w])(?:u8|[uUL])?"(?:[^"\\]|\\.)*"|(?<![\w])(?:u8|[uUL])?'(?:[^'\\]|\\.)*'|(?<![\w.])\.?\d(?:[\w.]|'\w|[eEpP][+-])*//g;
    next if $head =~ /["']/;
    my $why = $word eq 'engine' ? names_engine($text, $at) : names_host_access($text, $at);
    next if $why eq '';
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

sub main {
  ($root_arg, $build, $jobs) = @ARGV;
  die "usage: check_layers_compiled.pl ROOT BUILD [JOBS]\n" unless defined $build;
  $jobs ||= 2;
  $root = realpath($root_arg) // die "no directory $root_arg\n";
  $build = realpath($build) // die "no build directory $ARGV[1]\n";
  if (-f "$build/compile_commands.json") {
    open my $fh, '<', "$build/compile_commands.json" or die;
    local $/;
    @db = @{decode_json(<$fh>)};
  }
  die "layering: $build has no compile_commands.json (configure it first)\n" unless @db;
  check_ninja_deps();

  my @units;  # [entry, source spelled, source absolute]
  for my $entry (@db) {
    for my $src (sources_of($entry->{file})) {
      my $s = spelled($src);
      push @units, [$entry, $s, $src] if $s =~ m{^gd/(src|extension)/};
    }
  }
  my $tmp = tempdir(CLEANUP => 1);
  my %running;
  my $next_unit = 0;
  while ($next_unit < @units || %running) {
    while ($next_unit < @units && keys(%running) < $jobs) {
      my $i = $next_unit++;
      my $pid = fork() // die "fork: $!";
      if ($pid == 0) {
        my ($entry, $s, $src) = @{$units[$i]};
        open STDERR, '>', "$tmp/$i.err" or die;
        chdir $entry->{directory} or die;
        open my $pp, '-|', preprocess_command($entry, $src) or die "$!";
        my $text = do { local $/; <$pp> } // '';
        my $ok = close $pp;
        open my $out, '>', "$tmp/$i.out" or die;
        print $out $ok ? "ok\n" : "failed\n";
        for my $f (analyse($text)) { print $out join("\t", @$f), "\n"; }
        close $out;
        exit 0;
      }
      $running{$pid} = $i;
    }
    my $pid = wait();
    delete $running{$pid} if $pid > 0;
  }
  for my $i (0 .. $#units) {
    my $s = $units[$i][1];
    open my $in, '<', "$tmp/$i.out" or die "layering: no result for $s\n";
    chomp(my $status = <$in> // 'failed');
    if ($status ne 'ok') {
      my $err = do { local $/; open my $e, '<', "$tmp/$i.err"; <$e> } // '';
      report('gd/src and gd/extension: every translation unit must preprocess', "$s: could not be preprocessed\n$err");
      next;
    }
    my $main_real = real($units[$i][2]);
    report($_, "$s: is $main_real") for broken_rules($s, $main_real);
    while (my $line = <$in>) {
      chomp $line;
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

  for my $rule (sort keys %found) {
    print STDERR "layering (as compiled): $rule\n";
    print STDERR "$_\n" for sort keys %{$found{$rule}};
  }
  exit(%found ? 1 : 0);
}

main() unless caller;
