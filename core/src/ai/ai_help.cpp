// Calls for help between allies: the computer player calls its allies when
// a city faces a real attack, and answers their recent calls with a share
// of its free soldiers and idle warships. A call reaches the allies through
// the world's list of help calls; each is answered once, which `answered`
// remembers for as long as the call could still be answered.

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/stable_sort.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace entities = ::core::sim::entities;
namespace cmds = ::core::sim::commands;
using ::data::data::types::Domain;

namespace {

// A player calls at most once in this many ticks, and a call older than
// this is not answered.
constexpr double HELP_LIFE = 600;
// How near a city the enemies of a call are counted, and how many make one.
constexpr double HELP_REACH = 16;
constexpr double HELP_ENEMIES = 4;
// Land units sent to one call: at least, at most.
constexpr double HELP_LAND_MIN = 2;
constexpr double HELP_LAND_MAX = 12;
// Where the land mass and the water of a call are looked for.
constexpr double HELP_MASS_PROBE = 4;
constexpr std::int32_t HELP_SEA_PROBE = 8;

// The share of the free forces one call gets, by level.
double help_share(sim::player::AiLevel level) {
  switch (level) {
    case sim::player::AiLevel::easy:
      return 0.3;
    case sim::player::AiLevel::moderate:
      return 0.4;
    case sim::player::AiLevel::hard:
    case sim::player::AiLevel::expert:
      return 0.5;
  }
  return 0.4;
}

// Closest to (x, z) first; equal distances, or a NaN one, go by lower id.
void help_nearest(const Game& game, Ids& ids, double x, double z) {
  core::ai::stable_sort(ids, [&](std::uint32_t a, std::uint32_t b) {
    const entities::Unit& ua = game.u(a);
    const entities::Unit& ub = game.u(b);
    const auto o = num_ord(js::hypot(ua.x - x, ua.z - z), js::hypot(ub.x - x, ub.z - z));
    return o != 0 ? o < 0 : a < b;
  });
}

bool help_has_ally(const Game& game, std::int32_t player) {
  for (const sim::player::Player& p : game.players) {
    if (p.alive && p.index != player && game.is_ally(player, p.index)) return true;
  }
  return false;
}

void help_move(AiCore& core, Ids ids, double x, double z) {
  core.cmd(cmds::cmd::Move{.ids = std::move(ids),
                           .x = x,
                           .z = z,
                           .queue = std::nullopt,
                           .attack_move = true,
                           .face = std::nullopt});
}

}  // namespace

void AiCore::call_for_help(const Game& game) {
  if (game.tick - sim::game::player_at(game, index).last_help_call < HELP_LIFE) return;
  if (!help_has_ally(game, index)) return;
  for (const std::uint32_t city : cities(game)) {
    const entities::Building& c = game.b(city);
    double count = 0;
    Pt first{};
    game.unit_hash.query(c.x, c.z, HELP_REACH, sim::game::unit_position(game), [&](std::uint32_t id) {
      const entities::Unit* u = game.ents.find_unit(id);
      if (u == nullptr || !enemy_fighter(game, index, *u)) return;
      if (count == 0) first = Pt{.x = u->x, .z = u->z};
      count += 1;
    });
    if (count >= HELP_ENEMIES) {
      cmd(cmds::cmd::Help{.x = first.x, .z = first.z});
      return;
    }
  }
}

void AiCore::answer_help(const Game& game, const Ids& army, expedition::Expeditions& expeditions) {
  const double now = game.tick;
  for (auto it = answered.begin(); it != answered.end();) {
    if (now - it->second > HELP_LIFE) {
      it = answered.erase(it);
    } else {
      ++it;
    }
  }
  if (threat(game)) return;
  const double share = help_share(level);
  CoreHooks hooks(*this);
  const std::vector<sim::game::HelpCall> calls = game.help_calls;
  for (const sim::game::HelpCall& call : calls) {
    if (call.from == index || !game.is_ally(index, call.from) || now - call.tick > HELP_LIFE) continue;
    std::string key = std::to_string(call.from) + ":" + js::num_to_string(call.tick);
    if (answered.contains(key)) continue;
    answered.emplace(std::move(key), call.tick);

    if (const auto mass = static_cast<std::int32_t>(game.mass_near(call.x, call.z, HELP_MASS_PROBE));
        mass != 0) {
      Ids free;
      for (const std::uint32_t id : army) {
        const entities::Unit& u = game.u(id);
        if (entities::def_of(u).domain != Domain::land || attackers.contains(id) || u.raft_of) continue;
        if (u.order.t() != "idle" && u.order.t() != "move") continue;
        if (expeditions.stranded(game, hooks, id) || mass_of(game, id) != mass) continue;
        free.push_back(id);
      }
      const double n = js::min(std::ceil(static_cast<double>(free.size()) * share), HELP_LAND_MAX);
      if (n >= HELP_LAND_MIN) {
        help_nearest(game, free, call.x, call.z);
        help_move(*this, slice_to(free, n), call.x, call.z);
      }
    }

    Ids ships;
    for (const std::uint32_t id : fleet(game)) {
      if (is_idle(game.u(id))) ships.push_back(id);
    }
    if (ships.empty()) continue;
    const std::int32_t t = game.nav.nearest_passable(Domain::sea, 0, HELP_SEA_PROBE, call.x, call.z);
    if (t < 0) continue;
    const double k = js::max(1, std::ceil(static_cast<double>(ships.size()) * share));
    help_nearest(game, ships, call.x, call.z);
    const Pt water = tile_point(static_cast<std::size_t>(t), game.map.w);
    help_move(*this, slice_to(ships, k), water.x, water.z);
  }
}

}  // namespace core::ai::ai
