#!/usr/bin/perl
# The layer rules' classes, for CMakeLists.txt: prints, for each path given
# (from the repository root), one line naming the set of rules of
# scripts/layer_rules.txt that bind it (`r0_r2_`, or `none`). A unity batch
# holds only sources of one class, so that the compiled layer check reads
# what a batch opened under the rules of each of its sources. With no path
# it only reads the list: a list it does not understand stops the configure
# step with the line.
#
#   layer_classes.pl ROOT [PATH...]
use strict;
use warnings;
use Cwd qw(realpath);
use File::Basename qw(dirname);
use lib dirname(realpath(__FILE__));
use layer_rules;

my ($root, @paths) = @ARGV;
die "usage: layer_classes.pl ROOT [PATH...]\n" unless defined $root;
my @rules = layer_rules::read_rules($root);
print map { (layer_rules::class_of(\@rules, $_) || 'none') . "\n" } @paths;
