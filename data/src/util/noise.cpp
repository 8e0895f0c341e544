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

constexpr std::uint32_t HX = 374761393u;
constexpr std::uint32_t HZ = 668265263u;
constexpr std::uint32_t HS = 2147483647u;

// The final mixing of rng::hash2 over its wrapped sum.
inline double mix(std::uint32_t h) {
  h = (h ^ (h >> 13)) * 1274126177u;
  h = h ^ (h >> 16);
  return static_cast<double>(h) / 4294967296.0;
}

// ToInt32 of the seed truncated toward zero, as bits. Within +-2^63 the
// truncating 64-bit conversion followed by wrapping to 32 bits is exactly
// that; beyond, the general conversion.
inline std::uint32_t seed_bits(double seed) {
  if (std::fabs(seed) < 9223372036854775808.0) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(seed));
  }
  return js::to_u32(std::trunc(seed));
}

}  // namespace

double value_noise(double x, double z, double seed) {
  double x0, z0, c00, c10, c01, c11;
  // Within +-2^31 the lattice coordinates are floored through a 64-bit
  // integer and their hashes share one sum: hash2 of (x0 + 1) differs from
  // hash2 of x0 only by the wrapping addition of HX. Everything else (huge
  // values, infinities, not a number) takes hash2 itself.
  if (std::fabs(x) < 2147483648.0 && std::fabs(z) < 2147483648.0) {
    std::int64_t xi = static_cast<std::int64_t>(x);
    std::int64_t zi = static_cast<std::int64_t>(z);
    if (static_cast<double>(xi) > x) --xi;
    if (static_cast<double>(zi) > z) --zi;
    x0 = static_cast<double>(xi);
    z0 = static_cast<double>(zi);
    const std::uint32_t h =
        static_cast<std::uint32_t>(xi) * HX + static_cast<std::uint32_t>(zi) * HZ + seed_bits(seed) * HS;
    c00 = mix(h);
    c10 = mix(h + HX);
    c01 = mix(h + HZ);
    c11 = mix(h + HX + HZ);
  } else {
    x0 = std::floor(x);
    z0 = std::floor(z);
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
