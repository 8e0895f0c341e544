#pragma once
// The world of one match: the settings it was made from, the map and every
// grid over it, the players, every entity, the diplomatic tables, the queues
// of work for the next tick, the counters that snapshots compare, and the
// events of the current tick. Every system is a set of free functions that
// take the Game they work on; nothing else holds world state.
//
// The saved fields come first, in the order of the saved form's keys; the
// runtime fields after them are never saved and are rebuilt or resolved
// after a restore. The world's operations live in game_*.cpp by topic.
//
// Members of class type whose constructor is a template of some weight (the
// ordered maps, optionals, the lists of commands and events) carry no `{}`:
// they start empty either way, and an initialiser here would make every file
// that includes the world instantiate their constructors and destructors.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/src/sim/air.hpp"
#include "core/src/sim/commands_fwd.hpp"
#include "core/src/sim/crowd.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/game_lists.hpp"
#include "core/src/sim/game_settings.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/naval.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/src/sim/path_queue.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/research.hpp"
#include "core/src/sim/roads.hpp"
#include "core/src/sim/spatial.hpp"
#include "core/src/sim/tactics.hpp"
#include "core/src/sim/territory.hpp"
#include "core/src/sim/vision.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/rng.hpp"

namespace core::sim::game {

namespace entities = core::sim::entities;
namespace nav = core::sim::nav;

// The per-player id lists of living units and buildings, rebuilt on demand
// when the world's roster version has moved (refresh_roster).
struct Roster {
  std::vector<std::vector<std::uint32_t>> units{};      // per slot, creation order
  std::vector<std::vector<std::uint32_t>> buildings{};  // per slot, creation order
  // The largest value at first, so that the first request always rebuilds.
  std::uint64_t version = std::numeric_limits<std::uint64_t>::max();
};

// A refinery cache entry: the tick it was taken at and the counts.
using RefineryCount = std::pair<double, std::vector<double>>;

// A sight source of the fog pass: x, z, radius.
using SightSource = std::tuple<double, double, double>;

// The people step's count of one holder's captives of one nation: how many,
// how many outside, and the earliest capture tick.
struct SubjectTally {
  std::int32_t holder = -1;
  std::int32_t origin = -1;
  double people = 0;
  double free = 0;
  double since = 0;
};

struct Game;

// Values of Game::relation between two players.
inline constexpr std::uint8_t PEACE = 0;
inline constexpr std::uint8_t WAR = 1;
inline constexpr std::uint8_t ALLIANCE = 2;

// A queued command (core/src/sim/commands.hpp): the world keeps a list of
// them and only the files that queue or run commands look inside.
struct PendingCommand;

// A callable run at the start of every step (the match's computer players).
using Hook = std::function<void(Game&)>;
// Carries out one queued command; a stand-in may replace command execution.
using CommandRunner = std::function<void(Game&, std::int32_t, const commands::Command&)>;

struct Game {
  // ---------------------------------------------------------------- saved fields
  GameSettings settings;  // no `{}`: see PendingCommand (commands.hpp)
  data::map::terrain::GameMap map{};
  nav::NavGrid nav{};
  nav::Pathfinder pathfinder{};
  territory::TerritoryMap territory{};
  roads::RoadMap roads{};
  data::util::rng::Rng rng{0};
  std::vector<player::Player> players{};
  entities::Entities ents{};
  std::vector<std::uint32_t> units{};             // creation order
  std::vector<std::uint32_t> buildings{};         // creation order
  std::vector<std::uint32_t> nodes{};             // creation order
  std::optional<std::vector<float>> forest_wood;  // wood left per tile, when depletion keeps it
  std::vector<std::size_t> cleared_tiles{};       // forest tiles felled bare
  std::size_t cleared_checked = 0;                // entries of cleared_tiles handled
  std::vector<std::uint32_t> nodes_gone{};
  spatial::SpatialHash unit_hash{};      // living units outside carriers, cell 4
  spatial::SpatialHash building_hash{};  // living buildings, cell 8
  bool building_hash_dirty = true;
  data::util::OrderedMap<std::int32_t, vision::VisionGrid> vision;  // by team number
  std::vector<std::uint8_t> land_mask{};                            // 1 for tiles counted as land
  double land_tiles = 0;
  std::size_t seats = 0;  // seated players; reserve slots are not seats
  double tick = 0;
  std::uint32_t next_id = 1;
  data::util::OrderedSet<std::uint32_t> auto_work_idle;
  std::vector<PendingCommand> pending_commands;
  PathQueue path_queue{};
  std::uint64_t paths_done = 0;
  data::util::OrderedMap<std::uint32_t, entities::Formation> formations;
  data::util::OrderedMap<std::int64_t, double> tac_engaged;
  data::util::OrderedMap<std::int64_t, tactics::Line> tac_lines;
  data::util::OrderedMap<std::uint32_t, double> aid_at;
  data::util::OrderedMap<std::uint32_t, naval::Battery> batteries;
  std::uint32_t next_formation_id = 1;
  data::util::OrderedMap<std::uint32_t, entities::Group> groups;
  std::uint32_t next_group_id = 1;
  std::vector<std::uint8_t> relations{};  // n x n: 0 peace, 1 war, 2 alliance
  std::vector<std::uint8_t> met{};        // n x n: 1 when met; the diagonal is 1
  std::vector<std::int32_t> met_version{};
  std::vector<std::int32_t> relation_since{};  // n x n ticks
  std::vector<diplomacy::Proposal> proposals{};
  std::vector<HelpCall> help_calls{};
  data::util::OrderedMap<std::string, double> proposal_cooldown;
  double diplo_version = 0;
  std::vector<opinion::Memory> memories{};
  double opinion_version = 0;
  std::vector<rebellion::Movement> movements{};
  double players_version = 0;
  std::uint64_t faith_version = 0;
  std::vector<missiles::Strike> strikes{};
  double armageddon = -1;
  double armageddon_version = 0;
  double doom_tick = -1;
  std::vector<pacts::Pact> pacts{};
  double pact_version = 0;
  double city_names_version = 0;
  data::util::OrderedMap<std::uint32_t, double> air_launch_at;
  data::util::OrderedMap<std::int32_t, double> trespass;
  data::util::OrderedMap<std::int32_t, double> trespass_warned;
  std::vector<PendingHit> hits{};
  std::vector<BombDrop> drops{};
  std::vector<Informer> informers{};
  std::vector<Leaflets> leaflets{};
  state::codec::Bag prices{100, 100, 125, 150, 100, 200};
  bool over = false;
  std::int32_t winner_team = -1;
  std::vector<std::int32_t> winners{};
  std::string win_reason{};
  std::vector<std::uint32_t> ruins_claimed{};
  data::util::OrderedMap<std::int32_t, double> territory_timer;
  std::int32_t explored_territory = -1;
  data::util::OrderedMap<std::int32_t, double> wonder_timer;
  std::optional<RefineryCount> refinery_count;
  data::util::OrderedMap<std::int32_t, double> ai_hush;
  std::uint64_t roster_version = 0;

  // ---------------------------------------------------------------- runtime fields
  std::vector<commands::GameEvent> events;  // this tick's; emptied at every step
  std::vector<Hook> hooks{};
  CommandRunner run_command{};  // unset: command execution proper
  Roster roster{};
  std::vector<std::vector<SightSource>> vision_sources{};  // fog pass scratch, one list per grid
  std::vector<std::ptrdiff_t> slot_grids{};                // fog pass scratch: each slot's grid, -1 for none
  std::vector<std::int32_t>
      unmet_viewers{};  // contact scratch: per slot, a count then the seats yet to meet it
  VictorySettings victory{};
  RevealMode reveal = RevealMode::normal;
  Rebellions rebellions = Rebellions::on;
  // Idle-worker auto-work scratch (autowork.cpp), kept so that a run
  // allocates nothing in steady state: the previous run's idle set, one
  // city's workplaces with their free places, and its candidates.
  data::util::OrderedSet<std::uint32_t> auto_work_prev;
  std::vector<std::pair<std::uint32_t, double>> auto_work_places{};
  std::vector<std::uint32_t> auto_work_candidates{};
  // Per-tick systems' scratch, kept between ticks so that steady research
  // and landing hits allocate nothing.
  research::Scratch research_scratch{};
  std::vector<std::uint32_t> splash_victims{};
  // People step scratch (people_subjects.cpp): captives per holder and
  // nation of origin, in order of first appearance.
  std::vector<SubjectTally> subject_tally{};
  // Anti-submarine search scratch (asw.cpp): the submerged ships of one pass.
  std::vector<std::uint32_t> asw_subs{};
  // Wing forming scratch (air_wings.cpp).
  air::WingScratch wing_scratch;
  // Separation scratch (behavior_separate.cpp), the gatherers' boosters
  // (behavior_damage.cpp) and the units' trigonometry memo.
  crowd::Crowd crowd{};
  crowd::Boosters boosters{};
  crowd::TrigMemo trig{};

  // ---------------------------------------------------------------- construction (game.cpp, game_new.cpp)

  // Defined in game.cpp: with this many members, each file that builds,
  // moves or drops a world would otherwise compile all of it again. A world
  // owns its entities and is moved, never copied.
  Game();
  ~Game();
  Game(const Game&) = delete;
  Game(Game&&) noexcept;
  Game& operator=(const Game&) = delete;
  Game& operator=(Game&&) noexcept;
  // The starting world of a match: the map generated from the settings,
  // every grid, the resource nodes, one player per seat (and a reserve rebel
  // slot per seat when rebellions are on), relations and contact, and each
  // seat's capital, citizens and scout. Equal settings give equal worlds.
  // The map must have a start for every seat (a match checks the count).
  explicit Game(GameSettings settings);

  // A world over `map` with no players and no entities: the fresh values,
  // the settings' resolved switches, the grids, the land mask and the
  // territory map, and the world generator seeded from the settings' seed.
  static Game bare(GameSettings settings, data::map::terrain::GameMap map);

  // Whether the match plays with tactics (captives, battle lines, faiths,
  // ...): a settings file that leaves the switch out plays without.
  bool tactics_on() const { return settings.tactics.value_or(false); }

  // The stages of the constructor above, in their order.
  void add_nodes();
  void seat_players();
  void add_reserve_slots();
  void set_up_diplomacy();
  void place_starts();

  // ---------------------------------------------------------------- the tick (game_step.cpp)

  // One tick of 0.1 s, in the fixed order that makes runs repeatable. Once
  // the match is over only `tick` moves on.
  void step();
  // Solves queued path requests within the tick's budget: at most 40
  // searches and about 60,000 expanded nodes.
  void process_paths();
  // Removes dead units and buildings from the store and the id lists.
  void cleanup_dead();

  // ---------------------------------------------------------------- queuing and notices (game.cpp)

  // Queues a command of `player` for the start of the next step; no checks.
  void issue(std::int32_t player, commands::Command command);
  // A notice event to `player`, unless the same key was noticed for that
  // player less than `cooldown` ticks ago. An out-of-range player is ignored.
  void notice(std::int32_t player, std::string_view key, std::string_view text, double cooldown,
              commands::NoticeLevel level);
  // The effective statistics of the unit's type for its owner; an owner
  // outside the player list is fatal.
  player::UnitStats stats(const entities::Unit& unit) const;

  // ---------------------------------------------------------------- accessors (game.cpp)

  // The entity of the id and kind; fatal ("no unit 7", "no building 7",
  // "no node 7") when the id holds no entity of that kind. Dead entities
  // still in the store are returned.
  const entities::Unit& u(std::uint32_t id) const;
  entities::Unit& um(std::uint32_t id);
  const entities::Building& b(std::uint32_t id) const;
  entities::Building& bm(std::uint32_t id);
  const entities::ResourceNode& n(std::uint32_t id) const;
  entities::ResourceNode& nm(std::uint32_t id);
  // The unit of the id when it is a living unit, else null.
  const entities::Unit* unit(std::uint32_t id) const;
  entities::Unit* unit(std::uint32_t id);

  // Relations between slots. The same slot: peace, met, allied, not an
  // enemy. A slot out of range: peace, met, neither ally nor enemy.
  std::uint8_t relation(std::int32_t a, std::int32_t b) const;
  bool has_met(std::int32_t a, std::int32_t b) const;
  bool is_ally(std::int32_t a, std::int32_t b) const;
  bool is_enemy(std::int32_t a, std::int32_t b) const;
  // Equal team numbers; the same slot is true and a negative slot false. A
  // slot not below the number of players is fatal.
  bool same_team(std::int32_t a, std::int32_t b) const;

  // Brings `roster` up to date when units or buildings came or went.
  void refresh_roster();
  // Rebuilds what a saved world leaves out and checks the per-slot and
  // per-tile tables against the players and the map, and the entities
  // (`check_entities`), fatal, naming the field, when they do not fit.
  void after_restore();

  // Drops calls for help 600 ticks old or older.
  void expire_help_calls();
  // Keeps only the informers whose host lives, whose planter is a living
  // player other than the host's owner and not allied with it.
  void prune_informers();

  // ---------------------------------------------------------------- entity lifecycle (game_lifecycle.cpp)

  std::uint32_t spawn_unit(std::int32_t player, std::string_view type, double x, double z);
  std::uint32_t create_building(std::int32_t player, std::string_view type, bool built, double tx, double tz);
  void on_building_complete(std::uint32_t building, bool announce);
  void destroy_building(std::uint32_t building, std::int32_t by);
  void kill_unit(std::uint32_t unit, std::int32_t killer);
  double building_max_hp(const entities::Building& building, std::int32_t owner) const;
  void refresh_building_hp(std::int32_t owner);
  void refresh_player_mods(std::size_t player);

  // ---------------------------------------------------------------- territory (game_territory.cpp)

  // The owner slot of the tile under the point; -1 for none or off the map.
  std::int32_t territory_owner(double x, double z) const;
  double territory_radius(std::uint32_t building) const;
  std::vector<territory::TerritorySource> territory_sources() const;
  void recompute_territory();
  void explore_territory();

  // ---------------------------------------------------------------- vision and contact (game_vision.cpp)

  // One fog-of-war pass over every team's grid from the sight of living
  // units, buildings and planted informers, then the exploring of owned
  // territory. A living unit or building whose team has no grid is fatal.
  void update_vision();
  // The grid of the player's team; a slot out of range, or a team without a
  // grid ("no entry found for key"), is fatal.
  vision::VisionGrid& player_vision(std::int32_t player);
  const vision::VisionGrid& player_vision(std::int32_t player) const;
  // The one visibility test of the world: the viewer's and teammates' own
  // entities, then concealment by risings, then the team's fog, hiding and
  // stealth.
  bool can_see_entity(std::int32_t viewer, const entities::Entity& entity) const;
  // Records that two players have met (both ways), once.
  void meet(std::int32_t a, std::int32_t b);
  // The contact check: every living player that sees a living entity of a
  // living player it has not met yet meets that player.
  void meet_players();

  // ---------------------------------------------------------------- paths and geography (game_paths.cpp)

  // Stores the goal and queues the unit once for a path search; an aircraft
  // gets its one-point path at once.
  void request_path(std::uint32_t unit, const nav::Goal& goal);
  // The goal turned into one the unit can reach (and a trapped unit moved
  // out of its pocket first).
  nav::Goal resolve_goal(std::uint32_t unit, const nav::Goal& goal);
  // The goal of reaching an entity: a unit's tile and exact point, or a
  // building's or node's footprint grown by `margin`.
  nav::Goal entity_goal(std::uint32_t entity, double margin) const;
  // Takes the unit off its work place and out of the building it is in.
  void release_work(std::uint32_t unit);
  // Moves units off the footprint of a new building.
  void evict_units(std::uint32_t building);
  // The land component, sea component or building-free land mass near a
  // point; 0 when none.
  //
  // These and `beside_land` read the grid's component labels, which lag
  // behind its changes until refreshed. On a world the caller may change
  // they refresh first, as every step of the simulation needs. On a
  // read-only world (the computer players', whose think phase refreshes the
  // labels before they plan) the labels must be fresh already: a stale read
  // is fatal.
  std::uint32_t land_comp_near(double x, double z, double radius);
  std::uint32_t land_comp_near(double x, double z, double radius) const;
  std::uint32_t sea_near(double x, double z, double radius);
  std::uint32_t sea_near(double x, double z, double radius) const;
  std::uint32_t mass_near(double x, double z, double radius);
  std::uint32_t mass_near(double x, double z, double radius) const;
  // Whether a land tile of component `component` touches the building's or
  // node's footprint; false for an id that names neither.
  bool beside_land(std::uint32_t entity, std::uint32_t component);
  bool beside_land(std::uint32_t entity, std::uint32_t component) const;
  // The corner tile and side of a building's or node's footprint.
  struct Footprint {
    double tx = 0;
    double tz = 0;
    double size = 0;
  };
  std::optional<Footprint> footprint_of(std::uint32_t entity) const;
  bool reachable_by_land(std::uint32_t unit, bool beside, std::uint32_t target, double x, double z);

  // ---------------------------------------------------------------- cities, relations, queries
  // (game_cities.cpp)

  bool size_city(std::uint32_t city, bool may_shrink);
  void recount_cities(std::size_t player);
  std::string new_city_name(std::int32_t player);
  bool city_name_in_use(std::int32_t player, std::string_view name,
                        std::optional<std::uint32_t> except) const;
  double occupied_ticks(const entities::Building& building) const;
  void set_relation(std::int32_t a, std::int32_t b, std::uint8_t relation);
  // None when the player may research the tech, else the refusal text.
  std::optional<std::string> can_research(const player::Player& player, std::string_view tech) const;
  // Whether `can_research` accepts, without building its refusal text.
  bool may_research(const player::Player& player, std::string_view tech) const;
  double market_price(std::uint8_t resource, bool buying) const;
  std::optional<std::vector<bool>> path_war(std::uint32_t unit) const;
  double count_owned(std::int32_t player, std::string_view type) const;
  std::vector<std::uint32_t> camp_list() const;
};

// The goal of a tile rectangle (inclusive), aimed at its centre.
nav::Goal goal_rect(double x0, double z0, double x1, double z1);
// The goal of the tile under a point, ending exactly at the point.
nav::Goal point_goal(double x, double z);
// The distance from the unit to another unit (less that unit's radius), or
// to the edge of a building's or node's footprint (0 inside it).
double dist_to(const entities::Unit& unit, const entities::Entity& target);

// Part of `after_restore` (game_restore.cpp): the seat count against the
// players, and each entity's owner and other slots, its type against its
// definition, its footprint against the map and the ids it holds against
// the store and the groups; fatal, naming the entity and the field, on the
// first that does not fit.
void check_entities(const Game& g);

}  // namespace core::sim::game

namespace core::sim::player {
// Whether the player at `slot` has another living player as an ally.
bool has_living_ally(const game::Game& game, std::int32_t slot);
}  // namespace core::sim::player
