/*
 * Tests the tables of ages, paces and starting resources, and their JSON forms. Age rows are
 * checked by index, name, colour and cost, and age_name is probed at fractional, out-of-range and
 * non-finite inputs. Pace lookup is checked for every map type and size: auto resolves to epic on
 * world maps or huge and gigantic sizes, and to standard otherwise. The helper refusal runs a read
 * and returns the DecodeError text, so the tests can match error messages by substring.
 */
#include "data/src/data/ages.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/src/data/resources.hpp"
#include "data/src/util/decode_error.hpp"

namespace ages_test {

namespace {

namespace ages = data::data::ages;
namespace resources = data::data::resources;
namespace types = data::data::types;
using ages::Pace;
using data::map::terrain::MapSize;
using data::map::terrain::MapType;
using nlohmann::json;
using resources::StartingResources;
using types::Res;

// These feed age_name's edge cases. NaN is the only input in the table that yields the empty
// placeholder name.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(Ages, RowsAreIndexedByAgeNumber) {
  const auto& rows = ages::AGES();
  // Nine rows, so rows[n] is age n: row 0 is an unnamed placeholder, then Ancient at 1 through
  // Information at 8.
  ASSERT_EQ(rows.size(), 9u);
  const char* names[] = {"",           "Ancient", "Classical",  "Medieval", "Gunpowder", "Enlightenment",
                         "Industrial", "Modern",  "Information"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].index, static_cast<double>(i));
    EXPECT_EQ(rows[i].name, names[i]);
    // Colours are seven-character "#rrggbb" strings. ASSERT ends this row's checks before color[0]
    // is read on a short string.
    ASSERT_EQ(rows[i].color.size(), 7u) << i;
    EXPECT_EQ(rows[i].color[0], '#');
  }
  EXPECT_EQ(rows[0].color, "#000000");
  EXPECT_EQ(rows[8].color, "#3fa7c9");
  // Nothing to pay for the placeholder and the first age.
  EXPECT_EQ(rows[0].cost.present(), 0u);
  EXPECT_EQ(rows[1].cost.present(), 0u);
  // Absent resources are left out, not zero: the Classical advance asks for
  // food and timber only.
  EXPECT_EQ(rows[2].cost.present(), 2u);
  EXPECT_FALSE(rows[2].cost.get(Res::metal).has_value());
  EXPECT_EQ(rows[2].cost.at(Res::food), 250);
  EXPECT_EQ(rows[2].cost.at(Res::timber), 200);
  EXPECT_EQ(rows[8].cost.at(Res::oil), 800);
  EXPECT_EQ(rows[8].time, 100);
}

TEST(Ages, AgeNameClampsAndTruncates) {
  struct Case {
    double age;
    const char* name;
  } cases[] = {{0, "Ancient"},       {-3, "Ancient"},      {-Inf, "Ancient"}, {1, "Ancient"},
               {2.7, "Classical"},   {2.99, "Classical"},  {7.999, "Modern"}, {8, "Information"},
               {100, "Information"}, {Inf, "Information"}, {NaN, ""}};
  // The cases show that age_name truncates toward zero (2.99 gives Classical, 7.999 gives Modern).
  // Anything below 1, -Inf included, gives Ancient, and anything above 8, Inf included, gives
  // Information.
  for (const auto& c : cases) EXPECT_EQ(ages::age_name(c.age), c.name) << c.age;
}

TEST(Paces, RowsInOrder) {
  const auto& p = ages::PACES();
  EXPECT_EQ(p[0].id, Pace::standard);
  EXPECT_EQ(p[1].id, Pace::epic);
  EXPECT_EQ(p[2].id, Pace::marathon);
  EXPECT_EQ(p[0].factor, 1);
  EXPECT_EQ(p[1].factor, 2);
  EXPECT_EQ(p[2].factor, 3);
  EXPECT_EQ(p[1].name, "Epic");
  EXPECT_EQ(ages::to_json(p[2]), (json{{"id", "marathon"},
                                       {"name", "Marathon"},
                                       {"factor", 3.0},
                                       {"description",
                                        "Age advances cost and take three times as much: a long "
                                        "game through the ages."}}));
}

TEST(Paces, InfoByMapTypeAndSize) {
  using data::map::terrain::ALL_MAP_SIZES;
  using data::map::terrain::ALL_MAP_TYPES;
  for (MapType t : ALL_MAP_TYPES) {
    for (MapSize s : ALL_MAP_SIZES) {
      // An auto pace expects epic exactly when the map is a world map or is huge or gigantic. For
      // example, continental medium expects standard.
      const bool big = t == MapType::world || s == MapSize::huge || s == MapSize::gigantic;
      const Pace want = big ? Pace::epic : Pace::standard;
      EXPECT_EQ(ages::info(Pace::auto_, t, s).id, want) << as_str(t) << " " << as_str(s);
      EXPECT_EQ(ages::auto_pace(t, s).id, want);
      // No pace in the settings means auto.
      EXPECT_EQ(ages::resolve_pace(std::nullopt, t, s).id, want);
      // age_pace gives the resolved pace's factor: 2 when auto resolves to epic, 1 when it
      // resolves to standard.
      EXPECT_EQ(ages::age_pace(std::nullopt, t, s), big ? 2 : 1);
      // A chosen pace holds whatever the map.
      EXPECT_EQ(ages::info(Pace::standard, t, s).id, Pace::standard);
      EXPECT_EQ(ages::info(Pace::epic, t, s).id, Pace::epic);
      EXPECT_EQ(ages::info(Pace::marathon, t, s).id, Pace::marathon);
      EXPECT_EQ(ages::age_pace(Pace::marathon, t, s), 3);
    }
  }
  EXPECT_EQ(ages::info(Pace::auto_, MapType::continental, MapSize::medium).factor, 1);
  // Equal addresses show that info hands back the PACES row itself, row 1 for epic.
  EXPECT_EQ(&ages::info(Pace::auto_, MapType::world, MapSize::tiny), &ages::PACES()[1]);
}

// The text of a refused read, or "(accepted)".
template <class F>
std::string refusal(F&& read) {
  // Only DecodeError is caught; any other exception escapes the helper and fails the test.
  try {
    read();
  } catch (const data::util::DecodeError& e) {
    return e.what();
  }
  // This sentinel text makes a HasSubstr check fail visibly when a read that should be refused is
  // accepted.
  return "(accepted)";
}

TEST(Paces, JsonForms) {
  for (Pace p : {Pace::auto_, Pace::standard, Pace::epic, Pace::marathon}) {
    const std::string name(ages::as_str(p));
    EXPECT_EQ(ages::to_json(p), json(name));
    // Each name reads back the same way from JSON text, from a parsed json string and from the
    // bare name through parse_pace.
    EXPECT_EQ(ages::pace_from_json_text("\"" + name + "\""), p);
    EXPECT_EQ(ages::pace_from_json(json(name)), p);
    EXPECT_EQ(ages::parse_pace(name), p);
  }
  EXPECT_EQ(ages::as_str(Pace::auto_), "auto");
  // An object with exactly one key whose value is null is read as the variant the key names.
  EXPECT_EQ(ages::pace_from_json_text(R"({"epic": null})"), Pace::epic);
  EXPECT_EQ(ages::pace_from_json(json{{"marathon", nullptr}}), Pace::marathon);
  // parse_pace is case-sensitive and reports a bad name by returning empty, not by throwing.
  EXPECT_FALSE(ages::parse_pace("Epic"));

  using testing::HasSubstr;
  const std::string four = "expected one of `auto`, `standard`, `epic`, `marathon`";
  EXPECT_THAT(refusal([] { ages::pace_from_json_text(R"("Epic")"); }),
              HasSubstr("unknown variant `Epic`, " + four));
  EXPECT_THAT(refusal([] { ages::pace_from_json(json("fast")); }),
              HasSubstr("unknown variant `fast`, " + four));
  // A wrong key still lists the four names. A non-null value is refused as an invalid type, and a
  // second key as an invalid value.
  EXPECT_THAT(refusal([] { ages::pace_from_json_text(R"({"Epic": null})"); }), HasSubstr(four));
  EXPECT_THAT(refusal([] { ages::pace_from_json_text(R"({"epic": 1})"); }), HasSubstr("invalid type"));
  EXPECT_THAT(refusal([] { ages::pace_from_json_text(R"({"epic": null, "auto": null})"); }),
              HasSubstr("invalid value"));
  EXPECT_THAT(refusal([] { ages::pace_from_json_text("true"); }), HasSubstr("invalid type: boolean `true`"));

  // An already parsed value may give the variant by position; text may not.
  EXPECT_EQ(ages::pace_from_json(json(0)), Pace::auto_);
  EXPECT_EQ(ages::pace_from_json(json(3)), Pace::marathon);
  EXPECT_THAT(refusal([] { ages::pace_from_json(json(4)); }),
              HasSubstr("invalid value: integer `4`, expected variant index 0 <= i < 4"));
  EXPECT_THAT(refusal([] { ages::pace_from_json(json(-1)); }), HasSubstr("invalid value: integer `-1`"));
  // The same integer given as JSON text is refused as the wrong type.
  EXPECT_THAT(refusal([] { ages::pace_from_json_text("2"); }), HasSubstr("invalid type: integer `2`"));
  // StartingResources has three variants, so index 2 is max and index 3 is out of range.
  EXPECT_EQ(resources::starting_resources_from_json(json(2)), StartingResources::max);
  EXPECT_THAT(refusal([] { resources::starting_resources_from_json(json(3)); }),
              HasSubstr("expected variant index 0 <= i < 3"));
  EXPECT_THAT(refusal([] { ages::pace_from_json_text("[]"); }), HasSubstr("invalid type: sequence"));
  // Trailing characters after a valid value must be refused. Only the absence of the sentinel is
  // checked, not the message.
  EXPECT_THAT(refusal([] { ages::pace_from_json_text("\"epic\" x"); }), testing::Not(HasSubstr("accepted")));
}

TEST(StartingResources, StocksAndJson) {
  struct Case {
    StartingResources option;
    const char* name;
    // Six amounts per option, compared as a whole against starting_stock.
    std::array<double, 6> stock;
  } cases[] = {
      {StartingResources::standard, "standard", {300, 250, 100, 0, 150, 50}},
      {StartingResources::high, "high", {1500, 1500, 1000, 500, 1000, 1000}},
      {StartingResources::max, "max", {20000, 20000, 20000, 20000, 20000, 20000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resources::starting_stock(c.option), c.stock) << c.name;
    EXPECT_EQ(resources::to_json(c.option), json(c.name));
    EXPECT_EQ(resources::starting_resources_from_json_text("\"" + std::string(c.name) + "\""), c.option);
    EXPECT_EQ(resources::starting_resources_from_json(json{{c.name, nullptr}}), c.option);
  }
  EXPECT_THAT(refusal([] { resources::starting_resources_from_json_text(R"("Max")"); }),
              testing::HasSubstr("unknown variant `Max`, expected one of `standard`, `high`, `max`"));
}

TEST(Resources, InfoRowsInResourceOrder) {
  const auto& rows = resources::RESOURCE_INFO();
  // Each row sits at the index idx gives its resource, so RESOURCE_INFO can be indexed by Res.
  for (Res r : types::ALL_RES) EXPECT_EQ(rows[types::idx(r)].res, r);
  // Oil is in play from the Industrial age; the others from the first.
  for (const auto& row : rows) EXPECT_EQ(row.age, row.res == Res::oil ? 6 : 1) << row.name;
  // Numbers come out as doubles, and base_price is written under the key basePrice.
  EXPECT_EQ(resources::to_json(rows[types::idx(Res::knowledge)]), (json{{"id", "knowledge"},
                                                                        {"name", "Knowledge"},
                                                                        {"color", "#6fb6e8"},
                                                                        {"age", 1.0},
                                                                        {"basePrice", 200.0}}));
  EXPECT_EQ(rows[types::idx(Res::metal)].base_price, 125);
  EXPECT_EQ(rows[types::idx(Res::oil)].color, "#3a3a3a");
}

}  // namespace

}  // namespace ages_test
