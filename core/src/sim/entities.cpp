#include "core/src/sim/entities.hpp"

#include <string>

#include "data/src/util/fatal.hpp"
#include "data/src/util/record.hpp"

namespace core::sim::entities {

SharedMemo new_crossing_memo() { return std::make_shared<CrossingMemo>(); }

ResourceNode ResourceNode::from_map(std::uint32_t id, const data::map::terrain::MapNode& n) {
  using data::map::terrain::NodeKind;
  ResourceNode r;
  r.id = id;
  r.node_kind = n.kind;
  r.rare = n.rare;
  r.tx = n.tx;
  r.tz = n.tz;
  r.size = n.size != 0 ? n.size : (n.kind == NodeKind::metal ? 3.0 : 2.0);
  r.x = r.tx + r.size * 0.5;
  r.z = r.tz + r.size * 0.5;
  r.rich = n.rich && *n.rich != 0 ? *n.rich : 1.0;
  return r;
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

std::uint32_t id_of(const Entity& e) {
  return std::visit([](const auto& box) { return box->id; }, e);
}

// ---------------------------------------------------------------- the store

void Entities::set(std::uint32_t id, Entity e) {
  if (id >= slots_.size()) slots_.resize(static_cast<std::size_t>(id) + 1);
  Slot& s = slots_[id];
  if (!s) ++live_;
  s = std::move(e);
}

bool Entities::remove(std::uint32_t id) {
  if (id >= slots_.size() || !slots_[id]) return false;
  slots_[id].reset();
  --live_;
  return true;
}

namespace {

template <class T>
T& must(T* p, const char* what, std::uint32_t id) {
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
CV_ENTITY_CODEC_BODY(Crossing)
CV_ENTITY_CODEC_BODY(Post)
CV_ENTITY_CODEC_BODY(Order)
CV_ENTITY_CODEC_BODY(Unit)
CV_ENTITY_CODEC_BODY(Building)
CV_ENTITY_CODEC_BODY(ResourceNode)
#undef CV_ENTITY_CODEC_BODY

// The live count is known before the first entity, so the entities go
// straight into the writer.
void Codec<ents::Entities>::write(msgpack::Writer& w, const ents::Entities& v) {
  w.array(v.live_count());
  for (const auto& slot : v.slots()) {
    if (slot) Codec<ents::Entity>::write(w, *slot);
  }
}

// Each entity is put under its own id; a later one of the same id replaces
// the earlier. Ids at or above the ceiling are refused before any slot is
// made for them.
void Codec<ents::Entities>::read(msgpack::Reader& r, ents::Entities& v) {
  ents::Entities out;
  const std::size_t n = r.enter_array("a sequence");
  for (std::size_t i = 0; i < n; ++i) {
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
