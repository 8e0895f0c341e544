// The shared angle constants and the camera's focal length: the constants
// are the double values of π and 2π, degrees convert exactly where the
// conversion is exact, and the focal length follows the half-angle rule in
// either precision.

#include <gtest/gtest.h>

#include <numbers>

#include "data/src/util/math.hpp"

namespace math_test {
namespace {

namespace math = data::util::math;

TEST(Math, AnglesAreTheStandardDoubles) {
  EXPECT_EQ(math::PI, std::numbers::pi);
  EXPECT_EQ(math::TAU, 6.283185307179586);
  EXPECT_EQ(math::PI / 2, 1.5707963267948966);
  EXPECT_EQ(math::deg_to_rad(180), math::PI);
  EXPECT_EQ(math::deg_to_rad(0), 0.0);
  EXPECT_EQ(math::deg_to_rad(-90), -math::PI / 2);
}

// A field of view of 90° sees as far to the side as ahead: the focal length
// is half the view's height. Other angles follow height / (2 tan(fov / 2)).
TEST(Math, FocalLengthIsHalfTheHeightOverTheHalfAngleTangent) {
  const struct {
    double fov, height, focal;
  } cases[] = {{90, 600, 300}, {60, 720, 623.5382907247958}, {120, 1000, 288.6751345948129}};
  for (const auto& c : cases) {
    EXPECT_NEAR(math::focal_px(c.fov, c.height), c.focal, 1e-5 * c.focal) << c.fov;
    EXPECT_NEAR(math::focal_px(static_cast<float>(c.fov), static_cast<float>(c.height)), c.focal,
                1e-4 * c.focal)
        << c.fov;
  }
}

}  // namespace
}  // namespace math_test
