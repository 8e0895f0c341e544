#pragma once
// Siege engines, guns and armoured vehicles: one rigged model holds the
// machine and its crew. The engine table says where shots leave a model,
// how its arm or barrel moves when it fires, how big its wheels are and how
// its crew works it; the engine pose turns a row, the unit's state and the
// time since its last shot into a pose.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "data/src/util/collections.hpp"
#include "render/src/pose.hpp"

namespace render::engine_pose {

struct EngineSpec {
  std::optional<std::array<double, 3>> muzzle{};  // model space, where shots leave
  std::optional<double> shown_until{};            // projectile still shown after a shot; 0.2 when absent
  std::optional<double> arm_cocked{};             // throwing arm when cocked; 1.2 when absent
  std::optional<double> arm_rest{};               // after the throw; arm_cocked when absent
  std::optional<double> recoil{};                 // barrel recoil (channel 20); 0 when absent
  std::optional<double> recoil_time{};  // return time; the return ends 0.06 s later (0.56 s when absent)
  std::optional<double> jolt{};         // whole-model jolt on firing (drawing only)
  std::optional<double> reach{};        // crew arm target of single-crew guns
  std::array<double, 2> wheels{};       // radii of the wheels of channels 28 and 29; 0 none
  std::uint8_t crew = 2;                // odd: the single-loader drill
  std::uint8_t kind = 0;  // 0 lever thrower, 1 torsion thrower, 2 gun, 3 anti-aircraft gun, 4 vehicle
};

const data::util::OrderedMap<std::string_view, EngineSpec>& ENGINES();

// The row of a model name (exact), or none.
const EngineSpec* engine_for(std::string_view model);

// state: 1 moving, 2 fighting, other values at rest; phase: the wheel and
// crew walking phase in radians.
void engine_pose_for(pose::PoseImage& out, const EngineSpec& spec, std::int32_t state, double time,
                     double seed, double since_shot, double interval, double phase);

}  // namespace render::engine_pose
