# The layer rules of scripts/layer_rules.txt as both layer checks apply them
# (scripts/check_layers.sh to include lines as spelled, and
# scripts/check_layers_compiled.pl to the files a build opened), and the
# search for line directives that both run on the project's sources.
package layer_rules;
use strict;
use warnings;
use File::Basename qw(dirname);

# The rules, in the file's order: { files, but_not, forbids, except (plain
# prefixes), opens (EXCEPT prefixes whose headers' own includes are allowed
# too), message }. They are the checked tree's own list (ROOT/scripts/
# layer_rules.txt, which its CMakeLists.txt batches by too), or, in a tree
# that has none (the probes' scratch trees), the list beside this file.
sub read_rules {
  my ($root) = @_;
  my $file = dirname(__FILE__) . '/layer_rules.txt';
  $file = "$root/scripts/layer_rules.txt" if defined $root && -f "$root/scripts/layer_rules.txt";
  open my $fh, '<', $file or die "layering: cannot read $file: $!\n";
  my @rules;
  while (my $line = <$fh>) {
    next if $line =~ /^\s*(#|$)/;
    chomp $line;
    my @fields = map { [split ' ', $_] } split /\|/, $line, -1;
    die "layering: $file:$.: a rule reads FILES | BUT NOT | MUST NOT INCLUDE | EXCEPT\n"
      unless @fields == 4 && @{$fields[0]} && @{$fields[2]};
    my ($files, $but_not, $forbids, $except) = @fields;
    my @opens = map { /^(.*)\+$/ ? $1 : () } @$except;
    my @plain = map { s/\+$//r } @$except;
    push @rules, {
      files => $files, but_not => $but_not, forbids => $forbids, except => \@plain, opens => \@opens,
      message => message($files, $but_not, $forbids, $except),
    };
  }
  return @rules;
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

sub under {
  my ($path, @prefixes) = @_;
  return scalar grep { index($path, $_) == 0 } @prefixes;
}
# Whether the rule binds a file of the repository (a path from its root).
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
# What the text check reads: each path that the FILES of a rule name, from
# the root (a folder for a prefix ending in `/`, else the files and folders
# whose names start with the prefix), but none under another. A folder that
# no rule names is not read: the compiled check refuses a source there.
sub folders {
  my ($rules, $root) = @_;
  my %paths;
  for my $prefix (map { @{$_->{files}} } @$rules) {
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

# The rules binding a file, and a name for that set (the same for two files
# exactly when the same rules bind them).
sub rules_for {
  my ($rules, $path) = @_;
  return grep { binds($_, $path) } @$rules;
}
sub class_of {
  my ($rules, $path) = @_;
  return join(',', grep { binds($rules->[$_], $path) } 0 .. $#$rules);
}

# The lines of a source text that hold a line directive, `#line N "file"` or
# the GNU marker `# N "file" flags`, as the preprocessor reads it: after a
# comment, across continuations, spelled with `%:`. A directive gives the
# lines after it to another file and line, which the compiled check reads as
# the file each line came from; only the preprocessor writes them.
our $MARKER_RULE = 'the project\'s sources hold no line directive (#line N "file", or a GNU marker '
  . '# N "file" FLAGS): only the preprocessor writes them';
my $HASH = qr/(?:#|%:|\?\?=)/;
sub line_markers {
  my ($text) = @_;
  # Most files hold nothing that could be one.
  return () unless $text =~ m{$HASH(?:[ \t]|\\\r?\n|/\*(?:[^*]|\*(?!/))*\*/)*(?:line|\d)};
  my ($phys, $start, $cur, @found) = (1, 1, '');
  my $end_line = sub {
    push @found, $start if $cur =~ /^[ \t]*$HASH[ \t]*(?:line\b|\d)/;
    $cur = '';
  };
  # Tokens of a logical line: what could hide a `#` or give a false one
  # (comments and literals) becomes a space.
  pos($text) = 0;
  while (pos($text) < length($text)) {
    if ($text =~ /\G\\\r?\n/gc) { $phys++; next; }
    if ($text =~ /\G\r?\n/gc) { $end_line->(); $start = ++$phys; next; }
    my $blank;
    if ($text =~ m{\G(//(?:[^\\\n]|\\\r?\n|\\)*)}gc
        || $text =~ m{\G(/\*.*?\*/)}sgc
        || $text =~ m{\G((?:u8|[uUL])?R"([^()\\\s"]{0,16})\(.*?\)\2")}sgc
        || $text =~ m{\G((?:u8|[uUL])?"(?:[^"\\\n]|\\.)*")}sgc
        || $text =~ m{\G((?:u8|[uUL])?'(?:[^'\\\n]|\\.)*')}sgc) {
      $blank = $1;
    }
    # A number whole, so that a digit separator starts no character literal.
    if (!defined $blank && $text =~ m{\G(\.?\d(?:[\w.]|'\w|[eEpP][+-])*)}gc) {
      $cur .= $1;
      next;
    }
    if (defined $blank) {
      $phys += ($blank =~ tr/\n//);
      $cur .= ' ';
      next;
    }
    $text =~ m{\G(\w+|[^\\\n/"'\w\d.]+|.)}sgc;
    $cur .= $1;
  }
  $end_line->();
  return @found;
}

1;
