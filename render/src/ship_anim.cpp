#include "render/src/ship_anim.hpp"

#include <cmath>
#include <cstddef>

namespace render::ship_anim {

namespace {

// The rising quarter of the pitch wave; the rest of the cycle mirrors it.
constexpr std::array<double, 17> PITCH_RISE{0,      0.0028, 0.0056, 0.0083, 0.011,  0.0136,
                                            0.0161, 0.0184, 0.0206, 0.0226, 0.0245, 0.0261,
                                            0.0274, 0.0285, 0.0293, 0.0298, 0.03};

constexpr Curve make_pitch() {
  Curve c{};
  for (std::size_t i = 0; i < 17; ++i) c[i] = PITCH_RISE[i];
  // Back down to 0 at sample 32, then the first half again below the line.
  for (std::size_t i = 17; i <= 32; ++i) c[i] = PITCH_RISE[32 - i];
  for (std::size_t i = 32; i < 64; ++i) c[i] = -c[i - 32];
  return c;
}

}  // namespace

const Curve SHIP_PITCH_WAVE = make_pitch();

const Curve SHIP_ROLL_WAVE{
    0,       0.005,   0.0102,  0.0153,  0.0204,  0.0253,  0.0299,  0.0341,  0.0377,  0.0407,  0.043,
    0.0445,  0.045,   0.0448,  0.0444,  0.0436,  0.0425,  0.0412,  0.0395,  0.0376,  0.0354,  0.033,
    0.0303,  0.0273,  0.0241,  0.0206,  0.0169,  0.013,   0.0089,  0.0046,  0,       -0.0047, -0.0096,
    -0.0145, -0.0194, -0.0242, -0.0288, -0.0331, -0.0372, -0.0408, -0.0439, -0.0464, -0.0484, -0.0496,
    -0.05,   -0.0499, -0.0495, -0.0488, -0.0479, -0.0468, -0.0454, -0.0438, -0.0419, -0.0397, -0.0373,
    -0.0347, -0.0318, -0.0286, -0.0253, -0.0217, -0.0178, -0.0137, -0.0094, -0.0048};

const Curve GUN_RECOIL{0,       -0.2593, -0.7407, -1,      -0.99,   -0.9617, -0.9176,
                       -0.86,   -0.7914, -0.7142, -0.631,  -0.5441, -0.4559, -0.369,
                       -0.2858, -0.2086, -0.14,   -0.0824, -0.0383, -0.01};  // then at rest

double curve(const Curve& table, double t) {
  // A broken clock must not turn into an index.
  if (!std::isfinite(t)) return std::nan("");
  // fmod keeps the sign of t, so a second remainder brings negatives forward.
  const double u = std::fmod(std::fmod(t, 1.0) + 1.0, 1.0) * 64.0;
  const double i = std::floor(u);
  const double f = u - i;
  const auto k = std::size_t(i) % 64;
  return table[k] * (1.0 - f) + table[(k + 1) % 64] * f;
}

}  // namespace render::ship_anim
