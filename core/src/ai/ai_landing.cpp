// Attacks over water: the landing plan against the best enemy building the
// home sea reaches, the muster of the fleet off its beach, the troops
// shipped out by raft to a staging point, landed together, and stragglers
// shipped again while the wave lasts.

#include <cmath>
#include <limits>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/land_mass.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace cmds = ::core::sim::commands;
namespace entities = ::core::sim::entities;
namespace types = ::data::data::types;
using ::core::sim::nav::Domain;

namespace {

// A sea wave waits for this share of the wanted army, never more than the
// cap of troops, or for this share of the soldiers' share of the cap.
constexpr double SEA_WAVE_SHARE = 1.25;
constexpr double SEA_WAVE_MOST = 22;
constexpr double SEA_WAVE_CAP_SHARE = 0.6;
// With more warships than this the fleet first gathers off the beach, for
// at most this many ticks.
constexpr std::size_t MUSTER_MIN_SHIPS = 1;
constexpr double MUSTER_TICKS = 500;
// Stragglers are first shipped again this long after the launch, then at
// most once per pause.
constexpr double FIRST_REEMBARK_TICKS = 300;
constexpr double REEMBARK_TICKS = 200;
// The troops land once this share floats idle near the staging point, or
// once the launch is this old; ashore, they march once this share of the
// living members stands on the target's land, or the landing is this old.
constexpr double STAGING_REACH = 10;
constexpr double LAND_SHARE = 0.8;
constexpr double LAND_AFTER_TICKS = 750;
constexpr double MARCH_SHARE = 0.6;
constexpr double MARCH_AFTER_TICKS = 800;
// The beach search: tiles within this many of the target, guns within this
// distance of it, their reach widened by this margin and the cost of a tile
// in it, and the staging point this far out to sea with its water search.
constexpr double BEACH_REACH = 26;
constexpr double DANGER_REACH = 40;
constexpr double DANGER_MARGIN = 2;
constexpr double DANGER_COST = 40;
constexpr double STAGING_OUT = 8;
constexpr std::int32_t STAGING_RADIUS = 6;
// A beach counts this many times its distance from the target.
constexpr double BEACH_WEIGHT = 2;

cmds::Command landing_attack_move(const Ids& ids, double x, double z) {
  return cmds::cmd::Move{
      .ids = ids, .x = x, .z = z, .queue = std::nullopt, .attack_move = true, .face = std::nullopt};
}

// A gun that could fire on the beach.
struct Danger {
  double x = 0;
  double z = 0;
  double size = 0;
  double range = 0;
};

}  // namespace

void AiCore::cross_to(const Ids& ids, double x, double z) const {
  cmd(cmds::cmd::Move{
      .ids = ids, .x = x, .z = z, .queue = std::nullopt, .attack_move = std::nullopt, .face = std::nullopt});
}

void AiCore::sea_attack(const Game& game, const Ids& ready) {
  const sim::player::Player& me = sim::game::player_at(game, index);
  if (!sim::raft::has_rafts(me)) return;
  const std::int32_t home = geography(game).mass;
  Ids troops;
  for (const std::uint32_t id : ready) {
    const entities::Unit& u = game.u(id);
    if (u.raft_of || core::defs::unit_def(u.typ.view()).domain != types::Domain::land) continue;
    if (core::ai::unit_mass(game, u.x, u.z) == home) troops.push_back(id);
  }
  const double n = static_cast<double>(troops.size());
  const double wanted = settings.army_base + (me.age - 1) * settings.army_per_age;
  const double cap = me.pop_cap();
  // Written as the negation of "enough", so that a NaN bound holds nobody
  // back.
  if (n < js::min(SEA_WAVE_SHARE * wanted, SEA_WAVE_MOST) &&
      n < SEA_WAVE_CAP_SHARE * cap * settings.army_share)
    return;

  if (muster) {
    const entities::Building* t = game.ents.find_building(muster->plan.target);
    if (t == nullptr || !t->alive || !game.is_enemy(index, t->owner)) {
      muster.reset();
      return;
    }
    if (muster->until <= game.tick || fleet_near(game, muster->plan.landing.x, muster->plan.landing.z)) {
      const SeaPlan plan = muster->plan;
      muster.reset();
      launch_sea_wave(game, plan, troops);
    }
    return;
  }
  const std::optional<SeaPlan> plan = sea_plan(game);
  if (!plan) return;
  if (fleet(game).size() <= MUSTER_MIN_SHIPS) {
    launch_sea_wave(game, *plan, troops);
  } else {
    muster = Muster{.plan = *plan, .until = game.tick + MUSTER_TICKS};
  }
}

void AiCore::launch_sea_wave(const Game& game, const SeaPlan& plan, const Ids& troops) {
  attack_target = plan.target;
  for (const std::uint32_t id : troops) attackers.insert(id);
  sea_wave = true;
  wave_plan = plan;
  wave_phase = WavePhase::Sail;
  wave_launched = game.tick;
  reembark_at = game.tick + FIRST_REEMBARK_TICKS;
  cross_to(troops, plan.staging.x, plan.staging.z);
}

void AiCore::push_sea_wave(const Game& game) {
  Ids members;
  for (const std::uint32_t id : attackers) {
    if (game.unit(id) != nullptr) members.push_back(id);
  }

  if (wave_phase == WavePhase::Sail && wave_plan) {
    const SeaPlan plan = *wave_plan;
    double afloat = 0;
    for (const std::uint32_t id : members) {
      const entities::Unit& u = game.u(id);
      if (u.raft_of && is_idle(u) && js::hypot(u.x - plan.staging.x, u.z - plan.staging.z) < STAGING_REACH)
        afloat += 1;
    }
    if (!(afloat >= LAND_SHARE * static_cast<double>(members.size()) ||
          game.tick >= wave_launched + LAND_AFTER_TICKS))
      return;
    Ids landers;
    for (const std::uint32_t id : members) {
      if (game.u(id).raft_of) {
        landers.push_back(id);
      } else {
        attackers.erase(id);  // it never boarded: it stays behind
      }
    }
    if (!landers.empty()) cmd(landing_attack_move(landers, plan.shore.x, plan.shore.z));
    wave_phase = WavePhase::Land;
    wave_launched = game.tick;
    return;
  }

  const std::int32_t tmass = mass_of(game, attack_target);
  Ids afloat, ashore, behind;
  for (const std::uint32_t id : members) {
    const entities::Unit& u = game.u(id);
    if (u.raft_of) {
      afloat.push_back(id);
    } else if (core::ai::unit_mass(game, u.x, u.z) == tmass) {
      ashore.push_back(id);
    } else {
      behind.push_back(id);
    }
  }
  if (!afloat.empty()) cmd(cmds::cmd::Attack{.ids = afloat, .target = attack_target, .queue = std::nullopt});
  const double total = static_cast<double>(members.size());
  const double ok = static_cast<double>(ashore.size());
  if (!ashore.empty() && (ok >= MARCH_SHARE * total || game.tick > wave_launched + MARCH_AFTER_TICKS)) {
    // The target may have gone since the turn chose it: then there is
    // nowhere to march.
    if (const entities::Building* t = game.ents.find_building(attack_target))
      cmd(landing_attack_move(ashore, t->x, t->z));
  }
  if (!behind.empty() && game.tick >= reembark_at) {
    reembark_at = game.tick + REEMBARK_TICKS;
    if (const std::optional<Beach> beach = plan_for(game, attack_target)) {
      cross_to(behind, beach->staging.x, beach->staging.z);
    } else {
      for (const std::uint32_t id : behind) attackers.erase(id);
    }
  }
}

std::optional<SeaPlan> AiCore::sea_plan(const Game& game) {
  const std::int32_t sea = home_sea(game);
  const std::optional<std::uint32_t> cap = capital(game);
  if (sea == 0 || !cap) return std::nullopt;
  const double hx = game.b(*cap).x, hz = game.b(*cap).z;

  for (const bool cities_pass : {true, false}) {
    double best = std::numeric_limits<double>::infinity();
    std::optional<SeaPlan> plan;
    for (std::size_t i = 0; i < game.buildings.size(); ++i) {
      const std::uint32_t id = game.buildings[i];
      const entities::Building& b = game.b(id);
      if ((b.typ.view() == "city") != cities_pass) continue;
      if (!b.alive || !game.is_enemy(index, b.owner) || !sim::game::player_at(game, b.owner).alive) continue;
      const double d = js::hypot(b.x - hx, b.z - hz);
      if (!(d < best)) continue;
      const std::optional<Beach> beach = beach_for(game, id, sea);
      if (!beach) continue;
      const double score = d + BEACH_WEIGHT * js::hypot(beach->landing.x - b.x, beach->landing.z - b.z);
      if (score < best) {
        best = score;
        plan = SeaPlan{
            .target = id, .staging = beach->staging, .landing = beach->landing, .shore = beach->shore};
      }
    }
    if (plan) return plan;
  }
  return std::nullopt;
}

std::optional<Beach> AiCore::plan_for(const Game& game, std::uint32_t target) {
  const std::int32_t sea = home_sea(game);
  if (sea == 0) return std::nullopt;
  return beach_for(game, target, sea);
}

std::optional<Beach> AiCore::beach_for(const Game& game, std::uint32_t target, std::int32_t sea) {
  const entities::Building& t = game.b(target);
  const double tx0 = t.x, tz0 = t.z;
  const std::int32_t mass = mass_of(game, target);
  const std::size_t w = game.map.w, h = game.map.h;
  const auto& nav = game.nav;
  nav.expect_fresh_labels();

  std::vector<Danger> danger;
  for (std::size_t i = 0; i < game.buildings.size(); ++i) {
    const entities::Building& b = game.b(game.buildings[i]);
    if (!b.alive || !game.is_enemy(index, b.owner)) continue;
    const types::BuildingDef& def = core::defs::building_def(b.typ.view());
    if (!def.attack || def.attack->anti_air.value_or(false)) continue;
    if (js::hypot(b.x - tx0, b.z - tz0) < DANGER_REACH)
      danger.push_back(Danger{.x = b.x, .z = b.z, .size = b.size, .range = def.attack->range});
  }

  double best = std::numeric_limits<double>::infinity();
  std::optional<Pt> landing, shore;
  const std::size_t tiles = w * h;
  for (double tz = std::floor(tz0 - BEACH_REACH); tz <= tz0 + BEACH_REACH; tz += 1) {
    for (double tx = std::floor(tx0 - BEACH_REACH); tx <= tx0 + BEACH_REACH; tx += 1) {
      if (!nav.in_bounds(static_cast<std::int64_t>(tx), static_cast<std::int64_t>(tz))) continue;
      const auto idx = static_cast<std::size_t>(tz) * w + static_cast<std::size_t>(tx);
      if (!nav.passable(Domain::sea, idx) || ::data::util::at(nav.sea_comp, idx) != sea) continue;
      std::optional<std::size_t> land;
      const std::int64_t around[4] = {static_cast<std::int64_t>(idx) - 1, static_cast<std::int64_t>(idx) + 1,
                                      static_cast<std::int64_t>(idx) - static_cast<std::int64_t>(w),
                                      static_cast<std::int64_t>(idx + w)};
      for (const std::int64_t j : around) {
        if (j < 0 || static_cast<std::size_t>(j) >= tiles) continue;
        const auto k = static_cast<std::size_t>(j);
        if (nav.passable(Domain::land, k) && ::data::util::at(nav.base_comp, k) == mass) {
          land = k;
          break;
        }
      }
      if (!land) continue;
      const Pt p{.x = tx + 0.5, .z = tz + 0.5};
      double score = js::hypot(p.x - tx0, p.z - tz0);
      if (!(score < best)) continue;
      for (const Danger& d : danger) {
        if (js::hypot(p.x - d.x, p.z - d.z) - d.size / 2 < d.range + DANGER_MARGIN) score += DANGER_COST;
      }
      if (score < best) {
        best = score;
        landing = p;
        shore = tile_point(*land, w);
      }
    }
  }
  if (!landing) return std::nullopt;

  double len = js::hypot(landing->x - shore->x, landing->z - shore->z);
  if (len == 0 || std::isnan(len)) len = 1;
  const double qx = landing->x + STAGING_OUT * (landing->x - shore->x) / len;
  const double qz = landing->z + STAGING_OUT * (landing->z - shore->z) / len;
  Pt staging = *landing;
  const std::int32_t st = game.nav.nearest_passable(Domain::sea, sea, STAGING_RADIUS, qx, qz);
  if (st >= 0) staging = tile_point(static_cast<std::size_t>(st), w);
  return Beach{.staging = staging, .landing = *landing, .shore = *shore};
}

}  // namespace core::ai::ai
