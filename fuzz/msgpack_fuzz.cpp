// Arbitrary bytes through the MessagePack reader: every read either succeeds
// or fails with DecodeError; what reads, writes back and reads equal.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/src/sim/entities.hpp"
#include "core/src/sim/tactics.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/record.hpp"

namespace fz {

namespace rec = data::util::record;
namespace codec = core::state::codec;

// A three-valued enum that is read and written by the names given in enum_of; the pair check below
// reads it.
enum class Kind : std::uint8_t { a, b, c };
constexpr auto enum_of(const Kind*) { return rec::names("Kind", {"a", "b", "c"}); }

// Its f field is marked rec::dflt, so a record without "f" still reads. Because f is a double, it
// can hold a NaN.
struct Leaf {
  std::int16_t n = 0;
  std::optional<double> f;
  bool operator==(const Leaf&) const = default;
};
constexpr auto record_of(const Leaf*) {
  return rec::fields("Leaf", rec::field("n", &Leaf::n), rec::field("f", &Leaf::f, rec::dflt));
}

// Unit's operator== always answers true, so two variants that both hold Unit compare equal under
// Top's defaulted ==.
struct Unit {};
inline bool operator==(const Unit&, const Unit&) { return true; }
using Var = std::variant<Unit, Leaf, std::string>;
// The names follow the order of the alternatives, so the std::string alternative reads and writes
// as "Text".
constexpr auto variant_of(const Var*) { return rec::kinds("Var", {"Unit", "Leaf", "Text"}); }

struct Top {
  std::uint32_t id = 0;
  std::string name;
  std::vector<Leaf> leaves;
  std::map<std::string, Kind> kinds;
  std::optional<Var> var;
  std::vector<std::int32_t> blob;
  std::uint32_t oid = 0;
  bool operator==(const Top&) const = default;
};
// blob goes through codec::Blob and oid through codec::Oid, and oid may be absent, so these fields
// reach readers that plain fields do not.
constexpr auto record_of(const Top*) {
  return rec::fields("Top", rec::field("id", &Top::id), rec::field("name", &Top::name),
                     rec::field("leaves", &Top::leaves), rec::field("kinds", &Top::kinds),
                     rec::field("var", &Top::var),
                     rec::field("blob", &Top::blob, rec::via<codec::Blob<std::int32_t>>),
                     rec::field("oid", &Top::oid, rec::via<codec::Oid>, rec::dflt));
}

// What reads writes back, in both forms, to what reads the same. Records with
// float fields compare as bytes, so that a NaN or -inf field survives too.
enum class Same { value, bytes };

template <class T, Same SAME = Same::value>
void check(const std::uint8_t* data, std::size_t size) {
  T v;
  try {
    v = rec::from_msgpack<T>(data::util::msgpack::Bytes(data, size));
  } catch (const data::util::DecodeError&) {
    return;
  }
  // Both written forms are checked: named is passed to to_msgpack as true and then as false.
  for (bool named : {true, false}) {
    const auto bytes = rec::to_msgpack(v, named);
    if constexpr (SAME == Same::bytes) {
      // The bytes are read, written again and compared, so a record holding a NaN still passes
      // even though NaN != NaN.
      if (rec::to_msgpack(rec::from_msgpack<T>(bytes), named) != bytes) __builtin_trap();
    } else {
      if (!(rec::from_msgpack<T>(bytes) == v)) __builtin_trap();
    }
  }
}

// A NaN is the only double that compares unequal to itself. Top is compared with ==, so a NaN in
// any Leaf would fail that check even when the round trip is exact.
bool nan_free(const Top& t) {
  for (const auto& l : t.leaves)
    if (l.f && *l.f != *l.f) return false;
  if (t.var && std::holds_alternative<Leaf>(*t.var)) {
    const auto& f = std::get<Leaf>(*t.var).f;
    if (f && *f != *f) return false;
  }
  return true;
}

}  // namespace fz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fz;
  {
    // This walks the raw input one value after another with skip() until the end or a DecodeError,
    // with no type imposed.
    data::util::msgpack::Reader r(data::util::msgpack::Bytes(data, size));
    try {
      while (!r.at_end()) r.skip();
    } catch (const data::util::DecodeError&) {
    }
  }
  try {
    const Top t = rec::from_msgpack<Top>(data::util::msgpack::Bytes(data, size));
    if (nan_free(t)) {
      for (bool named : {true, false}) {
        if (!(rec::from_msgpack<Top>(rec::to_msgpack(t, named)) == t)) __builtin_trap();
      }
    }
  } catch (const data::util::DecodeError&) {
  }
  check<std::vector<std::string>>(data, size);
  check<std::map<std::uint64_t, std::int64_t>>(data, size);
  check<std::pair<Kind, std::uint8_t>>(data, size);
  check<core::sim::entities::Group, Same::bytes>(data, size);
  check<core::sim::entities::Formation, Same::bytes>(data, size);
  check<core::sim::tactics::Line, Same::bytes>(data, size);
  {
    // A fresh reader runs the string reader and then two blob readers, each starting where the
    // last one stopped; the first DecodeError ends the rest.
    data::util::msgpack::Reader r(data::util::msgpack::Bytes(data, size));
    try {
      codec::StrVisitor::read(r);
      codec::blob_in<std::uint64_t>(r);
      codec::blob_in<float>(r);
    } catch (const data::util::DecodeError&) {
    }
  }
  return 0;
}
