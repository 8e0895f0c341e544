// The unit poser: picks each drawn unit's pose for its state, blends across
// state changes, lets the combat layer hold the weapon and turns wheels by
// the distance travelled.

#include <cmath>
#include <limits>

#include "data/src/util/js.hpp"
#include "render/src/combat.hpp"
#include "render/src/engine_pose.hpp"
#include "render/src/pose.hpp"

namespace render::pose {

namespace js = data::util::js;

namespace {

// ready_weapon sets both timers to INF, which presents a shot or blow as long past.
constexpr double INF = std::numeric_limits<double>::infinity();

// A model and its two wheel radii, for the wheel1 and wheel2 channels.
struct WheelRow {
  std::string_view model;
  WheelRadii radii;
};

constexpr WheelRow CARAVAN[] = {
    {"oxCart", {0.25, 0.25}},        {"conestoga", {0.22, 0.17}},    {"motorLorry", {0.17, 0.17}},
    {"cargoTruck", {0.16, 0.16}},    {"freightCoach", {0.24, 0.18}}, {"freightTruck", {0.16, 0.16}},
    {"merchantWagon", {0.21, 0.17}},
};
constexpr WheelRow SUPPLY[] = {
    {"munitionsWagon", {0.2, 0.16}}, {"fieldAmbulance", {0.27, 0.27}}, {"logisticsTruck", {0.15, 0.15}},
    {"baggageCart", {0.22, 0.22}},   {"supplyWagon", {0.21, 0.17}},    {"supplyLorry", {0.19, 0.16}},
    {"supplyTruck", {0.16, 0.16}},
};
// Unlike the caravan and supply tables, prisoner models are matched on the text before their first
// '_'.
constexpr WheelRow PRISONER[] = {
    {"policeVan", {0.15, 0.15}},  {"prisonBus", {0.15, 0.15}},  {"prisonWagon", {0.21, 0.17}},
    {"prisonCart", {0.25, 0.25}}, {"blackMaria", {0.21, 0.17}},
};

// Searches the rows in order and returns the first exact match.
template <std::size_t N>
std::optional<WheelRadii> find_wheels(const WheelRow (&rows)[N], std::string_view model) {
  for (const auto& row : rows) {
    if (row.model == model) return row.radii;
  }
  return std::nullopt;
}

bool special_task(std::int32_t task) { return task >= 15 && task <= 17; }

// A task change counts in state 3, or when either task is one of the
// special tasks 15 to 17.
bool is_change(const PoseState& s, std::int32_t state, std::int32_t task) {
  if (state != s.state) return true;
  return task != s.task && (state == 3 || special_task(s.task) || special_task(task));
}

// Task 15 shows the weapon at the ready: firearms and bows aimed at their
// last shot's end, pole arms mid-thrust.
void ready_weapon(combat::CombatInput& in, combat::Wield wield) {
  using combat::Wield;
  switch (wield) {
    case Wield::musket:
    case Wield::rifle:
    case Wield::auto_:
    case Wield::mgun:
    case Wield::launcher:
    case Wield::bow:
    case Wield::crossbow:
    case Wield::pistol:
    case Wield::carbine:
      in.state = 2;
      in.since_shot = INF;
      in.since_blow = INF;
      break;
    case Wield::pike:
    case Wield::spear:
    case Wield::javelin:
      in.state = 2;
      in.since_shot = INF;
      // Pole arms hold half their blow interval, with the interval floored at 0.3; an interval of
      // 1 gives 0.5.
      in.since_blow = js::max(in.interval, 0.3) * 0.5;
      break;
    default:
      break;
  }
}

// Arm poses of the special tasks 16 and 17 of figures.
void task_override(PoseImage& out, std::int32_t task, double id, double time) {
  if (task == 16) {
    const double s = js::sin(1.3 * id + 7 * time);
    set(out, Ch::arm1_shoulder, 0.04 * s - 2.7);
    set(out, Ch::arm2_shoulder, -2.7 - 0.04 * s);
    set(out, Ch::arm1_elbow, -0.4);
    set(out, Ch::arm2_elbow, -0.4);
    set(out, Ch::twist, 0.0);
    set(out, Ch::spine_lean, -0.05);
    set(out, Ch::spine_turn, 0.0);
  } else if (task == 17) {
    set(out, Ch::arm1_shoulder, -0.3);
    set(out, Ch::arm2_shoulder, -0.3);
    set(out, Ch::arm1_elbow, -0.3);
    set(out, Ch::arm2_elbow, -1.2);
    set(out, Ch::arm1_shoulder_b, 0.5);
    set(out, Ch::arm2_shoulder_b, -0.5);
    set(out, Ch::twist, 0.0);
    set(out, Ch::spine_turn, 0.0);
    set(out, Ch::spine_lean, ch(out, Ch::spine_lean) + 0.12);
  }
  set(out, Ch::part_code, 0.0);
}

// The wheel radii of a model, and whether they are the engine row's.
struct Wheels {
  WheelRadii radii;
  bool engine = false;
};

// Sources are checked in this order: caravan, supply, two named dealers, prisoner, then the engine
// spec. Only the engine source sets the engine flag.
std::optional<Wheels> wheels_of(std::string_view model, const engine_pose::EngineSpec* engine) {
  if (auto r = caravan_wheels(model)) return Wheels{*r};
  if (auto r = supply_wheels(model)) return Wheels{*r};
  if (model == "armsDealer") return Wheels{{0.12, 0.12}};
  if (model == "armsTrafficker") return Wheels{{0.2, 0.15}};
  if (auto r = prisoner_wheels(model)) return Wheels{*r};
  if (engine) return Wheels{engine->wheels, true};
  return std::nullopt;
}

}  // namespace

std::optional<WheelRadii> caravan_wheels(std::string_view model) { return find_wheels(CARAVAN, model); }
std::optional<WheelRadii> supply_wheels(std::string_view model) { return find_wheels(SUPPLY, model); }
std::optional<WheelRadii> prisoner_wheels(std::string_view model) {
  return find_wheels(PRISONER, model.substr(0, model.find('_')));
}

// A simple poser uses pose_for alone. Otherwise the combat layer poses the weapon over motion_pose
// for states below 3, and the task 16/17 arms are applied last, replacing the combat arms.
void UnitPoser::state_pose(const PoseInput& input, const PoseFrame& frame, std::int32_t state,
                           std::int32_t task, PoseImage& target) const {
  const double id = static_cast<double>(input.id);
  const PoseArgs args{.model = frame.model,
                      .state = state,
                      .task = task,
                      .stride = frame.stride,
                      .time = frame.time,
                      .seed = id,
                      .speed = input.speed,
                      .biped = frame.biped,
                      .mounted = input.mounted};
  if (simple) {
    pose_for(target, args);
    return;
  }
  motion_pose(target, args);
  if (state < 3 && frame.body) {
    combat::CombatInput in{.stride = frame.stride,
                           .time = frame.time,
                           .id = id,
                           .speed = input.speed,
                           .since_shot = frame.since_shot,
                           .interval = input.interval,
                           .since_blow = input.since_blow,
                           .state = state};
    if (task == 15) ready_weapon(in, frame.body->wield);
    combat::pose_body(target, *frame.body, in);
  }
  if ((task == 16 || task == 17) && frame.biped) task_override(target, task, id, frame.time);
}

void UnitPoser::pose_body(const PoseInput& input, const PoseFrame& frame, PoseImage& out) {
  // A new unit starts with its previous state equal to its current one, so any blend early in its
  // life mixes two identical poses.
  auto found = states.find(input.id);
  if (found == states.end()) {
    found = states
                .emplace(input.id, PoseState{.since = frame.time - 0.2,
                                             .last_x = frame.x,
                                             .last_z = frame.z,
                                             .rolled = 0,
                                             .state = input.state,
                                             .task = input.task,
                                             .prev_state = input.state,
                                             .prev_task = input.task})
                .first;
  } else if (is_change(found->second, input.state, input.task)) {
    PoseState& s = found.value();
    s.prev_state = s.state;
    s.prev_task = s.task;
    s.state = input.state;
    s.task = input.task;
    s.since = frame.time;
  }
  PoseState& st = found.value();

  // Engine models skip the state blend and take their phase from the stride or from cadence·time +
  // id.
  const engine_pose::EngineSpec* engine = engine_pose::engine_for(frame.model);
  if (engine) {
    const double id = static_cast<double>(input.id);
    const double phase = frame.stride ? *frame.stride : cadence(input.speed) * frame.time + id;
    engine_pose::engine_pose_for(out, *engine, st.state, frame.time, id, frame.since_shot, input.interval,
                                 phase);
  } else {
    state_pose(input, frame, st.state, st.task, out);
    // The blend lasts 0.2 time units for a simple poser and 0.32 otherwise. 0.16 after a change in
    // the full poser gives u = 0.5 and w = 0.5, halfway between the two poses.
    const double u = (frame.time - st.since) / (simple ? 0.2 : 0.32);
    if (u < 1) {
      // The previous state is posed into the scratch buffer, which is reused on every call. out is
      // then eased from it toward the new pose.
      state_pose(input, frame, st.prev_state, st.prev_task, scratch);
      const double w = smooth(u);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const double prev = scratch[i];
        out[i] = static_cast<float>(prev + (out[i] - prev) * w);
      }
    }
  }

  // The wheel angle is the rolled distance divided by the radius, then wrapped. For r = 0.25 and
  // rolled = 1, that is 4, which wraps to about −2.28.
  if (const auto wheels = wheels_of(frame.model, engine)) {
    const WheelRadii& r = wheels->radii;
    const double dx = frame.x - st.last_x, dz = frame.z - st.last_z;
    const double d = js::hypot(dx, dz);
    // A jump of a unit or more (a teleport, a first sighting) turns nothing.
    if (std::isfinite(dx) && std::isfinite(dz) && d < 1) st.rolled += d;
    // An engine's second wheel starts from its recoil channel.
    const double base = wheels->engine ? ch(out, Ch::recoil) : 0.0;
    // A radius of 0 leaves that wheel channel untouched.
    if (r[0] != 0) set(out, Ch::wheel1, wrap_angle(st.rolled / r[0]));
    if (r[1] != 0) set(out, Ch::wheel2, wrap_angle((base + st.rolled) / r[1]));
  }
  // The last position is stored for every unit, wheeled or not, so the next frame measures from
  // here.
  st.last_x = frame.x;
  st.last_z = frame.z;
}

}  // namespace render::pose
