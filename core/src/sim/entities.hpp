#pragma once
// The entity model: the store of units, buildings and resource nodes under
// one id space, the orders units carry, the shared water-crossing memo and
// the guard posts of unit groups, with their saved forms.
//
// Saved forms come from the declarations beside each record. The records
// that other files write or read (the store, the entity kinds, orders,
// crossings, posts) have their codec expanded once, in entities.cpp.

#include <atomic>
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

#include "core/src/state/codec.hpp"
#include "data/src/data/types.hpp"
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
  OrderKind kind{};

  explicit Order(OrderKind k) : oid(NEXT_OID.fetch_add(1)), kind(std::move(k)) {}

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
// What a reader fills: no id is drawn for it.
inline Order blank_of(const Order*) { return Order(); }

// Whom a unit's path search serves.
namespace path_for {
struct None {
  friend bool operator==(const None&, const None&) = default;
};
// The order with this id asked for the path; saved renumbered like the order.
struct Order {
  std::uint32_t oid = 0;
  friend bool operator==(const Order&, const Order&) = default;
};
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

// ---------------------------------------------------------------- entity kinds

// pending: the unit's other fields come with the unit record
struct Unit {
  std::uint32_t id = 0;
  friend bool operator==(const Unit&, const Unit&) = default;
};
constexpr auto record_of(const Unit*) { return rec::fields("Unit", rec::field("id", &Unit::id)); }

// pending: the building's other fields come with the building record
struct Building {
  std::uint32_t id = 0;
  friend bool operator==(const Building&, const Building&) = default;
};
constexpr auto record_of(const Building*) { return rec::fields("Building", rec::field("id", &Building::id)); }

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

// A work-spot list: four numbers per spot, so any other length is refused.
struct SpotList {
  static void write(::data::util::msgpack::Writer& w, const std::optional<std::vector<double>>& v);
  static void read(::data::util::msgpack::Reader& r, std::optional<std::vector<double>>& v);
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

  std::vector<Slot> slots_{};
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

// The id of a path's order goes through the order-id renumbering.
template <>
struct data::util::record::Codec<core::sim::entities::path_for::Order> {
  static void write(msgpack::Writer& w, const core::sim::entities::path_for::Order& v) {
    core::state::codec::Oid::write(w, v.oid);
  }
  static void read(msgpack::Reader& r, core::sim::entities::path_for::Order& v) {
    core::state::codec::Oid::read(r, v.oid);
  }
};
