#pragma once
// Two-dimensional value noise and its octave sums, the shared source of every
// map generator's shapes. Pure functions of their arguments: the same inputs
// give the same bits on every machine and thread.

namespace data::util::noise {

// Bilinear interpolation, smoothed, of the lattice hashes around (x, z);
// a value in [0, 1). At whole coordinates it is that lattice point's hash.
double value_noise(double x, double z, double seed);

// Sum of `octaves` octaves of value noise (frequency doubling, amplitude
// halving, seed + 1013 per octave), added in octave order and divided by the
// sum of the amplitudes.
double fbm(double x, double z, double seed, int octaves);

// Like fbm, over 1 - |2n - 1| of each octave (seed + 7919 per octave).
double ridged(double x, double z, double seed, int octaves);

}  // namespace data::util::noise
