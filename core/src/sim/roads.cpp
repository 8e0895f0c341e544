// Before any header that declares the namespace data::data, inside which the
// state codec's unqualified `data::util` would be looked up.
#include "core/src/state/codec.hpp"

#include "core/src/sim/roads.hpp"

#include <limits>
#include <string>

#include "data/src/util/fatal.hpp"

namespace core::sim::roads {

namespace codec = core::state::codec;

bool RoadMap::set(std::size_t index, std::int32_t player) {
  if (index >= owner.size()) return false;
  const auto byte = static_cast<std::uint8_t>(player + 1);
  if (owner[index] == byte) return false;
  owner[index] = byte;
  log.push_back(index);
  return true;
}

std::vector<std::uint64_t> encode_road_tiles(const std::vector<std::size_t>& tiles,
                                             const std::vector<std::uint8_t>& owner) {
  std::vector<std::uint64_t> out;
  out.reserve(tiles.size() * 2);
  // Unsigned arithmetic wraps, so the first step from -1 is the index + 1.
  std::uint64_t prev = std::numeric_limits<std::uint64_t>::max();
  for (const std::size_t t : tiles) {
    out.push_back(static_cast<std::uint64_t>(t) - prev);
    out.push_back(data::util::at(owner, t));
    prev = t;
  }
  return out;
}

constexpr auto record_of(const RoadMap*) {
  namespace rec = data::util::record;
  return rec::fields("RoadMap", rec::field("w", &RoadMap::w), rec::field("h", &RoadMap::h),
                     rec::field("owner", &RoadMap::owner, rec::via<codec::Blob<std::uint8_t>>),
                     rec::field("log", &RoadMap::log, rec::via<codec::usize_blob>),
                     rec::field("trail", &RoadMap::trail), rec::field("prune_at", &RoadMap::prune_at));
}

namespace {

void check_restored(const RoadMap& m) {
  const bool overflows = m.w != 0 && m.h > std::numeric_limits<std::size_t>::max() / m.w;
  if (overflows || m.owner.size() != m.w * m.h)
    data::util::decode_fail("a road owner layer of the wrong length");
  for (const std::size_t t : m.log) {
    if (t >= m.owner.size()) data::util::decode_fail("a logged road tile off the map");
  }
}

}  // namespace

}  // namespace core::sim::roads

namespace data::util::record {

using core::sim::roads::RoadMap;

void Codec<RoadMap>::write(msgpack::Writer& w, const RoadMap& m) { RecordCodec<RoadMap>::write(w, m); }

void Codec<RoadMap>::read(msgpack::Reader& r, RoadMap& m) {
  RoadMap read;
  RecordCodec<RoadMap>::read(r, read);
  core::sim::roads::check_restored(read);
  m = std::move(read);
}

}  // namespace data::util::record
