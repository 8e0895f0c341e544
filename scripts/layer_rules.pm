# What every reader of the layer rules shares: the one reader of
# scripts/layer_rules.txt (the text check, the compiled check and
# CMakeLists.txt's unity batches all read the list through it), what a rule
# binds and forbids, the folders the rules name, a tokenizer of C++ source
# text, and the search for the engine stand-in's own names. The README's
# "The layer checks" says what the checks read and what they cannot see.
package layer_rules;
use strict;
use warnings;
use File::Find ();

our $RULES_FILE = 'scripts/layer_rules.txt';

# ---- The rule list.

# The rules of a checkout, in the list's order: { files, but_not, forbids,
# except (plain prefixes), opens (EXCEPT prefixes whose headers' own
# includes are allowed too), line, message, key (the fields, spaced
# alike) }. A tree without its own list
# is refused: a list from elsewhere names other folders, and a check by it
# would read nothing and pass.
sub read_rules {
  my ($root) = @_;
  die "layering: $root is not the root of a checkout: it has no $RULES_FILE, which names the folders "
    . "to read and their rules (give the repository's root)\n" unless -f "$root/$RULES_FILE";
  return read_rule_file("$root/$RULES_FILE");
}
sub read_rule_file {
  my ($file) = @_;
  open my $fh, '<', $file or die "layering: cannot read $file: $!\n";
  my @rules;
  while (my $line = <$fh>) {
    my $rule = parse_line($line);
    die "layering: $file:$.: $rule\n" unless ref $rule;
    next unless %$rule;
    $rule->{line} = $.;
    push @rules, $rule;
  }
  die "layering: $file holds no rule\n" unless @rules;
  return @rules;
}

# What two lists of rules share when they say the same, whatever their
# comments, blank lines and spacing.
sub same_rules {
  my ($a, $b) = @_;
  my $key = sub { join "\n", map { $_->{key} } @_ };
  return $key->(@$a) eq $key->(@$b);
}

my @FIELDS = ('FILES', 'BUT NOT', 'MUST NOT INCLUDE', 'EXCEPT');
# A path prefix from the repository root: names of letters, digits, `_`,
# `-` and `.` (none of them `.` or `..`), separated by single `/`.
my $NAME = qr{(?!\.\.?(?:/|$))[\w.-]+};
my $PREFIX = qr{$NAME(?:/$NAME)*/?};

# One line of the list: {} for a comment or a blank line, a rule, or the
# text that says what of the line is not understood.
sub parse_line {
  my ($line) = @_;
  $line =~ s/\r?\n\z//;
  return {} if $line =~ /^\s*(?:#|$)/;
  my @fields = split /\|/, $line, -1;
  return 'a rule has four fields separated by `|` (FILES | BUT NOT | MUST NOT INCLUDE | EXCEPT), '
    . 'this line has ' . scalar(@fields) . ": `$line`" unless @fields == 4;
  my @lists = map { [split ' ', $_] } @fields;
  for my $i (0 .. 3) {
    for my $word (@{$lists[$i]}) {
      return "`$word` after the fields: a comment takes a line of its own, else each of its words is "
        . 'read as a prefix' if $word =~ /^#/;
      my $ok = $i == 3 ? $word =~ /^$PREFIX\+?$/ : $word =~ /^$PREFIX$/;
      return "`$word` in $FIELDS[$i] is not a path prefix from the repository root (names separated by "
        . 'single `/`, no `.` or `..`' . ($i == 3 ? ', an optional `+` last' : '') . ')' unless $ok;
    }
  }
  my ($files, $but_not, $forbids, $except) = @lists;
  return 'FILES is empty: the rule binds no file' unless @$files;
  return 'MUST NOT INCLUDE is empty: the rule forbids nothing' unless @$forbids;
  for my $p (@$but_not) {
    return "BUT NOT `$p` lies under no prefix of FILES: it leaves out nothing" unless under($p, @$files);
  }
  for my $p (@$except) {
    return "EXCEPT `$p` lies under no prefix of MUST NOT INCLUDE: it allows nothing"
      unless under($p =~ s/\+$//r, @$forbids);
  }
  my @plain = map { s/\+$//r } @$except;
  return {
    files => $files, but_not => $but_not, forbids => $forbids, except => \@plain,
    opens => [map { /^(.*)\+$/ ? $1 : () } @$except],
    message => message($files, $but_not, $forbids, $except), key => join(' | ', map { "@$_" } @lists),
  };
}

# "a/, b/ and c* must not include x/, y/ or z/, except e/": every prefix of
# the rule's line, so that the message says all that the rule forbids.
sub message {
  my ($files, $but_not, $forbids, $except) = @_;
  # A directory as it is, a file-name prefix with a `*`.
  my $show = sub {
    map { /^(.*)\+$/ ? "$1 and what it opens" : m{/$} ? $_ : "$_*" } @_;
  };
  my $list = sub {
    my ($last_word, @x) = @_;
    return @x == 1 ? $x[0] : join(', ', @x[0 .. $#x - 1]) . " $last_word $x[-1]";
  };
  my $m = $list->('and', $show->(@$files));
  $m .= ' (but not ' . $list->('or', $show->(@$but_not)) . ')' if @$but_not;
  $m .= ' must not include ' . $list->('or', $show->(@$forbids));
  $m .= ', except ' . $list->('and', $show->(@$except)) if @$except;
  return $m;
}

# ---- What a rule binds and forbids, by paths from the repository root.

sub under {
  my ($path, @prefixes) = @_;
  return scalar grep { index($path, $_) == 0 } @prefixes;
}
# Whether the rule binds a file.
sub binds {
  my ($rule, $path) = @_;
  return under($path, @{$rule->{files}}) && !under($path, @{$rule->{but_not}});
}
# Whether a file bound by the rule breaks it by including `to` (a path from
# the root as opened, or as an include line spells it); `also` holds what the
# rule's `+` exceptions open.
sub forbids {
  my ($rule, $to, $also) = @_;
  return under($to, @{$rule->{forbids}}) && !under($to, @{$rule->{except}}) && !($also && $also->{$to});
}
# The rules binding a file, and a name for that set (the same for two files
# exactly when the same rules bind them): what a unity batch is grouped by.
sub rules_for {
  my ($rules, $path) = @_;
  return grep { binds($_, $path) } @$rules;
}
sub class_of {
  my ($rules, $path) = @_;
  return join('', map { "r${_}_" } grep { binds($rules->[$_], $path) } 0 .. $#$rules);
}

# The engine stand-in's folders: the stand-in, and the public headers that
# stand where the bindings' do.
our $STAND_IN = 'engine/';
our $BINDINGS = 'engine/include/';
# The files that see the stand-in through its public headers alone: those of
# the rules that allow of it nothing else. The bindings declare no
# namespace of the stand-in's own, so these files are also held to name
# none (the search below). A list without such a rule is refused: the name
# search would bind nothing.
sub bindings_only {
  my ($rules) = @_;
  my @files = map { @{$_->{files}} }
    grep { under($STAND_IN, @{$_->{forbids}}) && "@{$_->{except}}" eq $BINDINGS && !@{$_->{opens}} } @$rules;
  die "layering: no rule of $RULES_FILE allows of $STAND_IN only $BINDINGS (FILES | | $STAND_IN | $BINDINGS): "
    . "the files that may see the bindings alone, which the search for the stand-in's names reads, are unknown\n"
    unless @files;
  return @files;
}

# ---- Files and folders.

# The paths of the tree that prefixes name, from the root: a folder for a
# prefix ending in `/`, else the files and folders whose names start with
# the prefix; none under another.
sub paths_named {
  my ($root, @prefixes) = @_;
  my %paths;
  for my $prefix (@prefixes) {
    my ($dir, $name) = $prefix =~ m{^(.*/)?([^/]*)$};
    $dir //= '';
    if ($name eq '') {
      $paths{$dir =~ s{/$}{}r} = 1 if -d "$root/$dir";
      next;
    }
    opendir my $dh, "$root/$dir" or next;
    $paths{"$dir$_"} = 1 for grep { index($_, $name) == 0 && !/^\.\.?$/ } readdir $dh;
  }
  my @all = sort keys %paths;
  return grep { my $p = $_; !grep { index($p, "$_/") == 0 } @all } @all;
}
# What the text check reads: the paths that the FILES of the rules name. A
# folder that no rule names is not read: the compiled check refuses a source
# there.
sub folders {
  my ($rules, $root) = @_;
  return paths_named($root, map { @{$_->{files}} } @$rules);
}
# The files under paths of the tree (from the root, as paths_named gives
# them) whose names match a pattern, and the symbolic links met there (not
# followed).
sub files_under {
  my ($root, $pattern, @paths) = @_;
  my (@files, @links);
  @paths = map { "$root/$_" } @paths;
  File::Find::find({no_chdir => 1, wanted => sub {
    my $rel = substr($File::Find::name, length($root) + 1);
    if (-l $File::Find::name) { push @links, $rel; return; }
    push @files, $rel if -f _ && $rel =~ $pattern;
  }}, @paths) if @paths;
  return ([sort @files], [sort @links]);
}
our $SOURCE = qr/\.(?:hpp|cpp|h)$/;

# ---- C++ source text.

# The logical lines of a source text, as the preprocessor reads them:
# continuations joined, each comment one space. Per line: the physical
# line it starts on, its text (literals as written) and its code (each
# literal one space, so that nothing in one reads as a name or a
# directive). A raw string literal spans lines inside one logical line.
my $HASH = qr/(?:#|%:|\?\?=)/;
sub logical_lines {
  my ($text) = @_;
  my ($phys, $start, $cur, $code, @lines) = (1, 1, '', '');
  pos($text) = 0;
  while (pos($text) < length($text)) {
    if ($text =~ /\G\\\r?\n/gc) { $phys++; next; }
    if ($text =~ /\G\r?\n/gc) {
      push @lines, [$start, $cur, $code];
      ($cur, $code) = ('', '');
      $start = ++$phys;
      next;
    }
    if ($text =~ m{\G(//(?:[^\\\n]|\\\r?\n|\\)*|/\*.*?\*/)}sgc) {
      $phys += ($1 =~ tr/\n//);
      $cur .= ' ';
      $code .= ' ';
      next;
    }
    if ($text =~ m{\G((?:u8|[uUL])?R"([^()\\\s"]{0,16})\(.*?\)\2"|(?:u8|[uUL])?"(?:[^"\\\n]|\\.)*"|(?:u8|[uUL])?'(?:[^'\\\n]|\\.)*')}sgc) {
      my $literal = $1;
      $phys += ($literal =~ tr/\n//);
      $cur .= $literal;
      $code .= ' ';
      next;
    }
    # A number whole, so that a digit separator starts no character literal.
    $text =~ m{\G(\.?\d(?:[\w.]|'\w|[eEpP][+-])*|\w+|[^\\\n/"'\w.]+|.)}sgc;
    $cur .= $1;
    $code .= $1;
  }
  push @lines, [$start, $cur, $code] if $cur ne '' || $code ne '';
  return @lines;
}

# Whether a text may hold anything that makes its logical lines differ
# from its physical ones in where a directive starts: a block comment, a
# continuation, a raw string literal, a digraph or trigraph `#`. Most files
# hold none, and are read line by line.
sub plain_lines {
  my ($text) = @_;
  return $text !~ m{/\*|\\\r?\n|R"|%:|\?\?=};
}

# The include lines of a source text (#include, #include_next, #import):
# [line, the path as spelled, the line's text].
sub include_lines {
  my ($text) = @_;
  my @lines = plain_lines($text)
    ? do { my $n = 0; map { [++$n, $_] } split /\n/, $text }
    : map { [$_->[0], $_->[1]] } logical_lines($text);
  return map { $_->[1] =~ /^\s*$HASH\s*(?:include|include_next|import)\s*["<]([^">]*)/ ? [$_->[0], $1, $_->[1]] : () }
    @lines;
}

# The lines of a source text that hold a line directive, `#line N "file"` or
# the GNU marker `# N "file" flags`, as the preprocessor reads it: after a
# comment, across continuations, spelled with `%:`. A directive gives the
# lines after it to another file and line, which the compiled check reads as
# the file each line came from; only the preprocessor writes them.
our $MARKER_RULE = 'the project\'s sources hold no line directive (#line N "file", or a GNU marker '
  . '# N "file" FLAGS): only the preprocessor writes them';
sub line_markers {
  my ($text) = @_;
  # Most files hold nothing that could be one.
  return () unless $text =~ m{$HASH(?:[ \t]|\\\r?\n|/\*(?:[^*]|\*(?!/))*\*/)*(?:line|\d)};
  return map { $_->[2] =~ /^[ \t]*$HASH[ \t]*(?:line\b|\d)/ ? $_->[0] : () } logical_lines($text);
}

# A source text's code as one string (logical lines, literals and comments
# blanked) and the physical line each of its lines starts on.
sub code_of {
  my ($text) = @_;
  my @lines = logical_lines($text);
  return (join("\n", map { $_->[2] } @lines), [map { $_->[0] } @lines]);
}

# ---- The engine stand-in's own names.

our $NAME_RULE = 'the files that see the bindings alone must not name the engine stand-in\'s own namespaces '
  . '(engine, engine::host, ...) nor its host\'s access struct, and no file they read outside engine/ may '
  . 'name the global ::engine (nor alias it) or that struct';

my %KEYWORDS = map { $_ => 1 } qw(
  alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
  char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
  co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
  extern false float for friend goto if inline int long mutable namespace new noexcept not
  not_eq nullptr operator or or_eq private protected public register reinterpret_cast requires
  return short signed sizeof static static_assert static_cast struct switch template this
  thread_local throw true try typedef typeid typename union unsigned using virtual void volatile
  wchar_t while xor xor_eq);

# The tokens of a text next to a position, whatever lies between: spaces
# and newlines of any length, and the lines of directives (the preprocessor
# writes its line markers and pragmas on lines of their own). A token is a
# word, `::` or one other character, with where it starts; '' at either
# end. The text is passed by reference: a translation unit is megabytes.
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

# Why the token `engine` at a position names the stand-in's namespace, and
# whether it can only mean the global one (what a file that may have a
# namespace engine of its own, as audio::engine, is held to): () when it
# names neither (a member of another namespace, or a plain name).
sub names_engine {
  my ($t, $at) = @_;
  my ($prev, $prev_at) = token_before($t, $at);
  return ('names namespace engine', 0) if $prev eq 'namespace';
  if ($prev eq '=') {
    my ($alias, $alias_at) = token_before($t, $prev_at);
    return ('aliases namespace engine', 0) if $alias =~ /^\w+$/ && (token_before($t, $alias_at))[0] eq 'namespace';
  }
  if ($prev eq '::') {
    my ($qualifier, $q_at) = token_before($t, $prev_at);
    return () if $qualifier =~ /^\w+$/ && !$KEYWORDS{$qualifier} && $qualifier !~ /^\d/;
    return () if $qualifier eq '>' && ends_with_template_id($t, $q_at + 1);
    return ($qualifier ne '' ? "names ::engine (after `$qualifier`)" : 'names ::engine', 1);
  }
  return ('names engine:: unqualified', 0) if (token_after($t, $at + 6))[0] eq '::';
  return ();
}

# Why `HostAccess` at a position reaches the stand-in's host, () for the
# friend declaration of GDCLASS (which grants the host access and takes
# nothing): the real bindings have no such name, so it is refused in every
# file the search reads.
sub names_host_access {
  my ($t, $at) = @_;
  my @before;
  for (my ($n, $p) = (6, $at); $n > 0; $n--) {
    (my $tok, $p) = token_before($t, $p);
    unshift @before, $tok;
  }
  return () if "@before" eq 'friend :: godot :: internal ::' && (token_after($t, $at + 10))[0] eq ';';
  return ('names the host\'s access struct (godot::internal::HostAccess)', 1);
}

# Each place of a text that names the stand-in's own: [position, why,
# global] (global: it can only mean the stand-in, wherever it is written).
# A text with literals left in (a preprocessed unit) gives the spans of its
# raw string literals, in order; a name in a literal is text. Each word has
# a plain search of its own: a unit is megabytes with a few dozen of them.
sub stand_in_names {
  my ($t, $raw) = @_;
  $raw //= [];
  my @found;
  for my $word ('engine', 'HostAccess') {
    my $n = length $word;
    my $r = 0;
    for (my $at = index($$t, $word); $at >= 0; $at = index($$t, $word, $at + $n)) {
      next if $at > 0 && substr($$t, $at - 1, 1) =~ /\w/;
      next if substr($$t, $at + $n, 1) =~ /\w/;
      $r++ while $r < @$raw && $raw->[$r][1] <= $at;
      next if $r < @$raw && $raw->[$r][0] <= $at;
      # Inside a string or character literal of its line (only raw ones
      # span lines)?
      my $ls = rindex($$t, "\n", $at) + 1;
      $ls = $raw->[$r - 1][1] if $r > 0 && $raw->[$r - 1][1] > $ls && $raw->[$r - 1][1] <= $at;
      my $head = substr($$t, $ls, $at - $ls);
      $head =~ s/(?<![\w])(?:u8|[uUL])?"(?:[^"\\]|\\.)*"|(?<![\w])(?:u8|[uUL])?'(?:[^'\\]|\\.)*'|(?<![\w.])\.?\d(?:[\w.]|'\w|[eEpP][+-])*//g;
      next if $head =~ /["']/;
      my ($why, $global) = $word eq 'engine' ? names_engine($t, $at) : names_host_access($t, $at);
      push @found, [$at, $why, $global] if defined $why;
    }
  }
  return sort { $a->[0] <=> $b->[0] } @found;
}

# The text of a line about a position, its spaces squeezed, at most 200
# characters.
sub line_at {
  my ($t, $at) = @_;
  my $ls = rindex($$t, "\n", $at) + 1;
  my $le = index($$t, "\n", $at);
  (my $shown = substr($$t, $ls, ($le < 0 ? length($$t) : $le) - $ls)) =~ s/^\s+|\s+$//g;
  $shown =~ s/\s+/ /g;
  return length($shown) > 200 ? substr($shown, 0, 200) . ' ...' : $shown;
}

1;
