#include "data/src/util/noise.hpp"

#include <cmath>
#include <cstdint>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "data/src/util/rng.hpp"

namespace data::util::noise {

namespace js = ::data::util::js;
namespace math = ::data::util::math;
namespace rng = ::data::util::rng;

namespace {

// The lattice hash with its three 32-bit inputs already converted; the same
// arithmetic as rng::hash2 without converting the seed four times per call.
inline double lattice_hash(std::uint32_t ix, std::uint32_t iz, std::uint32_t is) {
  std::uint32_t h = ix * 374761393u + iz * 668265263u + is * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h = h ^ (h >> 16);
  return static_cast<double>(h) / 4294967296.0;
}

}  // namespace

double value_noise(double x, double z, double seed) {
  const double x0 = std::floor(x);
  const double z0 = std::floor(z);
  double c00, c10, c01, c11;
  // Within +-2^31 a lattice coordinate converts to 32 bits exactly and its
  // neighbour is the wrapping successor; everything else (huge values,
  // infinities, not a number) takes the general conversion of hash2.
  if (std::fabs(x0) < 2147483648.0 && std::fabs(z0) < 2147483648.0) {
    const auto ix = static_cast<std::uint32_t>(static_cast<std::int64_t>(x0));
    const auto iz = static_cast<std::uint32_t>(static_cast<std::int64_t>(z0));
    const auto is = static_cast<std::uint32_t>(js::to_int32(std::trunc(seed)));
    c00 = lattice_hash(ix, iz, is);
    c10 = lattice_hash(ix + 1, iz, is);
    c01 = lattice_hash(ix, iz + 1, is);
    c11 = lattice_hash(ix + 1, iz + 1, is);
  } else {
    const double x1 = x0 + 1;
    const double z1 = z0 + 1;
    c00 = rng::hash2(x0, z0, seed);
    c10 = rng::hash2(x1, z0, seed);
    c01 = rng::hash2(x0, z1, seed);
    c11 = rng::hash2(x1, z1, seed);
  }
  const double sx = math::smoothstep(x - x0);
  const double sz = math::smoothstep(z - z0);
  const double a = c00 + (c10 - c00) * sx;
  const double b = c01 + (c11 - c01) * sx;
  return a + (b - a) * sz;
}

double fbm(double x, double z, double seed, int octaves) {
  double sum = 0;
  double norm = 0;
  double amp = 1;
  double freq = 1;
  for (int i = 0; i < octaves; ++i) {
    sum += value_noise(x * freq, z * freq, seed + 1013.0 * i) * amp;
    norm += amp;
    amp *= 0.5;
    freq *= 2;
  }
  return sum / norm;
}

double ridged(double x, double z, double seed, int octaves) {
  double sum = 0;
  double norm = 0;
  double amp = 1;
  double freq = 1;
  for (int i = 0; i < octaves; ++i) {
    const double n = value_noise(x * freq, z * freq, seed + 7919.0 * i);
    sum += (1 - std::fabs(2 * n - 1)) * amp;
    norm += amp;
    amp *= 0.5;
    freq *= 2;
  }
  return sum / norm;
}

}  // namespace data::util::noise
