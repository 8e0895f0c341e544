// The group, ungroup and guard commands. None of them relieves guards
// first: forming or dissolving a group, or posting it, is not an order to
// its members to leave their posts.

#include <cstdint>
#include <span>
#include <vector>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/groups.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::exec {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
namespace cmd = core::sim::commands::cmd;

namespace {

// Whether the unit moves on land: a land type, or a land unit crossing as a
// boat.
bool on_land(const entities::Unit& u) {
  return u.raft_of.has_value() || entities::def_of(u).domain == types::Domain::land;
}

// Fighting units that can march with a group: no aircraft, missiles,
// civilians or scouts (a boat counts by the line it carries).
bool groupable(const entities::Unit& u) {
  const types::UnitDef& d = entities::def_of(u);
  if (!u.alive || d.domain == types::Domain::air || d.missile.value_or(false)) return false;
  if (d.cls == types::UnitClass::civilian) return false;
  const std::string_view line = u.raft_of ? u.raft_of->view() : std::string_view(d.line);
  return line != "scout";
}

void make_group(game::Game& g, std::int32_t player, const std::vector<std::uint32_t>& part) {
  if (part.size() < 2) return;
  groups::leave_groups(g, part);
  groups::prune_groups(g);
  const std::uint32_t id = g.next_group_id++;
  entities::Group group{.id = id, .owner = player, .num = groups::free_number(g, player)};
  g.groups.insert({id, std::move(group)});
  for (const auto u : part) g.um(u).group = id;
  groups::bump_version(g, player);
}

// The distinct groups of the units, in order of first mention.
std::vector<std::uint32_t> groups_of(const game::Game& g, std::span<const std::uint32_t> units) {
  ::data::util::OrderedSet<std::uint32_t> seen;
  for (const auto id : units) {
    if (const std::uint32_t k = g.u(id).group; k != 0) seen.insert(k);
  }
  return {seen.begin(), seen.end()};
}

// Where one group takes post around a building, and the heading it faces.
struct GuardPlan {
  double x = 0;
  double z = 0;
  double face = 0;
  entities::Posts posts{};
};

// The group stands on its own side of the building, just outside it and
// facing away, its back rank clear of the walls.
GuardPlan plan_guard(game::Game& g, const entities::Building& b, const std::vector<std::uint32_t>& members) {
  const double bx = b.x, bz = b.z;
  const double r0 = b.size * 0.5 + 1.5;
  const double n = static_cast<double>(members.size());
  double cx = 0, cz = 0;
  for (const auto id : members) {
    const entities::Unit& u = g.u(id);
    cx += u.x / n;
    cz += u.z / n;
  }
  const double dx = cx - bx, dz = cz - bz;
  const double len = js::hypot(dx, dz);
  const double ux = len < 0.5 ? 0.0 : dx / len;
  const double uz = len < 0.5 ? 1.0 : dz / len;
  const double face = js::atan2(ux, uz);
  const bool tactics = g.tactics_on();
  const std::vector<FormationUnit> units = formation_units(g, members);

  const FormationLayout trial = battle_layout(units, bx, bz, face, tactics);
  double depth = 0;
  for (std::size_t i = 1; i < trial.offsets.size(); i += 2) depth = js::max(depth, trial.offsets[i]);
  GuardPlan plan;
  plan.face = face;
  plan.x = js::min(js::max(bx + ux * (r0 + depth), 0.5), static_cast<double>(g.map.w) - 0.5);
  plan.z = js::min(js::max(bz + uz * (r0 + depth), 0.5), static_cast<double>(g.map.h) - 0.5);

  const FormationLayout layout = battle_layout(units, plan.x, plan.z, face, tactics);
  const types::Domain kind = on_land(g.u(members.front())) ? types::Domain::land : types::Domain::sea;
  for (std::size_t i = 0; i < members.size(); ++i) {
    entities::Post post{::data::util::at(layout.positions, 2 * i),
                        ::data::util::at(layout.positions, 2 * i + 1)};
    if (!g.nav.passable_at(kind, post.x, post.z)) {
      const std::int32_t t = g.nav.nearest_passable(kind, 0, 6, post.x, post.z);
      if (t >= 0) {
        const auto tile = static_cast<std::uint64_t>(t);
        post = {static_cast<double>(tile % g.nav.w) + 0.5, static_cast<double>(tile / g.nav.w) + 0.5};
      }
    }
    plan.posts.insert_or_assign(members[i], post);
  }
  return plan;
}

}  // namespace

void group_command(game::Game& game, std::int32_t player, std::span<const std::uint32_t> units) {
  std::vector<std::uint32_t> land, sea;
  for (const auto id : units) {
    const entities::Unit& u = game.um(id);
    if (!groupable(u)) continue;
    (on_land(u) ? land : sea).push_back(id);
  }
  make_group(game, player, land);
  make_group(game, player, sea);
}

void ungroup_command(game::Game& game, std::int32_t player, std::span<const std::uint32_t> units) {
  const std::vector<std::uint32_t> ended = groups_of(game, units);
  if (ended.empty()) return;
  const ::data::util::OrderedSet<std::uint32_t> set(ended.begin(), ended.end());
  for (const auto id : game.units) {
    entities::Unit& u = game.um(id);
    if (u.group != 0 && set.count(u.group) != 0) u.group = 0;
  }
  for (const auto id : ended) game.groups.erase(id);
  groups::bump_version(game, player);
}

void guard_command(game::Game& game, std::int32_t player, std::span<const std::uint32_t> units,
                   std::uint32_t target) {
  if (!groups::can_guard(game, player, target)) return;
  const auto members = groups::members_by_group(game);
  for (const auto id : groups_of(game, units)) {
    const auto group = game.groups.find(id);
    if (group == game.groups.end() || group->second.owner != player) continue;
    const auto listed = members.find(id);
    if (listed == members.end() || listed->second.empty()) continue;
    const std::vector<std::uint32_t>& ids = listed->second;

    GuardPlan plan = plan_guard(game, game.b(target), ids);
    exec_command(game, player, cmd::Move{.ids = ids, .x = plan.x, .z = plan.z, .face = plan.face});
    // The move relieved the group of any earlier post; it takes the new one.
    if (auto still = game.groups.find(id); still != game.groups.end()) {
      still.value().guard = target;
      still.value().face = plan.face;
      still.value().posts = std::move(plan.posts);
    }
    groups::bump_version(game, player);
  }
}

}  // namespace core::sim::exec
