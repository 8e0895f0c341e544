// Field codecs of the saved state: definition references, resource bags and
// costs, static-text tables, ordered sets and JSON text fields.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/state/codec.hpp"
#include "core/src/state/codec_json.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/types.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/record.hpp"
#include "data/tests/msgpack_bytes.hpp"

namespace codec_fields_test {

namespace {

namespace codec = core::state::codec;
namespace mp = data::util::msgpack;
namespace rec = data::util::record;
namespace types = data::data::types;
using testing_bytes::build;
using testing_bytes::Bytes;
using testing_bytes::hex;
using testing_bytes::str_hex;

using testing_bytes::error_of;

// Encodes v through codec C into a fresh byte buffer.
template <class C, class V>
Bytes write_with(const V& v) {
  return build([&](mp::Writer& w) { C::write(w, v); });
}

// Decodes b through codec C into a value-initialized V, reading from the first byte.
template <class C, class V>
V read_with(const Bytes& b) {
  mp::Reader r(b);
  V v{};
  C::read(r, v);
  return v;
}

// Hex text of one msgpack float64, used to build expected encodings.
std::string f64_hex(double d) {
  return hex(build([&](mp::Writer& w) { w.f64(d); }));
}

TEST(StateFieldCodecs, DefinitionReferencesAreTheirIds) {
  const types::UnitDef* unit = &data::data::units::UNIT_DEFS().begin()->second;
  const types::BuildingDef* building = data::data::buildings::BUILDING_DEFS().begin()->second;
  const auto* nation = &data::data::nations::NATION_LIST().front();
  // Definition pointers are written as their id text, and reading looks the id up again, returning
  // the same pointer.
  const Bytes u = write_with<codec::unit_def>(unit);
  const Bytes b = write_with<codec::building_def>(building);
  const Bytes n = write_with<codec::nation_def>(nation);
  EXPECT_EQ(hex(u), str_hex(unit->id));
  EXPECT_EQ(hex(n), str_hex(nation->id));
  EXPECT_EQ((read_with<codec::unit_def, const types::UnitDef*>(u)), unit);
  EXPECT_EQ((read_with<codec::building_def, const types::BuildingDef*>(b)), building);
  EXPECT_EQ((read_with<codec::nation_def, const data::data::nations::NationDef*>(n)), nation);
  // A bin holding the id reads as well.
  const Bytes as_bin = build([&](mp::Writer& w) {
    // The id sent as binary rather than as a string resolves too.
    w.bin(mp::Bytes(reinterpret_cast<const std::uint8_t*>(building->id.data()), building->id.size()));
  });
  EXPECT_EQ((read_with<codec::building_def, const types::BuildingDef*>(as_bin)), building);

  const Bytes x = build([](mp::Writer& w) { w.str("x"); });
  const Bytes number = build([](mp::Writer& w) { w.uint(3); });
  // An unknown id names its kind in the error; a number where an id should be is a type error.
  EXPECT_EQ(error_of([&] { read_with<codec::unit_def, const types::UnitDef*>(x); }), "unknown unit x");
  EXPECT_EQ(error_of([&] { read_with<codec::building_def, const types::BuildingDef*>(x); }),
            "unknown building x");
  EXPECT_EQ(error_of([&] { read_with<codec::nation_def, const data::data::nations::NationDef*>(x); }),
            "unknown nation x");
  EXPECT_EQ(error_of([&] { read_with<codec::unit_def, const types::UnitDef*>(number); }),
            "invalid type: integer `3`, expected a string");
  // A record without its definition cannot be saved.
  mp::Writer w;
  // A null definition throws data::util::Fatal instead of writing anything.
  EXPECT_THROW(codec::unit_def::write(w, nullptr), data::util::Fatal);
}

TEST(StateFieldCodecs, BagsWriteAllSixAmounts) {
  const std::string names[] = {"food", "timber", "metal", "oil", "wealth", "knowledge"};
  std::string zero = "86";
  for (const auto& n : names) zero += str_hex(n) + "cb0000000000000000";
  const Bytes z = write_with<codec::bag>(codec::Bag{});
  // A fixmap header of 1 byte, the six names at 33 characters plus 6 fixstr headers, and six
  // 9-byte float64 values: 1 + 39 + 54 = 94.
  EXPECT_EQ(z.size(), 94u);
  EXPECT_EQ(hex(z), zero);
  EXPECT_EQ((read_with<codec::bag, codec::Bag>(z)), codec::Bag{});

  const codec::Bag some{100, 0, 0, 0, 25.5, 0};
  const std::string h = hex(write_with<codec::bag>(some));
  // Each amount is written as a float64 even when whole, as for food 100 and wealth 25.5.
  EXPECT_NE(h.find(str_hex("food") + "cb4059000000000000"), std::string::npos);
  EXPECT_NE(h.find(str_hex("wealth") + "cb4039800000000000"), std::string::npos);
  EXPECT_EQ((read_with<codec::bag, codec::Bag>(write_with<codec::bag>(some))), some);
}

// Bags and costs read a map of names to numbers the same way.
TEST(StateFieldCodecs, BagsAndCostsReadKnownNamesOnly) {
  struct Case {
    const char* what;
    std::function<void(mp::Writer&)> input;
    codec::Bag bag;
    types::Cost cost;
  };
  auto pairs = [](std::vector<std::pair<std::string, double>> kv) {
    return [kv](mp::Writer& w) {
      w.map(kv.size());
      for (const auto& [k, v] : kv) {
        w.str(k);
        w.f64(v);
      }
    };
  };
  types::Cost food3;
  food3.set(types::Res::food, 3);
  types::Cost metal2;
  metal2.set(types::Res::metal, 2);
  const std::vector<Case> cases = {
      {"integer amount, wrong-case and unknown names",
       [](mp::Writer& w) {
         w.map(3);
         w.str("food");
         w.uint(3);
         w.str("Food");
         w.uint(9);
         w.str("gold");
         w.uint(4);
       },
       {3, 0, 0, 0, 0, 0},
       food3},
      {"a name twice keeps the later", pairs({{"metal", 1}, {"metal", 2}}), {0, 0, 2, 0, 0, 0}, metal2},
      {"empty map", pairs({}), {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes in = build(c.input);
    EXPECT_EQ((read_with<codec::bag, codec::Bag>(in)), c.bag);
    EXPECT_EQ((read_with<codec::cost, types::Cost>(in)), c.cost);
  }
  const Bytes nil_amount = build([](mp::Writer& w) {
    w.map(1);
    w.str("food");
    w.nil();
  });
  const Bytes number_key = build([](mp::Writer& w) {
    w.map(1);
    w.uint(0);
    w.f64(1);
  });
  // Bag and cost share their reading path, so each bad input must fail with the same text in both.
  for (const Bytes* in : {&nil_amount, &number_key}) {
    const std::string bag_error = error_of([&] { read_with<codec::bag, codec::Bag>(*in); });
    EXPECT_FALSE(bag_error.empty());
    EXPECT_EQ(error_of([&] { read_with<codec::cost, types::Cost>(*in); }), bag_error);
  }
  EXPECT_EQ(error_of([&] { read_with<codec::cost, types::Cost>(nil_amount); }),
            "invalid type: unit value, expected f64");
  EXPECT_EQ(error_of([&] { read_with<codec::bag, codec::Bag>(number_key); }),
            "invalid type: integer `0`, expected a string");
}

TEST(StateFieldCodecs, CostsWriteThePresentAmounts) {
  // An empty cost is an empty map, 0x80.
  EXPECT_EQ(write_with<codec::cost>(types::Cost{}), Bytes{0x80});
  types::Cost c;
  c.set(types::Res::timber, 40);
  c.set(types::Res::wealth, 1.5);
  const Bytes b = write_with<codec::cost>(c);
  // Only timber and wealth are written: 1 + (1 + 6 + 9) × 2 = 33 bytes.
  EXPECT_EQ(b.size(), 33u);
  EXPECT_EQ(hex(b),
            "82" + str_hex("timber") + "cb4044000000000000" + str_hex("wealth") + "cb3ff8000000000000");
  EXPECT_EQ((read_with<codec::cost, types::Cost>(b)), c);
  // A present zero is not an absent amount.
  types::Cost zero_food;
  zero_food.set(types::Res::food, 0);
  const Bytes z = write_with<codec::cost>(zero_food);
  // A present zero is written and reads back as present, unlike the absent timber.
  EXPECT_EQ(hex(z), "81" + str_hex("food") + f64_hex(0));
  const types::Cost back = read_with<codec::cost, types::Cost>(z);
  EXPECT_EQ(back.get(types::Res::food), std::optional<double>(0.0));
  EXPECT_FALSE(back.get(types::Res::timber).has_value());
}

TEST(StateFieldCodecs, StaticTextTablesShareTheirTexts) {
  using Arr = codec::opt_static_str_array<>;
  const Arr::Value slots{codec::intern("monarchy"), std::nullopt, codec::intern("republic")};
  const Bytes b = write_with<Arr>(slots);
  // An absent slot is written as nil, c0, between the two texts.
  EXPECT_EQ(hex(b), "93" + str_hex("monarchy") + "c0" + str_hex("republic"));
  EXPECT_EQ((read_with<Arr, Arr::Value>(b)), slots);
  EXPECT_EQ((read_with<Arr, Arr::Value>(Bytes{0x90})), Arr::Value{});
  const Bytes four = build([](mp::Writer& w) {
    w.array(4);
    for (const char* s : {"a", "b", "c", "d"}) w.str(s);
  });
  // Four texts read into a table whose default length keeps only the first three.
  const Arr::Value three = read_with<Arr, Arr::Value>(four);
  EXPECT_EQ(three, (Arr::Value{codec::intern("a"), codec::intern("b"), codec::intern("c")}));

  // A map keeps its order; the same key read in two maps is one text.
  const Bytes m = build([](mp::Writer& w) {
    w.map(3);
    w.str("zz_not_a_definition");
    w.uint(2);
    w.str("farm");
    w.f64(0.5);
    w.str("zz_not_a_definition");
    w.f64(7);
  });
  const auto first = read_with<codec::static_str_map, codec::StaticStrMap>(m);
  const auto second = read_with<codec::static_str_map, codec::StaticStrMap>(m);
  // The repeated key keeps its first place and takes its later value, 7.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first.begin()->first, "zz_not_a_definition");
  EXPECT_EQ(first.begin()->second, 7.0);
  // Keys are interned, so two separate reads share one text buffer.
  EXPECT_EQ(first.begin()->first.data(), second.begin()->first.data());
  // Writing back follows the kept order, not key order.
  EXPECT_EQ(write_with<codec::static_str_map>(first), build([](mp::Writer& w) {
              w.map(2);
              w.str("zz_not_a_definition");
              w.f64(7);
              w.str("farm");
              w.f64(0.5);
            }));
}

TEST(StateFieldCodecs, OrderedSetsKeepTheirOrder) {
  using Set = data::util::OrderedSet<std::int64_t>;
  Set s;
  for (std::int64_t v : {9, -3, 4}) s.insert(v);
  const Bytes b = rec::to_msgpack(s);
  // The set is written as an array in insertion order, so -3 becomes the negative fixint 0xfd.
  EXPECT_EQ(b, (Bytes{0x93, 0x09, 0xfd, 0x04}));
  const Set back = rec::from_msgpack<Set>(b);
  EXPECT_EQ(std::vector<std::int64_t>(back.begin(), back.end()), (std::vector<std::int64_t>{9, -3, 4}));
  // A repeated element keeps its first place; an optional set may be nil.
  const Set dup = rec::from_msgpack<Set>(Bytes{0x93, 0x04, 0x09, 0x04});
  EXPECT_EQ(std::vector<std::int64_t>(dup.begin(), dup.end()), (std::vector<std::int64_t>{4, 9}));
  EXPECT_FALSE(rec::from_msgpack<std::optional<Set>>(Bytes{0xc0}).has_value());
  // Only a sequence is read as a set; a map is refused.
  EXPECT_EQ(error_of([] { rec::from_msgpack<Set>(Bytes{0x80}); }), "invalid type: map, expected a sequence");
  using Texts = data::util::OrderedSet<codec::S>;
  const Texts t = rec::from_msgpack<Texts>(build([](mp::Writer& w) {
    w.array(2);
    w.str("b");
    w.str("a");
  }));
  // Text sets keep insertion order too and can be searched by string_view.
  EXPECT_EQ(*t.begin(), "b");
  EXPECT_TRUE(t.contains(std::string_view("a")));
}

struct Options {
  std::string mode;
  std::uint32_t seed = 0;
  bool operator==(const Options&) const = default;
};
// Describes Options' fields to the record layer, which the json codec uses for its JSON text.
constexpr auto record_of(const Options*) {
  return rec::fields("Options", rec::field("mode", &Options::mode), rec::field("seed", &Options::seed));
}

TEST(StateFieldCodecs, JsonFieldsAreOneText) {
  using J = codec::json<Options>;
  const Options o{"fierce", 7};
  // The whole record travels as one msgpack string holding its JSON.
  const Bytes b = write_with<J>(o);
  EXPECT_EQ(b, build([](mp::Writer& w) { w.str(R"({"mode":"fierce","seed":7})"); }));
  EXPECT_EQ((read_with<J, Options>(b)), o);
  const std::string two = R"({"mode":"a","seed":1} {"mode":"b","seed":2})";
  const std::string expected = error_of([&] { rec::from_json<Options>(two); });
  EXPECT_NE(expected.find("trailing characters"), std::string::npos);
  // Decoding goes through rec::from_json, so two records in one text and a cut-off text fail with
  // its exact error.
  EXPECT_EQ(error_of([&] { read_with<J, Options>(build([&](mp::Writer& w) { w.str(two); })); }), expected);
  EXPECT_EQ(error_of([&] { read_with<J, Options>(build([](mp::Writer& w) { w.str("{\"mode\":"); })); }),
            error_of([] { rec::from_json<Options>("{\"mode\":"); }));
}

}  // namespace

}  // namespace codec_fields_test
