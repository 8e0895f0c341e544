// Formation and battle layouts against worked examples, bit for bit: the
// client's preview and the simulation must agree to the last bit, so every
// expected number is the exact double (written with 17 significant digits).

#include <cstddef>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/exec.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace exec_layout_test {

namespace {

namespace exec = core::sim::exec;
using C = data::data::types::UnitClass;
using exec::FormationUnit;

FormationUnit unit(double x, double z, double radius, C cls, std::string line = "hoplite",
                   std::optional<double> facing = 0.0) {
  return FormationUnit{
      .facing = facing, .pos = {x, z}, .radius = radius, .line = std::move(line), .cls = cls};
}

struct Place {
  double a;  // lateral offset
  double d;  // depth
};

// Offsets exactly as given, and (heading 0, target (10, 10)) each place at
// x = 10 - a, z = 10 - d.
void expect_places(const exec::FormationLayout& got, const std::vector<Place>& want) {
  ASSERT_EQ(got.offsets.size(), 2 * want.size());
  ASSERT_EQ(got.positions.size(), 2 * want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("unit " + std::to_string(i));
    EXPECT_EQ(got.offsets[2 * i], want[i].a);
    EXPECT_EQ(got.offsets[2 * i + 1], want[i].d);
    EXPECT_EQ(got.positions[2 * i], 10 - want[i].a);
    EXPECT_EQ(got.positions[2 * i + 1], 10 - want[i].d);
  }
}

void expect_same(const exec::FormationLayout& a, const exec::FormationLayout& b) {
  EXPECT_EQ(a.positions, b.positions);
  EXPECT_EQ(a.offsets, b.offsets);
  EXPECT_EQ(a.heading, b.heading);
}

TEST(FormationLayout, SevenHeavyInfantryMakeRowsOfFourAndThree) {
  std::vector<FormationUnit> units;
  for (int i = 0; i < 7; ++i) units.push_back(unit(i, 0, 0.5, C::heavyInf));
  // Level units keep their order; within a row the smallest lateral
  // projection (-x here) takes the leftmost slot.
  expect_places(exec::formation_layout(units, 10, 10, 0.0), {{2.0999999999999996, 0},
                                                             {0.69999999999999996, 0},
                                                             {-0.69999999999999996, 0},
                                                             {-2.0999999999999996, 0},
                                                             {1.3999999999999999, 1.3999999999999999},
                                                             {0, 1.3999999999999999},
                                                             {-1.3999999999999999, 1.3999999999999999}});
}

TEST(FormationLayout, FrontRangedAndCavalryWings) {
  std::vector<FormationUnit> units;
  for (int i = 0; i < 6; ++i) units.push_back(unit(i, 0, 0.5, C::heavyInf));
  for (int i = 0; i < 3; ++i) units.push_back(unit(i, -1, 0.4, C::rangedInf));
  units.push_back(unit(0, 1, 0.7, C::lightCav));
  units.push_back(unit(3, 1, 0.7, C::lightCav));
  const auto got = exec::formation_layout(units, 10, 10, 0.0);
  // W0 = 5; the ranged gap is 0.8 + 0.4; the flank is 1.8 x 1.2 + (5 x 1.8 - 1.8) x 0.5.
  expect_places(got, {{2.7999999999999998, 0},
                      {1.3999999999999999, 0},
                      {0, 0},
                      {-1.3999999999999999, 0},
                      {-2.7999999999999998, 0},
                      {0, 1.3999999999999999},
                      {1.2000000000000002, 2.7999999999999998},
                      {0, 2.7999999999999998},
                      {-1.2000000000000002, 2.7999999999999998},
                      {5.7599999999999998, 0},
                      {-5.7599999999999998, 0}});
  EXPECT_EQ(got.heading, 0);
}

TEST(FormationLayout, ArmourTakesTheCentreSlots) {
  // Four front units and two ranged make W0 = 4: one front row of four.
  const auto with = [](std::vector<C> front) {
    std::vector<FormationUnit> units;
    for (std::size_t i = 0; i < front.size(); ++i)
      units.push_back(unit(static_cast<double>(i), 0, 0.5, front[i]));
    units.push_back(unit(0, -1, 0.5, C::rangedInf));
    units.push_back(unit(1, -1, 0.5, C::rangedInf));
    return exec::formation_layout(units, 10, 10, 0.0).offsets;
  };
  const double g = 1.3999999999999999;
  // Slot j of a row of four sits at (j - 1.5) x g; lateral order is -x.
  const std::vector<double> slot = {-1.5 * g, -0.5 * g, 0.5 * g, 1.5 * g};
  {
    // One armoured: slot 1; the infantry in lateral order at slots 0, 2, 3.
    const auto off = with({C::heavyInf, C::armor, C::heavyInf, C::heavyInf});
    EXPECT_EQ(off[2], slot[1]);  // the armour
    EXPECT_EQ(off[6], slot[0]);  // infantry: x = 3 leftmost
    EXPECT_EQ(off[4], slot[2]);
    EXPECT_EQ(off[0], slot[3]);
  }
  {
    // Two armoured: slots 1 and 2.
    const auto off = with({C::armor, C::heavyInf, C::armor, C::heavyInf});
    EXPECT_EQ(off[4], slot[1]);  // armour at x = 2
    EXPECT_EQ(off[0], slot[2]);  // armour at x = 0
    EXPECT_EQ(off[6], slot[0]);
    EXPECT_EQ(off[2], slot[3]);
  }
}

TEST(FormationLayout, GeneralsStandInARowOfTheirOwnBehindTheRanged) {
  std::vector<FormationUnit> units;
  for (int i = 0; i < 3; ++i) units.push_back(unit(i, 0, 0.4, C::rangedInf));
  units.push_back(unit(0, 0, 0.5, C::heavyInf, "general"));
  expect_places(exec::formation_layout(units, 10, 10, 0.0),
                {{1.2000000000000002, 0}, {0, 0}, {-1.2000000000000002, 0}, {0, 1.2000000000000002}});
  // A cavalry patriot is a leader too: two leaders side by side.
  units.push_back(unit(1, 0, 0.5, C::lightCav, "patriot"));
  expect_places(exec::formation_layout(units, 10, 10, 0.0), {{1.2000000000000002, 0},
                                                             {0, 0},
                                                             {-1.2000000000000002, 0},
                                                             {0.69999999999999996, 1.2000000000000002},
                                                             {-0.69999999999999996, 1.2000000000000002}});
}

TEST(FormationLayout, CavalryAloneFormsTwoNarrowWings) {
  std::vector<FormationUnit> units;
  for (int i = 0; i < 3; ++i) units.push_back(unit(i, 0, 0.7, C::heavyCav));
  // W = 1, so the flank is 1.2 gaps; the -s wing takes two, in one column.
  expect_places(
      exec::formation_layout(units, 10, 10, 0.0),
      {{2.1599999999999997, 0}, {-2.1599999999999997, 1.7999999999999998}, {-2.1599999999999997, 0}});
}

TEST(FormationLayout, HeadingWithoutAGivenOne) {
  const auto pair = [](double facing) {
    return std::vector<FormationUnit>{unit(0, 0, 0.5, C::heavyInf, "hoplite", facing),
                                      unit(1, 0, 0.5, C::heavyInf, "hoplite", facing)};
  };
  const double pi = std::numbers::pi;
  struct Case {
    const char* name;
    std::vector<FormationUnit> units;
    double tx, tz;
    double heading;
  };
  const std::vector<Case> cases = {
      {"short move keeps the shared facing", pair(pi / 2), 1.5, 1, pi / 2},
      {"move at 45 degrees turns to face it", pair(0), 0.5 + 7.0710678118654755, 7.0710678118654755,
       0.78539816339744828},
      {"sideways move keeps the facing", pair(0), 10.5, 0, 0},
      {"backward move keeps the facing", pair(0), 0.5, -10, 0},
      {"forward move faces it", pair(0), 0.5, 10, 0},
      {"incoherent facings, no move: +z",
       {unit(0, 0, 0.5, C::heavyInf, "h", 0.0), unit(1, 0, 0.5, C::heavyInf, "h", pi)},
       0.5,
       0,
       0},
      {"a unit without facing: along the move",
       {unit(0, 0, 0.5, C::heavyInf, "h", std::nullopt), unit(1, 0, 0.5, C::heavyInf, "h", 0.0)},
       10.5,
       0,
       pi / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exec::formation_layout(c.units, c.tx, c.tz, std::nullopt).heading, c.heading);
  }
  // Moved straight back, the front row stands on the target, nearest the
  // old position (depth 0 is the target line, positive depth behind it).
  const auto back = exec::formation_layout(pair(0), 0.5, -10, std::nullopt);
  EXPECT_EQ(back.positions[1], -10);
  EXPECT_EQ(back.positions[3], -10);
}

TEST(FormationLayout, OneUnitAndNone) {
  const std::vector<FormationUnit> one = {unit(3, 4, 0.5, C::heavyInf, "h", -4.0)};
  struct Case {
    std::vector<FormationUnit> units;
    std::optional<double> heading;
    double want;
  };
  const std::vector<Case> cases = {
      {one, 7.0, 7.0},                                                       // the given heading, unreduced
      {one, std::nullopt, -4.0},                                             // its own facing, unreduced
      {{unit(3, 4, 0.5, C::heavyInf, "h", std::nullopt)}, std::nullopt, 0},  // neither
  };
  for (const auto& c : cases) {
    const auto got = exec::formation_layout(c.units, 12, 13, c.heading);
    EXPECT_EQ(got.positions, (std::vector<double>{12, 13}));
    EXPECT_EQ(got.offsets, (std::vector<double>{0, 0}));
    EXPECT_EQ(got.heading, c.want);
  }
  const auto none = exec::formation_layout({}, 12, 13, std::nullopt);
  EXPECT_TRUE(none.positions.empty());
  EXPECT_TRUE(none.offsets.empty());
}

TEST(BattleLayout, PlainCasesAreTheFormationLayout) {
  std::vector<FormationUnit> fleet = {unit(0, 0, 0.5, C::lightShip), unit(1, 0, 0.5, C::heavyShip)};
  std::vector<FormationUnit> mixed = fleet;
  mixed.push_back(unit(2, 0, 0.5, C::heavyInf));
  const std::vector<FormationUnit> single = {unit(2, 0, 0.5, C::heavyShip)};
  expect_same(exec::battle_layout(fleet, 10, 10, 0.3, false), exec::formation_layout(fleet, 10, 10, 0.3));
  expect_same(exec::battle_layout(mixed, 10, 10, 0.3, true), exec::formation_layout(mixed, 10, 10, 0.3));
  expect_same(exec::battle_layout(single, 10, 10, 0.3, true), exec::formation_layout(single, 10, 10, 0.3));
}

TEST(BattleLayout, FleetsWithoutCarriersSpreadWider) {
  // Ships of radius 0.5 stand 3.1 apart with tactics on.
  const std::vector<FormationUnit> ships = {unit(0, 0, 0.5, C::lightShip), unit(1, 0, 0.5, C::lightShip)};
  expect_places(exec::battle_layout(ships, 10, 10, 0.0, true), {{1.55, 0}, {-1.55, 0}});
  // Carriers only: the same widened layout.
  std::vector<FormationUnit> carriers = ships;
  for (auto& u : carriers) u.line = "carrier";
  expect_places(exec::battle_layout(carriers, 10, 10, 0.0, true), {{1.55, 0}, {-1.55, 0}});
}

TEST(BattleLayout, CarrierWithFourEscortsInOneRing) {
  // Carrier gap 4.9, escort gap 2.5: one ring of radius 4.2; the submarine
  // takes the bow (angle 0), the light ships in lateral order the beams and
  // the stern.
  const std::vector<FormationUnit> units = {unit(0, 0, 1, C::heavyShip, "carrier"),
                                            unit(1, 0, 0.5, C::lightShip), unit(2, 0, 0.5, C::submarine),
                                            unit(3, 0, 0.5, C::lightShip), unit(4, 0, 0.5, C::lightShip)};
  const auto got = exec::battle_layout(units, 10, 10, 0.0, true);
  expect_places(got, {{0, 0},
                      {5.1435165564188839e-16, 4.2000000000000002},
                      {0, -4.2000000000000002},
                      {4.2000000000000002, -2.571758278209442e-16},
                      {-4.2000000000000002, -2.571758278209442e-16}});
  EXPECT_EQ(got.heading, exec::formation_layout(units, 10, 10, 0.0).heading);
}

TEST(BattleLayout, RingsGrowOutward) {
  // Two carriers at -2.45 and 2.45; rings of radius 6.65 (16 places) and
  // 9.15: the seventeenth escort stands alone at the bow of the second.
  std::vector<FormationUnit> two = {unit(0, 0, 1, C::heavyShip, "carrier"),
                                    unit(5, 0, 1, C::heavyShip, "carrier")};
  for (int i = 0; i < 17; ++i) two.push_back(unit(i, 0, 0.5, C::heavyShip));
  const auto got = exec::battle_layout(two, 10, 10, 0.0, true);
  EXPECT_EQ(got.offsets[0], 2.4500000000000002);
  EXPECT_EQ(got.offsets[2], -2.4500000000000002);
  // The escort with the largest lateral projection (x = 0) comes last.
  EXPECT_EQ(got.offsets[4], 0);
  EXPECT_EQ(got.offsets[5], -9.1500000000000004);
  EXPECT_EQ(got.offsets[22], 0);  // x = 9: the bow of the first ring
  EXPECT_EQ(got.offsets[23], -6.6500000000000004);
  for (std::size_t i = 3; i < two.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(data::util::js::hypot(got.offsets[2 * i], got.offsets[2 * i + 1]), 6.65, 1e-12);
  }

  // One carrier, eleven escorts: ten on the first ring, one alone ahead.
  std::vector<FormationUnit> eleven = {unit(0, 0, 1, C::heavyShip, "carrier")};
  for (int i = 0; i < 11; ++i) eleven.push_back(unit(i, 0, 0.5, C::heavyShip));
  const auto ring = exec::battle_layout(eleven, 10, 10, 0.0, true);
  EXPECT_EQ(ring.offsets[2], 0);
  EXPECT_EQ(ring.offsets[3], -6.7000000000000002);
  EXPECT_EQ(ring.offsets[15], -4.2000000000000002);  // x = 6: first ring's bow
  EXPECT_EQ(ring.offsets[17], -3.3978713763747797);
}

}  // namespace

}  // namespace exec_layout_test
