#pragma once
// The entity model: the store of units, buildings and resource nodes under
// one id space, the orders units carry, the shared water-crossing memo and
// the guard posts of unit groups, with their saved forms.
//
// Saved forms come from the declarations beside each record. The records
// that other files write or read (the store, the entity kinds, orders,
// crossings, posts) have their codec expanded once, in entities.cpp.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/nav.hpp"
#include "core/src/state/codec_fwd.hpp"
#include "data/src/data/types_base.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"

namespace core::sim::entities {

namespace rec = ::data::util::record;
namespace codec = core::state::codec;

// ---------------------------------------------------------------- crossings and posts

// Where a land unit passes between land and water: the land-side point and
// the water-side point, in world units.
struct Crossing {
  double lx = 0;
  double lz = 0;
  double wx = 0;
  double wz = 0;
  friend bool operator==(const Crossing&, const Crossing&) = default;
};
constexpr auto record_of(const Crossing*) {
  return rec::fields("Crossing", rec::field("lx", &Crossing::lx), rec::field("lz", &Crossing::lz),
                     rec::field("wx", &Crossing::wx), rec::field("wz", &Crossing::wz));
}

// The place a member of a guarding group holds.
struct Post {
  double x = 0;
  double z = 0;
  friend bool operator==(const Post&, const Post&) = default;
};
constexpr auto record_of(const Post*) {
  return rec::fields("Post", rec::field("x", &Post::x), rec::field("z", &Post::z));
}

// A group's posts by member unit id, in the order members joined.
using Posts = ::data::util::OrderedMap<std::uint32_t, Post>;

// ---------------------------------------------------------------- groups and formations

// A unit group of one player; a guarding group keeps a post per member.
struct Group {
  std::uint32_t id = 0;
  std::int32_t owner = 0;
  double num = 0;           // number within the owner
  std::uint32_t guard = 0;  // guarded building id, 0 for none
  Posts posts{};
  double face = 0;  // guard line heading, radians
  friend bool operator==(const Group&, const Group&) = default;
};
constexpr auto record_of(const Group*) {
  return rec::fields("Group", rec::field("id", &Group::id), rec::field("owner", &Group::owner),
                     rec::field("num", &Group::num), rec::field("guard", &Group::guard),
                     rec::field("posts", &Group::posts), rec::field("face", &Group::face));
}

// One member's place in a formation: offsets in the formation's own frame,
// then the place in the world.
struct FormationSlot {
  double a = 0;  // lateral
  double b = 0;  // depth
  double fx = 0;
  double fz = 0;
  friend bool operator==(const FormationSlot&, const FormationSlot&) = default;
};
constexpr auto record_of(const FormationSlot*) {
  return rec::fields("FormationSlot", rec::field("a", &FormationSlot::a), rec::field("b", &FormationSlot::b),
                     rec::field("fx", &FormationSlot::fx), rec::field("fz", &FormationSlot::fz));
}

// The layout of a group moving together, one slot per member in member
// order.
struct Formation {
  std::uint32_t id = 0;
  double typical = 0;  // the pace the marching members keep
  double heading = 0;  // radians
  ::data::util::OrderedMap<std::uint32_t, FormationSlot> slots{};
  double eta = 0;
  double eta_tick = -1;
  friend bool operator==(const Formation&, const Formation&) = default;
};
constexpr auto record_of(const Formation*) {
  return rec::fields("Formation", rec::field("id", &Formation::id),
                     rec::field("typical", &Formation::typical), rec::field("heading", &Formation::heading),
                     rec::field("slots", &Formation::slots), rec::field("eta", &Formation::eta),
                     rec::field("eta_tick", &Formation::eta_tick));
}

// Crossings already worked out for one command, by search key; a none value
// records that the search found nothing. Shared by the orders of that
// command (the one record of the model behind a lock); entries are only
// added or replaced.
using MemoMap = ::data::util::OrderedMap<std::string, std::optional<Crossing>>;
struct CrossingMemo {
  mutable std::mutex lock;
  MemoMap map{};
};
using SharedMemo = std::shared_ptr<CrossingMemo>;

// An empty memo with one holder.
SharedMemo new_crossing_memo();

// ---------------------------------------------------------------- orders

// Order ids: one counter for every world in the process, so that worlds on
// different threads never draw the same id. First value 1; it wraps after
// 2^32 - 1 ids.
inline std::atomic<std::uint32_t> NEXT_OID{1};

// The kinds of order, in their saved order. Payload records are named as
// the saved form's errors name them ("struct variant OrderKind::Move").
namespace order_kind {

struct Idle {
  friend bool operator==(const Idle&, const Idle&) = default;
};

// A walk (or flight, or sail) to a point.
struct Move {
  double x = 0;
  double z = 0;
  bool attack_move = false;
  std::optional<double> speed{};
  std::optional<bool> explore{};
  std::optional<double> face{};
  std::optional<bool> scramble{};
  std::optional<std::uint32_t> fid{};
  std::optional<double> arrive{};
  std::optional<bool> raft{};
  std::optional<Crossing> cross{};
  SharedMemo memo{};  // null: none; copies share it
  std::optional<std::uint32_t> then{};
  friend bool operator==(const Move&, const Move&) = default;
};

struct Attack {
  std::uint32_t target = 0;
  std::optional<bool> auto_{};
  std::optional<double> ox{};
  std::optional<double> oz{};
  std::optional<bool> leaflets{};
  friend bool operator==(const Attack&, const Attack&) = default;
};

struct Gather {
  std::uint32_t target = 0;
  friend bool operator==(const Gather&, const Gather&) = default;
};
struct Build {
  std::uint32_t target = 0;
  friend bool operator==(const Build&, const Build&) = default;
};

struct Trade {
  std::uint32_t market = 0;
  std::uint32_t dest = 0;
  std::uint8_t leg = 0;
  std::optional<double> since{};
  std::optional<double> wait{};
  friend bool operator==(const Trade&, const Trade&) = default;
};

struct Rtb {
  friend bool operator==(const Rtb&, const Rtb&) = default;
};

struct Follow {
  std::uint32_t target = 0;
  std::optional<bool> auto_{};
  std::optional<double> speed{};
  friend bool operator==(const Follow&, const Follow&) = default;
};

struct Enter {
  std::uint32_t target = 0;
  friend bool operator==(const Enter&, const Enter&) = default;
};
struct Capture {
  std::uint32_t target = 0;
  friend bool operator==(const Capture&, const Capture&) = default;
};
struct Deliver {
  std::uint32_t target = 0;
  friend bool operator==(const Deliver&, const Deliver&) = default;
};
struct Load {
  std::uint32_t target = 0;
  friend bool operator==(const Load&, const Load&) = default;
};
struct Board {
  std::uint32_t target = 0;
  friend bool operator==(const Board&, const Board&) = default;
};

struct Ability {
  ::data::data::types::AbilityId ability = ::data::data::types::AbilityId::counterintel;
  std::uint32_t target = 0;
  friend bool operator==(const Ability&, const Ability&) = default;
};

struct Smuggle {
  std::uint32_t target = 0;
  std::optional<bool> home{};
  friend bool operator==(const Smuggle&, const Smuggle&) = default;
};

// The crossing memo field: the codec that keeps the sharing.
constexpr auto record_of(const Move*) {
  return rec::fields("variant OrderKind::Move", rec::field("x", &Move::x), rec::field("z", &Move::z),
                     rec::field("attack_move", &Move::attack_move), rec::field("speed", &Move::speed),
                     rec::field("explore", &Move::explore), rec::field("face", &Move::face),
                     rec::field("scramble", &Move::scramble), rec::field("fid", &Move::fid),
                     rec::field("arrive", &Move::arrive), rec::field("raft", &Move::raft),
                     rec::field("cross", &Move::cross),
                     rec::field("memo", &Move::memo, rec::via<codec::memo>), rec::field("then", &Move::then));
}
constexpr auto record_of(const Attack*) {
  return rec::fields("variant OrderKind::Attack", rec::field("target", &Attack::target),
                     rec::field("auto", &Attack::auto_), rec::field("ox", &Attack::ox),
                     rec::field("oz", &Attack::oz), rec::field("leaflets", &Attack::leaflets));
}
constexpr auto record_of(const Gather*) {
  return rec::fields("variant OrderKind::Gather", rec::field("target", &Gather::target));
}
constexpr auto record_of(const Build*) {
  return rec::fields("variant OrderKind::Build", rec::field("target", &Build::target));
}
constexpr auto record_of(const Trade*) {
  return rec::fields("variant OrderKind::Trade", rec::field("market", &Trade::market),
                     rec::field("dest", &Trade::dest), rec::field("leg", &Trade::leg),
                     rec::field("since", &Trade::since), rec::field("wait", &Trade::wait));
}
constexpr auto record_of(const Follow*) {
  return rec::fields("variant OrderKind::Follow", rec::field("target", &Follow::target),
                     rec::field("auto", &Follow::auto_), rec::field("speed", &Follow::speed));
}
constexpr auto record_of(const Enter*) {
  return rec::fields("variant OrderKind::Enter", rec::field("target", &Enter::target));
}
constexpr auto record_of(const Capture*) {
  return rec::fields("variant OrderKind::Capture", rec::field("target", &Capture::target));
}
constexpr auto record_of(const Deliver*) {
  return rec::fields("variant OrderKind::Deliver", rec::field("target", &Deliver::target));
}
constexpr auto record_of(const Load*) {
  return rec::fields("variant OrderKind::Load", rec::field("target", &Load::target));
}
constexpr auto record_of(const Board*) {
  return rec::fields("variant OrderKind::Board", rec::field("target", &Board::target));
}
constexpr auto record_of(const Ability*) {
  return rec::fields("variant OrderKind::Ability", rec::field("ability", &Ability::ability),
                     rec::field("target", &Ability::target));
}
constexpr auto record_of(const Smuggle*) {
  return rec::fields("variant OrderKind::Smuggle", rec::field("target", &Smuggle::target),
                     rec::field("home", &Smuggle::home));
}

}  // namespace order_kind

using OrderKind = std::variant<order_kind::Idle, order_kind::Move, order_kind::Attack, order_kind::Gather,
                               order_kind::Build, order_kind::Trade, order_kind::Rtb, order_kind::Follow,
                               order_kind::Enter, order_kind::Capture, order_kind::Deliver, order_kind::Load,
                               order_kind::Board, order_kind::Ability, order_kind::Smuggle>;

namespace order_kind {
constexpr auto variant_of(const OrderKind*) {
  return rec::kinds("OrderKind", {"Idle", "Move", "Attack", "Gather", "Build", "Trade", "Rtb", "Follow",
                                  "Enter", "Capture", "Deliver", "Load", "Board", "Ability", "Smuggle"});
}
}  // namespace order_kind

// The tag of each kind, by variant index ("idle", "move", ..., "smuggle").
inline constexpr std::string_view ORDER_TAGS[] = {"idle",    "move", "attack", "gather",  "build",
                                                  "trade",   "rtb",  "follow", "enter",   "capture",
                                                  "deliver", "load", "board",  "ability", "smuggle"};

// One order: an id and a kind. An order is only ever made with a fresh id
// from NEXT_OID; a copy keeps the id and shares a move's memo.
struct Order {
  std::uint32_t oid = 0;
  OrderKind kind;  // no `{}`: see PendingCommand (commands.hpp)

  explicit Order(OrderKind k);

  // The kind's tag, for comparing kinds by name.
  std::string_view t() const { return ORDER_TAGS[kind.index()]; }

  friend bool operator==(const Order&, const Order&) = default;

 private:
  Order() = default;
  friend Order blank_of(const Order*);
};
constexpr auto record_of(const Order*) {
  return rec::fields("Order", rec::field("oid", &Order::oid, rec::via<codec::Oid>),
                     rec::field("kind", &Order::kind));
}
// What a reader fills: no id is drawn for it. Defined in entities.cpp, so
// that files including this header do not build the kind's variant.
Order blank_of(const Order*);

// A reference to an order by its id (a path's or a loiter circle's order);
// saved renumbered like the order's own id.
struct OrderRef {
  std::uint32_t oid = 0;
  friend bool operator==(const OrderRef&, const OrderRef&) = default;
};

// Whom a unit's path search serves.
namespace path_for {
struct None {
  friend bool operator==(const None&, const None&) = default;
};
using Order = OrderRef;  // the order with this id asked for the path
struct Backoff {
  friend bool operator==(const Backoff&, const Backoff&) = default;
};
struct Line {
  friend bool operator==(const Line&, const Line&) = default;
};
}  // namespace path_for

using PathFor = std::variant<path_for::None, path_for::Order, path_for::Backoff, path_for::Line>;

namespace path_for {
constexpr auto variant_of(const PathFor*) {
  return rec::kinds("PathFor", {"None", "Order", "Backoff", "Line"});
}
}  // namespace path_for

// What an aircraft's loiter circle is tied to: nothing, an order, or a
// named situation ("nohome").
namespace orbit_key {
using None = path_for::None;
using Order = OrderRef;
using Label = std::string;
}  // namespace orbit_key

using OrbitKey = std::variant<orbit_key::None, orbit_key::Order, orbit_key::Label>;
constexpr auto variant_of(const OrbitKey*) { return rec::kinds("OrbitKey", {"None", "Order", "Label"}); }

// An aircraft's flight state and its standing order about threats to its
// base; every unit carries them.
enum class AirState : std::uint8_t { parked, takeoff, flight, landing };
constexpr auto enum_of(const AirState*) {
  return rec::names("AirState", {"parked", "takeoff", "flight", "landing"});
}
enum class AirMode : std::uint8_t { defend, ground };
constexpr auto enum_of(const AirMode*) { return rec::names("AirMode", {"defend", "ground"}); }

// ---------------------------------------------------------------- production queues

// One entry of a building's queue or a unit's production list.
namespace queue_item {

// A unit to train: the line asked for and the type fielded for it then.
struct Unit {
  std::string line{};
  codec::S unit{};
  double progress = 0;
  ::data::data::types::Cost paid{};
  friend bool operator==(const Unit&, const Unit&) = default;
};
constexpr auto record_of(const Unit*) {
  return rec::fields("variant QueueItem::Unit", rec::field("line", &Unit::line),
                     rec::field("unit", &Unit::unit), rec::field("progress", &Unit::progress),
                     rec::field("paid", &Unit::paid, rec::via<codec::cost>));
}

// A technology to research.
struct Tech {
  codec::S tech{};
  double progress = 0;
  ::data::data::types::Cost paid{};
  friend bool operator==(const Tech&, const Tech&) = default;
};
constexpr auto record_of(const Tech*) {
  return rec::fields("variant QueueItem::Tech", rec::field("tech", &Tech::tech),
                     rec::field("progress", &Tech::progress),
                     rec::field("paid", &Tech::paid, rec::via<codec::cost>));
}

}  // namespace queue_item

using QueueItem = std::variant<queue_item::Unit, queue_item::Tech>;

namespace queue_item {
constexpr auto variant_of(const QueueItem*) { return rec::kinds("QueueItem", {"Unit", "Tech"}); }
}  // namespace queue_item

// ---------------------------------------------------------------- entity kinds

// A work-spot list: four numbers per spot, so any other length is refused.
struct SpotList {
  static void write(::data::util::msgpack::Writer& w, const std::optional<std::vector<double>>& v);
  static void read(::data::util::msgpack::Reader& r, std::optional<std::vector<double>>& v);
};

// The animation codes clients read from `Unit::anim`.
enum Anim : std::uint8_t {
  ANIM_STANDING = 0,
  ANIM_MOVING = 1,  // walking, taking off, flying, landing
  ANIM_ATTACKING = 2,
  ANIM_WORKING = 3,  // at a work place (a seated scholar too)
  ANIM_BUILDING = 4,
};

// One unit. Positions are in tiles, times are ticks unless said otherwise.
struct Unit {
  // identity and movement
  std::uint32_t id = 0;
  std::int32_t owner = 0;
  codec::S typ{};  // the id of `def`
  const ::data::data::types::UnitDef* def = nullptr;
  double x = 0;
  double z = 0;
  double hp = 0;
  double facing = 0;
  bool alive = true;
  std::optional<std::vector<double>> path{};  // x0, z0, x1, z1, ...
  std::uint64_t path_idx = 0;                 // next waypoint
  std::optional<core::sim::nav::Goal> goal{};
  bool path_pending = false;
  double repath_at = 0;
  double stuck = 0;
  double last_x = 0;
  double last_z = 0;
  double progress_check_at = 0;
  bool moving = false;
  PathFor path_for{};
  double retries = 0;
  bool path_partial = false;
  double path_legs = 0;
  // orders and exploration
  Order order = rec::blank<Order>();
  std::vector<Order> queue{};
  double scan_at = 0;
  bool explore = false;
  std::optional<std::pair<double, double>> explore_goal{};
  std::optional<::data::util::OrderedSet<std::int64_t>> explore_tried{};
  bool explore_home = false;
  // combat, work, captivity
  std::uint32_t target_id = 0;
  double cooldown = 0;                // seconds
  std::uint8_t anim = ANIM_STANDING;  // an `Anim` code
  double anim_until = 0;
  std::int32_t last_hit_by = 0;
  double last_hit_tick = -1000;
  std::uint32_t work_id = 0;
  bool at_work = false;
  std::uint32_t inside = 0;
  std::int32_t origin = -1;
  double captured_at = 0;
  double assimilation = 0;
  bool refuser = false;
  bool homeward = false;
  std::int32_t rebel = -1;
  std::optional<codec::S> raft_of{};
  std::optional<std::vector<std::uint32_t>> escort{};
  // auras, supply, group
  double inspired_until = 0;
  double rally_until = 0;
  double rally_attack = 0;
  double rally_armor = 0;
  double supplied_until = 0;
  double supply_heal = 0;
  double supply_at = -1;
  std::uint32_t group = 0;
  // aircraft
  AirMode air_mode = AirMode::defend;
  AirState air_state = AirState::flight;
  double air_prog = 0;
  double fuel = 0;
  std::uint32_t home_id = 0;
  double slot = -1;
  double crash_at = 0;
  bool crash_warned = false;
  std::optional<Order> resume{};
  double air_speed = 0;
  double orbit_x = 0;
  double orbit_z = 0;
  bool orbit_set = false;
  OrbitKey orbit_key{};
  bool engaged = false;
  std::uint32_t wing_leader = 0;
  double wing_slot = 0;
  bool go_around = false;
  double go_around_side = 1;
  bool land_flip = false;
  double land_tries = 0;
  std::pair<double, double> land_from{0, 0};
  double threat_at = 0;
  // production and concealment
  std::vector<QueueItem> prod{};
  double reveal_until = 0;
  bool spotted = false;
  // custody
  std::uint32_t arrested_by = 0;
  double arrest_at = 0;
  std::uint32_t led_by = 0;
  std::vector<std::uint32_t> leading{};
  std::vector<std::uint32_t> aboard{};
  bool conduct = false;
  std::optional<std::pair<std::uint32_t, double>> loading{};  // (Load order id, tick)
  bool pop_off = false;
  double held_min = 0;
  double collect_by = 0;
  // risings and covert agents
  codec::S armed{};
  codec::S militia{};
  double craft = 0;
  double still_since = 0;
  bool loaded = true;
  // carriers, bombers, line tactics
  bool angled = false;
  double run_until = 0;
  double bay_until = 0;
  double tac_last = 0;
  std::uint8_t volleys = 0;
  bool bayonet = false;
  double charge_run = 0;
  bool charging = false;
  double pinned_until = 0;

  friend bool operator==(const Unit&, const Unit&) = default;
};

// What a new unit is made from (the world has placed it and knows its
// maximum hit points).
struct NewUnit {
  std::uint32_t id = 0;
  std::int32_t owner = 0;
  const ::data::data::types::UnitDef* def = nullptr;
  double x = 0;
  double z = 0;
  double max_hp = 0;
  double tick = 0;
};

// A new unit: idle under a fresh order id, with its creation values.
Unit new_unit(const NewUnit& n);

// A template, so that the 105 fields are worked through only where the
// codec is expanded (entities.cpp), not in every file that includes this.
template <std::same_as<Unit> U>
constexpr auto record_of(const U*) {
  namespace c = core::state::codec;
  return rec::fields(
      "Unit", rec::field("id", &U::id), rec::field("owner", &U::owner), rec::field("typ", &U::typ),
      rec::field("def", &U::def, rec::via<c::unit_def>), rec::field("x", &U::x), rec::field("z", &U::z),
      rec::field("hp", &U::hp), rec::field("facing", &U::facing), rec::field("alive", &U::alive),
      rec::field("path", &U::path), rec::field("path_idx", &U::path_idx), rec::field("goal", &U::goal),
      rec::field("path_pending", &U::path_pending), rec::field("repath_at", &U::repath_at),
      rec::field("stuck", &U::stuck), rec::field("last_x", &U::last_x), rec::field("last_z", &U::last_z),
      rec::field("progress_check_at", &U::progress_check_at), rec::field("moving", &U::moving),
      rec::field("path_for", &U::path_for), rec::field("retries", &U::retries),
      rec::field("path_partial", &U::path_partial), rec::field("path_legs", &U::path_legs),
      rec::field("order", &U::order), rec::field("queue", &U::queue), rec::field("scan_at", &U::scan_at),
      rec::field("explore", &U::explore), rec::field("explore_goal", &U::explore_goal),
      rec::field("explore_tried", &U::explore_tried), rec::field("explore_home", &U::explore_home),
      rec::field("target_id", &U::target_id), rec::field("cooldown", &U::cooldown),
      rec::field("anim", &U::anim), rec::field("anim_until", &U::anim_until),
      rec::field("last_hit_by", &U::last_hit_by), rec::field("last_hit_tick", &U::last_hit_tick),
      rec::field("work_id", &U::work_id), rec::field("at_work", &U::at_work),
      rec::field("inside", &U::inside), rec::field("origin", &U::origin),
      rec::field("captured_at", &U::captured_at), rec::field("assimilation", &U::assimilation),
      rec::field("refuser", &U::refuser), rec::field("homeward", &U::homeward),
      rec::field("rebel", &U::rebel), rec::field("raft_of", &U::raft_of), rec::field("escort", &U::escort),
      rec::field("inspired_until", &U::inspired_until), rec::field("rally_until", &U::rally_until),
      rec::field("rally_attack", &U::rally_attack), rec::field("rally_armor", &U::rally_armor),
      rec::field("supplied_until", &U::supplied_until), rec::field("supply_heal", &U::supply_heal),
      rec::field("supply_at", &U::supply_at), rec::field("group", &U::group),
      rec::field("air_mode", &U::air_mode), rec::field("air_state", &U::air_state),
      rec::field("air_prog", &U::air_prog), rec::field("fuel", &U::fuel), rec::field("home_id", &U::home_id),
      rec::field("slot", &U::slot), rec::field("crash_at", &U::crash_at),
      rec::field("crash_warned", &U::crash_warned), rec::field("resume", &U::resume),
      rec::field("air_speed", &U::air_speed), rec::field("orbit_x", &U::orbit_x),
      rec::field("orbit_z", &U::orbit_z), rec::field("orbit_set", &U::orbit_set),
      rec::field("orbit_key", &U::orbit_key), rec::field("engaged", &U::engaged),
      rec::field("wing_leader", &U::wing_leader), rec::field("wing_slot", &U::wing_slot),
      rec::field("go_around", &U::go_around), rec::field("go_around_side", &U::go_around_side),
      rec::field("land_flip", &U::land_flip), rec::field("land_tries", &U::land_tries),
      rec::field("land_from", &U::land_from), rec::field("threat_at", &U::threat_at),
      rec::field("prod", &U::prod), rec::field("reveal_until", &U::reveal_until),
      rec::field("spotted", &U::spotted), rec::field("arrested_by", &U::arrested_by),
      rec::field("arrest_at", &U::arrest_at), rec::field("led_by", &U::led_by),
      rec::field("leading", &U::leading), rec::field("aboard", &U::aboard),
      rec::field("conduct", &U::conduct),
      // The one optional field that may also be left off a positional form.
      rec::field("loading", &U::loading, rec::via<c::opt_oid_pair>, rec::dflt),
      rec::field("pop_off", &U::pop_off), rec::field("held_min", &U::held_min),
      rec::field("collect_by", &U::collect_by), rec::field("armed", &U::armed),
      rec::field("militia", &U::militia), rec::field("craft", &U::craft),
      rec::field("still_since", &U::still_since), rec::field("loaded", &U::loaded),
      rec::field("angled", &U::angled), rec::field("run_until", &U::run_until),
      rec::field("bay_until", &U::bay_until), rec::field("tac_last", &U::tac_last),
      rec::field("volleys", &U::volleys), rec::field("bayonet", &U::bayonet),
      rec::field("charge_run", &U::charge_run), rec::field("charging", &U::charging),
      rec::field("pinned_until", &U::pinned_until));
}

// A city tier: an index into the three rows of the tier table, so anything
// above 2 is refused on reading.
struct Tier {
  static void write(::data::util::msgpack::Writer& w, std::uint64_t v);
  static void read(::data::util::msgpack::Reader& r, std::uint64_t& v);
};

// One building. Buildings do not move: `x`, `z` stay the footprint's centre.
struct Building {
  std::uint32_t id = 0;
  std::int32_t owner = 0;
  codec::S typ{};
  const ::data::data::types::BuildingDef* def = nullptr;
  double tx = 0;
  double tz = 0;
  double size = 0;
  double x = 0;
  double z = 0;
  double hp = 0;
  double max_hp = 0;
  bool alive = true;
  bool built = false;
  double progress = 0;
  std::vector<QueueItem> queue{};
  double rally_x = 0;
  double rally_z = 0;
  std::uint32_t rally_target = 0;
  bool rally_set = false;
  std::vector<std::uint32_t> workers{};
  std::vector<std::uint32_t> prisoners{};
  double slots = 0;
  double builders = 0;
  double cooldown = 0;  // seconds
  std::uint32_t target_id = 0;
  std::uint32_t city_id = 0;
  bool capital = false;
  bool offshore = false;
  double boost_until = 0;
  double boost_armor = 0;
  double boost_train = 1;
  double boost_build = 1;
  double boom_until = 0;
  double boom = 0;
  std::string name{};  // a city's name; empty for other buildings
  bool auto_work = false;
  double intercept_ready = 0;
  std::int32_t founder = -1;
  std::uint32_t node_id = 0;
  std::int32_t capture_by = -1;
  double capture_progress = 0;
  double assimilate = 0;
  std::uint64_t tier = 0;  // 0, 1 or 2
  double tier_types = 0;
  double spawn_timer = 0;
  std::optional<std::vector<double>> spots{};       // four numbers per worker spot
  std::optional<std::vector<double>> ring_spots{};  // four numbers per builder spot
  double spots_ver = -1;
  std::optional<::data::util::OrderedMap<std::uint32_t, double>> chop{};
  double chop_ver = -1;
  double wood_full = 0;
  bool low_warned = false;
  double pop_stall_notified = 0;
  double last_attacked_tick = -1000;
  std::vector<std::string> ammo{};
  std::string reload{};

  friend bool operator==(const Building&, const Building&) = default;
};

// What a new building is made from; the world has looked up the definition
// and worked out the maximum hit points and, for a city, its name.
struct NewBuilding {
  std::uint32_t id = 0;
  std::int32_t owner = 0;
  const ::data::data::types::BuildingDef* def = nullptr;
  bool built = false;
  double tx = 0;
  double tz = 0;
  double max_hp = 0;
  std::string city_name{};
};

// A new building with its creation values; `map` tells an oil platform on
// water from a well on land.
Building new_building(const NewBuilding& n, const ::data::map::terrain::GameMap& map);

// How many workers the building takes: its own `slots` when above 0, else
// its type's default, else none.
double work_slots(const Building& b);

// A template for the same reason as the unit's.
template <std::same_as<Building> B>
constexpr auto record_of(const B*) {
  namespace c = core::state::codec;
  return rec::fields(
      "Building", rec::field("id", &B::id), rec::field("owner", &B::owner), rec::field("typ", &B::typ),
      rec::field("def", &B::def, rec::via<c::building_def>), rec::field("tx", &B::tx),
      rec::field("tz", &B::tz), rec::field("size", &B::size), rec::field("x", &B::x), rec::field("z", &B::z),
      rec::field("hp", &B::hp), rec::field("max_hp", &B::max_hp), rec::field("alive", &B::alive),
      rec::field("built", &B::built), rec::field("progress", &B::progress), rec::field("queue", &B::queue),
      rec::field("rally_x", &B::rally_x), rec::field("rally_z", &B::rally_z),
      rec::field("rally_target", &B::rally_target), rec::field("rally_set", &B::rally_set),
      rec::field("workers", &B::workers), rec::field("prisoners", &B::prisoners),
      rec::field("slots", &B::slots), rec::field("builders", &B::builders),
      rec::field("cooldown", &B::cooldown), rec::field("target_id", &B::target_id),
      rec::field("city_id", &B::city_id), rec::field("capital", &B::capital),
      rec::field("offshore", &B::offshore), rec::field("boost_until", &B::boost_until),
      rec::field("boost_armor", &B::boost_armor), rec::field("boost_train", &B::boost_train),
      rec::field("boost_build", &B::boost_build), rec::field("boom_until", &B::boom_until),
      rec::field("boom", &B::boom), rec::field("name", &B::name), rec::field("auto_work", &B::auto_work),
      rec::field("intercept_ready", &B::intercept_ready), rec::field("founder", &B::founder),
      rec::field("node_id", &B::node_id), rec::field("capture_by", &B::capture_by),
      rec::field("capture_progress", &B::capture_progress), rec::field("assimilate", &B::assimilate),
      rec::field("tier", &B::tier, rec::via<Tier>), rec::field("tier_types", &B::tier_types),
      rec::field("spawn_timer", &B::spawn_timer), rec::field("spots", &B::spots, rec::via<SpotList>),
      rec::field("ring_spots", &B::ring_spots, rec::via<SpotList>), rec::field("spots_ver", &B::spots_ver),
      rec::field("chop", &B::chop), rec::field("chop_ver", &B::chop_ver),
      rec::field("wood_full", &B::wood_full), rec::field("low_warned", &B::low_warned),
      rec::field("pop_stall_notified", &B::pop_stall_notified),
      rec::field("last_attacked_tick", &B::last_attacked_tick), rec::field("ammo", &B::ammo),
      rec::field("reload", &B::reload));
}

// A deposit on the map that units work. Never removed: an exhausted node
// stays with `alive` false.
struct ResourceNode {
  std::uint32_t id = 0;
  std::int32_t owner = -1;
  ::data::map::terrain::NodeKind node_kind = ::data::map::terrain::NodeKind::metal;
  std::optional<std::string> rare{};
  double tx = 0;
  double tz = 0;
  double size = 0;
  double x = 0;
  double z = 0;
  bool alive = true;
  std::uint32_t building_id = 0;
  std::vector<std::uint32_t> workers{};
  double rich = 1;
  double left = std::numeric_limits<double>::infinity();
  double full = std::numeric_limits<double>::infinity();
  bool low_warned = false;
  std::optional<std::vector<double>> spots{};  // four numbers per work spot
  double spots_ver = -1;

  // The node made for one node of the generated map, with the given id.
  static ResourceNode from_map(std::uint32_t id, const ::data::map::terrain::MapNode& n);

  friend bool operator==(const ResourceNode&, const ResourceNode&) = default;
};

constexpr auto record_of(const ResourceNode*) {
  using N = ResourceNode;
  return rec::fields(
      "ResourceNode", rec::field("id", &N::id), rec::field("owner", &N::owner),
      rec::field("node_kind", &N::node_kind), rec::field("rare", &N::rare), rec::field("tx", &N::tx),
      rec::field("tz", &N::tz), rec::field("size", &N::size), rec::field("x", &N::x), rec::field("z", &N::z),
      rec::field("alive", &N::alive), rec::field("building_id", &N::building_id),
      rec::field("workers", &N::workers), rec::field("rich", &N::rich), rec::field("left", &N::left),
      rec::field("full", &N::full), rec::field("low_warned", &N::low_warned),
      rec::field("spots", &N::spots, rec::via<SpotList>), rec::field("spots_ver", &N::spots_ver));
}

// One entity: the record on the heap, so that moving an entity moves one
// pointer. Never empty.
template <class T>
using Box = std::unique_ptr<T>;
using Entity = std::variant<Box<Unit>, Box<Building>, Box<ResourceNode>>;
constexpr auto variant_of(const Entity*) { return rec::kinds("Entity", {"Unit", "Building", "Node"}); }

// The id an entity bears.
std::uint32_t id_of(const Entity& e);

// ---------------------------------------------------------------- the store

// Every entity of a match under its id: slot i holds the entity whose id is
// i or nothing. Ids are never reused, so slots only ever empty; lookup is a
// direct index.
class Entities {
 public:
  using Slot = std::optional<Entity>;

  // Saved ids at or above this are refused on reading: the slots end at the
  // largest id read, so one forged id near 2^32 would ask for billions of
  // them. A match never comes near it (ids count every entity ever made).
  static constexpr std::uint32_t ID_CEILING = 1u << 22;

  // Puts an entity into slot `id` (the caller passes the record's own id),
  // growing the slots as needed and replacing an occupant.
  void set(std::uint32_t id, Entity e);
  // Empties slot `id`; whether it held an entity.
  bool remove(std::uint32_t id);

  std::size_t slot_count() const { return slots_.size(); }
  std::uint64_t live_count() const { return live_; }
  const std::vector<Slot>& slots() const { return slots_; }

  // The entity with this id, or null.
  const Entity* get(std::uint32_t id) const {
    return id < slots_.size() && slots_[id] ? &*slots_[id] : nullptr;
  }
  Entity* get(std::uint32_t id) { return id < slots_.size() && slots_[id] ? &*slots_[id] : nullptr; }

  // The entity of this id and kind, or null.
  const Unit* find_unit(std::uint32_t id) const { return find<Unit>(id); }
  Unit* find_unit(std::uint32_t id) { return find<Unit>(id); }
  const Building* find_building(std::uint32_t id) const { return find<Building>(id); }
  Building* find_building(std::uint32_t id) { return find<Building>(id); }
  const ResourceNode* find_node(std::uint32_t id) const { return find<ResourceNode>(id); }
  ResourceNode* find_node(std::uint32_t id) { return find<ResourceNode>(id); }

  // The same, where the entity must be there: a fatal error ("no unit 7",
  // "no building 7", "no node 7") when it is not.
  const Unit& unit(std::uint32_t id) const;
  Unit& unit(std::uint32_t id);
  const Building& building(std::uint32_t id) const;
  Building& building(std::uint32_t id);
  const ResourceNode& node(std::uint32_t id) const;
  ResourceNode& node(std::uint32_t id);

 private:
  template <class T>
  T* find(std::uint32_t id) const {
    if (id >= slots_.size() || !slots_[id]) return nullptr;
    const Box<T>* b = std::get_if<Box<T>>(&*slots_[id]);
    return b ? b->get() : nullptr;
  }

  std::vector<Slot> slots_;  // no `{}`: see PendingCommand (commands.hpp)
  std::uint64_t live_ = 0;
};

}  // namespace core::sim::entities

// Codecs expanded once, in entities.cpp.
#define CV_ENTITY_CODEC(T)                                                  \
  template <>                                                               \
  struct data::util::record::Codec<core::sim::entities::T> {                \
    static void write(msgpack::Writer& w, const core::sim::entities::T& v); \
    static void read(msgpack::Reader& r, core::sim::entities::T& v);        \
  };
CV_ENTITY_CODEC(Crossing)
CV_ENTITY_CODEC(Post)
CV_ENTITY_CODEC(Group)
CV_ENTITY_CODEC(FormationSlot)
CV_ENTITY_CODEC(Formation)
CV_ENTITY_CODEC(Order)
CV_ENTITY_CODEC(Unit)
CV_ENTITY_CODEC(Building)
CV_ENTITY_CODEC(ResourceNode)
#undef CV_ENTITY_CODEC

// The store: an array of its entities in id order (its length is the live
// count); reading puts each under the id its record bears.
template <>
struct data::util::record::Codec<core::sim::entities::Entities> {
  static void write(msgpack::Writer& w, const core::sim::entities::Entities& v);
  static void read(msgpack::Reader& r, core::sim::entities::Entities& v);
};

// An order reference's id goes through the order-id renumbering.
template <>
struct data::util::record::Codec<core::sim::entities::OrderRef> {
  static void write(msgpack::Writer& w, const core::sim::entities::OrderRef& v) {
    core::state::codec::Oid::write(w, v.oid);
  }
  static void read(msgpack::Reader& r, core::sim::entities::OrderRef& v) {
    core::state::codec::Oid::read(r, v.oid);
  }
};
