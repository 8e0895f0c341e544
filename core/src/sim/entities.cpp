/*
 * Builds entity records from their creation inputs, keeps the id-indexed store of units, buildings
 * and resource nodes, and expands their saved-form codecs. new_unit, new_building and
 * ResourceNode::from_map fill records that Entities::set puts under their own id. unit, building
 * and node look records up and stop with a fatal error when one is absent. Reading checks the
 * values that later code indexes by: tier range, spot lists of four, unit paths of pairs, and
 * entity ids below the ceiling.
 */
#include "core/src/sim/entities.hpp"

#include <algorithm>
#include <string>

#include "core/src/sim/placement.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::sim::entities {

// fetch_add returns the previous value, so the first order made gets 1 and each later one the next
// id.
Order::Order(OrderKind k) : oid(NEXT_OID.fetch_add(1)), kind(std::move(k)) {}

// Uses the private default constructor, so a blank for a reader to fill leaves NEXT_OID untouched.
Order blank_of(const Order*) { return Order(); }

SharedMemo new_crossing_memo() { return std::make_shared<CrossingMemo>(); }

ResourceNode ResourceNode::from_map(std::uint32_t id, const data::map::terrain::MapNode& n) {
  ResourceNode r;
  r.id = id;
  r.node_kind = n.kind;
  r.rare = n.rare;
  r.tx = n.tx;
  r.tz = n.tz;
  // A map size of 0 means the kind's default size.
  r.size = n.size != 0 ? n.size : data::map::terrain::node_size(n.kind);
  // The centre of the footprint: tx 10 with size 3 gives x 11.5.
  r.x = r.tx + r.size * 0.5;
  r.z = r.tz + r.size * 0.5;
  // An absent or zero richness becomes 1.0.
  r.rich = n.rich && *n.rich != 0 ? *n.rich : 1.0;
  return r;
}

Unit new_unit(const NewUnit& n) {
  Unit u;
  u.id = n.id;
  u.owner = n.owner;
  u.def = n.def;
  // Without a definition the type stays empty and craft is 0.
  u.typ = n.def ? codec::intern(n.def->id) : codec::S{};
  u.x = n.x;
  u.z = n.z;
  u.hp = n.max_hp;
  u.last_x = n.x;
  u.last_z = n.z;
  u.order = Order(order_kind::Idle{});
  // Staggers the first scan by id modulo 5: unit 12 made at tick 100 first scans at 102.
  u.scan_at = n.tick + static_cast<double>(n.id % 5);
  u.craft = n.def && n.def->craft ? *n.def->craft : 0.0;
  u.still_since = n.tick;
  return u;
}

Building new_building(const NewBuilding& n, const ::data::map::terrain::GameMap& map) {
  // The definition is required because its id, size and placement are read below.
  if (!n.def) ::data::util::fatal("a building without its definition");
  const auto& def = *n.def;
  Building b;
  b.id = n.id;
  b.owner = n.owner;
  b.typ = codec::intern(def.id);
  b.def = n.def;
  b.tx = n.tx;
  b.tz = n.tz;
  b.size = def.size;
  b.x = b.tx + b.size / 2;
  b.z = b.tz + b.size / 2;
  b.max_hp = n.max_hp;
  // An unbuilt building starts at a tenth of its maximum, rounded, but never below 1: max_hp 250
  // gives 25, and max_hp 4 gives 1.
  b.hp = n.built ? n.max_hp : std::max(1.0, ::data::util::js::round(n.max_hp * 0.1));
  b.built = n.built;
  b.progress = n.built ? 1 : 0;
  b.rally_x = b.x;
  // The rally point is two tiles past the footprint's far z edge: tz 10 with size 3 gives 15.
  b.rally_z = b.tz + b.size + 2;
  // Only oil-deposit placements on water count as offshore.
  b.offshore = def.placement == ::data::data::types::Placement::oilDeposit &&
               core::sim::placement::is_offshore(map, b.tx, b.tz, b.size);
  // A city is its own city_id and records its founder and name.
  if (def.id == "city") {
    b.city_id = n.id;
    b.founder = n.owner;
    b.name = n.city_name;
  }
  return b;
}

void Tier::write(::data::util::msgpack::Writer& w, std::uint64_t v) { w.uint(v); }

void Tier::read(::data::util::msgpack::Reader& r, std::uint64_t& v) {
  // Reads any u64 first, so the range check can name the bad value.
  const std::uint64_t t = r.uint(UINT64_MAX, "u64");
  if (t > 2)
    ::data::util::decode_fail("invalid value: integer `" + std::to_string(t) +
                              "`, expected a city tier 0 <= i < 3");
  v = t;
}

void SpotList::write(data::util::msgpack::Writer& w, const std::optional<std::vector<double>>& v) {
  data::util::record::Codec<std::optional<std::vector<double>>>::write(w, v);
}

void SpotList::read(data::util::msgpack::Reader& r, std::optional<std::vector<double>>& v) {
  data::util::record::Codec<std::optional<std::vector<double>>>::read(r, v);
  // A spot is picked as k modulo the spot count: a partial spot would break it.
  if (v && v->size() % 4 != 0)
    data::util::decode_fail("invalid length " + std::to_string(v->size()) +
                            ", expected a list of work spots of 4 numbers each");
}

double work_slots(const Building& b) {
  // A positive per-building count overrides the type's workers value.
  if (b.slots > 0) return b.slots;
  return b.def != nullptr ? b.def->workers.value_or(0) : 0;
}

std::uint32_t id_of(const Entity& e) {
  return std::visit([](const auto& box) { return box->id; }, e);
}

// ---------------------------------------------------------------- the store

void Entities::set(std::uint32_t id, Entity e) {
  // Putting id 9 into 4 slots grows the store to 10, and slots 4 to 8 stay empty.
  if (id >= slots_.size()) slots_.resize(static_cast<std::size_t>(id) + 1);
  Slot& s = slots_[id];
  // The live count rises only when an empty slot is filled, so replacing an occupant keeps it
  // unchanged.
  if (!s) ++live_;
  s = std::move(e);
}

bool Entities::remove(std::uint32_t id) {
  // An unknown id or an empty slot returns false and leaves the live count unchanged.
  if (id >= slots_.size() || !slots_[id]) return false;
  slots_[id].reset();
  --live_;
  return true;
}

namespace {

template <class T>
T& must(T* p, const char* what, std::uint32_t id) {
  // Produces messages such as "no unit 7".
  if (!p) data::util::fatal(std::string("no ") + what + " " + std::to_string(id));
  return *p;
}

}  // namespace

const Unit& Entities::unit(std::uint32_t id) const { return must(find_unit(id), "unit", id); }
Unit& Entities::unit(std::uint32_t id) { return must(find_unit(id), "unit", id); }
const Building& Entities::building(std::uint32_t id) const { return must(find_building(id), "building", id); }
Building& Entities::building(std::uint32_t id) { return must(find_building(id), "building", id); }
const ResourceNode& Entities::node(std::uint32_t id) const { return must(find_node(id), "node", id); }
ResourceNode& Entities::node(std::uint32_t id) { return must(find_node(id), "node", id); }

}  // namespace core::sim::entities

// ---------------------------------------------------------------- codecs

namespace data::util::record {

namespace ents = core::sim::entities;

#define CV_ENTITY_CODEC_BODY(T)                                                                           \
  void Codec<ents::T>::write(msgpack::Writer& w, const ents::T& v) { RecordCodec<ents::T>::write(w, v); } \
  void Codec<ents::T>::read(msgpack::Reader& r, ents::T& v) { RecordCodec<ents::T>::read(r, v); }
// Each body forwards to RecordCodec's field-by-field form. Unit is written out separately because
// its read adds a path check.
CV_ENTITY_CODEC_BODY(Crossing)
CV_ENTITY_CODEC_BODY(Post)
CV_ENTITY_CODEC_BODY(Group)
CV_ENTITY_CODEC_BODY(FormationSlot)
CV_ENTITY_CODEC_BODY(Formation)
CV_ENTITY_CODEC_BODY(Order)
CV_ENTITY_CODEC_BODY(Building)
CV_ENTITY_CODEC_BODY(ResourceNode)
#undef CV_ENTITY_CODEC_BODY

void Codec<ents::Unit>::write(msgpack::Writer& w, const ents::Unit& v) {
  RecordCodec<ents::Unit>::write(w, v);
}

// A path is walked pair by pair up to `path_idx`: an odd length or an index
// past the end would be read out of range later, so such a unit is refused.
void Codec<ents::Unit>::read(msgpack::Reader& r, ents::Unit& v) {
  RecordCodec<ents::Unit>::read(r, v);
  if (!v.path) return;
  const std::size_t n = v.path->size();
  if (n % 2 != 0) decode_fail("invalid length " + std::to_string(n) + ", expected a path of x and z pairs");
  // A path of 6 numbers holds 3 waypoints, so path_idx may be 0 to 3, where 3 means every waypoint
  // is passed.
  if (v.path_idx > n / 2) {
    decode_fail("invalid value: path_idx `" + std::to_string(v.path_idx) + "`, expected at most " +
                std::to_string(n / 2) + " (the waypoints of the path)");
  }
}

// The live count is known before the first entity, so the entities go
// straight into the writer.
void Codec<ents::Entities>::write(msgpack::Writer& w, const ents::Entities& v) {
  // The array length must equal the number of non-empty slots the loop writes, which live_ counts.
  w.array(v.live_count());
  for (const auto& slot : v.slots()) {
    if (slot) Codec<ents::Entity>::write(w, *slot);
  }
}

// Each entity is put under its own id; a later one of the same id replaces
// the earlier. Ids at or above the ceiling are refused before any slot is
// made for them.
void Codec<ents::Entities>::read(msgpack::Reader& r, ents::Entities& v) {
  // Entities are gathered in a fresh store, and v is assigned only after the whole array has been
  // read.
  ents::Entities out;
  const std::size_t n = r.enter_array("a sequence");
  for (std::size_t i = 0; i < n; ++i) {
    // The kind held by the entity is whatever the saved form names; the blank only gives the
    // reader something to fill.
    ents::Entity e = blank<ents::Entity>();
    Codec<ents::Entity>::read(r, e);
    const std::uint32_t id = ents::id_of(e);
    if (id >= ents::Entities::ID_CEILING) {
      decode_fail("invalid value: entity id " + std::to_string(id) + ", expected an id below " +
                  std::to_string(ents::Entities::ID_CEILING));
    }
    out.set(id, std::move(e));
  }
  r.leave();
  v = std::move(out);
}

}  // namespace data::util::record
