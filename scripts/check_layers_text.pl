#!/usr/bin/perl
# The text layer check: the rules of scripts/layer_rules.txt applied to the
# include lines as they are spelled, in the folders that the rules name,
# with no build (so it runs first, in a second, and names the line). The
# README's "The layer checks" says what it reads and what it cannot see;
# scripts/check_layers_compiled.pl checks the same rules against what a
# build's compiler read.
#
#   check_layers_text.pl ROOT
#
# Prints what it read (standard output), then each breach under its rule
# (standard error), and exits 1 when there is one; exits 2, saying why,
# when there is nothing it can read (ROOT has no rule list, the list is not
# understood, the rules name no folder holding a source, git cannot list
# the tracked links).
use strict;
use warnings;
use Cwd qw(realpath);
use File::Basename qw(dirname);
use lib dirname(realpath(__FILE__));
use layer_rules;

my $RELATIVE_RULE = 'include paths start at the repository root (no ./ or ../): a relative one would pass every '
  . 'rule unseen';
my $LINK_RULE = 'the project\'s files hold no symbolic link (a linked folder gives its files a second path, '
  . 'which the rules read as spelled and ninja\'s records fold)';

# Each include line as spelled (#include_next and #import too): no path
# relative to the file, no path a rule of the file forbids; and no line
# directive: one would give the lines after it to another file in what the
# compiled check reads.
sub check_includes {
  my ($rules, $file, $text) = @_;
  my @bound = layer_rules::rules_for($rules, $file);
  my @found;
  for my $include (layer_rules::include_lines($text)) {
    my ($n, $path, $line) = @$include;
    push @found, [$RELATIVE_RULE, "$file:$n:$line"] if $path =~ m{(?:^|/)\.\.?/};
    push @found, map { [$_->{message}, "$file:$n:$line"] } grep { layer_rules::forbids($_, $path) } @bound;
  }
  push @found, [$layer_rules::MARKER_RULE, "$file:$_: a line directive"] for layer_rules::line_markers($text);
  return @found;
}

# The files that see the bindings alone name nothing of the stand-in's own
# (the same search as the compiled check's, on the code with its comments
# and literals blanked): every engine class names the host's access struct
# a friend, and only the stand-in defines it.
sub check_names {
  my ($file, $text) = @_;
  my ($code, $starts) = layer_rules::code_of($text);
  my @physical = split /\n/, $text;
  my @found;
  for my $hit (layer_rules::stand_in_names(\$code)) {
    my ($at, $why) = @$hit;
    my $line = $starts->[substr($code, 0, $at) =~ tr/\n//];
    push @found, [$layer_rules::NAME_RULE, "$file:$line: $why: " . ($physical[$line - 1] // '') =~ s/^\s+//r];
  }
  return @found;
}

# No symbolic link, in the rules' folders or tracked anywhere in a git
# checkout: a link is named once, wherever it was found.
sub check_links {
  my ($root, $found_links) = @_;
  my %links = map { $_ => "$_: a symbolic link to " . readlink("$root/$_") } @$found_links;
  if (-e "$root/.git") {
    open my $git, '-|', 'git', '-C', $root, 'ls-files', '-s', '-z' or die "layering: git ls-files: $!\n";
    local $/ = "\0";
    while (my $entry = <$git>) {
      chomp $entry;
      next unless $entry =~ /^120000 \S+ \d+\t(.*)$/s;
      $links{$1} //= "$1: a symbolic link tracked by git";
    }
    close $git or die "layering: `git ls-files -s` failed in $root: the tracked symbolic links are unread\n";
  }
  return map { [$LINK_RULE, $links{$_}] } sort keys %links;
}

# Every check of the tree: [rule, line] per breach, and what was read.
sub check_tree {
  my ($root) = @_;
  my @rules = layer_rules::read_rules($root);
  my @names_in = layer_rules::bindings_only(\@rules);
  my @folders = layer_rules::folders(\@rules, $root);
  my ($files, $links) = layer_rules::files_under($root, $layer_rules::SOURCE, @folders);
  my @found = check_links($root, $links);
  my $named = 0;
  for my $file (@$files) {
    open my $fh, '<', "$root/$file" or die "layering: cannot read $root/$file: $!\n";
    my $text = do { local $/; <$fh> } // '';
    push @found, check_includes(\@rules, $file, $text);
    next unless layer_rules::under($file, @names_in);
    $named++;
    push @found, check_names($file, $text);
  }
  my $read = "checked $root: " . scalar(@$files) . ' sources (' . scalar(@folders) . ' folders that the '
    . scalar(@rules) . " rules of $layer_rules::RULES_FILE name; $named of them searched for the stand-in's names)";
  return (\@found, $read, scalar @$files);
}

# What it read goes to standard output; each breach, and what it could not
# read, to standard error.
sub main {
  my ($root) = @ARGV;
  die "usage: check_layers_text.pl ROOT\n" unless defined $root && @ARGV == 1;
  my ($found, $read, $sources) = eval { check_tree($root) };
  if (!$found) { print STDERR $@; exit 2; }
  print "layering: $read\n";
  my %by_rule;
  push @{$by_rule{$_->[0]}}, $_->[1] for @$found;
  for my $rule (sort keys %by_rule) {
    print STDERR "layering: $rule\n", map { "$_\n" } @{$by_rule{$rule}};
  }
  if (!$sources) {
    print STDERR "layering: read no source: the rules of $root/$layer_rules::RULES_FILE name no folder that holds one\n";
    exit 2;
  }
  exit(@$found ? 1 : 0);
}

main() unless caller;
