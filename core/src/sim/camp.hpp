#pragma once
// Rebel camps: their headquarters, how they fall, where they stand and
// what they hide.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::rebellion {
struct Movement;
}  // namespace core::sim::rebellion

namespace core::sim::placement {
struct CampSite;
}  // namespace core::sim::placement

namespace core::sim::camp {

// The camp's own turn for a rising in its camp stage, on the caller's copy
// of its row.
void camp_step(game::Game& game, rebellion::Movement& movement);
// Looks for a camp site around the rising and founds its hidden camp there;
// false when it founded none.
bool try_found(game::Game& game, rebellion::Movement& movement);
// A camp-stage rising that lost its leader picks a new one; false when
// none is found.
bool new_leader(game::Game& game, rebellion::Movement& movement);

// The best site for the rising's headquarters around its leader: the
// footprint origin and its score (lower is better); none without a living
// leader or an acceptable point.
struct HqSpot {
  double tx = 0;
  double tz = 0;
  double score = 0;
};
std::optional<HqSpot> hq_spot(game::Game& game, const rebellion::Movement& movement);
// The camp falls: its buildings near the headquarters are destroyed,
// credited to `attacker` (-1 for none), and the rising goes back to its
// leader, or collapses without one.
void fall(game::Game& game, rebellion::Movement& movement, std::int32_t attacker);
// The unit line the camp's n-th weapon (counted from 0) is of, at the age.
std::string_view weapon_line(std::uint32_t n, double age);
// One delivery of smuggled arms by the nation `supplier` to the rising at
// `row` of the game's movements: up to 3 waiting citizens are armed, the
// rest kept; lost when the headquarters is gone.
void arm_camp(game::Game& game, std::size_t row, std::int32_t supplier);
// The leader's unit type for a parent nation of the age.
std::string_view leader_type(double age);

// The rising gives up its hidden camp: an open city stands in its place and
// the rising becomes a nation (or a liberation hands it home).
void declare(game::Game& game, rebellion::Movement& movement);
// The nations whose backing of the rising was recorded less than 6000
// ticks ago, in the order of its sponsors.
std::vector<std::int32_t> backers(const game::Game& game, const rebellion::Movement& movement);

// Called for every destroyed building: the camp whose headquarters it was
// falls, credited to `attacker` (-1 for none).
void hq_destroyed(game::Game& game, std::uint32_t building, std::int32_t attacker);

// Whether the entity belongs to a rising (its camp, recruiter, caravan, or
// a unit near the camp) and so stays hidden from `viewer`.
bool concealed(const game::Game& game, std::int32_t viewer, std::uint32_t entity);

// The camp of the rising playing in `slot`, while it is in its camp stage
// and its headquarters stands; none otherwise.
std::optional<placement::CampSite> camp_site(const game::Game& game, std::int32_t slot);

// The camp of the rising playing in `slot`: its row's index in the game's
// movements, the headquarters' x and z and its id; none while it has no
// standing headquarters.
struct CampOf {
  std::size_t index = 0;
  double x = 0;
  double z = 0;
  std::uint32_t hq = 0;
};
std::optional<CampOf> camp_of(const game::Game& game, std::int32_t slot);

// Arms the rising's people at its camp: calls its militia out, or stands
// it down when it is out.
void to_arms(game::Game& game, std::int32_t player);
// Whether the unit is a foreign agent standing at the camp of the rising
// playing in `player`, where that rising may seize it.
bool agent_at_camp(const game::Game& game, std::int32_t player, std::uint32_t unit);

// The rising's watchman: its first living unit of that type, in unit-list
// order; none without one.
std::optional<std::uint32_t> watchman_of(const game::Game& game, std::int32_t slot);
// Whether the rising in `slot` has its watchman, or one in training.
bool has_watchman(const game::Game& game, std::int32_t slot);
// The work places a building of the type gets when a rising builds it at
// its camp.
double camp_slots(std::string_view building_type);

// The nation in `backer` paid what the rising at `movement` (its index in
// the game's movements) asked for while at its camp: it backs the camp.
void sponsored(game::Game& game, std::size_t movement, std::int32_t backer);

// What an informer tells its planter about a rising: [rising slot, two
// numbers, numbers, slots, slots]; a turned informer's report is distorted.
using Report = std::tuple<std::int32_t, double, double, std::vector<double>, std::vector<std::int32_t>,
                          std::vector<std::int32_t>>;
// The informer reports that `player` holds about risings.
std::vector<Report> reports_for(const game::Game& game, std::int32_t player);

}  // namespace core::sim::camp
