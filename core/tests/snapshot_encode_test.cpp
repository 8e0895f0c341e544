// The snapshot's encoders on a small world: quantisation of positions, hit
// points and facing, what a stranger is shown of a unit, the task codes, the
// building flags and extras, offers, reasons, and the road and territory
// lists they travel with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/src/net/protocol.hpp"
#include "core/src/net/snapshot.hpp"
#include "core/src/sim/roads.hpp"
#include "core/src/sim/territory.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"

namespace snapshot_encode_test {

namespace {

namespace protocol = core::net::protocol;
namespace snapshot = core::net::snapshot;
namespace ents = core::sim::entities;
namespace ok = core::sim::entities::order_kind;
using game_fixture::World;

// Twelve rows of twelve '.' characters, used as the map for every test world here.
const std::vector<std::string_view> OPEN(12, "............");
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double PI = std::numbers::pi;

// Default settings with only "tactics" set, for worlds whose encoding depends on it.
core::sim::game::GameSettings tactics(bool on) {
  core::sim::game::GameSettings s;
  s.tactics = on;
  return s;
}

// The result of find is dereferenced without a check, so the type must be in the unit index.
std::int32_t unit_index(std::string_view type) {
  return static_cast<std::int32_t>(data::data::units::UNIT_INDEX().find(type)->second);
}

// Positions are sent in 64ths, rounded and clamped to the i32 range: 10.5 becomes 672, and ±1e12
// saturate. Hit points are rounded up, as 79.2 to 80. Facing is sent in 64 steps per turn: π gives
// 32, and -π/32 is one step back, wrapping to 63. NaN becomes 0 for position, hit points and
// facing.
TEST(EncodeUnit, PositionsHitPointsAndFacing) {
  World w(OPEN, 2);
  const std::uint32_t id = w.add_unit(0, "hoplite", 1, 1);
  ents::Unit& u = w.g.um(id);
  const struct {
    double x, hp, facing;
    std::int32_t sent_x, sent_hp, sent_facing;
  } cases[] = {
      {10.5, 80, 0, 672, 80, 0},           {-0.004, 0.3, -PI / 64, 0, 1, 0},
      {NaN, NaN, -PI / 32, 0, 0, 63},      {1e12, 79.2, 2 * PI, 2147483647, 80, 0},
      {-1e12, -5, PI, -2147483648, 1, 32},
  };
  for (const auto& c : cases) {
    u.x = c.x;
    u.hp = c.hp;
    u.facing = c.facing;
    // The third argument chooses the owner's view (true) or a stranger's (false).
    const protocol::UnitRec r = snapshot::encode_unit(w.g, u, true);
    EXPECT_EQ(r.x, c.sent_x) << c.x;
    EXPECT_EQ(r.hp, c.sent_hp) << c.hp;
    EXPECT_EQ(r.facing, c.sent_facing) << c.facing;
  }
  EXPECT_EQ(snapshot::encode_unit(w.g, u, true).type, unit_index("hoplite"));
  // max_hp is the unit type's hit points taken from the stats, rounded to the nearest whole
  // number.
  EXPECT_EQ(snapshot::encode_unit(w.g, u, true).max_hp, std::lround(w.g.stats(u).hp));

  u.inside = 99;
  EXPECT_EQ(snapshot::encode_unit(w.g, u, true).anim, 9);
  // A type the index does not hold is sent as -1, and the record still goes.
  u.typ = core::state::codec::intern("no_such_unit");
  EXPECT_EQ(snapshot::encode_unit(w.g, u, false).type, -1);
  // An owner that is no player is a broken invariant, not a read past the list.
  u.typ = core::state::codec::intern("hoplite");
  // The world has two players, so owner 7 names no player.
  u.owner = 7;
  EXPECT_THROW(snapshot::encode_unit(w.g, u, true), data::util::Fatal);
}

// The keys a record's extra carries.
std::vector<std::string> keys(const protocol::UnitRec& r) {
  if (!r.extra) return {};
  const std::string text = protocol::write_json(protocol::Snapshot{.u = std::vector{r}});
  std::vector<std::string> out;
  const std::size_t open = text.find('{', 1);
  for (std::size_t i = text.find('"', open); i != std::string::npos && i < text.rfind('}');) {
    const std::size_t end = text.find('"', i + 1);
    out.push_back(text.substr(i + 1, end - i - 1));
    const std::size_t next = text.find(",\"", end);
    i = next == std::string::npos ? next : next + 1;
  }
  return out;
}

// The extra depends on the viewer. An airborne fighter shows fourteen keys to its owner and five
// to a stranger. A carrier's queue and a spy's craft go only to the owner. A homeward unit sends
// an extra even to a stranger.
TEST(EncodeUnit, ExtrasByViewer) {
  World w(OPEN, 2, tactics(true));
  const std::uint32_t fighter = w.add_unit(0, "fighter", 3, 3);
  const std::uint32_t carrier = w.add_unit(0, "aircraft_carrier", 5, 5);
  const std::uint32_t spy = w.add_unit(0, "spy", 7, 7);
  const std::uint32_t plain = w.add_unit(0, "hoplite", 8, 8);
  ents::Unit& f = w.g.um(fighter);
  f.air_state = ents::AirState::flight;
  f.air_prog = 0.5;
  f.bay_until = w.g.tick + 5;
  f.fuel = 3;
  f.home_id = carrier;
  f.crash_at = w.g.tick + 21;
  f.origin = 1;
  f.captured_at = 5;
  f.refuser = true;
  f.assimilation = 900;
  f.spotted = true;
  f.aboard = {plain};
  f.militia = core::state::codec::intern("hoplite");
  f.group = 4;
  ents::Unit& c = w.g.um(carrier);
  // A unit queue item with progress 1.25 is sent as 100 in the carrier's queue.
  c.prod.push_back(ents::queue_item::Unit{
      .line = "fighter", .unit = core::state::codec::intern("fighter"), .progress = 1.25});
  ents::Unit& s = w.g.um(spy);
  // A craft of 12.7 is sent as 12.
  s.craft = 12.7;
  s.still_since = -100;

  const std::vector<std::string> owner_air = {"s",  "p",  "o",  "f",  "m",  "h",  "c",
                                              "pe", "cp", "as", "sp", "pa", "ar", "g"};
  const std::vector<std::string> stranger_air = {"s", "p", "o", "pe", "cp"};
  EXPECT_EQ(keys(snapshot::encode_unit(w.g, f, true)), owner_air);
  EXPECT_EQ(keys(snapshot::encode_unit(w.g, f, false)), stranger_air);
  const protocol::UnitExtra x = *snapshot::encode_unit(w.g, f, true).extra;
  EXPECT_EQ(x.s, 2);
  EXPECT_EQ(x.p, 50);
  EXPECT_EQ(x.c, 3);  // 21 ticks: 3 seconds, rounded up
  EXPECT_EQ(x.cp, 3);
  EXPECT_EQ(x.as, 50);  // 900 of 1800 ticks with tactics on
  EXPECT_EQ(x.ar, 2);

  EXPECT_EQ(keys(snapshot::encode_unit(w.g, c, true)), (std::vector<std::string>{"n", "q"}));
  EXPECT_EQ(snapshot::encode_unit(w.g, c, true).extra->q,
            (std::vector<protocol::QueueRec>{{"fighter", 100}}));
  EXPECT_FALSE(snapshot::encode_unit(w.g, c, false).extra);
  EXPECT_EQ(keys(snapshot::encode_unit(w.g, s, true)), (std::vector<std::string>{"cr", "hd"}));
  EXPECT_EQ(snapshot::encode_unit(w.g, s, true).extra->cr, 12);
  EXPECT_FALSE(snapshot::encode_unit(w.g, s, false).extra);

  // No extra: ten elements on the wire; one extra makes eleven.
  const auto wire = [&](const protocol::UnitRec& r) {
    return protocol::write_json(protocol::Snapshot{.u = std::vector{r}});
  };
  const auto commas = [](const std::string& t) { return std::count(t.begin(), t.end(), ','); };
  ents::Unit& p = w.g.um(plain);
  const std::string bare = wire(snapshot::encode_unit(w.g, p, true));
  EXPECT_EQ(commas(bare), 1 + 9) << bare;
  // Setting homeward adds an extra with one key, "cp", that a stranger also receives.
  p.homeward = true;
  const std::string homeward = wire(snapshot::encode_unit(w.g, p, false));
  EXPECT_EQ(commas(homeward), 1 + 10) << homeward;
  EXPECT_TRUE(homeward.ends_with(R"(,{"cp":4}]]})")) << homeward;
}

// The task code is chosen from the order and, for gathering, from what the target gathers or
// holds. Farm and a wealth building give 3, woodcutter 4, fish 3, rare 7 and a plain node 5. A
// barracks, a unit or a missing id gives 0.
TEST(EncodeUnit, Tasks) {
  World w(OPEN, 2);
  w.g.ents.find_node(w.add_node(9, 9))->node_kind = data::map::terrain::NodeKind::fish;
  // This reads the node just added, which relies on add_node appending it to the end of the list.
  const std::uint32_t fish = w.g.nodes.back();
  const std::uint32_t rare = w.add_node(10, 9);
  w.g.ents.find_node(rare)->node_kind = data::map::terrain::NodeKind::rare;
  const std::uint32_t metal = w.add_node(10, 10);
  const std::uint32_t farm = w.add_building(0, "farm", 0, 0);
  const std::uint32_t woodcutter = w.add_building(0, "woodcutter", 3, 0);
  const std::uint32_t barracks = w.add_building(0, "barracks", 6, 0);
  // A wealth building shares the food code.
  static data::data::types::BuildingDef bank = *data::data::buildings::BUILDING_DEFS().find("farm")->second;
  bank.gathers = data::data::types::Res::wealth;
  const std::uint32_t treasury = w.add_building(0, "farm", 0, 6);
  w.g.bm(treasury).def = &bank;

  const std::uint32_t a = w.add_unit(0, "citizen", 5, 5);
  const std::uint32_t b = w.add_unit(1, "citizen", 6, 5);
  ents::Unit& u = w.g.um(a);
  const struct {
    ents::OrderKind order;
    std::uint8_t task;
  } orders[] = {
      {ok::Idle{}, 0},
      {ok::Move{.x = 1, .z = 1}, 1},
      {ok::Attack{.target = b}, 2},
      {ok::Gather{.target = farm}, 3},
      {ok::Gather{.target = woodcutter}, 4},
      {ok::Gather{.target = treasury}, 3},
      {ok::Gather{.target = barracks}, 0},
      {ok::Gather{.target = fish}, 3},
      {ok::Gather{.target = rare}, 7},
      {ok::Gather{.target = metal}, 5},
      {ok::Gather{.target = b}, 0},
      {ok::Gather{.target = 999}, 0},
      {ok::Build{.target = farm}, 9},
      {ok::Trade{}, 10},
      {ok::Rtb{}, 1},
      {ok::Smuggle{.target = farm}, 13},
      {ok::Smuggle{.target = farm, .home = true}, 14},
      {ok::Board{.target = b}, 17},
  };
  for (const auto& c : orders) {
    u.order = ents::Order(c.order);
    EXPECT_EQ(snapshot::unit_task(w.g, u), c.task) << u.order.t();
    EXPECT_EQ(snapshot::encode_unit(w.g, u, true).task, c.task);
  }
  // With the explore flag set, a move order reports 11 instead of 1.
  u.order = ents::Order(ok::Move{.x = 1, .z = 1});
  u.explore = true;
  EXPECT_EQ(snapshot::unit_task(w.g, u), 11);
  u.explore = false;

  // Custody, as a stranger sees it: nothing with tactics off.
  ents::Unit& arrested = w.g.um(b);
  arrested.arrested_by = a;
  u.order = ents::Order(ok::Capture{.target = b});
  EXPECT_EQ(snapshot::encode_unit(w.g, u, true).task, 15);
  EXPECT_EQ(snapshot::encode_unit(w.g, u, false).task, 0);
  EXPECT_EQ(snapshot::encode_unit(w.g, arrested, false).task, 0);
  w.g.settings.tactics = true;
  EXPECT_EQ(snapshot::encode_unit(w.g, u, false).task, 15);
  EXPECT_EQ(snapshot::encode_unit(w.g, arrested, false).task, 16);
  u.order = ents::Order(ok::Gather{.target = farm});
  EXPECT_EQ(snapshot::encode_unit(w.g, u, false).task, 0);  // work stays hidden
  arrested.arrested_by = 0;
  u.order = ents::Order(ok::Capture{.target = b});
  EXPECT_EQ(snapshot::encode_unit(w.g, u, true).task, 2);
  EXPECT_EQ(snapshot::encode_unit(w.g, u, false).task, 0);
}

// The flags word packs several fields. The low four bits are checked as a group. Bits 4–5 hold the
// tier. Five bits from bit 6 hold tier_types, so 40 saturates to 31. Ten bits from bit 11 take the
// fourth argument, so 20000 saturates to 1023. The bits from 22 upward are checked last.
TEST(EncodeBuilding, FlagsAndExtras) {
  World w(OPEN, 2);
  const std::uint32_t city_id = w.add_building(0, "city", 0, 0);
  ents::Building& city = w.g.bm(city_id);
  city.capital = true;
  city.tier = 2;
  city.tier_types = 40;
  city.auto_work = true;
  const auto flags = [](const protocol::BuildingRec& r) { return static_cast<std::uint32_t>(r.flags); };
  const std::uint32_t f = flags(snapshot::encode_building(city, true, std::nullopt, 20000, 0));
  EXPECT_EQ(f & 0xF, 1u | 2u | 8u);
  EXPECT_EQ((f >> 4) & 0x3, 2u);
  EXPECT_EQ((f >> 6) & 0x1F, 31u);
  EXPECT_EQ((f >> 11) & 0x3FF, 1023u);
  EXPECT_EQ(f >> 22, 1u);
  EXPECT_EQ(flags(snapshot::encode_building(city, false, std::nullopt, 15, 0)) >> 11,
            2u);  // auto-work hidden
  city.hp = 0;
  // With hit points at zero, the bit of value 4 is set even in a stranger's view.
  EXPECT_TRUE(flags(snapshot::encode_building(city, false, std::nullopt, 0, 0)) & 4u);

  const std::uint32_t uni_id = w.add_building(0, "university", 6, 0);
  // For the university, the fifth argument fills three bits from bit 4: 9 saturates to 7, and 3 is
  // sent as is.
  EXPECT_EQ((flags(snapshot::encode_building(w.g.b(uni_id), false, std::nullopt, 0, 9)) >> 4) & 0x7, 7u);
  EXPECT_EQ((flags(snapshot::encode_building(w.g.b(uni_id), false, std::nullopt, 0, 3)) >> 4) & 0x7, 3u);

  const std::uint32_t barracks_id = w.add_building(0, "barracks", 0, 6);
  ents::Building& b = w.g.bm(barracks_id);
  const struct {
    double hp;
    std::int32_t sent;
  } hps[] = {{0.3, 1}, {0, 0}, {-3.5, -3}, {NaN, 0}, {99.01, 100}};
  for (const auto& c : hps) {
    b.hp = c.hp;
    EXPECT_EQ(snapshot::encode_building(b, false, std::nullopt, 0, 0).hp, c.sent) << c.hp;
  }
  b.queue.push_back(ents::queue_item::Unit{
      .line = "hoplite", .unit = core::state::codec::intern("hoplite"), .progress = 1.25});
  b.queue.push_back(ents::queue_item::Tech{.tech = core::state::codec::intern("civic_1"), .progress = 0.333});
  b.rally_set = true;
  b.rally_x = 10.46;
  b.rally_z = 7.25;
  b.workers = {1, 2};
  // The owner's extra holds several fields. Queue progress is a percentage with a "u:" or "t:"
  // prefix, so 1.25 gives 125 and 0.333 gives 33. The rally point is rounded to one decimal, so
  // 7.25 gives 7.3. It also holds the worker count and the site value truncated, 1234.6 to 1234. A
  // stranger gets no extra.
  const protocol::BuildingRec own = snapshot::encode_building(b, true, 1234.6, 0, 0);
  ASSERT_TRUE(own.extra);
  EXPECT_EQ(own.extra->queue, (std::vector<protocol::QueueRec>{{"u:hoplite", 125}, {"t:civic_1", 33}}));
  EXPECT_EQ(own.extra->rally, std::optional<protocol::RallyIn>(std::array<double, 2>{10.5, 7.3}));
  EXPECT_EQ(own.extra->workers, 2);
  EXPECT_EQ(own.extra->site, 1234);
  EXPECT_FALSE(own.extra->silo);
  EXPECT_FALSE(snapshot::encode_building(b, false, 1234.6, 0, 0).extra);
  b.rally_set = false;
  EXPECT_EQ(snapshot::encode_building(b, true, std::nullopt, 0, 0).extra->rally, std::nullopt);

  // A silo carries its ammunition list and reload item in the extra's silo record.
  const std::uint32_t silo_id = w.add_building(0, "missile_silo", 6, 6);
  w.g.bm(silo_id).ammo = {"missile"};
  w.g.bm(silo_id).reload = "nuke";
  EXPECT_EQ(snapshot::encode_building(w.g.b(silo_id), true, std::nullopt, 0, 0).extra->silo,
            std::optional<protocol::SiloRec>({{"missile"}, "nuke"}));
}

TEST(EncodeDiplomacy, OffersPactsAndReasons) {
  namespace diplomacy = core::sim::diplomacy;
  using data::data::types::Res;
  // Takes the offer's array out of a serialised snapshot. It skips past `"offers":[` and drops the
  // closing "]}}".
  const auto wire = [](const protocol::OfferRec& o) {
    const std::string t =
        protocol::write_json(protocol::Snapshot{.dip = protocol::DiploState{.offers = {o}}});
    const std::size_t at = t.find("\"offers\":[") + 10;
    return t.substr(at, t.size() - at - 3);
  };
  // An offer goes out as [from, to, kind, expiry, ...] with trailing empty fields dropped. Expiry
  // is tick plus 600, so tick 100 gives 700. A pact with zero caravans stops after the expiry. A
  // resource bag is a six-slot array, with wealth at index 4.
  const struct {
    diplomacy::Proposal q;
    const char* sent;
  } offers[] = {
      {{.from = 0, .to = 1, .kind = diplomacy::ProposalKind::alliance, .tick = 100}, "[0,1,1,700]"},
      {{.from = 0,
        .to = 1,
        .kind = diplomacy::ProposalKind::trade,
        .tick = 0,
        .give = game_fixture::bag({{Res::wealth, 50}})},
       "[0,1,2,600,[0,0,0,0,50,0],null]"},
      {{.from = 1, .to = 0, .kind = diplomacy::ProposalKind::pact, .tick = 0, .caravans = 3},
       "[1,0,3,600,null,null,3]"},
      {{.from = 1, .to = 0, .kind = diplomacy::ProposalKind::pact, .tick = 0, .caravans = 0}, "[1,0,3,600]"},
      {{.from = 1,
        .to = 0,
        .kind = diplomacy::ProposalKind::union_,
        .tick = 0,
        .cities = diplomacy::CityLists{{12}, {}}},
       "[1,0,4,600,null,null,null,null,[[12],[]]]"},
      {{.from = 1,
        .to = 0,
        .kind = diplomacy::ProposalKind::peace,
        .tick = 0,
        .people = diplomacy::People{2, 0}},
       "[1,0,0,600,null,null,null,[2,0],null]"},
  };
  for (const auto& c : offers) EXPECT_EQ(wire(snapshot::encode_offer(c.q)), c.sent);

  // The missing second send side is encoded as six zeros.
  core::sim::pacts::Pact pact{.a = 2,
                              .b = 0,
                              .send = {game_fixture::bag({{Res::food, 20}}), std::nullopt},
                              .limit = {3, 5},
                              .trips = {1, 0}};
  const protocol::PactRec p = snapshot::encode_pact(pact);
  EXPECT_EQ(p, (protocol::PactRec{.a = 2,
                                  .b = 0,
                                  .send = {{20, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
                                  .limit = {3, 5},
                                  .trips = {1, 0}}));

  using core::sim::opinion::MemoryKind;
  // The weight is rounded with halves going up: -12.5 gives -12 and 7.5 gives 8. An empty detail
  // is left unset.
  EXPECT_EQ(snapshot::opinion_reason({.kind = MemoryKind::our_enemy, .weight = -12.5, .detail = ""}),
            (protocol::OpinionReason{.key = "ourEnemy", .value = -12}));
  EXPECT_EQ(snapshot::opinion_reason({.kind = MemoryKind::city, .weight = 7.5, .detail = "Tyre"}),
            (protocol::OpinionReason{.key = "city", .value = 8, .detail = "Tyre"}));
  const std::string two = protocol::write_json(
      protocol::Snapshot{.op = std::vector{std::tuple{
                             1, 0.0, std::vector{snapshot::opinion_reason({.kind = MemoryKind::gift})}}}});
  // A default reason is written as the pair ["gift",0].
  EXPECT_NE(two.find(R"([["gift",0]])"), std::string::npos) << two;
}

// Each road tile goes out as a gap and its road value. The first gap is index plus one, and later
// gaps are differences, so tiles 5 and 9 give 6, 1, 4, 3. Tile 0 alone gives 1, 2.
TEST(EncodeLists, RoadsAndTerritoryRuns) {
  std::vector<std::uint8_t> roads(12, 0);
  roads[5] = 1;
  roads[9] = 3;
  roads[0] = 2;
  EXPECT_EQ(core::sim::roads::encode_road_tiles({5, 9}, roads), (std::vector<std::uint64_t>{6, 1, 4, 3}));
  EXPECT_EQ(core::sim::roads::encode_road_tiles({0}, roads), (std::vector<std::uint64_t>{1, 2}));

  // First row owned by slots 0, 0, none, 1; the other rows by nobody.
  std::vector<std::uint8_t> owner(16, 0);
  // Stored owner values are slot plus one; 0 means nobody.
  owner[0] = owner[1] = 1;
  owner[3] = 2;
  // Runs come as (start, length, value) triples. Without the flag, unowned cells are skipped,
  // giving (0,2,1) and (3,1,2).
  EXPECT_EQ(core::sim::territory::owner_runs(owner, 4, 4, false),
            (std::vector<std::int32_t>{0, 2, 1, 3, 1, 2}));
  // With the flag, unowned runs are included with value 0. The unowned rows still come as separate
  // runs of four, starting at 4, 8 and 12.
  EXPECT_EQ(core::sim::territory::owner_runs(owner, 4, 4, true),
            (std::vector<std::int32_t>{0, 2, 1, 2, 1, 0, 3, 1, 2, 4, 4, 0, 8, 4, 0, 12, 4, 0}));
}

}  // namespace

}  // namespace snapshot_encode_test
