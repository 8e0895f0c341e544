#pragma once
// The client's mirror of one running match: built once from the match start
// record, then changed only by the snapshots it is sent. It holds what the
// viewing player has been told, nothing authoritative. The session, the
// engine-facing classes and the drawing layers read it; the shared building
// placement rules run over it through the placement queries.
//
// Each part of the mirror has a version counter, raised whenever that part
// changes; readers remember the last value they saw and redo their work when
// it moved. The world and its snapshot clock belong to the engine's main
// thread.
//
// Coordinates are in tiles (x east, z south; tile index z * width + x),
// ticks are game ticks and times are the caller's clock in milliseconds.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/net/city_index.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/game_settings.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/vision.hpp"
#include "data/src/data/types.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/collections.hpp"

namespace core::net::client_world {

namespace terrain = ::data::map::terrain;
namespace types = ::data::data::types;

// ---------------------------------------------------------------- IdMap

// Records by id, iterated densely in insertion order. A removal leaves a
// hole instead of shifting the records behind it; the holes are dropped at
// once when more than 32 slots are more than half holes.
template <class T>
class IdMap {
 public:
  using Slot = std::optional<std::pair<std::uint32_t, T>>;
  static constexpr std::size_t COMPACT_ABOVE = 32;

  std::vector<Slot> slots{};
  data::util::FastMap<std::uint32_t, std::size_t> index{};
  std::size_t live = 0;

  const T* get(std::uint32_t id) const {
    const auto it = index.find(id);
    if (it == index.end() || !slots[it->second]) return nullptr;
    return &slots[it->second]->second;
  }
  T* get_mut(std::uint32_t id) { return const_cast<T*>(std::as_const(*this).get(id)); }
  bool contains(std::uint32_t id) const { return index.contains(id); }
  std::size_t size() const { return live; }
  bool empty() const { return live == 0; }

  void insert(std::uint32_t id, T value) {
    if (const auto it = index.find(id); it != index.end()) {
      slots[it->second].emplace(id, std::move(value));
      return;
    }
    index.emplace(id, slots.size());
    slots.emplace_back(std::in_place, id, std::move(value));
    ++live;
  }

  std::optional<T> remove(std::uint32_t id) {
    const auto it = index.find(id);
    if (it == index.end()) return std::nullopt;
    Slot& slot = slots[it->second];
    index.erase(it);
    std::optional<T> out;
    if (slot) out.emplace(std::move(slot->second));
    slot.reset();
    --live;
    compact();
    return out;
  }

  void clear() {
    slots.clear();
    index.clear();
    live = 0;
  }

  template <class Keep>
  void retain(Keep&& keep) {
    for (Slot& slot : slots) {
      if (!slot || keep(std::as_const(slot->second))) continue;
      index.erase(slot->first);
      slot.reset();
      --live;
    }
    compact();
  }

  // Iteration over the live records, in slot order.
  template <class S, class V>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = V*;
    using reference = V&;
    Iter() = default;
    Iter(S* at, S* end) : at_(at), end_(end) { skip(); }
    V& operator*() const { return (*at_)->second; }
    V* operator->() const { return &(*at_)->second; }
    Iter& operator++() {
      ++at_;
      skip();
      return *this;
    }
    Iter operator++(int) {
      Iter before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.at_ == b.at_; }

   private:
    void skip() {
      while (at_ != end_ && !*at_) ++at_;
    }
    S* at_ = nullptr;
    S* end_ = nullptr;
  };
  using iterator = Iter<Slot, T>;
  using const_iterator = Iter<const Slot, const T>;
  iterator begin() { return {slots.data(), slots.data() + slots.size()}; }
  iterator end() { return {slots.data() + slots.size(), slots.data() + slots.size()}; }
  const_iterator begin() const { return {slots.data(), slots.data() + slots.size()}; }
  const_iterator end() const { return {slots.data() + slots.size(), slots.data() + slots.size()}; }

 private:
  void compact() {
    if (slots.size() <= COMPACT_ABOVE || !(2 * live < slots.size())) return;
    std::erase_if(slots, [](const Slot& s) { return !s.has_value(); });
    for (std::size_t i = 0; i < slots.size(); ++i) index[slots[i]->first] = i;
  }
};

// ---------------------------------------------------------------- entity records

// An aircraft's flight state.
struct CAir {
  double state = 0;
  double progress = 0;
  double fuel = -1;
  double mode = -1;
  double crash_in = 0;
  double in_bay = 0;
  std::int32_t home = 0;
};

// One production entry: a unit type id, or a technology id when `research`.
struct CQueueItem {
  std::string kind{};
  double progress = 0;  // 0 to 1 and beyond
  bool research = false;
};

// A carrier's hangar.
struct CHangar {
  std::vector<CQueueItem> queue{};
  double based = 0;
};

struct CUnit {
  std::uint32_t id = 0;
  std::int32_t owner = 0;
  std::string_view type_id{};  // the unit table's own id text
  const types::UnitDef* def = nullptr;
  double x = 0;
  double z = 0;
  double hp = 0;
  double max_hp = 0;
  double facing = 0;  // radians
  std::int32_t anim = 0;
  std::int32_t task = 0;
  bool inside = false;  // inside a building or transport (anim 9)
  // Position samples (tick, x, z, facing), oldest first, at most 6.
  std::vector<double> samples{};
  std::optional<CAir> air{};
  std::optional<CHangar> hangar{};
  std::optional<double> assimilation{};
  std::optional<double> craft{};
  std::optional<std::int32_t> origin{};
  std::optional<std::string_view> rider_type{};
  std::int32_t group = 0;
  std::int32_t passengers = 0;
  std::int32_t armed = 0;
  bool captured = false;
  bool refuser = false;
  bool homeward = false;
  bool hidden = false;
  bool loaded = false;
  bool spotted = false;

  static constexpr std::size_t SAMPLE_LEN = 4;
  static constexpr std::size_t MAX_SAMPLES = 6;
  // A record of the unit arrived for tick `tick`, its new position and
  // facing already stored; `jump`: it moved more than 6 tiles since the
  // previous record, so the old samples no longer lead to it.
  void sample(double tick, bool jump);
  // Whether the move from (x0, z0) to (x1, z1) is a jump for `sample`.
  static bool is_jump(double x0, double z0, double x1, double z1);
};

struct CBuilding {
  std::uint32_t id = 0;
  std::int32_t owner = 0;
  std::string_view type_id{};  // the building table's own id text
  const types::BuildingDef* def = nullptr;
  std::int32_t tx = 0;  // footprint corner tile
  std::int32_t tz = 0;
  double size = 0;
  double x = 0;  // footprint centre
  double z = 0;
  double hp = 0;
  double max_hp = 0;
  double progress = 0;
  bool built = false;
  bool capital = false;
  bool fallen = false;
  bool timed = false;
  double timer = 0;
  std::uint32_t tier = 0;
  double tier_types = 0;
  double scholars = 0;
  bool auto_work = false;
  bool offshore = false;
  bool remembered = false;  // a foreign building out of sight, kept as last seen
  std::optional<std::pair<double, double>> rally{};
  std::optional<double> site_left{};
  double workers = 0;
  std::vector<CQueueItem> queue{};
  std::vector<std::string> ammo{};
  std::string reload{};
  std::string name{};
  std::uint32_t city = 0;  // set by the building grid rebuild
};

struct CNode {
  std::uint32_t id = 0;
  std::uint8_t kind = 0;  // a terrain::NodeKind code, 0 to 4
  std::int32_t tx = 0;    // corner tile
  std::int32_t tz = 0;
  double size = 0;
  double x = 0;  // centre
  double z = 0;
  std::optional<std::string_view> rare{};  // the rare resource's id
  std::uint32_t building = 0;              // set by the building grid rebuild
};

// One of the viewer's unit groups.
struct CGroup {
  std::uint32_t id = 0;
  double num = 0;
  std::uint32_t guard = 0;
};

// Another player's opinion of the viewer.
struct COpinion {
  double value = 0;
  std::vector<protocol::OpinionReason> reasons{};
};

// One player as every viewer may know it: the public record, replaced whole
// when a new one arrives, and what the snapshots add beside it.
struct PlayerView {
  protocol::PublicPlayerInfo info{};
  double age = 1;
  double score = 0;
  double territory_pct = 0;
  double wonder_points = 0;
  double pop = 0;
  bool alive = true;
  std::string faith{};
  std::string faith_name{};
  bool state_religion = false;
};

// What the viewer and another party send each other per caravan trip of a
// trade pact, seen from the viewer's side.
struct PactView {
  types::Cost mine{};
  types::Cost theirs{};
  double my_limit = 0;
  double their_limit = 0;
  double limit = 0;  // the smaller of the two: the pact's number of caravans
  double my_trips = 0;
  double their_trips = 0;
};

// One piece of the viewer's research: the technology queued in `holder`'s
// queue and the building that works on it.
struct PoolJob {
  std::string tech{};
  double progress = 0;
  std::uint32_t holder = 0;
  std::uint32_t worker = 0;
};

// The research of the viewer's buildings of one type.
struct ResearchPool {
  std::vector<PoolJob> jobs{};
  std::size_t slots = 0;  // buildings that take part
};

// ---------------------------------------------------------------- the snapshot clock

// Turns the irregular arrivals of snapshots into a smooth render tick, kept
// a little behind the newest snapshot so that there is nearly always a later
// position to draw towards.
struct Clock {
  double anchor_tick = 0;
  double anchor_time = 0;
  double ms_per_tick = 100;
  double last_tick = -1;
  double last_arrival = 0;
  double jitter = 0;
  double lead = 1.5;
  double last_now = std::numeric_limits<double>::quiet_NaN();
  double last_render = 0;
};

// ---------------------------------------------------------------- the world

struct ClientWorld {
  // A mirror is a value: its copies and moves keep no pointer into another
  // mirror's storage. Moves never throw (a member's move can only fail to
  // allocate, which ends the program), so that a container of mirrors
  // moves them when it grows rather than copying them.
  ClientWorld() = default;
  ClientWorld(const ClientWorld&) = default;
  ClientWorld& operator=(const ClientWorld&) = default;
  ClientWorld(ClientWorld&&) noexcept = default;
  ClientWorld& operator=(ClientWorld&&) noexcept = default;
  ~ClientWorld() = default;

  // ---- match and viewer
  sim::game::GameSettings settings{};
  std::int32_t me = -1;  // negative: an onlooker without a player
  std::optional<sim::player::Player> me_player{};
  std::optional<protocol::SelfState> self_state{};  // the last own state, merged
  terrain::GameMap map{};
  std::vector<PlayerView> players{};
  double tick_rate = 10;
  double snapshot_ms = 100;
  mutable Clock clock{};  // read-only render queries move it
  double tick = 0;
  double last_apply_ms = 0;
  std::uint64_t version = 0;

  // ---- entities
  IdMap<CUnit> units{};
  IdMap<CBuilding> buildings{};
  data::util::OrderedMap<std::uint32_t, CNode> nodes{};
  data::util::OrderedSet<std::uint32_t> deaths{};
  std::vector<protocol::ClientEvent> events{};
  std::optional<protocol::GameOver> game_over{};

  // ---- what the server may add to the mirror (see `unit_bound`,
  // `building_bound`, `node_bound`, `EVENTS_PER_KIND`): records past the
  // bounds, and buildings no match holds (id 0, a centre off the map), are
  // refused and counted
  std::uint64_t refused_units = 0;
  std::uint64_t refused_buildings = 0;
  std::uint64_t refused_nodes = 0;
  std::uint64_t refused_events = 0;
  std::vector<std::size_t> owner_units{};  // scratch: units per owner slot
  std::uint64_t node_tiles = 0;            // what the held nodes count against `node_bound`

  // ---- tile layers, one element per tile
  std::vector<std::uint8_t> territory{};
  std::vector<std::int32_t> territory_runs{};
  sim::vision::VisionGrid vision{};
  std::vector<std::uint8_t> cleared{};
  std::vector<std::uint8_t> stumps{};
  std::vector<std::uint8_t> roads{};
  std::vector<std::uint32_t> building_grid{};
  std::vector<std::uint32_t> node_grid{};

  // ---- tile change lists
  std::vector<std::size_t> changed_tiles{};
  std::vector<std::size_t> new_stumps{};
  std::deque<std::pair<std::size_t, double>> stump_queue{};
  std::vector<std::size_t> grid_touched{};
  // The viewer's cities as the grid was last brought up to date, by id, and
  // their index; scratch lists of what came and went since.
  std::vector<city_index::City> own_cities{};
  city_index::CityIndex city_index{};
  std::vector<city_index::City> cities_now{};
  std::vector<city_index::City> cities_came{};
  std::vector<std::uint32_t> cities_went{};

  // ---- players and diplomacy
  std::optional<std::vector<std::uint8_t>> relations{};
  data::util::OrderedSet<std::int32_t> met{};
  data::util::OrderedMap<std::int32_t, COpinion> opinions{};
  std::vector<protocol::OfferRec> offers{};
  std::vector<protocol::PactRec> pacts{};
  data::util::OrderedMap<std::uint32_t, CGroup> groups{};
  double armageddon = -1;

  // ---- version counters
  std::uint64_t territory_version = 0;
  std::uint64_t vision_version = 0;
  std::uint64_t forest_version = 0;
  std::uint64_t groups_version = 0;
  std::uint64_t buildings_version = 0;
  std::uint64_t nodes_version = 0;
  std::uint64_t met_version = 0;
  std::uint64_t players_version = 0;
  std::uint64_t faith_version = 0;
  std::uint64_t opinion_version = 0;
  std::uint64_t diplo_version = 0;
  std::uint64_t roads_version = 0;

  // ---- markers
  std::optional<std::uint64_t> runs_version{};
  std::optional<std::uint64_t> explored_version{};
  bool grid_dirty = true;
  // What snapshots changed of the grid's makings since it was last brought
  // up to date, so that `update_building_grid` redoes only that. A known
  // building keeps its footprint: only one that comes or goes moves the
  // grid, and only a type or an owner moves a building's city.
  std::vector<std::uint32_t> grid_new{};   // buildings new to the mirror, in the order they came
  std::vector<std::uint32_t> city_redo{};  // buildings whose city is to be found again
  bool grid_repaint = false;      // a building left the mirror, or a node came: the grid painted anew
  bool own_cities_moved = false;  // a city of the viewer's came, went or changed: every building's city
  // The metal and oil nodes by the index of their corner tile, as the grid
  // links them to the building there, and the nodes' version and count
  // they were listed at.
  std::vector<std::pair<std::int64_t, std::uint32_t>> deposit_corners{};
  std::pair<std::uint64_t, std::size_t> deposit_corners_of{~std::uint64_t{0}, 0};
  // Set once a view has softened the map's relief for drawing; a second
  // view of the same world must not soften it again.
  bool relief_softened = false;

  // ---------------------------------------------------------------- construction (client_world.cpp)

  // The mirror of a match start record, or why the record cannot be one
  // (the text of `check_start`).
  static std::variant<ClientWorld, std::string> create(protocol::GameInit init);
  // Adds the nodes not known yet; true when at least one was added. Kinds of
  // 5 or more, known ids and footprint tiles off the map are skipped; a node
  // that would take the held nodes past `node_bound` is refused and counted.
  bool add_nodes(std::span<const protocol::NodeInfo> nodes);
  // The most the held resource nodes may take: the map's tiles, each node
  // counting the tiles of its footprint on the map but at least four (the
  // smallest footprint of the rules, 2 x 2). The generators never let two
  // footprints overlap or leave the map, so a real match stays within it,
  // with at most one node per four tiles.
  std::uint64_t node_bound() const;
  // What a node of this corner and size counts against `node_bound`.
  std::uint64_t node_cost(std::int64_t tx, std::int64_t tz, std::int64_t size) const;
  // The rows and columns of a square footprint that lie on the map
  // (half-open; empty when none do). The corner and size come from outside
  // and may be anything.
  struct TileSpan {
    std::int64_t x0 = 0, x1 = 0, z0 = 0, z1 = 0;
  };
  TileSpan tile_span(std::int64_t tx, std::int64_t tz, std::int64_t size) const;

  // ---------------------------------------------------------------- the clock (client_world_clock.cpp)

  // A snapshot of tick `tick` is applied at `now`.
  void sync_clock(double tick, double now);
  // The tick to draw at `now`: never beyond the newest snapshot, never
  // backwards. Call it with times that do not decrease.
  double render_tick(double now) const;
  // Where to draw the unit at `now`. Allocates nothing.
  std::pair<double, double> render_pos(const CUnit& unit, double now) const;
  // The facing to draw the unit with at `now`: that of the newest sample at
  // or before the render tick (the oldest when all are later); its own
  // facing with fewer than two samples. Allocates nothing.
  double render_facing(const CUnit& unit, double now) const;

  // ---------------------------------------------------------------- snapshots (client_world_apply.cpp)

  // Brings the mirror up to date with one snapshot, applied at `now`. A
  // record that cannot be mirrored is skipped by itself; nothing of the
  // snapshot's content makes it fail.
  void apply(protocol::Snapshot snap, double now);
  // The most units of one owner the mirror holds: twice the highest
  // population ceiling of the rules, which no nation's units outgrow
  // (units beyond the cap, captured or converted, stay well under it).
  static std::size_t unit_bound();
  // The most the held buildings may take: twice the map's tiles, each
  // building counting the tiles of its footprint on the map but at least
  // four (the smallest footprint of the rules, 2 x 2), as nodes do. No rule
  // bounds how many buildings a nation holds, but standing buildings never
  // share a tile, so they cover the map once at most. The second cover is
  // for what the mirror keeps beyond them: foreign buildings remembered from
  // fog, each dropped only once the inside of its footprint is seen, under
  // buildings that went up since on their ground and were sent as soon as
  // any tile of theirs was seen (and, for one snapshot, a fallen building
  // whose ground is already built on anew).
  std::uint64_t building_bound() const;
  // What a held building counts against `building_bound`.
  std::uint64_t building_cost(const CBuilding& building) const;
  // The most events of one kind (chat counted as one more kind) that one
  // snapshot hands on; the rest are refused and counted. A 24-seat match of
  // expert computer players on the largest map sent at most 17 of one kind
  // (deaths) in any snapshot of 36,000 ticks.
  static constexpr std::size_t EVENTS_PER_KIND = 4096;
  // The stages of `apply`, in the order it runs them.
  void bound_events(std::vector<protocol::ClientEvent>& events);
  void apply_units(std::span<const protocol::UnitRec> recs, double tick);
  void apply_buildings(std::span<const protocol::BuildingRec> recs);
  void apply_unit(const protocol::UnitRec& rec, double tick);
  static void apply_unit_extra(CUnit& unit, const std::optional<protocol::UnitExtra>& extra);
  static double facing_radians(std::int32_t sector);
  void upsert_building(const protocol::BuildingRec& rec);
  // Notes a building about to leave the mirror for `update_building_grid`.
  void building_leaves(const CBuilding& building);
  void apply_self(protocol::SelfState received);
  void apply_public(const protocol::Snapshot& snap);
  void apply_owner_runs(std::vector<std::int32_t> runs, bool full);
  void remove_nodes(std::span<const std::uint32_t> ids);
  void clear_tiles(std::span<const std::uint64_t> tiles, bool full, double tick);
  void apply_roads(std::span<const std::int64_t> pairs, bool full);
  void rot_stumps();
  void research_inflation();
  // Writes the (gap, value) pairs into a road layer; true when a byte changed.
  static bool decode_road_tiles(std::span<const std::int64_t> pairs, std::span<std::uint8_t> layer);

  // ---------------------------------------------------------------- queries (client_world_query.cpp)

  // Recomputes the viewer's fog of war and drops the remembered buildings
  // whose place is seen empty.
  void update_vision();
  // The tiles felled by change-only snapshots since the last call, in the
  // order they arrived; the list is left empty for the next ones.
  std::vector<std::size_t> drain_felled();
  // The tiles whose terrain code changed since the last call, in the order
  // they changed; the list is left empty for the next ones.
  std::vector<std::size_t> drain_tile_changes();
  // Whether slots a and b are on one team: both valid, and both beyond the
  // player list or both in it with equal teams.
  bool same_team(std::int32_t a, std::int32_t b) const;
  bool is_ally(std::int32_t a, std::int32_t b) const;
  bool is_enemy(std::int32_t a, std::int32_t b) const;
  bool is_peace(std::int32_t a, std::int32_t b) const;
  bool has_met(std::int32_t slot) const;
  std::string country_name(std::int32_t slot, bool capitalised) const;
  // The colour text of the player at a slot; "#999999" off the list.
  std::string_view player_color(std::int32_t slot) const;
  std::vector<const PlayerView*> nations() const;
  std::vector<const CUnit*> my_units() const;
  std::vector<const CBuilding*> my_buildings() const;
  std::optional<std::pair<types::Cost, types::Cost>> offer_terms(std::int32_t from, std::int32_t to) const;
  std::optional<PactView> pact_with(std::int32_t other) const;
  // Who works on which of the research queued in the viewer's finished
  // buildings of the type (not those whose city is being taken over).
  ResearchPool research_pool(std::string_view type) const;
  // Why the viewer cannot start researching `tech` now, shown as it is; none
  // when it can.
  std::optional<std::string> research_blocker(std::string_view tech) const;
  // Places left in a university for scholars: its workers less those in it
  // and those queued; 0 for any other building.
  static double university_seats_free(const CBuilding& b);
  // The army units among `units` (the viewer's): not civilians or scouts,
  // not always hidden, with no task; in the order given. A unit crossing
  // water is judged as the soldier it carries.
  static std::vector<const CUnit*> idle_military(std::span<const CUnit* const> units);
  // The ids, in dense order, of `owner`'s known buildings of the reference
  // building's type whose centre lies within 16 tiles of its centre.
  std::vector<std::uint32_t> buildings_near(std::int32_t owner, const CBuilding& reference) const;

  // ---------------------------------------------------------------- placement (client_world_grid.cpp)

  // The shared placement rules' queries, over what the viewer knows (the
  // rules take them through `PlacementView`, which also shows the map).
  std::int32_t territory_owner(double x, double z) const;
  std::optional<std::int32_t> building_on_tile(double x, double z) const;
  std::optional<std::string_view> building_type_at(double x, double z) const;
  std::int32_t node_on_tile(double x, double z) const;
  std::optional<terrain::NodeKind> node_kind_of(std::int32_t id) const;
  std::vector<sim::placement::PlacementNode> node_list() const;
  std::vector<sim::placement::PlacementCity> city_list() const;
  double count_owned(std::int32_t player, std::string_view type) const;
  double count_in_city(std::uint32_t city, std::string_view type) const;
  bool wonder_taken(std::string_view type) const;
  std::vector<sim::depletion::Camp> camp_list() const;
  // The woodcutter camps: every live mirrored "woodcutter", in dense order.
  std::vector<const CBuilding*> woodcutters() const;

  // Rebuilds the building of each tile and of each metal and oil node, and
  // each building's city; clears `grid_dirty` and the changes noted since.
  void rebuild_building_grid();
  // The same result as `rebuild_building_grid`, redoing only what the noted
  // changes can have changed (all of it when `grid_dirty` is set).
  void update_building_grid();
  // The grid and the deposits' buildings alone, all painted anew.
  void paint_building_grid();
  // Lists `deposit_corners` anew when the nodes changed since.
  void index_deposit_corners();
  // Every building's city, the viewer's cities indexed anew; only what a
  // change of the viewer's cities moved; one building's.
  void assign_cities();
  void move_own_cities();
  void assign_city(CBuilding& building);
  // The placement rules with the viewer's context, then the client's own
  // rule that a building must not wall land units in. The result's `city`
  // is the city of the site.
  sim::placement::PlacementResult check_placement(std::string_view type, double x, double z) const;

 private:
  std::optional<std::size_t> tile_of(double x, double z) const;
};

static_assert(std::is_nothrow_move_constructible_v<ClientWorld> &&
              std::is_nothrow_move_assignable_v<ClientWorld>);

// The placement rules read the map through `map()`; the world's own `map`
// field keeps its name, so the rules see the world through this view.
class PlacementView {
 public:
  explicit PlacementView(const ClientWorld& world) : w_(world) {}
  const terrain::GameMap& map() const { return w_.map; }
  std::int32_t territory_owner(double x, double z) const { return w_.territory_owner(x, z); }
  std::optional<std::int32_t> building_on_tile(double x, double z) const { return w_.building_on_tile(x, z); }
  std::optional<std::string_view> building_type_at(double x, double z) const {
    return w_.building_type_at(x, z);
  }
  std::int32_t node_on_tile(double x, double z) const { return w_.node_on_tile(x, z); }
  std::optional<terrain::NodeKind> node_kind_of(std::int32_t id) const { return w_.node_kind_of(id); }
  std::vector<sim::placement::PlacementNode> node_list() const { return w_.node_list(); }
  std::vector<sim::placement::PlacementCity> city_list() const { return w_.city_list(); }
  double count_owned(std::int32_t player, std::string_view type) const {
    return w_.count_owned(player, type);
  }
  double count_in_city(std::uint32_t city, std::string_view type) const {
    return w_.count_in_city(city, type);
  }
  bool wonder_taken(std::string_view type) const { return w_.wonder_taken(type); }
  std::vector<sim::depletion::Camp> camp_list() const { return w_.camp_list(); }

 private:
  const ClientWorld& w_;
};

// The kinds of event a snapshot carries, each bounded on its own: the game's
// kinds in their order, then chat.
inline constexpr std::size_t EVENT_KINDS = std::variant_size_v<sim::commands::GameEvent> + 1;
inline std::size_t event_kind(const protocol::ClientEvent& e) {
  const auto* game = std::get_if<sim::commands::GameEvent>(&e);
  return game != nullptr ? game->index() : EVENT_KINDS - 1;
}

// The most players a match start may list for its map's type and size: the
// seat limit, plus one reserve rebel slot per seat.
std::size_t start_player_bound(const sim::game::GameSettings& settings);

// None when the start record can be mirrored, else why not: "the match
// start holds N players but its map at most M" or "the match start names
// viewer N but holds M players". A negative viewer (an onlooker) passes.
// The client's server connection asks the same of a received start record.
std::optional<std::string> check_start(const protocol::GameInit& init);

}  // namespace core::net::client_world
