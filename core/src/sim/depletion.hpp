#pragma once
// Forest and deposit depletion: the settings option that says whether, and
// how fast, forests and deposits run out; the amounts a match starts with;
// drawing them down as workers gather; which trees each woodcutter camp may
// fell (one rule for the simulation, placement and the client's preview);
// the once-per-match warnings; and the text form of wood amounts.
//
// Without depletion every node is endless (+infinity left) and the world
// keeps no wood list, which switches every operation here off.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/map/terrain.hpp"
#include "data/src/util/fields.hpp"
#include "data/src/util/lent_list.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::entities {
class Entities;
struct ResourceNode;
}  // namespace core::sim::entities

namespace core::sim::depletion {

// Settings key "depletion"; an absent option acts as `off`.
enum class Depletion : std::uint8_t { off, gradual, moderate, fast };

constexpr auto enum_of(const Depletion*) {
  namespace rec = data::util::record;
  return rec::names("Depletion", rec::names_only, {"off", "gradual", "moderate", "fast"});
}

// How much of the full stock a depletion mode leaves in forests and
// deposits: off 0, gradual 1, moderate 0.5, fast 0.25.
double depletion_factor(Depletion mode);

// A woodcutter camp as the reach rule sees it. `id` orders camps by age
// (lower is older); a camp only being planned uses +infinity.
struct Camp {
  double id = 0;
  double x = 0;
  double z = 0;
};

// ---------------------------------------------------------------- setup and drawing

// Sets up forest wood and deposit amounts at the start of a match, as the
// match's depletion option says. Runs once, when the match is created.
void init_depletion(game::Game& game);

// The node leaves the navigation grid: its tiles no longer hold or block it.
void clear_footprint(game::Game& game, const entities::ResourceNode& node);

// Takes `amount` from the resource node (fatal "no node x" for an id that
// names none). An exhausted node leaves the grid, is listed in `nodes_gone`,
// abandons the building on it and tells the players who worked it.
void draw_from_node(game::Game& game, std::uint32_t node, double amount);

// Takes `amount` of wood from the forest tile with this index; a tile with
// none left becomes open land and is listed in `cleared_tiles`. A tile
// outside the map is fatal.
void fell_wood(game::Game& game, std::size_t tile, double amount);

// ---------------------------------------------------------------- reach of woodcutter camps

// Forest tiles whose centre lies within 4.5 of (x, z), in row order, then
// column order. `tiles` holds the terrain codes of a w x h map.
// The lists of this section are lent (see data/src/util/lent_list.hpp):
// workers ask for them on every visit to a camp.
data::util::LentList<std::size_t> forest_reach(std::span<const std::uint8_t> tiles, std::size_t w,
                                               std::size_t h, double x, double z);

// The forest tiles that `camp` may fell: its reach less every tile within
// 4.5 of an older camp standing at most 10 from it (the older camp keeps
// shared trees).
data::util::LentList<std::size_t> camp_trees(const data::map::terrain::GameMap& map,
                                             const std::vector<Camp>& camps, const Camp& camp);

// Every standing woodcutter camp, finished or not, in the world's building
// order.
data::util::LentList<Camp> camps_of(const game::Game& game);

// The number of tiles the camp may fell, and the wood left on them
// (+infinity without depletion). Fatal "no building x" for an id that names
// no building.
std::size_t forest_in_reach(const game::Game& game, std::uint32_t camp);
double wood_in_reach(const game::Game& game, std::uint32_t camp);

// ---------------------------------------------------------------- warnings

// Who works the node: the owner of the standing building on it, then the
// owners of its living workers, each once, in that order. Fatal "no node x"
// for an id that names none.
std::vector<std::int32_t> node_owners(const entities::Entities& ents, std::uint32_t node);

// A warning alert to `player`, at most once per key and player in a match
// (the key shares the player's notice times); an invalid player is ignored.
void alert(game::Game& game, std::int32_t player, std::string_view key, std::string_view text, double x,
           double z);

// Wood amounts as players read them: "999", "1.2K", "16K".
std::string wood_amount(double amount);

// Every 10 ticks: warns camps whose forest runs low (once every 50 ticks)
// and abandons camps that newly felled forest has left without a tree.
void depletion_periodic(game::Game& game);

}  // namespace core::sim::depletion
