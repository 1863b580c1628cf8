#!/usr/bin/env perl
# Prints the ranges of the upcase table in src/framework/name_order.cpp: the simple
# uppercase mapping of every Basic Multilingual Plane character whose uppercase form is
# also in that plane, from the Unicode character database that ships with Perl.
# Consecutive characters (stride 1) or every other character (stride 2) with the same
# offset to their uppercase form share one range.
use strict;
use warnings;
use Unicode::UCD qw(charinfo);

my @mappings;
for my $code (0 .. 0xFFFF) {
    next if $code >= 0xD800 && $code <= 0xDFFF;
    my $info = charinfo($code) or next;
    next unless defined $info->{upper} && $info->{upper} ne '';
    my $upper = hex($info->{upper});
    push @mappings, [$code, $upper - $code] if $upper <= 0xFFFF;
}

printf "    // Unicode %s\n", Unicode::UCD::UnicodeVersion();
my $i = 0;
while ($i < @mappings) {
    my ($first, $delta) = @{$mappings[$i]};
    my ($j, $stride) = ($i, 1);
    if ($i + 1 < @mappings && $mappings[$i + 1][1] == $delta
        && $mappings[$i + 1][0] - $first <= 2) {
        $stride = $mappings[$i + 1][0] - $first;
        $j++ while $j + 1 < @mappings && $mappings[$j + 1][1] == $delta
            && $mappings[$j + 1][0] - $mappings[$j][0] == $stride;
    }
    printf "    {0x%04X, 0x%04X, %d, %d},\n", $first, $mappings[$j][0], $delta, $stride;
    $i = $j + 1;
}
