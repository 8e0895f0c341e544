#pragma once
// A small armed figure built in code: torso, head, two arms with hands, a
// bracing leg (hip, knee, ankle), and a long gun on a moving mount in the
// right hand, which also holds the gun as its item. Variants drop the head or
// the arms, hang the weapon from the torso instead of the hand, or seat the
// figure on a mount.

#include <optional>
#include <string_view>
#include <vector>

#include "render/src/combat.hpp"
#include "render/src/skeleton.hpp"

namespace render::testing {

struct FigureShape {
  bool head = true;
  bool arms = true;
  bool weapon_in_hand = true;
  bool riding = false;
  float head_height = 0.241f;  // above the torso joint
  std::int16_t torso_third_code = 28;
};

inline std::vector<skeleton::RigBone> figure_bones(const FigureShape& f = {}) {
  using skeleton::RigBone;
  std::vector<RigBone> b;
  const auto add = [&](std::array<float, 3> pos, int parent, std::array<std::int16_t, 3> codes,
                       std::uint8_t tag = 0) {
    b.push_back(RigBone{.pos = pos, .parent = static_cast<std::int16_t>(parent), .codes = codes, .tag = tag});
    return static_cast<int>(b.size() - 1);
  };
  const int base = add({0, 0.5f, 0}, -1, {static_cast<std::int16_t>(f.riding ? 55 : 0), 51, 0}, 3);
  const int root = add({0, 0.55f, 0}, base, {26, 27, f.torso_third_code});
  if (f.head) add({0, 0.55f + f.head_height, 0}, root, {34, 35, 0});
  int right_hand = -1;
  if (f.arms) {
    const int ru = add({-0.15f, 0.66f, 0}, root, {3, 38, 44});
    const int rf = add({-0.16f, 0.44f, 0.03f}, ru, {14, 0, 0});
    right_hand = add({-0.17f, 0.24f, 0.1f}, rf, {40, 48, 49});
    add({-0.17f, 0.24f, 0.0f}, right_hand, {}, 8);
    add({-0.17f, 0.24f, 1.0f}, right_hand, {}, 9);
    const int lu = add({0.15f, 0.66f, 0}, root, {4, 39, 45});
    const int lf = add({0.16f, 0.44f, 0.03f}, lu, {15, 0, 0});
    add({0.17f, 0.24f, 0.1f}, lf, {41, 42, 43});
  }
  const int carrier = f.weapon_in_hand && right_hand >= 0 ? right_hand : root;
  const int mount = add({-0.17f, 0.24f, 0.1f}, carrier, {59, 60, 61}, 3);
  const int gun = add({-0.17f, 0.24f, 0.1f}, mount, {47, 57, 58});
  add({-0.17f, 0.24f, 0.0f}, gun, {}, 8);
  add({-0.17f, 0.24f, 1.0f}, gun, {}, 9);
  const int hip = add({-0.08f, 0.5f, 0}, base, {1, 2, 0});
  const int knee = add({-0.08f, 0.27f, 0.02f}, hip, {12, 13, 0});
  add({-0.08f, 0.05f, 0}, knee, {53, 54, 0});
  return b;
}

inline combat::Body figure_body(std::optional<std::string_view> weapon, const FigureShape& f = {}) {
  return combat::Body(*skeleton::BodyRig::from_bones(figure_bones(f)), weapon);
}

}  // namespace render::testing
