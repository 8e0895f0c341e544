#pragma once
// Rebel camps: their headquarters and how they fall. Only the calls the
// entity lifecycle and the placement rules make are declared so far.

#include <cstdint>
#include <optional>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::placement {
struct CampSite;
}  // namespace core::sim::placement

namespace core::sim::camp {

// Called for every destroyed building: the camp whose headquarters it was
// falls, credited to `attacker` (-1 for none).
void hq_destroyed(game::Game& game, std::uint32_t building, std::int32_t attacker);

// The camp of the rising playing in `slot`, while it is in its camp stage
// and its headquarters stands; none otherwise.
std::optional<placement::CampSite> camp_site(const game::Game& game, std::int32_t slot);

}  // namespace core::sim::camp
