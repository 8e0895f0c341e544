// Scenario records: the JSON forms of the scenario and its entries, sites,
// opening orders, and the saved form of the camera point.

#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/src/scenario_json.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/record.hpp"
#include "data/tests/msgpack_bytes.hpp"
#include "data/tests/round_trip.hpp"

namespace scenario_test {

namespace {

using testing_round_trip::round_trip;

namespace rec = data::util::record;
namespace mp = data::util::msgpack;
namespace sc = core::scenario;
using sc::ScenarioSpec;
using testing_bytes::build;
using testing_bytes::Bytes;
using testing_bytes::hex;

// What a scenario text writes back as, or its failure ("error: ...").
std::string rewrite(const std::string& text) {
  // Parses the text into a ScenarioSpec and writes it straight back, so the output shows which
  // keys survive, in what order, and how numbers print (20 becomes 20.0). A DecodeError is turned
  // into "error: " plus its message instead of escaping, so one bad case does not stop the others
  // in check.
  try {
    return rec::to_json(rec::from_json<ScenarioSpec>(text));
  } catch (const data::util::DecodeError& e) {
    return std::string("error: ") + e.what();
  }
}

// Takes the second read path: nlohmann parses the text first, and the record is then read through
// a Cursor over a Doc. WholeRecordRoundTrips expects the same record as from_json on the raw text.
ScenarioSpec from_buffered(const std::string& text) {
  const data::util::json::Doc doc = data::util::json::Doc::from_value(nlohmann::json::parse(text));
  data::util::json::Cursor c(doc);
  return rec::from_json<ScenarioSpec>(c);
}

// One check case: out is either the exact text written back, or a prefix starting with "error: ".
struct Case {
  std::string in;
  std::string out;  // the text written back, or the start of the failure
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    if (c.out.rfind("error: ", 0) == 0) {
      EXPECT_THAT(rewrite(c.in), ::testing::StartsWith(c.out)) << c.in;
    } else {
      EXPECT_EQ(rewrite(c.in), c.out) << c.in;
    }
  }
}

// Every malformed site and who list fails with one of these untagged-enum messages, whatever its
// shape, so these cases cannot show which alternative came nearest.
const std::string SITE_ERR = "error: data did not match any variant of untagged enum Site";
const std::string WHO_ERR = "error: data did not match any variant of untagged enum Who";

// Already in the writer's own key order and number form (-5.0, 1e21, 0.0, 2.5), so to_json has to
// reproduce it byte for byte. It holds one entry of every list, plus camera and settleTicks.
const char* FULL =
    R"({"resources":[{"owner":0,"set":{"timber":-5.0,"knowledge":1e21}}],"techs":[{"ids":[]}],)"
    R"("relations":[{"a":2,"b":-1,"rel":"allied"}],"buildings":[{"type":"city","at":{"x":1.5,"z":0.0}}],)"
    R"("units":[{"type":"spearman","at":{"near":"capital","dz":-2.0},"count":0.0}],)"
    R"("orders":[{"who":[],"do":"gather","target":"x"}],"camera":{"x":-3.0,"z":4.25},"settleTicks":2.5})";

// Three paths must give the same record: text to record to text, the buffered Doc read, and the
// to_value dump read back.
TEST(Scenario, WholeRecordRoundTrips) {
  const ScenarioSpec s = rec::from_json<ScenarioSpec>(FULL);
  EXPECT_EQ(rec::to_json(s), FULL);
  EXPECT_EQ(from_buffered(FULL), s);
  EXPECT_EQ(rec::from_json<ScenarioSpec>(rec::to_value(s).dump()), s);
  ASSERT_TRUE(s.orders);
  // An empty who array reads as the list alternative, not as a single name.
  EXPECT_EQ(std::get<std::vector<std::string>>(s.orders->at(0).who).size(), 0u);
  // The scenario relations map onto the game's numbers: allied 2, war 1, peace 0.
  EXPECT_EQ(sc::game_relation(sc::ScenarioRel::allied), 2);
  EXPECT_EQ(sc::game_relation(sc::ScenarioRel::war), 1);
  EXPECT_EQ(sc::game_relation(sc::ScenarioRel::peace), 0);
  // The value form sorts keys at every level and leaves absent fields out.
  EXPECT_EQ(rec::to_value(s)["units"][0].dump(),
            R"({"at":{"dz":-2.0,"near":"capital"},"count":0.0,"type":"spearman"})");
}

// The array form fills fields by position: "[[],null,[]]" sets resources and relations, and the
// null leaves techs absent. Nine nulls are more than the fields, so they fail as trailing
// characters. An explicit null counts as absent, keys are case sensitive ("Camera" is ignored),
// and a duplicate key fails even when the first value was null.
TEST(Scenario, ScenarioKeys) {
  check({
      {"{}", "{}"},
      {"[]", "{}"},
      {R"([[],null,[]])", R"({"resources":[],"relations":[]})"},
      {R"({"resources":[]})", R"({"resources":[]})"},
      {R"({"camera":null,"settleTicks":null,"Camera":{"x":1,"z":2}})", "{}"},
      {R"({"settleTicks":20})", R"({"settleTicks":20.0})"},
      {R"({"settleTicks":"20"})", R"(error: invalid type: string "20", expected f64)"},
      {R"({"camera":null,"camera":{"x":1,"z":2}})", "error: duplicate field `camera`"},
      {"[null,null,null,null,null,null,null,null,null]", "error: trailing characters"},
      {"7", "error: invalid type: integer `7`, expected struct ScenarioSpec"},
      {R"("x")", R"(error: invalid type: string "x", expected struct ScenarioSpec)"},
      {R"({"units":{}})", "error: invalid type: map, expected a sequence"},
  });
}

// Inside set, a repeated key keeps its last value (food 2) and a null value is dropped (oil).
// Owner must fit an i32, so 1.5 and 2147483648 are refused. The positional forms need exactly
// their element count, and an enum value also reads from a one-key map with a null value.
TEST(Scenario, ResourcesTechsAndRelations) {
  check({
      {R"({"resources":[{"set":{"food":1,"gold":5,"oil":null,"food":2}}]})",
       R"({"resources":[{"set":{"food":2.0}}]})"},
      {R"({"resources":[[null,{"wealth":0}]]})", R"({"resources":[{"set":{"wealth":0.0}}]})"},
      {R"({"resources":[[]]})", "error: invalid length 0, expected struct ScenarioResources with 2 elements"},
      {R"({"resources":[{"owner":1}]})", "error: missing field `set`"},
      {R"({"resources":[{"set":{"food":"1"}}]})", R"(error: invalid type: string "1", expected f64)"},
      {R"({"resources":[{"owner":1.5,"set":{}}]})",
       "error: invalid type: floating point `1.5`, expected i32"},
      {R"({"resources":[{"owner":2147483648,"set":{}}]})",
       "error: invalid value: integer `2147483648`, expected i32"},
      {R"({"techs":[{"ids":["a","a"],"owner":-1}]})", R"({"techs":[{"owner":-1,"ids":["a","a"]}]})"},
      {R"({"techs":[{"ids":"a"}]})", R"(error: invalid type: string "a", expected a sequence)"},
      {R"({"relations":[{"rel":"war","b":1,"a":0}]})", R"({"relations":[{"a":0,"b":1,"rel":"war"}]})"},
      {R"({"relations":[[0,1,{"peace":null}]]})", R"({"relations":[{"a":0,"b":1,"rel":"peace"}]})"},
      {R"({"relations":[{"a":0,"b":1,"rel":"alliance"}]})",
       "error: unknown variant `alliance`, expected one of `allied`, `war`, `peace`"},
      {R"({"relations":[{"b":1}]})", "error: missing field `a`"},
      {R"({"relations":[[0,1]]})",
       "error: invalid length 2, expected struct ScenarioRelation with 3 elements"},
  });
}

// The positional building needs all six elements and the unit all seven; the five- and six-element
// arrays are refused. Unknown keys such as "Type" are ignored, but a missing required key or a
// repeated key fails. Integer coordinates and counts are written back as f64.
TEST(Scenario, BuildingsAndUnits) {
  check({
      {R"({"buildings":[{"at":{"x":1,"z":2},"type":"farm","Type":3}]})",
       R"({"buildings":[{"type":"farm","at":{"x":1.0,"z":2.0}}]})"},
      {R"({"buildings":[{"type":"farm","at":{"x":1,"z":2},"owner":0,"built":null,"ammo":["x"]}]})",
       R"({"buildings":[{"type":"farm","owner":0,"at":{"x":1.0,"z":2.0},"ammo":["x"]}]})"},
      {R"({"buildings":[["b","farm",null,{"near":"water"},false,null]]})",
       R"({"buildings":[{"id":"b","type":"farm","at":{"near":"water"},"built":false}]})"},
      {R"({"buildings":[["b","farm",null,{"near":"water"},false]]})",
       "error: invalid length 5, expected struct ScenarioBuilding with 6 elements"},
      {R"({"buildings":[{"Type":"farm"}]})", "error: missing field `type`"},
      {R"({"buildings":[{"type":"farm"}]})", "error: missing field `at`"},
      {R"({"buildings":[{"type":"farm","at":{"x":1,"z":2},"type":"farm"}]})",
       "error: duplicate field `type`"},
      {R"({"buildings":[{"type":"farm","at":{"x":1,"z":2},"ammo":[1]}]})",
       "error: invalid type: integer `1`, expected a string"},
      {R"({"units":[{"type":"jet","base":"silo"}]})", "error: missing field `at`"},
      {R"({"units":[{"count":3,"type":"jet","at":{"x":0,"z":0},"exact":false,"id":"g"}]})",
       R"({"units":[{"id":"g","type":"jet","exact":false,"at":{"x":0.0,"z":0.0},"count":3.0}]})"},
      {R"({"units":[[null,"jet",null,-1,{"x":0,"z":0},2.5,"b"]]})",
       R"({"units":[{"type":"jet","owner":-1,"at":{"x":0.0,"z":0.0},"count":2.5,"base":"b"}]})"},
      {R"({"units":[[null,"jet",null,-1,{"x":0,"z":0},2.5]]})",
       "error: invalid length 6, expected struct ScenarioUnit with 7 elements"},
      {R"({"units":[{"type":"jet","at":{"x":0,"z":0},"count":"2"}]})",
       R"(error: invalid type: string "2", expected f64)"},
  });
}

// A site with both x and z is a point, and any near key beside them is dropped. Without a full
// point it must be an anchor, so x next to near is lost. Any other shape, a repeated key, or an
// unknown anchor name fails with SITE_ERR, never with a more specific message.
TEST(Scenario, Sites) {
  // Wraps a site as the camera entry, so each case exercises Site alone.
  auto camera = [](const std::string& site) { return R"({"camera":)" + site + "}"; };
  check({
      {camera(R"({"x":10,"z":20})"), camera(R"({"x":10.0,"z":20.0})")},
      {camera(R"({"x":5,"z":6,"near":"water"})"), camera(R"({"x":5.0,"z":6.0})")},
      {camera(R"({"near":"capital"})"), camera(R"({"near":"capital"})")},
      {camera(R"({"near":"capital","of":0,"dx":0})"), camera(R"({"near":"capital","of":0,"dx":0.0})")},
      {camera(R"({"near":"coast","of":null})"), camera(R"({"near":"coast"})")},
      {camera(R"({"near":{"water":null},"dz":1e-7,"extra":[1]})"), camera(R"({"near":"water","dz":1e-7})")},
      // Half a position falls back to an anchor, which it is not.
      {camera(R"({"x":1,"near":"coast"})"), camera(R"({"near":"coast"})")},
      {camera(R"({"x":1})"), SITE_ERR},
      {camera(R"({"x":null,"z":1})"), SITE_ERR},
      {camera(R"({"x":1,"x":1,"z":1})"), SITE_ERR},
      {camera(R"({"near":"harbour"})"), SITE_ERR},
      {camera(R"({"near":"coast","of":1.5})"), SITE_ERR},
      {camera(R"({"near":"coast","near":"coast"})"), SITE_ERR},
      {camera(R"({"of":1})"), SITE_ERR},
      {camera("[]"), SITE_ERR},
      {camera("[1,2]"), SITE_ERR},
      {camera("3"), SITE_ERR},
      {camera(R"("capital")"), SITE_ERR},
      {R"({"buildings":[{"type":"farm","at":null}]})", SITE_ERR},
      {"{\"camera\":{\"x\":1,\n\"z\":[}}", "error: syntax error"},
  });
  // The failure carries the position of the site.
  EXPECT_EQ(rewrite(camera("[]")), SITE_ERR + " at line 1 column 12");
}

// The positional order reads who, do, at, face, target. Two elements are enough there, while six
// fail as trailing characters. who takes one string or a list of strings and nothing else. Verb
// names are case sensitive, and a verb also reads from a one-key map with a null value.
TEST(Scenario, OpeningOrders) {
  // Wraps the given entries as the orders list.
  auto orders = [](const std::string& list) { return R"({"orders":[)" + list + "]}"; };
  check({
      {orders(R"({"do":"move","who":"a"})"), orders(R"({"who":"a","do":"move"})")},
      {orders(R"({"who":["a"],"do":{"explore":null},"at":null,"x":{"y":[]}})"),
       orders(R"({"who":["a"],"do":"explore"})")},
      {orders(R"({"who":[],"do":"attack","at":{"x":1,"z":2},"face":3,"target":"t"})"),
       orders(R"({"who":[],"do":"attack","at":{"x":1.0,"z":2.0},"face":3.0,"target":"t"})")},
      {orders(R"(["a","recall"])"), orders(R"({"who":"a","do":"recall"})")},
      {orders(R"([["a","b"],"move",null,null,"t"])"),
       orders(R"({"who":["a","b"],"do":"move","target":"t"})")},
      {orders(R"(["a"])"), "error: invalid length 1, expected struct ScenarioOrder with 5 elements"},
      {orders(R"(["a","move",null,null,null,null])"), "error: trailing characters"},
      {orders(R"({"who":"a","do":"Move"})"),
       "error: unknown variant `Move`, expected one of `move`, `attackMove`, `attack`, `recall`, `ground`, "
       "`defend`, `trade`, `explore`, `build`, `gather`"},
      {orders(R"({"who":"a","do":"move","do":"move"})"), "error: duplicate field `do`"},
      {orders(R"({"x":1})"), "error: missing field `who`"},
      {orders(R"({"who":"a"})"), "error: missing field `do`"},
      {orders(R"({"who":"a","do":"move","face":"n"})"), R"(error: invalid type: string "n", expected f64)"},
      {orders(R"({"who":"a","do":"move","target":1})"),
       "error: invalid type: integer `1`, expected a string"},
      {orders(R"({"who":3,"do":"move"})"), WHO_ERR},
      {orders(R"({"who":null,"do":"move"})"), WHO_ERR},
      {orders(R"({"who":[1],"do":"move"})"), WHO_ERR},
      {orders(R"({"who":["a",["b"]],"do":"move"})"), WHO_ERR},
      {orders(R"({"who":{"a":null},"do":"move"})"), WHO_ERR},
  });
}

// ---------------------------------------------------------------- camera point

TEST(Scenario, PointSavedForm) {
  // The expected bytes fix the exact saved form, and round_trip then checks that a write followed
  // by a read gives the same point back.
  const sc::Point p{3.5, -2};
  EXPECT_EQ(hex(rec::to_msgpack(p)), "82a178cb400c000000000000a17acbc000000000000000");
  round_trip(p);

  // The value every successful read below must produce.
  const sc::Point three_four{3, 4};
  auto bytes = [](std::initializer_list<std::uint8_t> b) { return Bytes(b); };
  // An empty error means the read must succeed with (3, 4). Otherwise the text must equal the
  // DecodeError message exactly, not just its start.
  struct Read {
    const char* what;
    Bytes in;
    std::string error;  // "" reads as (3, 4)
  };
  const std::vector<Read> cases = {
      {"array of two integers", build([](mp::Writer& w) {
         // Signed and unsigned integers are both accepted where the point holds doubles.
         w.array(2);
         w.uint(3);
         w.sint(4);
       }),
       ""},
      {"bin of two bytes", bytes({0xc4, 2, 3, 4}), ""},
      {"bin with a byte to spare", bytes({0xc4, 3, 3, 4, 9}), ""},
      {"keys as bin, 0 and 1, other numbers", build([](mp::Writer& w) {
         // A key can be the index 1 (z), an unknown string ("y") whose array value is skipped, or
         // a bin holding "x"; a 32-bit float also reads as a double.
         w.map(3);
         w.uint(1);
         w.f32(4);
         w.str("y");
         w.array(0);
         w.bin(Bytes{'x'});
         w.sint(3);
       }),
       ""},
      {"x alone", build([](mp::Writer& w) {
         // Writes only x, so the read must fail with missing field `z`.
         w.map(1);
         w.str("x");
         w.f64(3);
       }),
       "missing field `z`"},
      {"x twice", build([](mp::Writer& w) {
         // The string key "x" and the index 0 name the same field, so the second one counts as a
         // duplicate.
         w.map(3);
         w.str("x");
         w.f64(3);
         w.uint(0);
         w.f64(3);
         w.str("z");
         w.f64(4);
       }),
       "duplicate field `x`"},
      {"negative key", build([](mp::Writer& w) {
         // Only non-negative indexes are field identifiers, so -1 is refused as a key.
         w.map(1);
         w.sint(-1);
         w.f64(3);
       }),
       "invalid type: integer `-1`, expected field identifier"},
      {"one element", build([](mp::Writer& w) {
         // With one element the read reports the length it needs.
         w.array(1);
         w.f64(3);
       }),
       "invalid length 1, expected struct Point with 2 elements"},
      {"three elements", build([](mp::Writer& w) {
         // With too many elements the message differs: the excess is reported as an incorrect
         // array length, not against the struct.
         w.array(3);
         w.f64(3);
         w.f64(4);
         w.f64(5);
       }),
       "array had incorrect length, expected 2"},
      {"bin of one byte", bytes({0xc4, 1, 3}), "invalid length 1, expected struct Point with 2 elements"},
      {"a text", build([](mp::Writer& w) { w.str("p"); }),
       "invalid type: string \"p\", expected struct Point"},
      {"a text value", build([](mp::Writer& w) {
         // A numeric string is not converted to a number.
         w.array(2);
         w.str("3");
         w.f64(4);
       }),
       "invalid type: string \"3\", expected f64"},
  };
  // On success the case must also expect no error, so a case meant to fail that decodes anyway is
  // reported. A throw is caught and its message compared.
  for (const Read& c : cases) {
    try {
      EXPECT_EQ(rec::from_msgpack<sc::Point>(c.in), three_four) << c.what;
      EXPECT_EQ(c.error, "") << c.what;
    } catch (const data::util::DecodeError& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.what;
    }
  }
  // Saved as an optional entry: nil is no point.
  EXPECT_EQ(hex(rec::to_msgpack(std::optional<sc::Point>())), "c0");
  // The nil byte reads back as an empty optional, matching the "c0" written just above.
  EXPECT_FALSE(rec::from_msgpack<std::optional<sc::Point>>(bytes({0xc0})).has_value());
}

}  // namespace

}  // namespace scenario_test
