#pragma once
// Bare models for the drawing benchmarks: a quad, and figures whose bones
// give the entity layer's posers their whole work (a soldier holding a
// weapon, a vehicle with a turning mount and a barrel).

#include <cstdint>
#include <utility>
#include <vector>

#include "assets/src/packs.hpp"

namespace figures {

using assets::packs::Bone;

inline assets::packs::PackModel quad(std::vector<Bone> bones = {}) {
  assets::packs::PackModel m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  m.normals.assign(4, {0, 0, 1});
  m.colors.assign(4, {200, 100, 50, 255});
  m.material.assign(4, 0.0F);
  m.indices = {0, 1, 2, 2, 1, 3};
  m.bones = std::move(bones);
  return m;
}

inline assets::packs::PackModel coded(std::int16_t code) {
  return quad(code != 0 ? std::vector<Bone>{Bone{.codes = {code, 0, 0}}} : std::vector<Bone>{});
}

// A figure with a root, a torso, two arms and a weapon held in the first
// hand: enough for the combat poser's whole work (arms solved on the weapon).
inline assets::packs::PackModel soldier(const char* weapon) {
  const auto turn = [](float x, float y, float z, std::int16_t parent, std::int16_t c0, std::int16_t c1 = 0) {
    return Bone{.pos = {x, y, z}, .parent = parent, .codes = {c0, c1, 0}, .tag = 0};
  };
  assets::packs::PackModel m = quad({
      turn(0, 0.9F, 0, -1, 26, 27),                               // 0 root
      turn(0, 1.1F, 0, 0, 34),                                    // 1 torso
      turn(-0.15F, 1.4F, 0, 1, 3, 38),                            // 2 first upper arm
      turn(-0.15F, 1.15F, 0, 2, 14),                              // 3 forearm
      turn(-0.15F, 0.95F, 0, 3, 40),                              // 4 hand
      turn(0.15F, 1.4F, 0, 1, 4, 39),                             // 5 second upper arm
      turn(0.15F, 1.15F, 0, 5, 15),                               // 6 forearm
      turn(0.15F, 0.95F, 0, 6, 41),                               // 7 hand
      turn(-0.15F, 0.95F, 0.1F, 4, 47),                           // 8 weapon
      Bone{.pos = {-0.15F, 0.95F, 0}, .parent = 8, .tag = 8},     // its axis
      Bone{.pos = {-0.15F, 0.95F, 0.8F}, .parent = 8, .tag = 9},  // and muzzle
  });
  m.weapon = weapon;
  return m;
}

// A traversing mount (slot 61) carrying an elevating barrel (slot 62).
inline assets::packs::PackModel vehicle() {
  return quad({Bone{.pos = {0, 0.5F, 0}, .codes = {0, 61, 0}},
               Bone{.pos = {0, 0.7F, 0.2F}, .parent = 0, .codes = {62, 0, 0}}});
}

}  // namespace figures
