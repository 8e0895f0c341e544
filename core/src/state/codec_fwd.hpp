#pragma once
// What a record's declaration needs of the saved-state codec (codec.hpp):
// the interned text `S`, the resource bag, and the field codecs that saved
// records name with `rec::via<...>`, declared but not defined. Headers that
// declare saved records include this one; the files that write or read
// saved forms include codec.hpp, which holds the writer, the codec context,
// blobs and the reading helpers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack
namespace data::data::types {
struct UnitDef;
struct BuildingDef;
struct Cost;
}  // namespace data::data::types
namespace data::data::nations {
struct NationDef;
}  // namespace data::data::nations
namespace core::sim::entities {
struct CrossingMemo;
}  // namespace core::sim::entities

namespace core::state::codec {

namespace msgpack = ::data::util::msgpack;

// ---------------------------------------------------------------- interned texts

// A text that lives as long as the process; equal texts read from saves
// share one copy (or the definition's own id text).
class S {
 public:
  constexpr S() = default;
  std::string_view view() const { return v_; }
  const char* data() const { return v_.data(); }
  std::size_t size() const { return v_.size(); }
  bool empty() const { return v_.empty(); }
  operator std::string_view() const { return v_; }
  friend bool operator==(const S& a, const S& b) { return a.v_ == b.v_; }
  friend bool operator==(const S& a, std::string_view b) { return a.v_ == b; }

 private:
  friend S intern(std::string_view text);
  explicit constexpr S(std::string_view v) : v_(v) {}
  std::string_view v_;
};

S intern(std::string_view text);

// ---------------------------------------------------------------- order ids

// An order-id field: the id goes through the renumbering of codec.hpp
// (`oid_out`, `oid_in`).
struct Oid {
  static void write(msgpack::Writer& w, std::uint32_t v);
  static void read(msgpack::Reader& r, std::uint32_t& v);
};

// nil, or [order id, value].
struct opt_oid_pair {
  using Value = std::optional<std::pair<std::uint32_t, double>>;
  static void write(msgpack::Writer& w, const Value& v);
  static void read(msgpack::Reader& r, Value& v);
};

// ---------------------------------------------------------------- shared crossing memos

// A move order's optional shared crossing memo (null: none). In a capture
// the first holder of a memo writes {"n": its number, "m": the map} and
// later holders {"n": number, "m": nil}, numbers 0, 1, ... by first meeting;
// the memo's lock is held while its map is written. In a restore a map
// registers a new memo under "n" when "n" is the next number, and a nil
// "m" shares the memo registered under "n" ("crossing memo 3 used before it
// is given" when there is none). Outside a capture every holder writes
// {"n": 0, "m": map}; outside a restore every read gives a fresh empty memo.
struct memo {
  using Value = std::shared_ptr<core::sim::entities::CrossingMemo>;
  static void write(msgpack::Writer& w, const Value& v);
  static void read(msgpack::Reader& r, Value& v);
};

// ---------------------------------------------------------------- definition references

// A record refers to a definition by a pointer into its table, which lives
// as long as the process; the saved form is the definition's id. Reading
// resolves the id and fails with "unknown unit x" (building, nation) when the
// table has no such id. A null reference is a broken invariant.
struct unit_def {
  static void write(msgpack::Writer& w, const ::data::data::types::UnitDef* d);
  static void read(msgpack::Reader& r, const ::data::data::types::UnitDef*& d);
};
struct building_def {
  static void write(msgpack::Writer& w, const ::data::data::types::BuildingDef* d);
  static void read(msgpack::Reader& r, const ::data::data::types::BuildingDef*& d);
};
struct nation_def {
  static void write(msgpack::Writer& w, const ::data::data::nations::NationDef* d);
  static void read(msgpack::Reader& r, const ::data::data::nations::NationDef*& d);
};

// ---------------------------------------------------------------- resource amounts

// Six amounts in resource order (food, timber, metal, oil, wealth, knowledge).
using Bag = std::array<double, 6>;

// Always all six names with a float 64 each (94 bytes). Reading takes a map
// of texts to numbers: names that are no resource are dropped, a name given
// twice keeps its last value, resources not named stay 0.
struct bag {
  static void write(msgpack::Writer& w, const Bag& b);
  static void read(msgpack::Reader& r, Bag& b);
};

// Only the present amounts, as the definitions write a cost. Reading is the
// bag's, starting from nothing present; unlike the definitions' reader, an
// amount must be a number (nil is refused, not taken as absent).
struct cost {
  static void write(msgpack::Writer& w, const ::data::data::types::Cost& c);
  static void read(msgpack::Reader& r, ::data::data::types::Cost& c);
};

}  // namespace core::state::codec

// Static texts as keys of the insertion-ordered maps and sets.
template <>
struct data::util::FxHash<core::state::codec::S> : ::data::util::FxHash<std::string_view> {};

// `S` as a plain field type: written as str, read as a string of valid UTF-8
// and interned (codec.cpp).
template <>
struct data::util::record::Codec<core::state::codec::S> {
  static void write(::data::util::msgpack::Writer& w, const core::state::codec::S& s);
  static void read(::data::util::msgpack::Reader& r, core::state::codec::S& s);
};
