#pragma once
// The computer player of one slot: its shared planning state (`AiCore`), its
// diplomat and its expedition planner. It thinks inside the game step, one
// economy turn and one military turn in every ten ticks, and reaches the
// world only through queued commands. Saved with the match.
//
// ai.cpp holds creation, the level tables and the think step, ai_record.cpp
// the saved forms, ai_economy.cpp and ai_military.cpp the two turns,
// ai_core_queries.cpp the questions every planner asks about the player's
// own nation and ai_hooks.cpp the adapter through which the diplomat and the
// expedition planner reach the player.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/src/ai/ai_plans.hpp"
#include "core/src/ai/command_sink.hpp"
#include "core/src/ai/diplomacy.hpp"
#include "core/src/ai/expedition.hpp"
#include "core/src/sim/commands_fwd.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/state/codec_fwd.hpp"
#include "data/src/data/types_base.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"
#include "data/src/util/lent_list.hpp"
#include "data/src/util/rng.hpp"
#include "data/src/util/rng_codec.hpp"

namespace core::state::codec {
struct static_str_map;
template <std::size_t N>
struct opt_static_str_array;
}  // namespace core::state::codec

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::entities {
struct Unit;
}  // namespace core::sim::entities

namespace core::ai::ai {

using S = ::core::state::codec::S;
using Game = ::core::sim::game::Game;
using Cost = ::data::data::types::Cost;
using Ids = std::vector<std::uint32_t>;
using Slots = std::vector<std::int32_t>;
// Throw-away lists of the queries below, on recycled storage.
using ::data::util::LentList;
using IdList = LentList<std::uint32_t>;
using SlotList = LentList<std::int32_t>;

// What a level fixes for the planners; never saved, set again on restore.
// Times in seconds.
struct LevelSettings {
  double citizen_base = 22;  // citizen target: base + (age - 1) x per_age
  double citizen_per_age = 5;
  double army_base = 8;  // army target: base + (age - 1) x per_age
  double army_per_age = 3;
  double first_attack_secs = 660;
  double wave_pause_secs = 270;
  double army_share = 0.38;     // soldiers and ships stay below this share of the cap
  double reserve_factor = 1.2;  // of 0.35 x the next age's cost
  bool extra_builds = false;    // tries a building type it lacks from the third age
  friend bool operator==(const LevelSettings&, const LevelSettings&) = default;
};

// The settings of a level (the moderate ones are the defaults above).
LevelSettings level_settings(sim::player::AiLevel level);

// A site found for a building: build right there, or first cross the home
// sea to `water`, land at `landing` and build at `site`. Never saved.
struct At {
  Pt site{};
  friend bool operator==(const At&, const At&) = default;
};
struct Across {
  Pt water{};
  Pt landing{};
  Pt site{};
  friend bool operator==(const Across&, const Across&) = default;
};
using Spot = std::variant<At, Across>;

// One line of the building plan: a building type, whether the player wants
// one more now and whether it is part of the backbone of its economy, which
// is paid before the reserve.
struct Wish {
  std::string_view type{};
  bool wanted = false;
  bool essential = false;
  friend bool operator==(const Wish&, const Wish&) = default;
};
using Wishes = std::array<Wish, 36>;

// Citizens per basic resource, food first.
using GatherCounts = std::array<std::size_t, 6>;

// Units per unit line, in the order the lines were first met; an absent
// line counts 0.
using LineCounts = ::data::util::OrderedMap<std::string, double>;

// One line of an army mix and its weight.
struct LineWeight {
  std::string_view line{};
  double weight = 0;
  friend bool operator==(const LineWeight&, const LineWeight&) = default;
};

// A landing place near an enemy building: the point at sea where troops
// gather afloat, the water tile by the beach and the land tile of the
// beach. Never saved.
struct Beach {
  Pt staging{};
  Pt landing{};
  Pt shore{};
  friend bool operator==(const Beach&, const Beach&) = default;
};

// Buffers the planners reuse from turn to turn so that their walks over the
// whole map allocate nothing once warm. Never saved, and no part of a
// record's value.
struct AiScratch {
  std::vector<std::int32_t> masses{};                     // land masses of the cities
  std::vector<std::uint32_t> woodcutters{};               // the player's woodcutters
  std::vector<std::pair<std::int32_t, double>> forest{};  // land mass -> forest tiles, first seen first
  // The split test of a footprint (ai_site_reach.cpp): per tile the stamp of
  // the test that reached it and the piece it belongs to; per piece its
  // parent, the tiles still to expand and its size.
  std::vector<std::uint32_t> seal_seen{};
  std::vector<std::uint32_t> seal_piece{};
  std::uint32_t seal_stamp = 0;
  std::vector<std::size_t> seal_fifo{};
  std::vector<std::uint32_t> seal_parent{};
  std::vector<std::size_t> seal_pending{};
  std::vector<std::size_t> seal_size{};
  friend bool operator==(const AiScratch&, const AiScratch&) { return true; }
};

// The shared planning state of the economy and military turns. Ticks are
// f64; -1 stands for a value never worked out.
struct AiCore {
  std::int32_t index = 0;
  sim::player::AiLevel level = sim::player::AiLevel::moderate;
  ::data::util::rng::Rng rng{0};
  double next_attack_tick = 0;
  ::data::util::OrderedSet<std::uint32_t> attackers{};
  ::data::util::OrderedMap<std::string, double> answered{};  // "slot:tick" -> tick of the call
  std::uint32_t attack_target = 0;
  ::data::util::OrderedMap<S, double> last_placement_fail{};  // building type -> tick
  ::data::util::OrderedMap<S, double> ordered{};              // building type -> count this turn
  std::uint32_t tech_cursor = 0;                              // research line tried first, 0..3
  bool scout_sent = false;
  double next_peace_offer = 0;
  double next_missile = 0;
  double next_nuke = 0;
  // The caches below (geography, coast, held resources, found sites) are
  // saved although the world could work them out again: each is refreshed
  // only every so often, so a restored match that recomputed them at once
  // would decide from fresher answers than the uninterrupted one did, and
  // the two would part.
  std::optional<Geography> geo{};  // with geo_at, the tick it was worked out
  std::int32_t coast_sea = 0;      // with coast_at: saved for the same reason
  double coast_at = -1;
  double geo_at = -1;
  bool sea_wave = false;
  double reembark_at = 0;
  double wave_launched = 0;
  std::optional<SeaPlan> wave_plan{};
  WavePhase wave_phase = WavePhase::Sail;
  std::optional<Muster> muster{};
  std::optional<FleetGoal> fleet_goal{};
  double raid_at = 0;
  std::optional<Raid> raid{};
  ::data::util::OrderedMap<std::uint32_t, double> founded_at{};  // site -> first seen
  ::data::util::OrderedMap<std::uint32_t, ::data::util::OrderedSet<std::uint32_t>> cannot_reach{};
  ::data::util::OrderedMap<std::uint32_t, std::uint32_t> sent_to{};  // site -> citizen
  std::optional<Held> held{};                                        // saved: a cache (see geo above)
  std::optional<SiteFound> site_found{};                             // saved: a cache (see geo above)
  bool abroad = false;
  double abroad_at = -1;
  ::data::util::OrderedMap<std::uint32_t, Resettling> resettling{};
  std::array<std::optional<S>, 3> gov_choice{};  // one government per pair, once chosen
  // never saved
  LevelSettings settings{};
  AiScratch scratch{};
  // Where the planners' commands go: bound to the world by the think step
  // for one turn.
  CommandSink out{};

  // The two turns of the think step.
  // The economy turn holds the world itself: its faith step is a rule of
  // the world run for the player. Every step it calls only reads.
  void economy(sim::game::Game& game, diplomacy::Diplomat& diplomat, expedition::Expeditions& expeditions);
  void military(const sim::game::Game& game, diplomacy::Diplomat& diplomat,
                expedition::Expeditions& expeditions);

  // ---- questions about the player's own nation (ai_core_queries.cpp)
  //
  // The unit and building lists come from the world's per-player roster
  // while it is current and from a scan of the entity lists otherwise (the
  // same ids, in list order); they never refresh it. Only `geography` and
  // `coast` write, and only their own caches.

  // The player's living units.
  IdList my_units(const Game& game) const;
  // The player's living buildings of the type, construction sites included;
  // an empty type keeps every building.
  IdList my_buildings(const Game& game, std::string_view type) const;
  // How many `my_buildings` lists, without building the list.
  std::size_t building_count(const Game& game, std::string_view type) const;
  // The player's unfinished buildings, in list order.
  IdList under_construction(const Game& game) const;
  // Whether the player has a completed building of the type; asks what
  // `my_buildings` would list without building the list.
  bool has_built(const Game& game, std::string_view type) const;
  // How many completed buildings of the type the player has.
  std::size_t built_count(const Game& game, std::string_view type) const;
  // The player's completed cities.
  IdList cities(const Game& game) const;
  // The city flagged as capital, else the first completed city.
  std::optional<std::uint32_t> capital(const Game& game) const;
  // The player's citizens outside every building and carrier; refusers stay
  // only under forced labour. A slot outside the player list is fatal.
  IdList citizens(const Game& game) const;
  // How many `citizens` lists, without building the list.
  std::size_t citizen_count(const Game& game) const;
  // Whether the point is safe ground: off the map, unclaimed, the player's
  // own or an ally's territory.
  bool ours(const Game& game, double x, double z) const;
  // The same question for the player of `slot`.
  static bool ours(std::int32_t slot, const Game& game, double x, double z);
  // Whether some other living player is at war with this one.
  bool at_war(const Game& game) const;
  // The view of the home land mass, reused while younger than 100 ticks.
  Geography geography(const Game& game);
  // Whether rivals reach the player's home sea, reused while younger than
  // 300 ticks (a negative answer too).
  bool coast(const Game& game);
  // Whether none of the player's buildings stands on this player's home land
  // mass, and the distance between the two homes (+infinity when the other
  // has no city).
  diplomacy::Home home_of(const Game& game, std::int32_t player);
  // The other living players, in player order.
  SlotList alive(const Game& game) const;
  // The other living players that are not allied with this one (all of them
  // when this player's slot lies outside the relation table).
  SlotList rivals(const Game& game) const;
  // Queues the command in the player's slot for the next command phase; it
  // is checked only when it runs.
  void cmd(sim::commands::Command command) const;

  // ---- answers of the planners, named here because the core's queries and
  // hooks call them

  // ---- the planner queries (ai_queries.cpp)

  // How many buildings of the type the player has, sites included.
  double have(const Game& game, std::string_view type) const;
  // How many citizens the level aims for in the player's age.
  double citizen_target(const Game& game) const;
  // Whether an island nation has more idle citizens than it can use.
  bool island_full(const Game& game);
  // The sea beside the first finished dock (else the first dock); 0 without.
  std::int32_t home_sea(const Game& game) const;
  // Whether an enemy of `slot` can strike it with missiles (ai_missiles.cpp).
  bool missile_threat(std::int32_t slot, const Game& game) const;

  // ---- the economy turn's steps

  // Staffs unfinished sites and gives up stalled ones (ai_workers.cpp).
  void handle_construction_workers(const Game& game, const Ids& citizens);
  // Sends idle citizens to work (ai_workers.cpp).
  void assign_idle(const Game& game, const Ids& citizens);
  // Moves up to two workers to the resource that lags most (ai_workers.cpp).
  void rebalance(const Game& game, const Ids& citizens);
  // How many of the citizens gather each resource (ai_workers.cpp).
  GatherCounts gather_counts(const Game& game, const Ids& citizens) const;
  // The basic resource the citizen gathers, if it gathers one.
  std::optional<std::size_t> gathers(const Game& game, std::uint32_t citizen) const;
  // The share of the workforce each resource should have (ai_workers.cpp).
  std::array<double, 6> desired_shares(const Game& game) const;
  // The nearest own workplace of the type with a free place; mass 0 skips
  // the land mass test (ai_workers.cpp).
  std::optional<std::uint32_t> free_workplace(const Game& game, std::string_view type, std::int32_t mass,
                                              double x, double z) const;
  // Whether an island nation should hold back a further farm or woodcutter
  // (ai_workers.cpp).
  bool island_waits(const Game& game, std::string_view type);
  // Sends citizens of other land masses to one with free work
  // (ai_resettle.cpp).
  void resettle(const Game& game, const Ids& citizens);
  // One market sale and/or purchase (ai_market.cpp).
  void trade(const Game& game);
  // The stock of each resource the market step aims to hold, given the next
  // age's cost (ai_market.cpp).
  Cost market_wants(const Game& game, const std::optional<Cost>& age_cost);
  // Raises each wanted amount to the other cost's amount where that one is
  // present and neither 0 nor NaN (ai_market.cpp).
  static void at_least(Cost& wants, const Cost& other);
  // Trains citizens up to the level's target (ai_citizens.cpp).
  void train_citizens(const Game& game, double count);
  // Puts up the next building of the wish list (ai_plan.cpp).
  void plan_buildings(const Game& game, const Ids& citizens, expedition::Expeditions& expeditions);
  // Government, library technologies and ages (ai_research.cpp).
  void research(const Game& game);
  // Specialists, trade pacts and fishing (ai_civilians.cpp).
  void civilians(const Game& game);
  // Trains a fishing boat at a dock with free fish nearby; the last stage of
  // `civilians` (ai_civilians.cpp).
  void fishing(const Game& game);
  // The nearest fish node strictly within 40 tiles of (x, z) on sea `sea`
  // that nobody works and that lies on safe ground for the player of
  // `slot`; the first in node order of equally near ones (ai_civilians.cpp).
  static std::optional<std::uint32_t> free_fish(std::int32_t slot, const Game& game, std::int32_t sea,
                                                double x, double z);
  // Captives, custody, strays and scouting (ai_captives.cpp).
  void captives(const Game& game, diplomacy::Diplomat& diplomat);
  void custody(const Game& game);
  void strays(const Game& game, expedition::Expeditions& expeditions);
  void scout(const Game& game);

  // ---- the site searches

  // Looks for a site of the type and sends the builders there; true when it
  // queued commands. A type whose search failed is not searched again for
  // 100 ticks (ai_sites.cpp).
  bool try_build(const Game& game, std::string_view type, const Ids& builders);
  // The centre of the footprint the player may put there, by the shared
  // placement rules and the player's own spacing rules (ai_sites.cpp).
  std::optional<Pt> check(const Game& game, std::string_view type, double x, double z);
  // Whether a non-walkable footprint of side `size` at corner (tx, tz) would
  // split the land it stands on so that a piece no longer joined to the rest
  // holds one of the player's land units, or is the only way to one of its
  // buildings or to a metal or oil node; the flood stops as soon as the
  // pieces join again or all but one are closed, however large they are
  // (ai_site_reach.cpp).
  bool seals_off(const Game& game, double tx, double tz, double size);
  // A city site by a forest the player lacks (ai_resource_sites.cpp).
  std::optional<Spot> resource_site(const Game& game, std::int32_t mass, bool abroad);
  // A city site by a deposit the player lacks (ai_resource_sites.cpp).
  std::optional<Pt> deposit_site(const Game& game, const Ids& cities, std::int32_t mass);
  // The deposit kinds the player lacks, oil first (ai_resource_sites.cpp).
  std::vector<::data::map::terrain::NodeKind> lacked_deposits(const Game& game);
  // A city site on a coast with open sea (ai_coast_sites.cpp).
  std::optional<Pt> port_site(const Game& game, const Ids& cities, std::int32_t mass);
  // A city site on another land mass across the home sea
  // (ai_coast_sites.cpp).
  std::optional<Spot> overseas_city_site(const Game& game, bool lacking);
  // Whether the player should expand overseas: once worked out per tick
  // (ai_abroad.cpp).
  bool wants_abroad(const Game& game);
  // The forest wood and free metal in the player's territory on the land
  // masses of its cities, reused for 100 ticks (ai_abroad.cpp).
  Held holdings(const Game& game);
  // Whether a city site abroad exists, reused for 200 ticks (ai_abroad.cpp).
  bool site_available(const Game& game);

  // The resources the economy keeps back (ai_reserve.cpp).
  Cost age_reserve(const Game& game, bool urgent, bool with_expansion);
  // Whether the player of `slot` can pay `cost` and still keep `reserve`
  // (ai_reserve.cpp).
  static bool afford_with_reserve(std::int32_t slot, const std::vector<sim::player::Player>& players,
                                  const Cost& cost, const Cost& reserve);
  // Whether the research of the next age costs some of the resource; false
  // after the last age (ai_reserve.cpp).
  static bool next_age_needs(std::int32_t slot, const std::vector<sim::player::Player>& players,
                             ::data::data::types::Res resource);
  // The citizens the player gathers before it turns to the next age: the
  // age's base, at most two below the level's target, lowered to the
  // citizens it has on a full island (ai_reserve.cpp).
  double age_threshold(const Game& game);
  // Whether the player holds back nearly everything for the next age: a
  // built library, every library step of its age known or under research and
  // the citizens at the threshold (ai_reserve.cpp).
  bool saving(const Game& game);
  // The research cost of the cheapest library step of the age still to be
  // researched; none when all are known or under research (ai_reserve.cpp).
  static std::optional<Cost> next_library_cost(std::int32_t slot,
                                               const std::vector<sim::player::Player>& players);
  // What an overseas expansion still costs; nothing when the player does not
  // want one (ai_reserve.cpp).
  Cost expansion_cost(const Game& game);
  // Picks and researches the next government at an idle senate
  // (ai_research.cpp).
  void government(const Game& game);
  // Whether some city of the player lacks a building of the type
  // (ai_plan.cpp).
  bool missing_per_city(const Game& game, std::string_view type) const;
  // Up to `count` citizens to put up a building near the capital
  // (ai_plan.cpp).
  IdList builders_for(const Game& game, const Ids& citizens, double count) const;
  // The player's captives that refuse to work, outside every building and
  // carrier (ai_captives.cpp).
  IdList refusers(const Game& game) const;
  // The building plan's wishes of this turn, in the plan's order
  // (ai_plan.cpp).
  Wishes wish_list(const Game& game, const Ids& citizens, expedition::Expeditions& expeditions);
  // A dock site on the player's coast near the cities (ai_coast_sites.cpp).
  std::optional<Pt> dock_spot(const Game& game, const Ids& cities);
  // The other player's cities that the player's caravans can trade with
  // (ai_civilians.cpp).
  Ids pact_cities(const Game& game, std::int32_t other);
  // The players this one would go to war with, best first (ai_diplomacy.cpp).
  Slots war_candidates(const Game& game, const diplomacy::Diplomat& diplomat);
  // The player's living land fighting units (ai_army.cpp).
  IdList soldiers(const Game& game, std::int32_t player) const;

  // ---- the military turn's steps, in the order the turn runs them

  // The player's own soldiers, taken once at the start of the turn
  // (ai_army.cpp).
  IdList army(const Game& game) const;
  // Answers proposals, offers peace when beaten, lets the diplomat think
  // (ai_diplomacy.cpp).
  void diplomatic_turn(const Game& game, diplomacy::Diplomat& diplomat, const Ids& army);
  // Answers one proposal through the diplomat as a deal and queues the
  // reply: a counter-offer, an acceptance or a decline (ai_diplomacy.cpp).
  void reply_to_deal(const Game& game, diplomacy::Diplomat& diplomat,
                     const sim::diplomacy::Proposal& proposal);
  // Whether an attack is under way: a wave out or an army mustering.
  bool assaulting() const;
  // Queues war on the best ranked candidate the player has met
  // (ai_diplomacy.cpp).
  void declare_war(const Game& game, const diplomacy::Diplomat& diplomat);
  // Trains at most one soldier of the age's mix, then maybe an upgrade
  // (ai_army.cpp).
  void train_army(const Game& game, const Ids& army);
  // At most one research of air defence or of a fielded line's next variant
  // (ai_upgrades.cpp).
  void upgrades(const Game& game, const LineCounts& counts);
  // The navy step: rafts, warships and their goal (ai_fleet.cpp).
  void navy(const Game& game, const Ids& army);
  // The player's warships: its armed ships that are no rafts, in unit order
  // (ai_fleet.cpp).
  IdList fleet(const Game& game) const;
  // How many warships the player wants (ai_fleet.cpp).
  double fleet_wanted(const Game& game);
  // At most one warship of the age's mix, then maybe an upgrade
  // (ai_fleet.cpp).
  void train_fleet(const Game& game, const Ids& army, const Ids& fleet);
  // The fleet's one goal of the turn (ai_fleet.cpp).
  void command_fleet(const Game& game, const Ids& fleet);
  // Sends ships to a point, sparing those already bound for it
  // (ai_fleet.cpp).
  void send_fleet(const Game& game, const Ids& ids, double x, double z, bool attack_move);
  // The nearest seen enemy ship within reach of a city, else of a dock
  // (ai_fleet.cpp).
  std::optional<std::uint32_t> sea_threat(const Game& game) const;
  // Whether half the fleet lies within reach of the point; true without a
  // fleet (ai_fleet.cpp).
  bool fleet_near(const Game& game, double x, double z) const;
  // Where the fleet rests off the home dock on the sea (ai_fleet.cpp).
  std::optional<Pt> anchorage(const Game& game, std::int32_t sea);
  // The water point off the enemy coast the fleet raids; kept a while
  // (ai_fleet.cpp).
  std::optional<Pt> raid_target(const Game& game, std::int32_t sea);
  // The first enemy fighting unit near one of the player's cities
  // (ai_defence.cpp).
  std::optional<std::uint32_t> threat(const Game& game) const;
  // Home defence, rebel and camp hunting, smugglers (ai_defence.cpp).
  void defend(const Game& game, const Ids& army, expedition::Expeditions& expeditions);
  void hunt_rebels(const Game& game, const Ids& army, expedition::Expeditions& expeditions);
  void hunt_camps(const Game& game, const Ids& army);
  void smugglers(const Game& game, const diplomacy::Diplomat& diplomat);
  // Calls for help and answers to allies' calls (ai_help.cpp).
  void call_for_help(const Game& game);
  void answer_help(const Game& game, const Ids& army, expedition::Expeditions& expeditions);
  // Attack waves (ai_attack.cpp).
  void attack(const Game& game, const Ids& army, diplomacy::Diplomat& diplomat,
              expedition::Expeditions& expeditions);
  // The enemy building the player would attack: the nearest from home,
  // cities first; on the home land only when `same_land`, on land mass
  // `mass` only when it is not 0 (ai_attack.cpp).
  std::optional<std::uint32_t> pick_target(const Game& game, bool same_land, std::int32_t mass);
  // The land mass where most of a sea wave stands; 0 for none
  // (ai_attack.cpp).
  std::int32_t wave_mass(const Game& game);
  // Ends the wave and starts the pause before the next (ai_attack.cpp).
  void end_wave(const Game& game);
  // Starts or prepares a wave over water; moves a running one on; the plan
  // of one (ai_landing.cpp).
  void sea_attack(const Game& game, const Ids& ready);
  void push_sea_wave(const Game& game);
  std::optional<SeaPlan> sea_plan(const Game& game);
  // Sends the troops out by raft to the plan's staging point as a new sea
  // wave (ai_landing.cpp).
  void launch_sea_wave(const Game& game, const SeaPlan& plan, const Ids& troops);
  // The best beach on the sea within reach of the target; on the home sea
  // (ai_landing.cpp).
  std::optional<Beach> beach_for(const Game& game, std::uint32_t target, std::int32_t sea);
  std::optional<Beach> plan_for(const Game& game, std::uint32_t target);
  // A plain move there: the command's execution makes the rafts
  // (ai_landing.cpp).
  void cross_to(const Ids& ids, double x, double z) const;
  // Air strikes, missiles and the patriot (ai_missiles.cpp).
  void air_strike(const Game& game, const Ids& army);
  void missiles(const Game& game);
  void patriot(const Game& game);

  friend bool operator==(const AiCore&, const AiCore&) = default;
};
constexpr std::size_t unsaved_members(const AiCore*) { return 3; }

constexpr auto record_of(const AiCore*) {
  using C = AiCore;
  namespace codec = ::core::state::codec;
  return rec::fields(
      "AiCore", rec::field("index", &C::index), rec::field("level", &C::level), rec::field("rng", &C::rng),
      rec::field("next_attack_tick", &C::next_attack_tick), rec::field("attackers", &C::attackers),
      rec::field("answered", &C::answered), rec::field("attack_target", &C::attack_target),
      rec::field("last_placement_fail", &C::last_placement_fail, rec::via<codec::static_str_map>),
      rec::field("ordered", &C::ordered, rec::via<codec::static_str_map>),
      rec::field("tech_cursor", &C::tech_cursor), rec::field("scout_sent", &C::scout_sent),
      rec::field("next_peace_offer", &C::next_peace_offer), rec::field("next_missile", &C::next_missile),
      rec::field("next_nuke", &C::next_nuke), rec::field("geo", &C::geo),
      rec::field("coast_sea", &C::coast_sea), rec::field("coast_at", &C::coast_at),
      rec::field("geo_at", &C::geo_at), rec::field("sea_wave", &C::sea_wave),
      rec::field("reembark_at", &C::reembark_at), rec::field("wave_launched", &C::wave_launched),
      rec::field("wave_plan", &C::wave_plan), rec::field("wave_phase", &C::wave_phase),
      rec::field("muster", &C::muster), rec::field("fleet_goal", &C::fleet_goal),
      rec::field("raid_at", &C::raid_at), rec::field("raid", &C::raid),
      rec::field("founded_at", &C::founded_at), rec::field("cannot_reach", &C::cannot_reach),
      rec::field("sent_to", &C::sent_to), rec::field("held", &C::held),
      rec::field("site_found", &C::site_found), rec::field("abroad", &C::abroad),
      rec::field("abroad_at", &C::abroad_at), rec::field("resettling", &C::resettling),
      rec::field("gov_choice", &C::gov_choice, rec::via<codec::opt_static_str_array<3>>));
}

// "age_" and the age after `age`, as ids write numbers.
std::string next_age_id(double age);
// Whether a number counts as true: neither zero nor NaN.
bool truthy(double x);
// Adds each amount of `added` that counts as true into `into`.
void add_cost(Cost& into, const Cost& added);

// The first city building of the player, the flagged capital first,
// finished or not; none without one.
std::optional<std::uint32_t> home_city(const Game& game, std::int32_t player);
// The first trunc(n) ids (all of them when n is larger); none for n <= 0 or
// NaN.
Ids slice_to(const Ids& ids, double n);
// The planners' comparison of two numbers: less, greater, or else
// equivalent, so that a NaN compares equal to everything (sort with
// core::ai::stable_sort, never std::sort).
std::weak_ordering num_ord(double a, double b);
// How far around a building of the footprint `size` the land mass of the
// building is looked for: 3 for no footprint, else ceil(size / 2) + 2.
double mass_radius(double size);
// How far around a city the sites' planners look for the land mass it
// stands on.
inline constexpr double FOREST_PROBE = 2;

// ---- the military steps' shared tests (ai_defence.cpp)

// Whether the unit is a living fighting unit (attack above 0, not a
// civilian) of an enemy of `player`.
bool enemy_fighter(const Game& game, std::int32_t player, const sim::entities::Unit& u);
// Sorts unit ids by distance to (x, z), stably; a unit that names nothing
// stands at NaN and keeps its place.
void closest_first(const Game& game, Ids& ids, double x, double z);

// ---- planner queries and command builders (ai_queries.cpp)

// The land mass a unit, building or node stands on; 0 for an id that names
// nothing.
std::int32_t mass_of(const Game& game, std::uint32_t id);
// Whether the player lives apart from its rivals or on an island.
bool naval(AiCore& core, const Game& game);
// `naval`, or a coastal city that rivals reach by sea.
bool seafaring(AiCore& core, const Game& game);
// Whether the unit's current order is the idle order.
bool is_idle(const sim::entities::Unit& unit);
sim::commands::Command train(std::uint32_t building, std::string_view unit);
sim::commands::Command gather_cmd(std::uint32_t unit, std::uint32_t target);
sim::commands::Command mv(const Ids& units, double x, double z);
sim::commands::Command research_cmd(std::uint32_t building, std::string_view tech);
// The centre of tile `index` of a row-major grid `width` tiles wide; a
// width of 0 is a broken invariant.
Pt tile_point(std::size_t index, std::size_t width);

// ---- site search helpers (ai_sites.cpp)

// The search proper of `try_build`.
std::optional<Spot> find_spot(AiCore& core, const Game& game, std::string_view type, const Ids& builders);
// The centres of the size x size footprints between `inner` and `outer` of
// (x, z), ring band by band and counter-clockwise from `phase`.
LentList<Pt> ring_sites(double x, double z, double size, double phase, double inner, double outer);
// The free land tile of `mass` in the band two tiles wide around the
// footprint nearest to (px, pz).
std::optional<Pt> beside_site(const Game& game, std::int32_t mass, double x, double z, double size, double px,
                              double pz);
// Queues the commands that send the builders to the spot: one build at an
// `At` site (counted in `ordered`); a move to the water, a queued move to the
// landing and a queued build for an `Across` one.
void send_builders(AiCore& core, std::string_view type, const Ids& builders, const Spot& spot);
// Whether q lies on the home mass (any point when home is 0).
bool on_mass(const Game& game, std::int32_t home, const Pt& q);

// ---- reachability of sites (ai_site_reach.cpp)

// The walkable land component (buildings counted) of the first builder,
// looked for within 3 tiles; 0 when there is no builder or no land near it.
std::int32_t builders_reach(const Game& game, const Ids& builders);
// Whether a tile of the ring one tile wide around the footprint of side
// `size` at corner (tx, tz) is walkable land of component `comp`; any
// footprint passes when comp is 0.
bool reaches(const Game& game, std::int32_t comp, double tx, double tz, double size);

// ---- worker helpers (ai_workers.cpp)

// The citizen to send to a site at (x, z): an idle one counts 30 tiles
// nearer; `excluded` ones, builders and, for a known mass, raft crews and
// citizens of other land masses are skipped.
std::optional<std::uint32_t> pick_worker(const Game& game, const Ids& citizens,
                                         const ::data::util::OrderedSet<std::uint32_t>* excluded,
                                         std::int32_t mass, double x, double z);

// The computer player as its diplomat and its expedition planner see it:
// every operation forwards to the core. A separate adapter, because the
// hooks' `soldiers` is a count where the core's is the list of ids.
class CoreHooks final : public diplomacy::DiplomatHooks, public expedition::ExpeditionHost {
 public:
  explicit CoreHooks(AiCore& core) : core_(core) {}

  // the diplomat's side
  std::int32_t war_target(const Game& game, const diplomacy::Diplomat& diplomat) override;
  diplomacy::Home home(const Game& game, std::int32_t player) override;
  double soldiers(const Game& game, std::int32_t player) override;
  Cost reserve(const Game& game) override;
  bool trades_with(const Game& game, std::int32_t player) override;

  // Both sides' one way into the world: queues the command in the player's
  // slot.
  void issue(sim::commands::Command command) override;
  void hush(std::int32_t human, double until) override;

  // the expedition planner's side
  IdList units(const Game& game) override;
  IdList buildings(const Game& game, std::string_view type) override;
  std::optional<std::uint32_t> capital(const Game& game) override;
  std::optional<expedition::Spot> dock_site(const Game& game) override;
  bool afford(const Game& game, const Cost& cost) override;
  bool touring(const Game& game) override;

 private:
  AiCore& core_;
};

// Which of the economy turn's periodic steps run at `tick` (the counter is
// floor(tick / 10)): rebalancing on 0 mod 5, resettling on 3 mod 5, trade on
// 2 mod 4, captives on 1 mod 5, custody on 4 mod 5 with tactics on, faith on
// 7 mod 30, scouting until a scout is sent.
struct EconomySchedule {
  bool rebalance = false;
  bool resettle = false;
  bool trade = false;
  bool captives = false;
  bool custody = false;
  bool faith = false;
  bool scout = false;
  friend bool operator==(const EconomySchedule&, const EconomySchedule&) = default;
};
EconomySchedule economy_schedule(double tick, bool tactics, bool scout_sent);

// The land army's mix in the age, in the order its groups are added.
LentList<LineWeight> composition(double age);
// The warships' mix in the age.
std::vector<LineWeight> navy_composition(double age);

// The chance multiplier with which a level takes a plain peace from a
// nation it holds `opinion` of (-100..100).
double peace_chance(sim::player::AiLevel level, double opinion);
// The score of a war candidate, lower first: the distance between the homes
// (+infinity when it has no city), far more when it has nothing on the home
// land, its weighed opinion, less when it is feared.
double war_score(double distance, bool neighbour, double opinion, bool feared);

// Which of the military turn's periodic steps run at `tick` for the slot
// (the counter is floor(tick / 10)): camp hunting with tactics on when the
// counter is the slot mod 5 (mod 5), smugglers when it is the slot mod 10
// (mod 10).
struct MilitarySchedule {
  bool hunt_camps = false;
  bool smugglers = false;
  friend bool operator==(const MilitarySchedule&, const MilitarySchedule&) = default;
};
MilitarySchedule military_schedule(double tick, std::int32_t slot, bool tactics);

// Which turn a think step takes.
enum class Turn : std::uint8_t { none, economy, military };
// The turn of the player of slot `index` at game tick `tick`: economy when
// (3 x index + tick) mod 10 is 0, military when it is 5. The offset spreads
// the players of a match over different ticks.
Turn turn_at(std::int32_t index, double tick);

struct AiPlayer {
  AiCore core{};
  diplomacy::Diplomat diplomat{};
  expedition::Expeditions expeditions{};

  // A computer player for the slot, at the given level.
  static AiPlayer create(const sim::game::Game& game, std::int32_t slot, sim::player::AiLevel level);
  // Called every step; decides itself whether its time to think has come.
  // A slot outside the player list is fatal.
  void tick(sim::game::Game& game);
  // Sets what the level fixes and the save leaves out, from the saved level:
  // the core's settings and the expedition planner's tuning.
  void retune();

  friend bool operator==(const AiPlayer&, const AiPlayer&) = default;
};

constexpr auto record_of(const AiPlayer*) {
  return rec::fields("AiPlayer", rec::field("core", &AiPlayer::core),
                     rec::field("diplomat", &AiPlayer::diplomat),
                     rec::field("expeditions", &AiPlayer::expeditions));
}

}  // namespace core::ai::ai

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// Expanded once, in ai_record.cpp. Both refuse a byte string in place of the
// record.
template <>
struct data::util::record::Codec<core::ai::ai::AiCore> {
  static void write(msgpack::Writer& w, const core::ai::ai::AiCore& v);
  static void read(msgpack::Reader& r, core::ai::ai::AiCore& v);
};
template <>
struct data::util::record::Codec<core::ai::ai::AiPlayer> {
  static void write(msgpack::Writer& w, const core::ai::ai::AiPlayer& v);
  static void read(msgpack::Reader& r, core::ai::ai::AiPlayer& v);
};
