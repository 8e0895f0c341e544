#pragma once
// Small rig pieces and comparisons shared by the skeleton tests: a bone
// written in one line, and component-wise closeness for vectors and frames.

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "render/src/skeleton.hpp"

namespace render::testing {

inline skeleton::RigBone bone(std::array<float, 3> pos, int parent, std::array<std::int16_t, 3> codes,
                              std::uint8_t tag = 0) {
  return skeleton::RigBone{
      .pos = pos, .parent = static_cast<std::int16_t>(parent), .codes = codes, .tag = tag};
}

inline void expect_near(const skeleton::V3& got, const skeleton::V3& want, double tol) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tol) << "component " << k;
}

inline void expect_near(const skeleton::M3& got, const skeleton::M3& want, double tol) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[r][c], want[r][c], tol) << "at " << r << "," << c;
  }
}

}  // namespace render::testing
