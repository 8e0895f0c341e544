// A camp's life outside its turn: where it is founded, how it falls, how it
// declares itself, and the militia's call to arms.

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/camp.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

namespace camp_found_test {

namespace {

namespace camp = core::sim::camp;
namespace rebellion = core::sim::rebellion;
namespace game = core::sim::game;
namespace ev = core::sim::commands::ev;
using game_fixture::World;
using rebellion::Movement;
using rebellion::MovementStage;
using rebellion::RebelEventKind;

// Kept in a static so the returned string_views still point at live strings once the call returns:
// 80 rows of 120 '.' tiles, land throughout with nothing on it.
std::vector<std::string_view> open_rows() {
  static const std::vector<std::string> rows(80, std::string(120, '.'));
  return {rows.begin(), rows.end()};
}

// A 6 x 6 island in the middle of the sea.
std::vector<std::string_view> island_rows() {
  // The map is built once and reused; rows 37 to 42 and columns 57 to 62 become land, so the
  // leader at (60, 40) stands inside the only 6 x 6 patch and every other tile is '~'.
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> r(80, std::string(120, '~'));
    for (int z = 37; z < 43; ++z) r[static_cast<std::size_t>(z)].replace(57, 6, 6, '.');
    return r;
  }();
  return {rows.begin(), rows.end()};
}

// Nations 0 to 3 and a rising in slot 4 against 0 in its leader stage, its
// leader at (60, 40).
struct Rising {
  // A fresh world per test, built from the rows passed in, so one case's map cannot leak into
  // another.
  World w;
  // The rising's row, held outside the game until `camp_at_20` copies it in; tests in the leader
  // stage hand it straight to the camp functions.
  Movement m;

  // Six slots: 0 to 4 alive, 5 not; slots 4 and 5 get teams 104 and 105.
  explicit Rising(const std::vector<std::string_view>& rows) : w(rows, 6, settings()) {
    const auto* greeks = data::data::nations::NATION_DEFS().find("greeks")->second;
    for (std::size_t i = 0; i < w.g.players.size(); ++i) {
      auto& p = w.g.players[i];
      p.nation = greeks;
      p.alive = i <= 4;
      if (i >= 4) {
        p.slot = true;
        p.team = 100 + static_cast<std::int32_t>(i);
      }
    }
    // Slot 4 is the rising and nation 0 its parent; `m.parent` below must agree.
    w.g.players[4].movement = true;
    w.g.players[4].rebel_of = 0;
    m.slot = 4;
    m.parent = 0;
    m.stage = MovementStage::leader;
    m.leader = w.add_unit(4, "pretender", 60, 40);
    // Tick 1000 is the base for every age in these tests: a sponsor at 900 backed 100 ticks ago,
    // one at -5000 backed 6000 ago.
    w.g.tick = 1000;
  }

  static game::GameSettings settings() {
    game::GameSettings s;
    s.tactics = true;
    s.seed = 9;
    return s;
  }

  // The rising in its camp stage, its headquarters finished at tiles (20, 20).
  void camp_at_20() {
    // Pushes a copy, so after this `m` and `w.g.movements[0]` change apart; checks on the game's
    // own row must read `movements[0]`.
    m.stage = MovementStage::camp;
    m.hq = w.add_building(4, "rebel_hq", 20, 20);
    w.g.movements.push_back(m);
  }

  std::vector<ev::Rebel> rebel_events(RebelEventKind kind) const {
    std::vector<ev::Rebel> out;
    for (const auto& e : w.g.events) {
      if (const auto* r = std::get_if<ev::Rebel>(&e); r != nullptr && r->kind == kind) out.push_back(*r);
    }
    return out;
  }
};

TEST(CampFoundTest, FoundsAHiddenCampNearTheLeaderAndSpreadsOnlyARumour) {
  Rising r(open_rows());
  // The match generator's state before founding, compared at the end to show founding draws
  // nothing from it.
  const std::uint32_t match_rng = r.w.g.rng.s;
  const std::uint32_t follower = r.w.add_unit(4, "hoplite", 61, 41);
  ASSERT_TRUE(camp::try_found(r.w.g, r.m));
  EXPECT_EQ(r.m.stage, MovementStage::camp);
  EXPECT_FALSE(r.m.no_site);
  const auto& hq = r.w.g.b(r.m.hq);
  EXPECT_EQ(hq.typ, "rebel_hq");
  EXPECT_FALSE(hq.built);
  EXPECT_EQ(hq.owner, 4);
  // The headquarters lies 10 to 75 from the leader at (60, 40).
  const double d = data::util::js::hypot(hq.x - 60, hq.z - 40);
  EXPECT_GE(d, 10);
  EXPECT_LE(d, 75);
  const auto camps = r.rebel_events(RebelEventKind::camp);
  ASSERT_EQ(camps.size(), 1u);
  // 8.75 is 12.5 * 0.7, the farthest the announced point may stray from the headquarters.
  EXPECT_LE(data::util::js::hypot(camps[0].x - hq.x, camps[0].z - hq.z), 8.75);
  EXPECT_FALSE(camps[0].to.has_value());
  // The rumour's point takes exactly two numbers of its own generator.
  data::util::rng::Rng rumour(data::util::js::to_uint32(r.m.hq * 7.0 + 9 * 61 + 1000));
  const double angle = rumour.next() * 2 * 3.141592653589793, dist = rumour.next() * 12.5 * 0.7;
  EXPECT_EQ(camps[0].x, hq.x + data::util::js::cos(angle) * dist);
  EXPECT_EQ(camps[0].z, hq.z + data::util::js::sin(angle) * dist);
  const auto& rumours = r.w.g.players[0].rumours;
  ASSERT_EQ(rumours.size(), 1u);
  // Element 0 is the rising's slot, element 1 the rumoured x, element 3 the rumour radius 12.5.
  EXPECT_EQ(std::get<0>(rumours[0]), 4);
  EXPECT_EQ(std::get<1>(rumours[0]), camps[0].x);
  EXPECT_EQ(std::get<3>(rumours[0]), 12.5);
  // The leader goes to the camp, the others too; the match generator is untouched.
  const auto* move = std::get_if<core::sim::entities::order_kind::Move>(&r.w.g.u(r.m.leader).order.kind);
  ASSERT_NE(move, nullptr);
  // The leader is sent to (hx + 2, hz + 2.5).
  EXPECT_EQ(move->x, hq.x + 2);
  EXPECT_EQ(move->z, hq.z + 2.5);
  EXPECT_NE(std::get_if<core::sim::entities::order_kind::Move>(&r.w.g.u(follower).order.kind), nullptr);
  EXPECT_EQ(r.w.g.rng.s, match_rng);
}

TEST(CampFoundTest, SitesScoreTheirDistanceToTheParentsCitiesAndTheFirstOfEqualsWins) {
  const double inf = std::numeric_limits<double>::infinity();
  // Distance to the parent's nearest city against its score term: 970 at 20, -12.5 at 25, and -30
  // from 60 onwards, infinity included.
  for (const auto& [d, term] :
       std::vector<std::pair<double, double>>{{20, 970}, {25, -12.5}, {60, -30}, {80, -30}, {inf, -30}})
    EXPECT_EQ(camp::hq_distance_term(d), term) << d;
  // No city, no fog grid, nobody's land: every point of the first ring
  // scores the same, and the first one visited is kept.
  Rising r(open_rows());
  const auto spot = camp::hq_spot(r.w.g, r.m);
  ASSERT_TRUE(spot.has_value());
  // The first ring has radius 12 and its first point the angle 12 * 0.37 = 4.44 radians; with no
  // city the term is -30, and 12 * 0.15 = 1.8 more gives -28.2.
  const double a = 12 * 0.37;
  const auto [tx, tz] = core::sim::placement::footprint_from_center(
      "rebel_hq", 60 + data::util::js::cos(a) * 12, 40 + data::util::js::sin(a) * 12);
  EXPECT_EQ(spot->tx, tx);
  EXPECT_EQ(spot->tz, tz);
  EXPECT_DOUBLE_EQ(spot->score, -30 + 12 * 0.15);
}

TEST(CampFoundTest, ALeaderOnASmallIslandFindsNoSite) {
  // No land at 10 or more from the leader on the island, so no site is found and the row records
  // it.
  Rising r(island_rows());
  EXPECT_FALSE(camp::try_found(r.w.g, r.m));
  EXPECT_TRUE(r.m.no_site);
  EXPECT_EQ(r.m.hq, 0u);
  EXPECT_EQ(r.m.stage, MovementStage::leader);
  // Without a living leader nothing changes at all.
  Rising dead(open_rows());
  // With the leader dead the call returns false before searching, so `no_site` stays false.
  dead.w.g.um(dead.m.leader).alive = false;
  EXPECT_FALSE(camp::try_found(dead.w.g, dead.m));
  EXPECT_FALSE(dead.m.no_site);
}

TEST(CampFoundTest, ABackersLandIsAcceptableAThirdNationsIsNot) {
  for (const bool backed : {false, true}) {
    Rising r(open_rows());
    // Every tile of the territory grid is set to 3, which the trailing comment reads as nation
    // 2's.
    r.w.g.territory.owner.assign(r.w.g.map.w * r.w.g.map.h, 3);  // all of it nation 2's
    // A sponsor entry made at tick 900, 100 ticks before now.
    if (backed) r.m.sponsors.insert_or_assign(2, 900);
    EXPECT_EQ(camp::try_found(r.w.g, r.m), backed) << backed;
    EXPECT_EQ(r.m.no_site, !backed) << backed;
    // Backing 6000 ticks old no longer counts.
    Rising old(open_rows());
    old.w.g.territory.owner.assign(old.w.g.map.w * old.w.g.map.h, 3);
    // Dated 1000 - 6000, so the backing is 6000 ticks old at tick 1000.
    old.m.sponsors.insert_or_assign(2, 1000 - 6000);
    EXPECT_FALSE(camp::try_found(old.w.g, old.m));
  }
}

TEST(CampFoundTest, ALostHeadquartersMakesTheCampFallBackToItsLeader) {
  Rising r(open_rows());
  r.camp_at_20();
  const std::uint32_t hq = r.m.hq;
  // Tile 28 is 8 from the headquarters' tile 20, inside 14; tile 40 is 20 away.
  const std::uint32_t near = r.w.add_building(4, "farm", 28, 20);  // within 14
  const std::uint32_t far = r.w.add_building(4, "farm", 40, 20);   // beyond
  r.w.g.players[0].rumours.emplace_back(4, 21, 21, 12.5);
  r.w.g.players[4].camp_cap = 150;
  // The parent's rumour and the room cap are set first so the test can see the fall clear both.
  r.w.g.destroy_building(hq, 2);
  const Movement& row = r.w.g.movements[0];
  EXPECT_EQ(row.stage, MovementStage::leader);
  EXPECT_EQ(row.hq, 0u);
  // The loss is stamped with the current tick 1000.
  EXPECT_EQ(row.hq_lost_at, 1000);
  EXPECT_FALSE(r.w.g.b(near).alive);
  EXPECT_TRUE(r.w.g.b(far).alive);
  EXPECT_TRUE(r.w.g.players[0].rumours.empty());
  EXPECT_FALSE(r.w.g.players[4].camp_cap.has_value());
  const auto fallen = r.rebel_events(RebelEventKind::fallen);
  ASSERT_EQ(fallen.size(), 1u);
  // The headquarters' entry is still readable after destruction, so the event's point can be
  // checked against it.
  EXPECT_EQ(fallen[0].x, r.w.g.b(hq).x);
  EXPECT_EQ(fallen[0].z, r.w.g.b(hq).z);
}

TEST(CampFoundTest, AFallWithoutAHeadquartersIsAnnouncedAtTheOrigin) {
  Rising r(open_rows());
  r.m.stage = MovementStage::camp;
  r.m.hq = 0;
  const std::uint32_t farm = r.w.add_building(4, "farm", 1, 1);
  // With no headquarters there is no point to clear around, so the farm at (1, 1) survives and the
  // event falls back to (0, 0).
  camp::fall(r.w.g, r.m, -1);
  const auto fallen = r.rebel_events(RebelEventKind::fallen);
  ASSERT_EQ(fallen.size(), 1u);
  EXPECT_EQ(fallen[0].x, 0);
  EXPECT_EQ(fallen[0].z, 0);
  EXPECT_TRUE(r.w.g.b(farm).alive);
  EXPECT_EQ(r.m.stage, MovementStage::leader);
}

TEST(CampFoundTest, ToArmsCallsTheMilitiaOutThenStandsItDown) {
  Rising r(open_rows());
  r.camp_at_20();
  const double hx = r.w.g.b(r.m.hq).x, hz = r.w.g.b(r.m.hq).z;
  // Within reach and carrying a weapon, so it turns out; `unarmed` has nothing to take up and
  // `away`, 30 off, is too far.
  const std::uint32_t armed = r.w.add_unit(4, "citizen", hx + 3, hz);
  r.w.g.um(armed).armed = core::state::codec::intern("hoplite");
  const std::uint32_t unarmed = r.w.add_unit(4, "citizen", hx + 3, hz);
  const std::uint32_t away = r.w.add_unit(4, "citizen", hx + 30, hz);
  r.w.g.um(away).armed = core::state::codec::intern("hoplite");
  camp::to_arms(r.w.g, 4);
  EXPECT_EQ(r.w.g.u(armed).typ, "hoplite");
  // The militia field keeps the old type, which standing down restores.
  EXPECT_EQ(r.w.g.u(armed).militia, "citizen");
  EXPECT_EQ(r.w.g.u(unarmed).typ, "citizen");
  EXPECT_EQ(r.w.g.u(away).typ, "citizen");
  EXPECT_EQ(r.w.g.movements[0].alarm_at, 1000);
  // A second call with the militia already out stands it down instead of calling it again.
  camp::to_arms(r.w.g, 4);
  EXPECT_EQ(r.w.g.u(armed).typ, "citizen");
  EXPECT_TRUE(r.w.g.u(armed).militia.empty());
  // The alarm is set back to 900, 100 ticks before now.
  EXPECT_EQ(r.w.g.movements[0].alarm_at, 900);
}

TEST(CampFoundTest, DeclarationMakesANationOrRevivesAFallenOne) {
  for (const bool revived : {false, true}) {
    Rising r(open_rows());
    if (revived) {
      // A liberation whose origin is the rising's own slot 4 is revived rather than seceded.
      r.m.liberation = true;
      r.m.origin = 4;
    }
    r.camp_at_20();
    const std::uint32_t hq = r.m.hq;
    // `declare` works on a copy, as the driver does; the game's row is also expected to lose its
    // headquarters.
    Movement row = r.w.g.movements[0];
    camp::declare(r.w.g, row);
    EXPECT_EQ(row.stage, MovementStage::done);
    EXPECT_EQ(row.hq, 0u);
    EXPECT_EQ(r.w.g.movements[0].hq, 0u);
    EXPECT_FALSE(r.w.g.b(hq).alive);
    const auto kind = revived ? RebelEventKind::revived : RebelEventKind::seceded;
    EXPECT_EQ(r.rebel_events(kind).size(), 1u) << revived;
    bool city = false;
    for (const std::uint32_t id : r.w.g.buildings) {
      const auto& b = r.w.g.b(id);
      // The declared nation's city stands on the headquarters' tile (20, 20).
      if (b.alive && b.typ == "city" && b.owner == 4 && b.tx == 20 && b.tz == 20) city = true;
    }
    EXPECT_TRUE(city) << revived;
  }
}

TEST(CampFoundTest, CampWorkPlacesAndTheWatchman) {
  const std::vector<std::pair<std::string_view, double>> cases{
      {"farm", 1}, {"mine", 4}, {"oil_well", 3}, {"woodcutter", 4}, {"barracks", 0}, {"rebel_hq", 0}};
  // Work places per building type: 1 on a farm, 4 on a mine or woodcutter, 3 on an oil well, none
  // on a barracks or headquarters.
  for (const auto& [type, slots] : cases) EXPECT_EQ(camp::camp_slots(type), slots) << type;

  Rising r(open_rows());
  r.camp_at_20();
  EXPECT_FALSE(camp::has_watchman(r.w.g, 4));
  EXPECT_FALSE(camp::watchman_of(r.w.g, 4).has_value());
  // Another nation's watchman is not the camp's.
  r.w.add_unit(0, "watchman", 5, 5);
  EXPECT_FALSE(camp::has_watchman(r.w.g, 4));
  // One in the headquarters' queue counts.
  core::sim::entities::queue_item::Unit item;
  // A watchman only queued in the headquarters counts for `has_watchman` but is no unit yet, so
  // `watchman_of` still finds none.
  item.unit = core::state::codec::intern("watchman");
  r.w.g.bm(r.m.hq).queue.emplace_back(item);
  EXPECT_TRUE(camp::has_watchman(r.w.g, 4));
  EXPECT_FALSE(camp::watchman_of(r.w.g, 4).has_value());
  r.w.g.bm(r.m.hq).queue.clear();
  // The dead watchman comes first so the lookup has to skip it for the live one.
  const std::uint32_t dead = r.w.add_unit(4, "watchman", 21, 21);
  r.w.g.um(dead).alive = false;
  const std::uint32_t live = r.w.add_unit(4, "watchman", 21, 21);
  EXPECT_EQ(camp::watchman_of(r.w.g, 4), live);
  EXPECT_TRUE(camp::has_watchman(r.w.g, 4));
}

TEST(CampFoundTest, ALeaderlessCampRaisesItsNearestCitizen) {
  Rising r(open_rows());
  r.camp_at_20();
  // The parent is set to age 4, the age the raised citizen's type follows in this case.
  r.w.g.players[0].age = 4;
  const double hx = r.w.g.b(r.m.hq).x, hz = r.w.g.b(r.m.hq).z;
  Movement row = r.w.g.movements[0];
  row.leader = 0;
  // With no citizens of the rising yet, no leader can be raised.
  EXPECT_FALSE(camp::new_leader(r.w.g, row));
  const std::uint32_t far = r.w.add_unit(4, "citizen", hx + 6, hz);
  const std::uint32_t inside = r.w.add_unit(4, "citizen", hx + 1, hz);
  // A citizen inside the headquarters is passed over although it is nearest at 1.
  r.w.g.um(inside).inside = r.m.hq;
  const std::uint32_t near = r.w.add_unit(4, "citizen", hx + 3, hz);
  r.w.g.um(near).armed = core::state::codec::intern("hoplite");
  // At 3, as near as `near` but added later; the tie keeps the earlier one.
  r.w.add_unit(4, "citizen", hx - 3, hz);  // as near: the first one stays
  ASSERT_TRUE(camp::new_leader(r.w.g, row));
  EXPECT_EQ(row.leader, near);
  EXPECT_EQ(r.w.g.u(near).typ, "revolutionary");
  // The weapon is dropped and hp set to the full hp of the new type.
  EXPECT_TRUE(r.w.g.u(near).armed.empty());
  EXPECT_EQ(r.w.g.u(near).hp, r.w.g.players[4].unit_stats("revolutionary").hp);
  EXPECT_EQ(r.w.g.u(far).typ, "citizen");
  EXPECT_EQ(r.rebel_events(RebelEventKind::newleader).size(), 1u);
  for (const auto& [age, type] : std::vector<std::pair<double, std::string_view>>{
           {1, "usurper"}, {3, "pretender"}, {5.9, "revolutionary"}, {6, "insurgent"}})
    EXPECT_EQ(camp::leader_type(age), type) << age;
}

TEST(CampFoundTest, TheWeaponRotation) {
  const std::vector<std::string_view> at7{"rifle", "rifle", "mgun", "rifle", "rifle", "at"};
  for (std::uint32_t n = 0; n < 6; ++n) {
    const std::string_view line = camp::weapon_line(n, 7);
    // At age 7 the slots at n = 0 and 3 may be spear or rifle, so only those two are allowed
    // there.
    if (n % 3 == 0) {
      EXPECT_TRUE(line == "spear" || line == "rifle") << n;
    } else {
      EXPECT_EQ(line, at7[n]) << n;
    }
  }
  EXPECT_EQ(camp::weapon_line(0, 1), "spear");
  EXPECT_EQ(camp::weapon_line(1, 3), "bow");
  EXPECT_EQ(camp::weapon_line(2, 3), "bow");
  EXPECT_EQ(camp::weapon_line(2, 5), "rifle");
  EXPECT_EQ(camp::weapon_line(5, 6), "mgun");
}

TEST(CampFoundTest, ADeliveryArmsUpToThreeWaitingCitizensAndKeepsTheRest) {
  struct Case {
    int waiting;
    std::size_t armed;
    double kept;
  };
  // A delivery carries three weapons: five waiting take 3 and keep none, one takes 1 and keeps 2,
  // none keeps all 3.
  for (const Case c : {Case{5, 3, 0}, Case{1, 1, 2}, Case{0, 0, 3}}) {
    Rising r(open_rows());
    r.camp_at_20();
    const double hx = r.w.g.b(r.m.hq).x, hz = r.w.g.b(r.m.hq).z;
    std::vector<std::uint32_t> people;
    for (int i = 0; i < c.waiting; ++i) people.push_back(r.w.add_unit(4, "citizen", hx + 2, hz + i));
    r.w.add_unit(4, "citizen", hx + 19, hz);  // too far to be waiting
    // Nation 1 sends to the rising of nation 0; `arms_turn` counts per supplier what it has handed
    // out.
    camp::arm_camp(r.w.g, 0, 1);
    std::size_t armed = 0;
    for (const std::uint32_t id : people) armed += r.w.g.u(id).armed.empty() ? 0 : 1;
    EXPECT_EQ(armed, c.armed) << c.waiting;
    EXPECT_EQ(r.w.g.movements[0].arms, c.kept) << c.waiting;
    EXPECT_EQ(r.w.g.movements[0].arms_turn.contains(1), c.armed > 0) << c.waiting;
    if (c.armed > 0) {
      EXPECT_EQ(r.w.g.movements[0].arms_turn.at(1), c.armed);
      // The first weapon of the rotation, in the supplier's own variant.
      EXPECT_EQ(r.w.g.u(people[0]).armed,
                r.w.g.players[1].variant_for(camp::weapon_line(0, r.w.g.players[1].age)));
    }
  }
  // Without a headquarters the delivery is lost.
  Rising r(open_rows());
  r.camp_at_20();
  // With the headquarters dead the delivery is dropped, not stored in `arms`.
  r.w.g.bm(r.m.hq).alive = false;
  camp::arm_camp(r.w.g, 0, 1);
  EXPECT_EQ(r.w.g.movements[0].arms, 0);
}

}  // namespace

}  // namespace camp_found_test
