// Arbitrary bytes read as a saved record that holds every field codec of the
// saved state, under a restore's context (order ids given fresh process ids,
// crossing memos shared by number): every read either succeeds or fails with
// DecodeError; what reads, written under a capture's context and read and
// written again, gives the same bytes, in the named and the positional form.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/src/sim/entities.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace fz {

namespace rec = data::util::record;
namespace codec = core::state::codec;
namespace mp = data::util::msgpack;

struct Saved {
  bool on = false;
  float f = 0;
  std::optional<bool> maybe;
  std::vector<std::int32_t> grid;
  std::vector<float> heights;
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> sizes;
  std::optional<std::vector<float>> levels;
  std::optional<std::vector<std::uint8_t>> mask;
  std::uint32_t oid = 0;
  codec::opt_oid_pair::Value target;
  codec::S name;
  codec::StaticStrMap stock;
  codec::opt_static_str_array<3>::Value slots{};
  data::util::OrderedSet<codec::S> tags;
  const data::data::types::UnitDef* unit = nullptr;
  const data::data::types::BuildingDef* building = nullptr;
  const data::data::nations::NationDef* nation = nullptr;
  codec::Bag bag{};
  data::data::types::Cost cost;
  codec::memo::Value first;
  codec::memo::Value second;
};
constexpr auto record_of(const Saved*) {
  return rec::fields("Saved",                                                                         //
                     rec::field("on", &Saved::on),                                                    //
                     rec::field("f", &Saved::f),                                                      //
                     rec::field("maybe", &Saved::maybe, rec::dflt),                                   //
                     rec::field("grid", &Saved::grid, rec::via<codec::Blob<std::int32_t>>),           //
                     rec::field("heights", &Saved::heights, rec::via<codec::Blob<float>>),            //
                     rec::field("bytes", &Saved::bytes, rec::via<codec::Blob<std::uint8_t>>),         //
                     rec::field("sizes", &Saved::sizes, rec::via<codec::usize_blob>),                 //
                     rec::field("levels", &Saved::levels, rec::via<codec::opt_f32_blob>, rec::dflt),  //
                     rec::field("mask", &Saved::mask, rec::via<codec::opt_bytes>, rec::dflt),         //
                     rec::field("oid", &Saved::oid, rec::via<codec::Oid>),                            //
                     rec::field("target", &Saved::target, rec::via<codec::opt_oid_pair>),             //
                     rec::field("name", &Saved::name),                                                //
                     rec::field("stock", &Saved::stock, rec::via<codec::static_str_map>),             //
                     rec::field("slots", &Saved::slots, rec::via<codec::opt_static_str_array<3>>),    //
                     rec::field("tags", &Saved::tags),                                                //
                     rec::field("unit", &Saved::unit, rec::via<codec::unit_def>),                     //
                     rec::field("building", &Saved::building, rec::via<codec::building_def>),         //
                     rec::field("nation", &Saved::nation, rec::via<codec::nation_def>),               //
                     rec::field("bag", &Saved::bag, rec::via<codec::bag>),                            //
                     rec::field("cost", &Saved::cost, rec::via<codec::cost>),                         //
                     rec::field("first", &Saved::first, rec::via<codec::memo>),                       //
                     rec::field("second", &Saved::second, rec::via<codec::memo>, rec::dflt));
}

// The bytes of `v` as a capture writes them (blobs inline).
std::vector<std::uint8_t> capture(const Saved& v, bool named) {
  const codec::Scope scope(false);
  if (named) {
    codec::Counted w;
    rec::RecordCodec<Saved>::write(w, v);
    return w.take();
  }
  mp::Writer w(false);
  rec::RecordCodec<Saved>::write(w, v);
  return w.take();
}

// One record read from the front of `bytes`, as a restore reads it.
Saved restore(mp::Bytes bytes) {
  const codec::Scope scope(false);
  mp::Reader r(bytes);
  Saved v;
  rec::RecordCodec<Saved>::read(r, v);
  return v;
}

}  // namespace fz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fz;
  Saved v;
  try {
    v = restore(mp::Bytes(data, size));
  } catch (const data::util::DecodeError&) {
    return 0;
  }
  for (bool named : {true, false}) {
    const std::vector<std::uint8_t> once = capture(v, named);
    Saved again;
    try {
      again = restore(once);
    } catch (const data::util::DecodeError&) {
      __builtin_trap();  // what a capture writes, a restore reads
    }
    if (capture(again, named) != once) __builtin_trap();
  }
  return 0;
}
