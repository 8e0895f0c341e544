#include "core/src/sim/depletion.hpp"

#include <cmath>
#include <cstdint>

#include "core/src/sim/game.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::depletion {

std::vector<std::size_t> camp_trees(const data::map::terrain::GameMap& map, const std::vector<Camp>&,
                                    const Camp& camp) {
  // pending: the reach rule proper (older camps' claims removed) comes with resource depletion.
  namespace js = data::util::js;
  std::vector<std::size_t> out;
  const double w = static_cast<double>(map.w), h = static_cast<double>(map.h);
  for (double row = js::max(0, std::floor(camp.z - 4.5)); row <= js::min(h - 1, camp.z + 4.5); row += 1) {
    for (double col = js::max(0, std::floor(camp.x - 4.5)); col <= js::min(w - 1, camp.x + 4.5); col += 1) {
      const auto i = static_cast<std::size_t>(row) * map.w + static_cast<std::size_t>(col);
      if (i < map.tiles.size() && map.tiles[i] == data::map::terrain::TILE_FOREST &&
          js::hypot(col + 0.5 - camp.x, row + 0.5 - camp.z) <= 4.5)
        out.push_back(i);
    }
  }
  return out;
}

void init_depletion(game::Game&) {
  // pending: forests and deposits stay endless until depletion is built
}

void fell_wood(game::Game&, std::size_t, double) {
  // pending: forests never thin until wood depletion is built
}

void draw_from_node(game::Game&, std::uint32_t, double) {
  // pending: deposits and fishing grounds never run out until depletion is built
}

std::vector<Camp> camps_of(const game::Game& game) {
  std::vector<Camp> out;
  for (const std::uint32_t id : game.camp_list()) {
    const entities::Building& b = game.b(id);
    out.push_back(Camp{.id = static_cast<double>(id), .x = b.x, .z = b.z});
  }
  return out;
}

}  // namespace core::sim::depletion
