// Group moves on a world 128 tiles wide with a strait: target checks,
// aircraft, formations, queued arrival, water targets, crossings and the
// heading every order carries.

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/game_fixture.hpp"

namespace exec_move_test {

namespace {

namespace exec = core::sim::exec;
namespace ev = core::sim::commands::ev;
namespace ok = core::sim::entities::order_kind;
using core::state::codec::intern;
using game_fixture::World;
using grid_fixture::strait_rows;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// rows is declared before w on purpose: members are built in declaration order, and w is given
// string_views into rows' strings, so rows must be filled first and must outlive w, which holding
// both in one object guarantees.
struct Fixture {
  std::vector<std::string> rows = strait_rows();
  World w{std::vector<std::string_view>(rows.begin(), rows.end()), 2};

  Fixture() { w.add_fog_grids(); }
  // The helper takes queue, face and attack in its own order and forwards them to exec_move as
  // queue, attack, x, z, face for player 0, so a call site never has to spell out the engine's
  // argument order.
  void move(const std::vector<std::uint32_t>& ids, double x, double z, bool queue = false,
            std::optional<double> face = std::nullopt, bool attack = false) {
    exec::exec_move(w.g, 0, ids, queue, attack, x, z, face);
  }
  // Collects only the text of Notice events, in the order they were raised; events pile up in the
  // game until a test clears them, so this returns every notice since construction or since the
  // last clear.
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& e : w.g.events) {
      if (const auto* n = std::get_if<ev::Notice>(&e)) out.push_back(n->text);
    }
    return out;
  }
  // The unit's current move order; fails the test when it has none.
  const ok::Move& order(std::uint32_t id) const {
    const auto* m = std::get_if<ok::Move>(&w.g.u(id).order.kind);
    if (!m) ADD_FAILURE() << "unit " << id << " has no move order";
    // Returning a default Move after recording the failure keeps the caller's reference valid, so
    // the remaining expectations fail on default fields instead of crashing.
    static const ok::Move none{};
    return m ? *m : none;
  }
  // Looks only at the current order, not the queue, so a unit whose move is merely queued counts
  // as not moving.
  bool moving(std::uint32_t id) const { return std::holds_alternative<ok::Move>(w.g.u(id).order.kind); }
};

// Non-finite coordinates refuse the whole command, while finite targets off the map are clamped to
// the nearest tile centre: x -5 becomes 0.5, x 400 becomes 127.5 on the 128-wide world, and z 99
// becomes 15.5, the centre of the last row.
TEST(ExecMove, TargetIsCheckedAndClamped) {
  struct Case {
    const char* name;
    double x, z;
    bool moves;
    double ox, oz;
  };
  const std::vector<Case> cases = {
      {"x NaN", NaN, 8, false, 0, 0},
      {"z infinite", 20, INF, false, 0, 0},
      {"x before the map", -5, 8.5, true, 0.5, 8.5},
      {"x past the map", 400, 8.5, true, 127.5, 8.5},
      {"z past the map", 20.5, 99, true, 20.5, 15.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // An aircraft and a ground unit share each order, so refusal and clamping are checked for a
    // mixed group and read back from the aircraft's plain move.
    const auto plane = f.w.add_unit(0, "fighter", 5.5, 5.5);
    const auto unit = f.w.add_unit(0, "hoplite", 20.5, 8.5);
    f.move({plane, unit}, c.x, c.z);
    EXPECT_EQ(f.moving(plane), c.moves);
    if (!c.moves) {
      EXPECT_FALSE(f.moving(unit));
      // A refused target also raises no event at all, not even a notice.
      EXPECT_TRUE(f.w.g.events.empty());
      continue;
    }
    EXPECT_EQ(f.order(plane).x, c.ox);
    EXPECT_EQ(f.order(plane).z, c.oz);
  }
}

TEST(ExecMove, AircraftGetPlainMovesAndOneGroundUnitStandsOnTheTarget) {
  Fixture f;
  const auto a = f.w.add_unit(0, "fighter", 5.5, 5.5);
  const auto b = f.w.add_unit(0, "biplane", 7.5, 5.5);
  const auto before = f.w.g.next_formation_id;
  // The expected Move sets only x, z and attack_move, so the given heading of 1.0 is not kept on
  // an aircraft order.
  f.move({a, b}, 30.5, 8.5, false, 1.0, true);
  for (const auto id : {a, b}) {
    const ok::Move& m = f.order(id);
    EXPECT_EQ(m, (ok::Move{.x = 30.5, .z = 8.5, .attack_move = true}));
  }
  // No formation id is spent on aircraft, so the counter stays where it was.
  EXPECT_EQ(f.w.g.next_formation_id, before);
  EXPECT_TRUE(f.w.g.formations.empty());
  EXPECT_TRUE(f.notices().empty());

  // A lone ground unit, even with queue set, goes straight to the exact target with no formation
  // id and no shared arrival tick.
  const auto solo = f.w.add_unit(0, "hoplite", 10.5, 8.5);
  f.move({solo}, 30.5, 8.5, true);
  EXPECT_EQ(f.order(solo).x, 30.5);
  EXPECT_EQ(f.order(solo).z, 8.5);
  EXPECT_FALSE(f.order(solo).fid);
  EXPECT_FALSE(f.order(solo).arrive);
  EXPECT_TRUE(f.w.g.formations.empty());
}

TEST(ExecMove, CompactGroupsMarchInFormation) {
  struct Case {
    const char* name;
    double gap;
    bool formation;
  };
  // With one hoplite at 10.5, a gap of 20 still forms a formation and a gap of 30 does not, so the
  // spread limit lies between the two.
  for (const auto& c : std::vector<Case>{{"20 apart", 20, true}, {"30 apart", 30, false}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const auto a = f.w.add_unit(0, "hoplite", 10.5, 8.5);
    const auto b = f.w.add_unit(0, "hoplite", 10.5 + c.gap, 8.5);
    const auto before = f.w.g.next_formation_id;
    f.move({a, b}, 45.5, 8.5);
    // A formation consumes exactly one id from next_formation_id.
    EXPECT_EQ(f.w.g.next_formation_id, before + (c.formation ? 1 : 0));
    EXPECT_EQ(f.order(a).fid.has_value(), c.formation);
    // In the 30-apart case both fids are empty, so this also checks that neither unit got one.
    EXPECT_EQ(f.order(b).fid, f.order(a).fid);
    if (!c.formation) continue;
    const auto& form = f.w.g.formations.at(*f.order(a).fid);
    ASSERT_EQ(form.slots.size(), 2u);
    // Each slot's stored position equals that member's move target, so the formation records where
    // every member will stand.
    EXPECT_EQ(form.slots.at(a).fx, f.order(a).x);
    EXPECT_EQ(form.slots.at(b).fz, f.order(b).z);
    EXPECT_EQ(form.eta_tick, -1);
    // Both members are hoplites, so the formation's typical speed is the hoplite speed.
    EXPECT_EQ(form.typical, f.w.g.stats(f.w.g.u(a)).speed);
  }
}

TEST(ExecMove, AQueuedCompactGroupArrivesTogether) {
  Fixture f;
  // The tick is set to 40 so the expected arrival shows it is an absolute tick rather than a
  // delay.
  f.w.g.tick = 40;
  const auto a = f.w.add_unit(0, "hoplite", 10.5, 8.5);
  const auto b = f.w.add_unit(0, "hoplite", 30.5, 8.5);
  f.move({a, b}, 45.5, 8.5, true);
  EXPECT_TRUE(f.w.g.formations.empty());
  double t = 0;
  for (const auto id : {a, b}) {
    const auto& u = f.w.g.u(id);
    // t is the longest straight-line travel time at full speed over both units; the far unit's
    // target decides it.
    t = std::max(t, std::hypot(f.order(id).x - u.x, f.order(id).z - u.z) / f.w.g.stats(u).speed);
  }
  ASSERT_GT(t, 0.5);
  for (const auto id : {a, b}) {
    SCOPED_TRACE(id);
    const ok::Move& m = f.order(id);
    EXPECT_FALSE(m.fid);
    // Arrival is ten ticks per unit of t, rounded up, plus the current tick: for t = 2.34 it would
    // be ceil(23.4) + 40 = 64, shared by both units.
    EXPECT_EQ(m.arrive, std::ceil(10 * t) + 40);
    ASSERT_TRUE(m.speed);
    // The slowed unit never drops below 0.3 of its own full speed.
    EXPECT_GE(*m.speed, 0.3 * f.w.g.stats(f.w.g.u(id)).speed);
  }
  // The far unit sets the pace: it keeps its own speed, the near one slows.
  EXPECT_LT(*f.order(b).speed, *f.order(a).speed);
}

// The target lies in the strait: the hoplite cannot cross and gets no raft, while the scout is
// sent with a raft and a crossing; the one notice tells the player how the hoplite could follow.
TEST(ExecMove, WaterTargetsSendOnlyThoseWhoMayCross) {
  Fixture f;
  const auto walker = f.w.add_unit(0, "hoplite", 50.5, 8.5);
  const auto scout = f.w.add_unit(0, "scout", 52.5, 8.5);
  f.move({walker, scout}, 63.5, 8.5);
  EXPECT_EQ(f.notices(), std::vector<std::string>{"Research Transports at a Dock to cross water."});
  EXPECT_EQ(f.order(scout).raft, true);
  EXPECT_TRUE(f.order(scout).cross);
  EXPECT_FALSE(f.order(walker).raft);
  // Clearing events lets each later notices() call see only what the next command raised.
  f.w.g.events.clear();
  // Repeating the same order 39 ticks later raises no notice, and one more tick brings it back, so
  // the hint is held back for fewer than 40 ticks.
  f.w.g.tick += 39;
  f.move({walker, scout}, 63.5, 8.5);
  EXPECT_TRUE(f.notices().empty());
  f.w.g.tick += 1;
  f.move({walker, scout}, 63.5, 8.5);
  EXPECT_EQ(f.notices().size(), 1u);
}

// The target is land beyond the strait and there is no ferry, yet the group is not refused: one
// notice, both units keep a move, and the target stays on the far side.
TEST(ExecMove, OtherLandWithoutFerryGivesOneNoticeAndStillMoves) {
  Fixture f;
  const auto a = f.w.add_unit(0, "hoplite", 40.5, 8.5);
  const auto b = f.w.add_unit(0, "hoplite", 42.5, 8.5);
  f.move({a, b}, 90.5, 8.5);
  const auto n = f.notices();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_NE(n[0].find("Can't reach there by land"), std::string::npos);
  EXPECT_TRUE(f.moving(a));
  EXPECT_TRUE(f.moving(b));
  EXPECT_GT(f.order(a).x, 68);
}

TEST(ExecMove, RaftsAtSeaLandNowOrCarryTheMemoWhenQueued) {
  Fixture f;
  const auto boat = f.w.add_unit(0, "raft", 63.5, 8.5);
  // raft_of names the unit type a raft becomes on landing, as the last test shows.
  f.w.g.um(boat).raft_of = intern("spear");
  const auto second = f.w.add_unit(0, "raft", 64.5, 3.5);
  f.w.g.um(second).raft_of = intern("spear");
  // Sent at once, the boat gets its crossing worked out now, with the landing on the far bank, and
  // no memo is kept.
  f.move({boat}, 80.5, 8.5);
  ASSERT_TRUE(f.order(boat).cross);
  EXPECT_GE(f.order(boat).cross->lx, 68);
  EXPECT_FALSE(f.order(boat).memo);
  EXPECT_TRUE(f.notices().empty());

  // Queued: nothing is searched now; both boats hold the command's memo.
  f.w.g.um(boat).order = core::sim::entities::Order(ok::Idle{});
  // Both boats are now given one queued command, and the lambda below reads the current move when
  // there is one and the last queued item otherwise, since the idle boat may take the order at
  // once.
  f.move({boat, second}, 80.5, 8.5, true);
  const auto& queued = [&](std::uint32_t id) -> const ok::Move& {
    const auto& u = f.w.g.u(id);
    if (const auto* m = std::get_if<ok::Move>(&u.order.kind)) return *m;
    return std::get<ok::Move>(u.queue.back().kind);
  };
  ASSERT_TRUE(queued(boat).memo);
  // Both boats hold the same memo, so one command shares a single crossing memo among its units,
  // and no crossing is computed yet.
  EXPECT_EQ(queued(boat).memo, queued(second).memo);
  EXPECT_FALSE(queued(boat).cross);
}

// With the rafts tech and a dock, each soldier gets two legs: a first move to a sea-passable point
// with a raft, and a queued landing move on the far bank.
TEST(ExecMove, AcrossTheStraitTheGroupIsFerried) {
  Fixture f;
  f.w.g.players[0].techs.insert("rafts");
  f.w.add_building(0, "dock", 56, 2);
  const auto a = f.w.add_unit(0, "hoplite", 40.5, 8.5);
  const auto b = f.w.add_unit(0, "hoplite", 42.5, 9.5);
  f.move({a, b}, 75.5, 8.5, false, std::nullopt, true);
  EXPECT_TRUE(f.notices().empty());
  for (const auto id : {a, b}) {
    SCOPED_TRACE(id);
    const ok::Move& first = f.order(id);
    EXPECT_EQ(first.raft, true);
    EXPECT_TRUE(first.cross);
    // The first leg drops attack_move and the heading, and the queued second leg carries both; it
    // has a heading even though the command gave none.
    EXPECT_FALSE(first.attack_move);
    EXPECT_FALSE(first.face);
    EXPECT_TRUE(f.w.g.nav.passable_at(data::data::types::Domain::sea, first.x, first.z));
    const auto& queue = f.w.g.u(id).queue;
    ASSERT_EQ(queue.size(), 1u);
    const auto& second = std::get<ok::Move>(queue.front().kind);
    EXPECT_GE(second.x, 68);
    EXPECT_TRUE(second.attack_move);
    EXPECT_TRUE(second.face);
    EXPECT_FALSE(second.raft);
  }
  // Without a dock nobody is ferried: one notice, and both still walk.
  Fixture g;
  g.w.g.players[0].techs.insert("rafts");
  const auto c = g.w.add_unit(0, "hoplite", 40.5, 8.5);
  const auto d = g.w.add_unit(0, "hoplite", 42.5, 9.5);
  g.move({c, d}, 75.5, 8.5);
  // Without a dock there is no ferry: one notice, no raft, and no second leg queued.
  EXPECT_EQ(g.notices().size(), 1u);
  EXPECT_FALSE(g.order(c).raft);
  EXPECT_TRUE(g.w.g.u(d).queue.empty());
}

TEST(ExecMove, ANaNFaceCountsAsNone) {
  Fixture f;
  const auto a = f.w.add_unit(0, "hoplite", 10.5, 8.5);
  const auto b = f.w.add_unit(0, "hoplite", 12.5, 9.5);
  // The layout is computed before the move, from the starting positions, with no heading given;
  // its heading is what a NaN face must turn into.
  const auto layout = exec::battle_layout(exec::formation_units(f.w.g, std::vector<std::uint32_t>{a, b}),
                                          40.5, 8.5, std::nullopt, false);
  f.move({a, b}, 40.5, 8.5, false, NaN);
  EXPECT_EQ(f.order(a).face, layout.heading);
  EXPECT_EQ(f.order(b).face, layout.heading);
  // A finite face is kept as given and copied to every member.
  f.move({a, b}, 40.5, 8.5, false, 0.25);
  EXPECT_EQ(f.order(a).face, 0.25);
  EXPECT_EQ(f.order(b).face, 0.25);
}

// A raft sent to a metal node on the far bank lands, turns into its carried type and then takes
// the node's context order; a later walk queued behind it must survive the landing.
TEST(ExecMove, ABoatLandsThenTakesItsTargetAndItsQueueFollows) {
  struct Case {
    const char* name;
    bool mine_alive;  // the node's mine: the context order the landing gives
  };
  for (const auto& c :
       std::vector<Case>{{"a work place on the far bank", true}, {"a node with no work", false}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const auto mine = f.w.add_building(0, "mine", 72, 7);
    f.w.g.bm(mine).alive = c.mine_alive;
    const auto node = f.w.add_node(72, 7, 3);
    f.w.g.nm(node).node_kind = data::map::terrain::NodeKind::metal;
    f.w.g.nm(node).building_id = mine;
    const auto boat = f.w.add_unit(0, "raft", 64.5, 8.5);
    f.w.g.um(boat).raft_of = intern("citizen");

    // A smart order on a target across water gives a move with a crossing that remembers the node
    // in then.
    exec::smart_order(f.w.g, boat, node, false, nullptr);
    ASSERT_EQ(f.order(boat).then, node);
    ASSERT_TRUE(f.order(boat).cross);
    // The last argument queues the walk behind the crossing instead of replacing it.
    core::sim::behavior::set_order(f.w.g, boat, core::sim::entities::Order(ok::Move{.x = 90.5, .z = 8.5}),
                                   true);

    int ticks = 0;
    // Stepping stops once raft_of clears, and the 400-tick cap turns a boat that never lands into
    // a test failure instead of an endless loop.
    while (f.w.g.u(boat).raft_of && ticks < 400) {
      f.w.g.step();
      ++ticks;
    }
    const auto& u = f.w.g.u(boat);
    ASSERT_FALSE(u.raft_of) << "still afloat after " << ticks << " ticks";
    EXPECT_EQ(u.typ, "citizen");
    EXPECT_GE(u.x, 68);
    // Only a live mine on the node gives work there; otherwise the node itself offers no order and
    // the queue moves on.
    if (c.mine_alive) {
      // At work in the mine, with the queued walk still to come.
      EXPECT_EQ(u.order.kind, core::sim::entities::OrderKind(ok::Gather{.target = mine}));
      ASSERT_EQ(u.queue.size(), 1u);
      EXPECT_EQ(std::get<ok::Move>(u.queue.front().kind).x, 90.5);
    } else {
      // Nothing to do at the node: the queued walk starts at once.
      EXPECT_EQ(f.order(boat).x, 90.5);
      EXPECT_FALSE(f.order(boat).then);
      EXPECT_TRUE(u.queue.empty());
    }
  }
}

}  // namespace

}  // namespace exec_move_test
