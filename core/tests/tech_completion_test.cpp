// A finished technology coming into force: ages, lines that evolve with
// the age or are retired by it, units keeping their share of hit points,
// converted buildings and the announcements.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/systems.hpp"
#include "core/tests/match_fixture.hpp"

namespace tech_completion_test {

namespace {

namespace game = core::sim::game;
namespace systems = core::sim::systems;
namespace ev = core::sim::commands::ev;
using match_fixture::events_of;

// clang-format off
const std::vector<std::string_view> FIELD = {
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
};
// clang-format on

struct Nation : match_fixture::Nations {
  explicit Nation(bool tactics = false) : Nations(FIELD, match_fixture::with_tactics(tactics)) {}
  // A unit of the type at the given share of its owner's maximum.
  std::uint32_t unit(std::string_view type, double share = 1, std::int32_t owner = 0) {
    const std::uint32_t id = w.add_unit(owner, type, 1.5, 1.5);
    g.um(id).hp = share * g.players[static_cast<std::size_t>(owner)].unit_stats(type).hp;
    return id;
  }
  double share(std::uint32_t id) { return g.u(id).hp / g.stats(g.u(id)).hp; }
};

TEST(CompleteTech, AnAgeBelowTheCurrentOneIsAnnouncedAndStillEvolves) {
  Nation n;
  n.p().age = 5;
  const std::uint32_t spearman = n.unit("hoplite", 0.5);
  systems::complete_tech(n.g, 0, "age_3");
  EXPECT_EQ(n.p().age, 5);
  EXPECT_TRUE(n.p().techs.contains("age_3"));
  ASSERT_EQ(events_of<ev::Age>(n.g), (std::vector{ev::Age{.player = 0, .age = 5}}));
  // Both evolutions ran: the retired spear line's unit moved on, and the
  // supply line reached its age-5 variant.
  EXPECT_EQ(n.g.u(spearman).typ, n.p().variant_for(core::defs::line_successor("spear", 5)));
  EXPECT_DOUBLE_EQ(n.share(spearman), 0.5);
  EXPECT_EQ(n.p().tier("supply"), 3);
  // The age comes before the technology's own announcement.
  ASSERT_FALSE(n.g.events.empty());
  EXPECT_TRUE(std::holds_alternative<ev::Age>(n.g.events.front()));
  EXPECT_EQ(std::get<ev::Tech>(n.g.events.back()), (ev::Tech{.player = 0, .tech = "age_3"}));
}

TEST(CompleteTech, LinesEvolveWithTheAgeUpToWhatItAllows) {
  Nation n;
  const std::uint32_t cart = n.unit("supply", 0.5);
  const std::uint32_t other = n.unit("supply", 0.5, 1);
  systems::complete_tech(n.g, 0, "age_3");
  EXPECT_EQ(n.p().age, 3);
  EXPECT_EQ(n.p().tier("supply"), 1);
  EXPECT_TRUE(n.p().techs.contains("upgrade_supply_wagon"));
  EXPECT_FALSE(n.p().techs.contains("upgrade_munitions_wagon"));
  EXPECT_EQ(n.g.u(cart).typ, "supply_wagon");
  EXPECT_DOUBLE_EQ(n.share(cart), 0.5);
  EXPECT_EQ(n.g.u(other).typ, "supply");
}

TEST(CompleteTech, FurtherLinesEvolveOnlyWithTactics) {
  for (const bool tactics : {false, true}) {
    Nation n(tactics);
    systems::complete_tech(n.g, 0, "age_8");
    const auto& variants = core::defs::unit_line("watchman").variants;
    ASSERT_GT(variants.size(), 1u);
    EXPECT_EQ(n.p().tier("watchman") > 0, tactics) << tactics;
  }
}

TEST(CompleteTech, AnUpgradeStepsItsLineAndConvertsTheUnits) {
  Nation n;
  const std::string next = core::defs::unit_line("spear").variants.at(1);
  const std::uint32_t low = n.unit("hoplite", 0.0001);
  const std::uint32_t half = n.unit("hoplite", 0.5);
  systems::complete_tech(n.g, 0, "upgrade_" + next);
  EXPECT_EQ(n.p().tier("spear"), 1);
  EXPECT_EQ(n.g.u(half).typ, next);
  EXPECT_DOUBLE_EQ(n.share(half), 0.5);
  // Never below one hit point through a conversion.
  EXPECT_EQ(n.g.u(low).typ, next);
  EXPECT_EQ(n.g.u(low).hp, 1);
}

TEST(EvolveRetired, OneNoticePerOldLineAndNewType) {
  for (const int count : {1, 3}) {
    Nation n;
    n.p().age = 5;
    for (int i = 0; i < count; ++i) n.unit("hoplite");
    const std::uint32_t dead = n.unit("hoplite");
    n.g.um(dead).alive = false;
    systems::evolve_retired(n.g, 0);
    const std::string kind(n.p().variant_for(core::defs::line_successor("spear", 5)));
    const std::string text = std::to_string(count) + " " + core::defs::unit_line("spear").name +
                             " evolved into " + core::defs::unit_def(kind).name + (count == 1 ? "" : "s") +
                             ": the old line is obsolete.";
    const auto notices = events_of<ev::Notice>(n.g);
    ASSERT_EQ(notices.size(), 1u) << count;
    EXPECT_EQ(notices[0].text, text);
    EXPECT_EQ(n.g.u(dead).typ, "hoplite");
    // Cooldown 0: the same news again in the same tick is not held back.
    n.unit("hoplite");
    systems::evolve_retired(n.g, 0);
    EXPECT_EQ(events_of<ev::Notice>(n.g).size(), 2u);
  }
}

TEST(CompleteTech, BuildingsConvertKeepingTheirShare) {
  Nation n;
  const std::uint32_t nest = n.w.add_building(0, "aa_nest", 2, 2);
  const std::uint32_t foreign = n.w.add_building(1, "aa_nest", 6, 2);
  n.g.bm(nest).hp = 50;
  n.g.bm(nest).cooldown = 3;
  systems::complete_tech(n.g, 0, "flak_guns");
  const auto& b = n.g.b(nest);
  EXPECT_EQ(b.typ, "flak_battery");
  EXPECT_EQ(b.def, &core::defs::building_def("flak_battery"));
  EXPECT_EQ(b.max_hp, n.g.building_max_hp(b, 0));
  EXPECT_NE(b.max_hp, 100);
  EXPECT_DOUBLE_EQ(b.hp, b.max_hp / 2);
  EXPECT_EQ(b.cooldown, 0);
  EXPECT_EQ(n.g.b(foreign).typ, "aa_nest");
}

}  // namespace

}  // namespace tech_completion_test
