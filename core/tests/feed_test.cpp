// The per-player event feed: who receives which event, the fog of war of the
// viewer's team, and the trimming of the pending list.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/net/snapshot.hpp"
#include "data/src/util/fatal.hpp"

namespace feed_test {

namespace {

namespace cmd = core::sim::commands;
namespace ev = core::sim::commands::ev;
namespace snap = core::net::snapshot;
using cmd::GameEvent;
using K = core::sim::rebellion::RebelEventKind;
using World = snap::FeedWorld;

// A NaN coordinate, used in one of the off-grid cases of the table below.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Four players in two teams. 0 and 1 are teammates (allied, one fog of war);
// 2 is allied with 1 and at war with 0; 3, of 2's team, is defeated. Every
// living pair has met; of 3 only 2 has. Team 0 sees tile (10, 3) only, team 1
// tile (20, 5) only. Entity 100 is a living unit of 2, 101 a building of 2
// that 0 and 2 see, 102 a dead unit of 1; 999 is gone. Missile types: "icbm"
// is nuclear, "cruise_missile" is not, others are unknown.
struct Fixture {
  static constexpr std::int32_t W = 32, H = 16;
  // As the fixture comment describes, the second field is the team, and player 3, the one with
  // false, is defeated.
  std::vector<World::Player> players{{true, 0}, {true, 0}, {true, 1}, {false, 1}};
  // Relations and met are 4 x 4 tables indexed a * 4 + b; pair writes both halves so they stay
  // symmetric.
  std::vector<std::uint8_t> relations = std::vector<std::uint8_t>(16, 0);
  std::vector<std::uint8_t> met = std::vector<std::uint8_t>(16, 0);
  // Both fog grids start at 1 everywhere; the single tile set to 2 is the only one a team sees.
  std::vector<std::uint8_t> fog0 = std::vector<std::uint8_t>(W * H, 1),
                            fog1 = std::vector<std::uint8_t>(W * H, 1);
  std::vector<World::Grid> grids;
  World world;

  static void pair(std::vector<std::uint8_t>& t, int a, int b, std::uint8_t v) {
    t[static_cast<std::size_t>(a * 4 + b)] = v;
    t[static_cast<std::size_t>(b * 4 + a)] = v;
  }

  Fixture() {
    // Relation 2 marks the alliances 0-1 and 1-2 and relation 1 the war between 0 and 2, as the
    // fixture comment describes.
    pair(relations, 0, 1, 2);
    pair(relations, 1, 2, 2);
    pair(relations, 0, 2, 1);
    for (auto [a, b] : {std::pair{0, 1}, {0, 2}, {1, 2}, {2, 3}}) pair(met, a, b, 1);
    // Row-major: tile (10, 3) for team 0 and tile (20, 5) for team 1.
    fog0[3 * W + 10] = 2;
    fog1[5 * W + 20] = 2;
    grids = {{.team = 0, .width = W, .height = H, .cells = fog0},
             {.team = 1, .width = W, .height = H, .cells = fog1}};
    world.players = players;
    world.relations = relations;
    world.met = met;
    world.grids = grids;
    // Lookup by id; nullopt stands for an entity that no longer exists, such as 999.
    world.entity = [](std::uint32_t id) -> std::optional<World::Entity> {
      if (id == 100) return World::Entity{.unit = true, .alive = true, .owner = 2};
      if (id == 101) return World::Entity{.unit = false, .alive = true, .owner = 2};
      if (id == 102) return World::Entity{.unit = true, .alive = false, .owner = 1};
      return std::nullopt;
    };
    world.can_see_entity = [](std::int32_t viewer, std::uint32_t id) {
      return id == 101 && (viewer == 0 || viewer == 2);
    };
    // nullopt means the type is unknown, and then the event's points decide.
    world.missile_nuclear = [](std::string_view type) -> std::optional<bool> {
      if (type == "icbm") return true;
      if (type == "cruise_missile") return false;
      return std::nullopt;
    };
  }

  // Each call uses a fresh view, so pending starts empty and a size of 1 means this one event was
  // delivered.
  bool delivered(const GameEvent& e, std::int32_t viewer) const {
    snap::SnapshotView view{.viewer = viewer};
    view.push_events(world, std::span<const GameEvent>(&e, 1));
    return view.pending.size() == 1;
  }
};

// The viewers of the table's columns: the spectator, the four players, and
// an index past the players.
constexpr std::int32_t VIEWERS[] = {-1, 0, 1, 2, 3, 7};

// The spectator (-1) receives everything not addressed to one player, and viewer 7, past the four
// players, receives only what goes to everyone. Defeated player 3 receives every positional event
// without seeing any tile.
TEST(EventFeed, WhoReceivesEachKind) {
  const Fixture f;
  struct Row {
    const char* what;
    GameEvent event;
    const char* seen;  // for -1, 0, 1, 2, 3, 7: 'x' delivered, '.' not
  };
  // No launch point is set, so no team sees the launch.
  const ev::Missile cruise{.from = 9, .owner = 2, .type = "cruise_missile"};
  ev::Missile cruise_seen = cruise;
  // The launch point lies in team 0's only visible tile.
  cruise_seen.x0 = 10.5;
  cruise_seen.z0 = 3.5;
  ev::Missile unknown_seen = cruise_seen;
  unknown_seen.type = "v2_rocket";
  // A strike at x 10.9, z 3.2 falls in tile (10, 3), while x 11.0 or z 4.0 move it to a dark tile,
  // so each coordinate is taken down to its tile. A shot counts if either end is seen, a bomb only
  // at its end.
  const std::vector<Row> rows = {
      {"spotted: its player only", ev::Spotted{.player = 0, .unit = 5}, ".x...."},
      {"underAttack: its player only", ev::UnderAttack{.player = 0}, ".x...."},
      {"notice to the defeated player", ev::Notice{.player = 3, .text = "t"}, "....x."},
      {"alert: its player only", ev::Alert{.player = 1, .text = "t"}, "..x..."},
      {"struck in team 0's tile (10, 3)", ev::Struck{.to = 1, .x = 10.9, .z = 3.2}, "xxx.x."},
      {"struck one column further", ev::Struck{.to = 1, .x = 11.0, .z = 3.2}, "x...x."},
      {"struck one row further", ev::Struck{.to = 1, .x = 10.9, .z = 4.0}, "x...x."},
      {"boom in team 1's tile", ev::Boom{.x = 20.5, .z = 5.5, .size = 2}, "x..xx."},
      {"blow at a negative x", ev::Blow{.x = -0.5, .z = 3.5}, "x...x."},
      {"blow at x not a number", ev::Blow{.x = NaN, .z = 3.5}, "x...x."},
      {"blow past the width", ev::Blow{.x = 32.0, .z = 3.5}, "x...x."},
      {"blow past the height", ev::Blow{.x = 10.5, .z = 1e300}, "x...x."},
      {"shot seen at either end", ev::Shot{.x0 = 10.5, .z0 = 3.5, .x1 = 20.5, .z1 = 5.5}, "xxxxx."},
      {"bomb seen at its end", ev::Bomb{.x0 = 0.5, .z0 = 0.5, .x1 = 20.5, .z1 = 5.5}, "x..xx."},
      {"death of 2's unit out of sight: its allies", ev::Death{.id = 4, .owner = 2}, "x.xxx."},
      {"built: its owner", ev::Built{.id = 4, .owner = 0}, "xx..x."},
      {"trained: its owner", ev::Trained{.id = 4, .owner = 2}, "x..xx."},
      {"captured out of sight: both sides", ev::Captured{.id = 4, .from = 1, .to = 2}, "x.xxx."},
      {"captured in sight", ev::Captured{.id = 4, .from = 2, .to = 3, .x = 10.5, .z = 3.5}, "xxxxx."},
      {"age: everyone", ev::Age{.player = 2, .age = 3}, "xxxxxx"},
      {"met: the pair", ev::Met{.a = 0, .b = 2}, "xx.xx."},
      {"help: the caller and its allies, not those who merely met it", ev::Help{.from = 2}, "x.xxx."},
      {"tech: its player", ev::Tech{.player = 1, .tech = "t"}, "x.x.x."},
      {"defeated: everyone", ev::Defeated{.player = 3}, "xxxxxx"},
      {"rebel absorbed: everyone", ev::Rebel{.kind = K::absorbed, .slot = 3, .parent = -1}, "xxxxxx"},
      {"rebel raid: parent, rising and addressee",
       ev::Rebel{.kind = K::raid, .slot = 3, .parent = 2, .to = 1}, "x.xxx."},
      {"rebel seceded: who met the parent", ev::Rebel{.kind = K::seceded, .slot = 1, .parent = 3}, "x.xxx."},
      {"rebel revived (index 6): who met the parent", ev::Rebel{.kind = K::revived, .slot = 1, .parent = 3},
       "x.xxx."},
      {"rebel executed: who met the rising", ev::Rebel{.kind = K::executed, .slot = 3, .parent = 0},
       "xx.xx."},
      {"say by an allied living unit", ev::Say{.unit = 100, .slot = 2, .parent = 0}, "x.xxx."},
      {"say by a building: who can see it", ev::Say{.unit = 101, .slot = 2, .parent = 0}, "xx.xx."},
      {"say by a dead unit of an ally: who can see it", ev::Say{.unit = 102, .slot = 2, .parent = 0},
       "x...x."},
      {"say by a removed entity", ev::Say{.unit = 999, .slot = 2, .parent = 0}, "x...x."},
      {"covert informer: the actor", ev::Covert{.kind = cmd::CovertKind::informer, .actor = 0, .victim = 2},
       "xx..x."},
      {"covert delivered: the actor", ev::Covert{.kind = cmd::CovertKind::delivered, .actor = 2, .victim = 0},
       "x..xx."},
      {"covert sabotage: both, no third",
       ev::Covert{.kind = cmd::CovertKind::sabotage, .actor = 0, .victim = 2}, "xx.xx."},
      {"meddle leaflets: the parties", ev::Meddle{.kind = cmd::MeddleKind::leaflets, .actor = 0, .victim = 2},
       "xx.xx."},
      {"meddle caught: also who met a party",
       ev::Meddle{.kind = cmd::MeddleKind::caught, .actor = 3, .victim = 3}, "x..xx."},
      {"victory: everyone", ev::Victory{.team = -1, .reason = "defeat"}, "xxxxxx"},
      {"wonder: everyone", ev::Wonder{.player = 0, .type = "w"}, "xxxxxx"},
      {"alert to nobody's slot", ev::Alert{.player = 7, .text = "t"}, "......"},
      {"diplo war: everyone, met or not", ev::Diplo{.kind = cmd::DiploKind::war, .a = 3, .b = 2}, "xxxxxx"},
      {"diplo pact: the parties", ev::Diplo{.kind = cmd::DiploKind::pact, .a = 0, .b = 2}, "xx.xx."},
      {"diplo endPact: the parties", ev::Diplo{.kind = cmd::DiploKind::endPact, .a = 1, .b = 2}, "x.xxx."},
      {"missile icbm: everyone", ev::Missile{.from = 9, .owner = 2, .type = "icbm"}, "xxxxxx"},
      {"missile cruise out of sight: the owner", cruise, "x..xx."},
      {"missile cruise seen at launch", cruise_seen, "xxxxx."},
      {"missile of an unknown type: the points decide", unknown_seen, "xxxxx."},
      {"nuke: everyone", ev::Nuke{.owner = 2}, "xxxxxx"},
      {"intercept nuclear: everyone", ev::Intercept{.owner = 2, .by = -1, .nuclear = true}, "xxxxxx"},
      {"intercept conventional: owner and destroyer", ev::Intercept{.owner = 2, .by = 1}, "x.xxx."},
      {"interceptor: battery and missile owners", ev::Interceptor{.owner = 0, .missile_owner = 2}, "xx.xx."},
      {"exchange: the two sides", ev::Exchange{.from = 0, .to = 1}, "xxx.x."},
      {"faith: who met the nation", ev::Faith{.player = 3, .faith = "f"}, "x..xx."},
  };
  for (const Row& r : rows) {
    std::string got;
    // One character is built per viewer in VIEWERS order and compared with the row's pattern.
    for (std::int32_t viewer : VIEWERS) got += f.delivered(r.event, viewer) ? 'x' : '.';
    EXPECT_EQ(got, r.seen) << r.what;
  }
}

TEST(EventFeed, DeliversCopiesInOrderAndKeepsTheNewest2000) {
  const Fixture f;
  // Age events reach every viewer, so every one pushed to viewer 1 is delivered.
  const auto age = [](int n) { return GameEvent{ev::Age{.player = 0, .age = static_cast<double>(n)}}; };
  const auto nth = [](const snap::SnapshotView& v, std::size_t i) {
    return std::get<ev::Age>(std::get<GameEvent>(v.pending.at(i))).age;
  };
  snap::SnapshotView view{.viewer = 1};
  std::vector<GameEvent> tick;
  // 1990 events stay under the cap of 2000, so none are dropped.
  for (int n = 0; n < 1990; ++n) tick.push_back(age(n));
  view.push_events(f.world, tick);
  ASSERT_EQ(view.pending.size(), 1990u);

  // Delivered and withheld events mixed: only the delivered keep their order.
  tick.clear();
  // Fifteen Age events interleave with fifteen notices for player 0, which viewer 1 never
  // receives. That makes 2005 delivered in all, so the oldest five (0-4) go and the list starts at
  // 5.
  for (int n = 1990; n < 2005; ++n) {
    tick.push_back(age(n));
    tick.push_back(GameEvent{ev::Notice{.player = 0, .text = "not for 1"}});
  }
  view.push_events(f.world, tick);
  ASSERT_EQ(view.pending.size(), 2000u);
  EXPECT_EQ(nth(view, 0), 5);
  EXPECT_EQ(nth(view, 1999), 2004);
  for (std::size_t i = 0; i < 2000; ++i) ASSERT_EQ(nth(view, i), static_cast<double>(i + 5));

  view.push_events(f.world, {});  // exactly 2000: untouched
  EXPECT_EQ(view.pending.size(), 2000u);
  EXPECT_EQ(nth(view, 0), 5);

  // A hundred events placed straight into pending, bypassing the filter, make 2100 in all.
  for (int n = 0; n < 100; ++n) view.pending.emplace_back(age(3000 + n));
  view.push_events(f.world, {});  // an empty tick still trims
  ASSERT_EQ(view.pending.size(), 2000u);
  // Dropping the 100 oldest of 5..2004 leaves 105 first and 3099 last.
  EXPECT_EQ(nth(view, 0), 105);
  EXPECT_EQ(nth(view, 1999), 3099);
}

TEST(EventFeed, BrokenWorldsAreFatal) {
  Fixture f;
  // A Boom in tile (1, 1), which neither grid marks visible, so the decision needs the viewer's
  // grid.
  const GameEvent seen_somewhere = ev::Boom{.x = 1, .z = 1, .size = 1};
  const std::vector<World::Grid> only_team0 = {f.grids[0]};
  // Only team 0 keeps a grid.
  f.world.grids = only_team0;
  // Viewer 2 is on team 1, which now has no grid, so the grid lookup raises Fatal.
  snap::SnapshotView outsider{.viewer = 2};
  try {
    outsider.push_events(f.world, std::span<const GameEvent>(&seen_somewhere, 1));
    ADD_FAILURE() << "a team without a grid must be fatal";
  } catch (const data::util::Fatal& e) {
    EXPECT_STREQ(e.what(), "no entry found for key");
  }
  // The defeated player of that team sees everything without its grid.
  snap::SnapshotView defeated{.viewer = 3};
  defeated.push_events(f.world, std::span<const GameEvent>(&seen_somewhere, 1));
  EXPECT_EQ(defeated.pending.size(), 1u);

  // A met table one entry short of 4 x 4 is fatal even with no events to deliver.
  const std::vector<std::uint8_t> short_table(15, 0);
  f.world.met = short_table;
  EXPECT_THROW(defeated.push_events(f.world, {}), data::util::Fatal);
}

TEST(ClientEvents, AreReadAsGameEventsFirst) {
  // A client message with kind 0 and e "struck" decodes as a GameEvent Struck.
  const auto ok = core::net::protocol::read_client_event(R"({"kind":0,"e":"struck","to":5,"x":1,"z":2})");
  ASSERT_TRUE(ok.event) << ok.error;
  const GameEvent want = ev::Struck{.to = 5, .x = 1, .z = 2};
  EXPECT_TRUE(std::get<GameEvent>(*ok.event) == want);

  // A chat line, a boom missing fields, an array and a bare number all fail to decode.
  for (const char* text : {R"({"e":"chat","text":"hi"})", R"({"e":"boom","x":1})", "[]", "7"}) {
    const auto bad = core::net::protocol::read_client_event(text);
    EXPECT_FALSE(bad.event) << text;
    // rfind(prefix, 0) == 0 checks that the error begins with the untagged-enum message.
    EXPECT_EQ(bad.error.rfind("data did not match any variant of untagged enum ClientEvent", 0), 0u)
        << bad.error;
  }
}

}  // namespace

}  // namespace feed_test
