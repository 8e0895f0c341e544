#pragma once
// Forest and deposit depletion: the settings option that says whether, and
// how fast, forests and deposits run out, and which trees each woodcutter
// camp may fell.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/src/map/terrain.hpp"
#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::depletion {

// Settings key "depletion"; an absent option acts as `off`.
enum class Depletion : std::uint8_t { off, gradual, moderate, fast };

constexpr auto enum_of(const Depletion*) {
  namespace rec = data::util::record;
  return rec::names("Depletion", rec::names_only, {"off", "gradual", "moderate", "fast"});
}

// A woodcutter camp as the reach rule sees it. `id` orders camps by age
// (lower is older); a camp only being planned uses +infinity.
struct Camp {
  double id = 0;
  double x = 0;
  double z = 0;
};

// Every standing woodcutter camp, finished or not, in the world's building
// order, ranked by its id.
std::vector<Camp> camps_of(const game::Game& game);

// The forest tiles (indices) that `camp` may fell, given the camps already
// standing.
std::vector<std::size_t> camp_trees(const data::map::terrain::GameMap& map, const std::vector<Camp>& camps,
                                    const Camp& camp);

// Takes `amount` of wood from the forest tile with this index; a tile with
// none left is felled bare.
void fell_wood(game::Game& game, std::size_t tile, double amount);
// Takes `amount` from the resource node; an exhausted node frees its tiles.
void draw_from_node(game::Game& game, std::uint32_t node, double amount);

// Sets up forest wood and deposit amounts at the start of a match, as the
// match's depletion option says.
void init_depletion(game::Game& game);

}  // namespace core::sim::depletion
