// The continuous sound of a battle: the engine loops of vehicles and
// aircraft, the fray of close combat, and the rhythm of melee blows, made
// once per drawn frame from the mirror and the camera.
#include <cmath>
#include <string_view>

#include "audio/src/audio.hpp"
#include "audio/src/battle_sounds.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace audio::battle_sounds {
namespace js = data::util::js;

std::optional<std::size_t> engine_of(const cw::CUnit& unit) {
  const types::UnitDef& def = *unit.def;
  if (def.domain == types::Domain::air) {
    // A parked aircraft, or one without a flight state, is silent.
    if (!unit.air || unit.air->state == 0) return std::nullopt;
    const bool jet =
        def.id == "avro_arrow" || def.id == "stealth_bomber" || def.id == "jet_fighter" || def.age >= 8;
    return jet ? 3 : 2;
  }
  if (def.domain == types::Domain::land && unit.task == 1) {
    if (def.line == "tank" && def.model != "armoredCar") return 0;
    for (std::string_view m : {"armoredCar", "motorLorry", "cargoTruck", "supplyLorry", "supplyTruck",
                               "freightTruck", "logisticsTruck", "rocketArtillery"}) {
      if (def.model == m) return 1;
    }
  }
  return std::nullopt;
}

}  // namespace audio::battle_sounds

namespace audio {
using namespace battle_sounds;
namespace js = data::util::js;

namespace {

using ::data::util::math::PI;
using ::data::util::math::TAU;
// The per-unit tables are cleaned this often; the time maps keep 5 s.
constexpr double PRUNE_EVERY_MS = 3000;
constexpr double KEEP_TIMES_MS = 5000;
// A voiced blow event replaces a fighter's own rhythm this long.
constexpr double BLOW_EVENT_HOLD_MS = 3000;
constexpr double AMBIENCE_EVERY_MS = 100;

bool fights_in_melee(const cw::CUnit& u) {
  return u.task == 2 && u.def->range <= 1.5 && u.def->domain == types::Domain::land;
}

struct Sums {
  std::array<double, 4> engine{}, engine_pan{};
  double fray = 0, fray_pan = 0;
};

}  // namespace

void Audio::battle_frame(const cw::ClientWorld& world, const spatial::CameraView& view, bool dimmed,
                         double now_ms) {
  const double now = now_ms / 1000.0;
  listener.set_view(spatial::listener_of(view));
  engine.set_world_level(dimmed ? 0.55 : 1.0, now);
  if (!sound_enabled) return;

  battle.near.built = false;
  Sums sums;
  for (const cw::CUnit& u : world.units) {
    if (u.inside || !u.def) continue;
    if (const auto k = engine_of(u)) {
      const spatial::SpatialMix m = listener.place(u.x, u.z);
      sums.engine[*k] += m.gain;
      sums.engine_pan[*k] += m.gain * m.pan;
    }
    if (!fights_in_melee(u)) {
      battle.blow_cycles.erase(u.id);
      continue;
    }
    if (!battle.chopping.contains(u.id)) {
      const spatial::SpatialMix m = listener.place(u.x, u.z);
      sums.fray += m.gain;
      sums.fray_pan += m.gain * m.pan;
    }
    voice_fighter(world, u, now_ms);
  }

  if (!battle.last_prune || now_ms - *battle.last_prune > PRUNE_EVERY_MS) {
    battle.last_prune = now_ms;
    std::erase_if(battle.blow_cycles, [&](const auto& e) { return !world.units.get(e.first); });
    std::erase_if(battle.chopping, [&](std::uint32_t id) { return !world.units.get(id); });
    std::erase_if(battle.repeat_times, [&](const auto& e) { return now_ms - e.second > KEEP_TIMES_MS; });
    std::erase_if(battle.blow_events, [&](const auto& e) { return now_ms - e.second > KEEP_TIMES_MS; });
  }

  if (battle.last_ambience && now_ms - *battle.last_ambience < AMBIENCE_EVERY_MS) return;
  const double dt = js::min(0.5, battle.last_ambience ? (now_ms - *battle.last_ambience) / 1000.0
                                                      : std::numeric_limits<double>::infinity());
  battle.last_ambience = now_ms;
  const double cutoff = listener.place(view.tx, view.tz).cutoff;
  const double dim = dimmed ? 0.7 : 1.0;
  auto& level = battle.ambience_level;
  auto& pan = battle.ambience_pan;
  for (std::size_t k = 0; k < 4; ++k) {
    const double s = sums.engine[k];
    const double target = 1.0 - js::exp(-0.9 * js::max(0.0, s));
    level[k] += (1.0 - js::exp(-dt / 0.35)) * (target - level[k]);
    if (s > 0) pan[k] = sums.engine_pan[k] / s;
    engine.set_loop(AMBIENCE_LOOPS[k], random, level[k] * dim, pan[k], cutoff, now);
  }
  const double s = sums.fray;
  const double target = 1.0 - js::exp(-0.12 * js::max(0.0, s - 1.5));
  level[FRAY] += (1.0 - js::exp(-dt / 0.8)) * (target - level[FRAY]);
  if (s > 0) pan[FRAY] = sums.fray_pan / s;
  engine.set_loop(AMBIENCE_LOOPS[FRAY], random, level[FRAY] * dim, pan[FRAY], cutoff, now);
}

// A melee fighter strikes once per attack interval (at least 0.3 s), at a
// phase set by its id so that neighbours do not strike together; the first
// cycle after it starts fighting is silent.
void Audio::voice_fighter(const cw::ClientWorld& world, const cw::CUnit& u, double now_ms) {
  if (const auto it = battle.blow_events.find(u.id);
      it != battle.blow_events.end() && now_ms - it->second < BLOW_EVENT_HOLD_MS) {
    return;
  }
  const double now = now_ms / 1000.0;
  const double cycle =
      std::floor((static_cast<double>(u.id) + TAU * now / js::max(0.3, u.def->attack_rate) - PI / 2) / TAU);
  const auto [it, fresh] = battle.blow_cycles.try_emplace(u.id, cycle);
  const double previous = it->second;
  it->second = cycle;
  if (fresh || !(previous < cycle)) return;
  if (!(listener.view_offset(u.x, u.z).r < 2.2)) return;
  const BlowSound b = blow(world, u);
  play(b.sound, b.opts, now_ms);
}

}  // namespace audio
