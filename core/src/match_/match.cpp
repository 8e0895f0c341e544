#include "core/src/match_/match.hpp"

#include "data/src/map/terrain.hpp"

namespace core::match_::match {

std::optional<std::string> seat_refusal(const sim::game::GameSettings& settings) {
  const std::size_t most = data::map::terrain::max_players_for_size(settings.map_type, settings.map_size);
  if (settings.players.size() <= most) return std::nullopt;
  return "too many players for this map: " + std::to_string(settings.players.size()) + " (at most " +
         std::to_string(most) + ")";
}

}  // namespace core::match_::match
