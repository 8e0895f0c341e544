#include "core/src/sim/exec.hpp"

#include "core/src/defs.hpp"
#include "core/src/sim/game.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/collections.hpp"

namespace core::sim::exec {

std::pair<bool, std::uint32_t> own_producer(const entities::Entities& ents, std::int32_t player,
                                            std::uint32_t id) {
  if (const auto* u = ents.find_unit(id); u && u->alive && u->owner == player) {
    return {u->def && u->def->trains.has_value(), id};
  }
  if (const auto* b = ents.find_building(id); b && b->alive && b->owner == player) return {true, b->id};
  return {false, id};
}

std::vector<std::uint32_t> own_units(const entities::Entities& ents, std::int32_t player,
                                     std::span<const std::uint32_t> ids) {
  constexpr std::size_t LOOKED_AT = 400;
  const std::size_t n = std::min(ids.size(), LOOKED_AT);
  std::vector<std::uint32_t> out;
  ::data::util::OrderedSet<std::uint32_t> seen;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t id = ids[i];
    if (!seen.insert(id).second) continue;
    const entities::Unit* u = ents.find_unit(id);
    if (u && u->alive && u->owner == player) out.push_back(id);
  }
  return out;
}

std::vector<FormationUnit> formation_units(const game::Game& game, std::span<const std::uint32_t> ids) {
  std::vector<FormationUnit> out;
  out.reserve(ids.size());
  for (const std::uint32_t id : ids) {
    const entities::Unit& u = game.u(id);
    const auto& def = u.def ? *u.def : core::defs::unit_def(u.typ);
    out.push_back(FormationUnit{
        .facing = u.facing, .pos = {u.x, u.z}, .radius = def.radius, .line = def.line, .cls = def.cls});
  }
  return out;
}

void exec_command(game::Game&, std::int32_t, const commands::Command&) {
  // pending: commands are accepted and dropped until command execution is built
}

void smart_order(game::Game&, std::uint32_t, std::uint32_t, bool, const entities::SharedMemo&) {
  // pending: a unit sent onto a target gets no order until context orders are built
}

bool auto_trade_route(game::Game&, std::uint32_t, std::uint32_t) {
  // pending: a new caravan gets no route until market trade commands are built
  return false;
}

}  // namespace core::sim::exec
