#pragma once
// The channels of a pose image by role: channel c is element c - 1, each an
// angle in radians about one axis of one bone (or an amount, where named).
// Figures follow the shared rig convention (the first block); engines,
// ships, aircraft, buildings and cranes reuse the same numbers for parts of
// their own, named in the second block, so a rig's bones and its pose code
// agree on one number per role. Constants only; any thread.

#include <cstddef>
#include <cstdint>

namespace render::pose {

enum class Ch : std::uint8_t {
  // ---- The shared rig of figures ----
  leg1_hip = 1,  // hip swing of the first and second leg
  leg2_hip = 2,
  arm1_shoulder = 3,  // shoulder swing (negative raises the arm forward and up)
  arm2_shoulder = 4,
  twist = 5,       // torso twist
  mount1_hip = 6,  // hip swing of the mount's four legs
  mount2_hip = 7,
  mount3_hip = 8,
  mount4_hip = 9,
  mount_pitch = 10,  // mount body pitch
  mount_head = 11,   // mount head and neck
  leg1_knee = 12,    // knee bend of the first and second leg
  leg2_knee = 13,
  arm1_elbow = 14,  // elbow bend of the first and second arm
  arm2_elbow = 15,
  mount1_knee = 16,  // knee bend of the mount's four legs
  mount2_knee = 17,
  mount3_knee = 18,
  mount4_knee = 19,
  bow_string = 20,  // bow: string pull, upper limb, lower limb, arrow release
  bow_upper = 21,
  bow_lower = 22,
  bow_release = 23,
  sway1 = 24,  // secondary sway
  sway2 = 25,
  spine_lean = 26,
  spine_turn = 27,
  arm1_shoulder_b = 38,  // the shoulders' second axis
  arm2_shoulder_b = 39,
  hip_drop = 51,  // the hips lowered, as a length: a kneeling figure
  leg1_ankle = 53,
  leg2_ankle = 54,
  // Bones a rig finds by the first channel they turn.
  head = 34,
  arm1_hand = 40,
  arm2_hand = 41,
  weapon = 47,
  mount_seat = 55,
  gun_turn = 61,  // a gun's turn (its bone's second channel)
  gun_lift = 62,

  // ---- The same numbers on other rigs ----
  // On figures without mount legs: the optional parts shown, as n/64 (an
  // engine's projectile, a fishing boat's stage of its cycle).
  part_code = 19,
  // The free channels of machines: wheels, rotors, arms, slings, winches,
  // booms, doors and the like, by rig.
  turn1 = 28,
  turn2 = 29,
  part1 = 30,
  part2 = 31,
  part3 = 32,
  // A captive's home colour, packed into two 12-bit amounts.
  tint_a = 28,
  tint_b = 29,
  // Aircraft.
  propeller = 27,
  gear_doors = 23,
  undercarriage = 30,
  bay_doors = 32,
  // Ships and boats.
  oar = 26,
  oar_back = 11,
  mast = 26,
  aim = 25,
  pennant = 24,
  hull_sway = 31,
  flame = 23,
  recoil = 20,
  net = 23,
  tilt = 20,
  boom = 32,
  boat_arm = 11,
  winch = 30,
  // Siege engines: the counterweight, the winding wheel, the throwing arm and
  // the sling.
  weight = 21,
  winding = 28,
  throw_arm = 30,
  sling = 31,
  // Buildings and building sites: the moving part of a dock, fort, oil
  // platform or crane's jib; the wheels of a mine or siege works; a pump's
  // stroke; a silo's lid; the flags' and the hook's sway.
  building_turn = 26,
  wheel1 = 28,
  wheel2 = 29,
  pump = 30,
  lid = 32,
  flag_sway = 31,
  // Drawn buildings and ruins: how much burns, how far the walls have risen,
  // snow cover and a farm's growth.
  fire = 1,
  rise = 2,
  snow = 21,
  growth = 23,
};

// The hip swing and knee bend of the mount's leg `leg` (0 to 3).
constexpr Ch mount_hip(int leg) { return static_cast<Ch>(static_cast<int>(Ch::mount1_hip) + leg); }
constexpr Ch mount_knee(int leg) { return static_cast<Ch>(static_cast<int>(Ch::mount1_knee) + leg); }

// The channel code of `c`, as rig bones name their channels.
constexpr int code(Ch c) { return static_cast<int>(c); }

// The element of a pose image that holds channel `c`.
constexpr std::size_t slot(Ch c) { return static_cast<std::size_t>(c) - 1; }

}  // namespace render::pose
