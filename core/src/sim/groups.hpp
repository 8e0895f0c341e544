#pragma once
// Unit groups: the numbered selections of a player's units, their names,
// and their guard duty.
//
// Membership lives in the units (`Unit::group`); a group record holds its
// number, its guard state and its posts. The naming functions read only
// their arguments and the echelon table, so that the client's labels come
// out the same as the simulation's notices.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "data/src/util/collections.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game
namespace data::data::types {
struct UnitDef;
}  // namespace data::data::types

namespace core::sim::groups {

namespace game = core::sim::game;
using UnitDefs = std::vector<const ::data::data::types::UnitDef*>;

// The arm of service a group is named after.
enum class Arm : std::uint8_t { Infantry, Cavalry, Armour, Artillery, Naval, Mixed };

// The echelon names of one arm: the prefix put before each name, and the
// steps in ascending order of the member count they need.
struct Echelon {
  std::string prefix{};
  std::vector<std::pair<double, std::string>> steps{};
};

// Every arm's echelons, in the order of `Arm`.
const ::data::util::OrderedMap<Arm, Echelon>& ECHELONS();

// ---------------------------------------------------------------- naming

// The smallest positive number that none of the player's groups has.
double free_number(const game::Game& game, std::int32_t player);
// "1st", "2nd", "11th", "102nd", ...
std::string ordinal(double n);
// The arm most of the fighting units belong to (at least 0.6 of them), else
// Mixed; Infantry when none of them fights in an arm.
Arm group_arm(const UnitDefs& defs);
// The echelon name of a group of n members, prefix included.
std::string formation(const UnitDefs& defs, std::int64_t n);
// "2nd Company".
std::string group_name(const UnitDefs& defs, std::int64_t n, double num);

// One group to name: its id, number and the definitions of its members.
struct NameEntry {
  std::uint32_t id = 0;
  double num = 0;
  UnitDefs defs{};
};
// Display names with the groups numbered anew within each echelon name
// (ordered by that name, then by number).
::data::util::OrderedMap<std::uint32_t, std::string> names_by_formation(
    const std::vector<NameEntry>& entries);

// ---------------------------------------------------------------- membership

// Living members of every group, in unit-list order; groups without a
// living member have no entry.
::data::util::OrderedMap<std::uint32_t, std::vector<std::uint32_t>> members_by_group(const game::Game& game);
// Removes the units from every group of their owners.
void leave_groups(game::Game& game, std::span<const std::uint32_t> units);
// Removes the groups that have no living member.
void prune_groups(game::Game& game);
// Counts a change to the groups of a player, so that views of them refresh.
void bump_version(game::Game& game, std::int32_t owner);

// ---------------------------------------------------------------- guarding

// Ends the guard duty of the groups these units belong to.
void relieve_guards(game::Game& game, std::span<const std::uint32_t> units);
// Whether the player may set a group to guard the entity with this id: a
// living building of the player or of an ally.
bool can_guard(const game::Game& game, std::int32_t player, std::uint32_t target);
// Once a second: drops groups without living members, clears posts that are
// no longer held, and keeps guarding members at their posts and fighting
// enemies near the building.
void groups_periodic(game::Game& game);

}  // namespace core::sim::groups
