#pragma once
// The world in which a scenario places its buildings: the match's own
// answers to the placement rules' queries, except that every tile counts as
// the placing owner's territory, so that the territory rules always pass.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/src/sim/placement.hpp"

namespace core::scenario {

class Waived {
 public:
  Waived(const sim::game::Game& game, std::int32_t owner) : view_(game), owner_(owner) {}

  const data::map::terrain::GameMap& map() const { return view_.map(); }
  std::int32_t territory_owner(double, double) const { return owner_; }
  std::optional<std::int32_t> building_on_tile(double tx, double tz) const {
    return view_.building_on_tile(tx, tz);
  }
  std::optional<std::string_view> building_type_at(double tx, double tz) const {
    return view_.building_type_at(tx, tz);
  }
  std::int32_t node_on_tile(double tx, double tz) const { return view_.node_on_tile(tx, tz); }
  std::optional<data::map::terrain::NodeKind> node_kind_of(std::int32_t id) const {
    return view_.node_kind_of(id);
  }
  ::data::util::LentList<sim::placement::PlacementNode> node_list() const { return view_.node_list(); }
  ::data::util::LentList<sim::placement::PlacementCity> city_list() const { return view_.city_list(); }
  double count_owned(std::int32_t player, std::string_view type) const {
    return view_.count_owned(player, type);
  }
  double count_in_city(std::uint32_t city, std::string_view type) const {
    return view_.count_in_city(city, type);
  }
  bool wonder_taken(std::string_view type) const { return view_.wonder_taken(type); }
  ::data::util::LentList<sim::depletion::Camp> camp_list() const { return view_.camp_list(); }

 private:
  sim::placement::GameView view_;
  std::int32_t owner_;
};

static_assert(sim::placement::PlacementWorld<Waived>);

// The context a scenario places with: the owner's own limits as a build
// order would have them, every age allowed, and no rebel camp. The owner
// must be a player of the world.
sim::placement::PlacementContext waived_context(const sim::game::Game& game, std::int32_t owner);

}  // namespace core::scenario
