// The per-soldier rig work inside a frame: bending an arm to a grip and
// placing the weapon, and carrying a point up a deep bone chain.

#include <vector>

#include <benchmark/benchmark.h>

#include "render/src/skeleton.hpp"

namespace sk = render::skeleton;

namespace {

sk::RigBone bone(std::array<float, 3> pos, int parent, std::array<std::int16_t, 3> codes,
                 std::uint8_t tag = 0) {
  return sk::RigBone{.pos = pos, .parent = static_cast<std::int16_t>(parent), .codes = codes, .tag = tag};
}

// A two-arm body with a long gun on a moving mount in the right hand.
std::vector<sk::RigBone> soldier() {
  return {
      bone({0, 1, 0}, -1, {26, 27, 0}),             // 0 root
      bone({0, 1.45f, 0}, 0, {34, 35, 0}),          // 1 torso
      bone({-0.15f, 1.4f, 0}, 1, {3, 38, 44}),      // 2 right upper arm
      bone({-0.17f, 1.12f, 0.05f}, 2, {14, 0, 0}),  // 3 forearm
      bone({-0.18f, 0.9f, 0.2f}, 3, {40, 48, 49}),  // 4 hand
      bone({-0.18f, 0.88f, 0.1f}, 4, {}, 8),
      bone({-0.18f, 0.88f, 0.9f}, 4, {}, 9),
      bone({0.15f, 1.4f, 0}, 1, {4, 39, 45}),         // 7 left upper arm
      bone({0.17f, 1.12f, 0.05f}, 7, {15, 0, 0}),     // 8 forearm
      bone({0.18f, 0.9f, 0.2f}, 8, {41, 50, 51}),     // 9 hand
      bone({0, 0, 0}, 0, {56, 57, 58}, 3),            // 10 weapon mount
      bone({-0.18f, 0.9f, 0.25f}, 10, {47, 52, 53}),  // 11 weapon
      bone({-0.18f, 0.9f, 0.2f}, 11, {}, 8),
      bone({-0.18f, 0.95f, 1.2f}, 11, {}, 9),
  };
}

void BM_SolveArmAndPlaceWeapon(benchmark::State& state) {
  const auto rig = *sk::BodyRig::from_bones(soldier());
  sk::Pose pose{};
  double wobble = 0;
  for (auto _ : state) {
    wobble += 1e-3;
    if (wobble > 0.2) wobble = 0;
    const sk::V3 grip{-0.1, 1.2 + wobble, 0.35};
    const sk::Placed gun = sk::place_weapon(*rig.weapon, grip, {0.1, wobble, 1}, {0, 1, 0}, pose);
    const sk::Placed hand = sk::grip_at(*rig.arm_a, *rig.weapon->axis, gun, {-1, -0.4, 0}, 0.1);
    benchmark::DoNotOptimize(sk::solve_arm(*rig.arm_a, sk::ArmGoal::from_placed(hand), pose));
    benchmark::DoNotOptimize(pose);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SolveArmAndPlaceWeapon);

void BM_FkPointSixteenBones(benchmark::State& state) {
  std::vector<sk::RigBone> chain;
  for (int k = 0; k < 16; ++k) {
    chain.push_back(bone({0.01f * k, 0.1f * k, 0}, k - 1, {static_cast<std::int16_t>(k + 1), 20, 21}));
  }
  sk::Pose pose{};
  for (int k = 0; k < 21; ++k) pose[k] = 0.05f * k;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sk::fk_point(chain, pose, 15, {0.3, 1.7, 0.2}));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FkPointSixteenBones);

}  // namespace
