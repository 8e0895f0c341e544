#pragma once
// Rebel camps: their headquarters, how they fall, where they stand and
// what they hide.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::rebellion {
struct Movement;
}  // namespace core::sim::rebellion

namespace data::map::terrain {
enum class NodeKind : std::uint8_t;
}  // namespace data::map::terrain

namespace core::sim::placement {
struct CampSite;
}  // namespace core::sim::placement

namespace core::sim::camp {

// The camp's own turn for a rising in its camp stage, on the caller's copy
// of its row (camp_step.cpp).
void camp_step(game::Game& game, rebellion::Movement& movement);

// The stages of that turn, in their order. Each works on the caller's copy
// of the row and expects its headquarters to stand.
//
// The camp holds 30 people, and 10 more for each finished building of it.
void room(game::Game& game, const rebellion::Movement& movement);
// Marks the nations whose detectors stand near the camp, announces the new
// finders, and rebuilds the list of those who see through its cover.
void reveal(game::Game& game, rebellion::Movement& movement);
// Whether a unit of `player`, or of an ally, that detects hidden things
// stands close enough to the point to find what is there.
bool detector_near(const game::Game& game, std::int32_t player, double x, double z);
// Hands the camp's stock of arms to its unarmed citizens.
void arm_waiting(game::Game& game, rebellion::Movement& movement);
// Calls the militia out against the nearest enemy near the camp, brings it
// home, or stands it down once the alarm is old.
void militia(game::Game& game, rebellion::Movement& movement);
// Hunts the informers planted in the camp; each caught one is dealt with by
// the leadership's dominant trait.
void sweep(game::Game& game, rebellion::Movement& movement);
// A ruthless camp may kill its first prisoner.
void reprisal(game::Game& game, rebellion::Movement& movement);
// The camp's killing of `victim`'s people (-1: of nobody in particular):
// every nation remembers it.
void atrocity(game::Game& game, rebellion::Movement& movement, std::int32_t victim);
// Whether a person plays the rising: its slot is a seat of the match with no
// computer level.
bool human(const game::Game& game, std::int32_t slot);
// The chance that one informer is caught in a sweep of the camp at (x, z).
double sweep_chance(const game::Game& game, const rebellion::Movement& movement, double x, double z);

// The camp's economy and raids (camp_ai.cpp), with its steps.
void camp_ai(game::Game& game, rebellion::Movement& movement);
// The first building of the build order the camp may put up now, with the
// centre point its builder is sent to; none when nothing fits.
struct NextBuilding {
  std::string_view type;
  double x = 0;
  double z = 0;
};
std::optional<NextBuilding> next_building(const game::Game& game, const rebellion::Movement& movement);
// Where the camp would put a building of the type; none without a site.
std::optional<std::pair<double, double>> camp_spot(const game::Game& game,
                                                   const rebellion::Movement& movement,
                                                   std::string_view type);
// Trains a watchman, citizens or soldiers while the camp has room.
void train(game::Game& game, const rebellion::Movement& movement);
// Captives are led into the camp's prison and the watchman kept at its post.
void custody(game::Game& game, const rebellion::Movement& movement);
// Gathers the camp's soldiers, and sends six or more against the parent's
// weakest nearby building.
void raid(game::Game& game, const rebellion::Movement& movement);
// The buildings the camp puts up, in the order it tries them.
const std::vector<std::string_view>& BUILD_ORDER();

// ---------------------------------------------------------------- selection rules (camp_rules.cpp)
//
// Each keeps the order of the list it walks; an id naming no entity of its
// kind is fatal.

// The positions of the player's live buildings within 14 of the point.
std::vector<std::pair<double, double>> reveal_points(const game::Game& game, std::int32_t player, double x,
                                                     double z);
// The player's live units that are not inside anything.
std::vector<std::uint32_t> free_units(const game::Game& game, std::int32_t player);
// Of `units`: citizens that are not militia, idle and standing, within 22.
std::vector<std::uint32_t> idle_citizens(const game::Game& game, const std::vector<std::uint32_t>& units,
                                         double x, double z);
// The player's live buildings within 14 of the point, but `leave_out`.
std::vector<std::uint32_t> camp_buildings(const game::Game& game, std::int32_t player,
                                          std::uint32_t leave_out, double x, double z);
// The rising's live citizens within 18 of the point with no arms waiting
// for them and not in the militia.
std::vector<std::uint32_t> unarmed(const game::Game& game, const rebellion::Movement& movement, double x,
                                   double z);
// The production queues of the buildings and of `more`, together.
double queue_load(const game::Game& game, const std::vector<std::uint32_t>& buildings, std::uint32_t more);
// The positions of the player's live cities.
std::vector<std::pair<double, double>> city_sites(const game::Game& game, std::int32_t player);
// A free deposit near a point: its centre and distance.
struct Deposit {
  double x = 0;
  double z = 0;
  double d = 0;
};
// The live nodes of the kind with no building on them, centred within 12.
std::vector<Deposit> free_deposits(const game::Game& game, data::map::terrain::NodeKind kind, double x,
                                   double z);
// Of `units`: land fighters other than the leader and the militia.
std::vector<std::uint32_t> raiders(const game::Game& game, const std::vector<std::uint32_t>& units,
                                   const rebellion::Movement& movement);
// The player's live units.
std::vector<std::uint32_t> own_units(const game::Game& game, std::int32_t player);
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
// The part of a site's score that its distance `d` to the parent's nearest
// city gives (infinite without a city).
double hq_distance_term(double d);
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
