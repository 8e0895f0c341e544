// The map vocabulary inside JSON and MessagePack records: enumerations by
// name, MapNode and Start in object and array form, and the errors.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/map/terrain.hpp"
#include "data/src/util/record.hpp"

namespace map_vocab_test {

namespace t = data::map::terrain;
namespace rec = data::util::record;
using data::util::DecodeError;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The error text of reading `text` as T from JSON ("" when it reads).
template <class T>
std::string json_error(const std::string& text) {
  // Only DecodeError is caught. Any other exception escapes and fails the test instead of being
  // read as an error message.
  try {
    rec::from_json<T>(text);
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "";
}

// Works like json_error, but reads MessagePack bytes. An empty result means the bytes decoded
// without error.
template <class T>
std::string msgpack_error(const Bytes& bytes) {
  try {
    rec::from_msgpack<T>(bytes);
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "";
}

// Passes when needle occurs anywhere in haystack, so a case can pin just a fragment of the
// message. An empty needle is found at position 0 and always passes, which leaves only the
// non-empty check in the loops below.
#define EXPECT_HAS(haystack, needle) \
  EXPECT_NE(std::string(haystack).find(needle), std::string::npos) << (haystack)

}  // namespace

// For every listed value of each of the five enumerations, the record layer's name_of must give
// the same text as terrain's as_str.
TEST(MapVocab, NamesAgreeWithAsStr) {
  for (auto v : t::ALL_MAP_TYPES) EXPECT_EQ(rec::name_of(v), t::as_str(v));
  for (auto v : t::ALL_MAP_SIZES) EXPECT_EQ(rec::name_of(v), t::as_str(v));
  for (auto v : t::ALL_BIOMES) EXPECT_EQ(rec::name_of(v), t::as_str(v));
  for (auto v : t::ALL_DISTRIBUTIONS) EXPECT_EQ(rec::name_of(v), t::as_str(v));
  for (auto v : t::ALL_NODE_KINDS) EXPECT_EQ(rec::name_of(v), t::as_str(v));
}

// Enumerations are written as bare JSON strings. Reading also accepts the one-entry object form
// whose value is null.
TEST(MapVocab, EnumerationsInJson) {
  EXPECT_EQ(rec::to_json(t::MapType::world), "\"world\"");
  EXPECT_EQ(rec::to_json(t::MapSize::gigantic), "\"gigantic\"");
  EXPECT_EQ(rec::to_value(t::Distribution::pockets), nlohmann::json("pockets"));
  EXPECT_EQ(rec::to_value(t::NodeKind::fish), nlohmann::json("fish"));

  EXPECT_EQ(rec::from_json<t::MapType>("\"world\""), t::MapType::world);
  EXPECT_EQ(rec::from_json<t::MapType>("{\"world\": null}"), t::MapType::world);
  EXPECT_EQ(rec::from_json<t::Distribution>("\"clustered\""), t::Distribution::clustered);
  EXPECT_EQ(rec::from_json<t::Biome>("\"tundra\""), t::Biome::tundra);
  EXPECT_EQ(rec::from_json<t::MapSize>("\"tiny\""), t::MapSize::tiny);

  struct Case {
    std::string text;
    std::string error;
  };
  // Every case must fail. An empty expected text means only the failure is checked. Names are
  // matched exactly, so a capital letter or a leading space is enough to reject `World` and `
  // world`. A numeric 1 as the object's value fails, and so does a second entry.
  const Case cases[] = {
      {"\"World\"",
       "unknown variant `World`, expected one of `continental`, `lakes`, `highlands`, `mediterranean`, "
       "`world`, `archipelago`"},
      {"\" world\"", "unknown variant ` world`"},
      {"4", "expected enum MapType"},
      {"null", "expected enum MapType"},
      {"{\"world\": 1}", ""},  // a one-entry object must hold null
      {"{\"world\": null, \"lakes\": null}", ""},
  };
  for (const Case& c : cases) {
    const std::string e = json_error<t::MapType>(c.text);
    EXPECT_FALSE(e.empty()) << c.text;
    EXPECT_HAS(e, c.error);
  }
  // The unknown-variant message of each enumeration lists that enumeration's own names in a fixed
  // order.
  EXPECT_HAS(json_error<t::MapSize>("\"Huge\""),
             "expected one of `tiny`, `small`, `medium`, `large`, `huge`, `gigantic`");
  EXPECT_HAS(json_error<t::Biome>("\"desert\""), "expected one of `temperate`, `arid`, `tundra`");
  EXPECT_HAS(json_error<t::Distribution>("\"Even\""), "expected one of `even`, `pockets`, `clustered`");
  EXPECT_HAS(json_error<t::Biome>("[]"), "expected enum Biome");
  EXPECT_HAS(json_error<t::NodeKind>("true"), "expected enum NodeKind");
}

// An index at or past the number of variants fails, and the message gives the allowed range: 5 for
// NodeKind, 6 for MapType, 3 for Biome. The other malformed values fail with a variant-identifier
// error, including the one the comment marks as -1.
TEST(MapVocab, EnumerationsInMessagePack) {
  EXPECT_EQ(rec::to_msgpack(t::NodeKind::oil), (Bytes{0xa3, 'o', 'i', 'l'}));
  EXPECT_EQ(rec::to_msgpack(t::NodeKind::ruins), (Bytes{0xa5, 0x72, 0x75, 0x69, 0x6e, 0x73}));

  EXPECT_EQ(rec::from_msgpack<t::NodeKind>(Bytes{0xa5, 'r', 'u', 'i', 'n', 's'}), t::NodeKind::ruins);
  EXPECT_EQ(rec::from_msgpack<t::NodeKind>(Bytes{0xc4, 0x04, 'f', 'i', 's', 'h'}), t::NodeKind::fish);
  EXPECT_EQ(rec::from_msgpack<t::NodeKind>(Bytes{0x04}), t::NodeKind::ruins);
  EXPECT_EQ(rec::from_msgpack<t::MapType>(Bytes{0x05}), t::MapType::archipelago);
  EXPECT_EQ(rec::from_msgpack<t::Biome>(Bytes{0x81, 0xa4, 'a', 'r', 'i', 'd', 0xc0}), t::Biome::arid);
  EXPECT_EQ(rec::from_msgpack<t::Biome>(Bytes{0x81, 0x02, 0xc0}), t::Biome::tundra);

  struct Case {
    Bytes bytes;
    std::string error;
  };
  const Case node_kind[] = {
      {{0x05}, "variant index 0 <= i < 5"},
      {{0xc0}, "variant identifier"},
      {{0xc3}, "variant identifier"},
      {{0xff}, "variant identifier"},  // -1
      {{0xcb, 0x40, 0, 0, 0, 0, 0, 0, 0}, "variant identifier"},
      {{0xa4, 'g', 'o', 'l', 'd'}, "expected one of `metal`, `oil`, `fish`, `rare`, `ruins`"},
  };
  for (const Case& c : node_kind) EXPECT_HAS(msgpack_error<t::NodeKind>(c.bytes), c.error);
  EXPECT_HAS(msgpack_error<t::MapType>(Bytes{0x06}), "variant index 0 <= i < 6");
  EXPECT_HAS(msgpack_error<t::Biome>(Bytes{0x03}), "variant index 0 <= i < 3");
  EXPECT_HAS(msgpack_error<t::Biome>(Bytes{0xcc, 0xff}), "variant index 0 <= i < 3");
}

// A MapNode reads from an object with its fields in any order. Unknown fields are ignored, and
// rare and rich may be absent or null. Integral numbers such as 2.0 are accepted for size. It also
// reads from an array of exactly six values in the order kind, rare, rich, tx, tz, size.
TEST(MapVocab, MapNodeFromJson) {
  const t::MapNode plain{
      .kind = t::NodeKind::metal, .rare = std::nullopt, .rich = std::nullopt, .tx = 10, .tz = 12, .size = 3};
  const std::string base = R"({"kind": "metal", "tx": 10, "tz": 12, "size": 3)";
  EXPECT_EQ(rec::from_json<t::MapNode>(base + "}"), plain);
  EXPECT_EQ(rec::from_json<t::MapNode>(base + R"(, "rich": null})"), plain);
  EXPECT_EQ(rec::from_json<t::MapNode>(base + R"(, "extra": 1})"), plain);
  EXPECT_EQ(
      rec::from_json<t::MapNode>(R"({"size": 2.0, "tz": 4.5, "rare": "gems", "rich": 2, "tx": -1,
                                          "kind": "rare", "more": {"a": [1]}})"),
      (t::MapNode{.kind = t::NodeKind::rare, .rare = "gems", .rich = 2.0, .tx = -1, .tz = 4.5, .size = 2}));
  EXPECT_EQ(
      rec::from_json<t::MapNode>(R"(["oil", null, 1.5, 7, 8, 2])"),
      (t::MapNode{.kind = t::NodeKind::oil, .rare = std::nullopt, .rich = 1.5, .tx = 7, .tz = 8, .size = 2}));

  struct Case {
    std::string text;
    std::string error;
  };
  // Each text must fail. When several required fields are missing, the message names the first one
  // in the order kind, tx, tz, size. A repeated key fails even when its first value was null.
  // Other failures are arrays of five or seven values, a bare string, a numeric field given as a
  // string, and a null size.
  const Case cases[] = {
      {R"({"kind": "metal", "tx": 10, "tz": 12})", "missing field `size`"},
      {R"({"size": 3, "rare": "x"})", "missing field `kind`"},
      {R"({"kind": "metal", "size": 3})", "missing field `tx`"},
      {R"({"kind": "metal", "tx": 1, "size": 3})", "missing field `tz`"},
      {R"({"kind": "gold", "tx": 1, "tz": 1, "size": 3})",
       "unknown variant `gold`, expected one of `metal`, `oil`, `fish`, `rare`, `ruins`"},
      {base + R"(, "tx": 11})", "duplicate field `tx`"},
      {base + R"(, "rare": null, "rare": "x"})", "duplicate field `rare`"},
      {R"(["oil", null, null, 7, 8])", "expected struct MapNode with 6 elements"},
      {R"(["oil", null, null, 7, 8, 2, 9])", ""},
      {"\"metal\"", "expected struct MapNode"},
      {base + R"(, "tx": "10"})", ""},
      {R"({"kind": "metal", "tx": 10, "tz": 12, "size": null})", ""},
  };
  for (const Case& c : cases) {
    const std::string e = json_error<t::MapNode>(c.text);
    EXPECT_FALSE(e.empty()) << c.text;
    EXPECT_HAS(e, c.error);
  }
}

// A Start reads from a two-element array [x, z] or from an object with x and z, in which an extra
// key such as y is ignored. Both forms may be mixed inside one list.
TEST(MapVocab, StartFromJson) {
  EXPECT_EQ(rec::from_json<t::Start>("[12.5, 40]"), (t::Start{12.5, 40.0}));
  EXPECT_EQ(rec::from_json<t::Start>(R"({"z": 3, "x": -1.25, "y": 9})"), (t::Start{-1.25, 3.0}));
  EXPECT_EQ(rec::from_json<std::vector<t::Start>>(R"([[1, 2], {"x": 3, "z": 4}])"),
            (std::vector<t::Start>{{1, 2}, {3, 4}}));
  EXPECT_HAS(json_error<t::Start>(R"({"x": 1})"), "missing field `z`");
  EXPECT_HAS(json_error<t::Start>("[1]"), "expected struct Start with 2 elements");
  // A third array element is rejected, though the wording of the message is not pinned.
  EXPECT_FALSE(json_error<t::Start>("[1, 2, 3]").empty());
  EXPECT_HAS(json_error<t::Start>(R"({"x": 1, "x": 2, "z": 0})"), "duplicate field `x`");
  EXPECT_HAS(json_error<t::Start>("7"), "expected struct Start");
}

// The macro is this file's own: unity builds compile other test files after it.
#undef EXPECT_HAS

}  // namespace map_vocab_test
