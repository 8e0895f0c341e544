// The match: seats the map takes, the intake of commands, computer players
// for slots that come to life, the match-start payload, the event feed read
// from the world and the snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "core/src/match_/match.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/player_setup.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"

namespace match_test {

namespace {

namespace game = core::sim::game;
namespace mm = core::match_::match;
namespace cmd = core::sim::commands::cmd;
namespace ev = core::sim::commands::ev;
namespace protocol = core::net::protocol;
using core::sim::commands::GameEvent;
using core::sim::player::AiLevel;

// Appends n seats to whatever players `s` already holds, named P0, P1 and so on, each on a team of
// its own index, and pins seed 3 and the tiny size so every test gets the same map.
game::GameSettings seats(std::size_t n, game::GameSettings s = {}) {
  s.seed = 3;
  s.map_size = data::map::terrain::MapSize::tiny;
  for (std::size_t i = 0; i < n; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = static_cast<std::int32_t>(i);
    s.players.push_back(seat);
  }
  return s;
}

// A refusal is reported as a test failure with its text before the match is taken out of the
// result.
mm::Match make(game::GameSettings s) {
  auto made = mm::Match::try_new(std::move(s), std::nullopt);
  if (auto* refused = std::get_if<std::string>(&made)) ADD_FAILURE() << *refused;
  return std::move(std::get<mm::Match>(made));
}

// One seat past each map's limit is refused with a text naming both counts; continental tiny with
// 9 seats, for example, gives "too many players for this map: 9 (at most 8)".
TEST(Match, MoreSeatsThanTheMapTakesAreRefused) {
  for (const auto& [type, size, most] :
       std::vector<std::tuple<data::map::terrain::MapType, data::map::terrain::MapSize, std::size_t>>{
           {data::map::terrain::MapType::continental, data::map::terrain::MapSize::tiny, 8},
           {data::map::terrain::MapType::world, data::map::terrain::MapSize::tiny, 12},
           {data::map::terrain::MapType::lakes, data::map::terrain::MapSize::gigantic, 24}}) {
    game::GameSettings s = seats(most + 1);
    s.map_type = type;
    s.map_size = size;
    const auto made = mm::Match::try_new(s, 2.0);
    ASSERT_TRUE(std::holds_alternative<std::string>(made));
    EXPECT_EQ(std::get<std::string>(made), "too many players for this map: " + std::to_string(most + 1) +
                                               " (at most " + std::to_string(most) + ")");
  }
  // Left on the tiny size that seats() sets, 5000 seats are refused too.
  game::GameSettings many = seats(5000);
  EXPECT_TRUE(std::holds_alternative<std::string>(mm::Match::try_new(many, std::nullopt)));
}

// Slot -1 and slot n, one past the last player, are dropped before they reach the queue; valid
// slots queue in call order, so the first pending command belongs to n - 1.
TEST(Match, CommandsFromSlotsOutsideThePlayerListAreDropped) {
  mm::Match m = make(seats(2));
  const auto n = static_cast<std::int32_t>(m.game.players.size());
  m.command(-1, cmd::Stop{});
  m.command(n, cmd::Stop{});
  EXPECT_TRUE(m.game.pending_commands.empty());
  m.command(n - 1, cmd::Delete{});
  m.command(0, cmd::Surrender{});
  ASSERT_EQ(m.game.pending_commands.size(), 2u);
  EXPECT_EQ(m.game.pending_commands[0].player, n - 1);
  // With no interval given to try_new, a snapshot falls due every tick.
  EXPECT_EQ(m.snapshot_every, 1);
}

// Only slot 1 asks for a computer player, so the match starts with exactly one.
TEST(Match, ASlotComingAliveGetsAFreshComputerPlayer) {
  game::GameSettings s = seats(2);
  s.players[1].ai = AiLevel::hard;
  mm::Match m = make(s);
  ASSERT_EQ(m.ai->ais.ais.size(), 1u);
  EXPECT_EQ(m.ai->ais.ais[0].core.index, 1);
  m.game.step();  // born_at -1: the one made at the start is kept
  EXPECT_TRUE(m.ai->ais.ai_born.empty());

  auto& p = m.game.players[1];
  // A new birth tick with a new level replaces the existing entry rather than adding one: the
  // count stays 1, the level becomes easy and ai_born records tick 40 for slot 1.
  p.born_at = 40;
  p.ai = AiLevel::easy;
  m.game.step();
  ASSERT_EQ(m.ai->ais.ais.size(), 1u);
  EXPECT_EQ(m.ai->ais.ais[0].core.level, AiLevel::easy);
  EXPECT_EQ(m.ai->ais.ai_born.at(1), 40);

  // A reserve slot rising with a computer level gets one too; a rising's
  // own slot does not.
  auto& reserve = m.game.players[3];
  reserve.alive = true;
  reserve.born_at = 50;
  reserve.ai = AiLevel::moderate;
  // Slot 2 rises with the same level and birth tick as slot 3; only its movement flag differs, and
  // it gets no computer player, so the second entry is slot 3's.
  m.game.players[2].alive = true;
  m.game.players[2].born_at = 50;
  m.game.players[2].ai = AiLevel::moderate;
  m.game.players[2].movement = true;
  m.game.step();
  ASSERT_EQ(m.ai->ais.ais.size(), 2u);
  EXPECT_EQ(m.ai->ais.ais[1].core.index, 3);
  EXPECT_FALSE(m.ai->ais.poisoned);
}

TEST(Match, APlannersFatalErrorEndsTheStepAndPoisonsTheComputerPlayers) {
  game::GameSettings s = seats(2);
  s.players[1].ai = AiLevel::moderate;
  mm::Match m = make(s);
  ASSERT_EQ(m.ai->ais.ais.size(), 1u);
  m.game.step();
  EXPECT_FALSE(m.ai->ais.poisoned);
  // A computer player of a slot the world does not have.
  m.ai->ais.ais[0].core.index = 40;
  EXPECT_THROW(m.game.step(), data::util::Fatal);
  EXPECT_TRUE(m.ai->ais.poisoned);
}

TEST(Match, InitPacksTheMapOnceAndHidesOilFromTheYoung) {
  mm::Match m = make(seats(2));
  std::size_t oil = 0;
  // The check needs at least one oil node, or the hiding asserted below could not be seen.
  for (const auto id : m.game.nodes) oil += m.game.n(id).node_kind == data::map::terrain::NodeKind::oil;
  ASSERT_GT(oil, 0u);
  // For a young, living viewer the packed map carries no nodes; they come in their own list,
  // without the oil.
  const auto first = m.init(0);
  EXPECT_TRUE(first.map.nodes.empty());
  EXPECT_EQ(first.nodes.size(), m.game.nodes.size() - oil);
  EXPECT_EQ(first.players.size(), m.game.players.size());
  EXPECT_EQ(first.you, 0);
  EXPECT_TRUE(m.views.contains(0));
  m.game.map.tiles[0] ^= 1;  // a second init reuses the packed map
  // At age 6 oil is shown, while the map still equals the first packing despite the changed tile.
  m.game.players[0].age = 6;
  const auto second = m.init(0);
  EXPECT_EQ(second.map, first.map);
  EXPECT_EQ(second.nodes.size(), m.game.nodes.size());
  // A dead player at age 5 and viewer -1 also see every node, oil included.
  m.game.players[0].age = 5;
  m.game.players[0].alive = false;
  EXPECT_EQ(m.init(0).nodes.size(), m.game.nodes.size());
  EXPECT_EQ(m.init(-1).nodes.size(), m.game.nodes.size());
}

// Which of the tick's events reach the viewer, by their place in the tick.
std::vector<std::size_t> delivered(const game::Game& g, std::int32_t viewer,
                                   const std::vector<GameEvent>& tick) {
  // A fresh view for the viewer takes the tick; each pending event is mapped back to its index
  // with find, which points equal events at the first match.
  core::net::snapshot::SnapshotView view{.viewer = viewer};
  view.push_events(g, tick);
  std::vector<std::size_t> out;
  for (const auto& e : view.pending) {
    out.push_back(
        static_cast<std::size_t>(std::find(tick.begin(), tick.end(), std::get<GameEvent>(e)) - tick.begin()));
  }
  return out;
}

TEST(Match, TheFeedReadsTheTeamsFogContactAndSightFromTheWorld) {
  game::GameSettings s = seats(3);
  s.players[1].team = 0;  // 0 and 1 share one fog of war
  mm::Match m = make(s);
  game::Game& g = m.game;
  // All vision is cleared, so only the cells lit below are seen by anyone.
  for (auto it = g.vision.begin(); it != g.vision.end(); ++it) std::ranges::fill(it.value().data, 0);
  const auto light = [&](double x, double z) {
    auto& grid = g.player_vision(0);
    // Coordinates are truncated to a cell and stored row-major: (5.5, 7.5) writes 2 into row 7,
    // column 5 of player 0's grid.
    grid.data[static_cast<std::size_t>(z) * grid.w + static_cast<std::size_t>(x)] = 2;
  };
  const auto unit_of = [&](std::int32_t owner) {
    for (const auto id : g.units) {
      const auto& u = g.u(id);
      if (u.owner == owner && u.inside == 0 && !u.def->hide && !u.def->stealth.value_or(false)) return id;
    }
    ADD_FAILURE() << "no plain unit of player " << owner;
    return 0u;
  };
  const std::uint32_t enemy = unit_of(2), friendly = unit_of(1);
  const std::size_t n = g.players.size();
  // `met` is an n by n row-major table, and both directions are cleared so that neither nation has
  // met the other.
  g.met[0 * n + 2] = g.met[2 * n + 0] = 0;
  light(5.5, 7.5);
  const std::vector<GameEvent> tick = {
      ev::Shot{.x0 = 5.5, .z0 = 7.5, .x1 = 5.5, .z1 = 7.5},
      ev::Meddle{.kind = core::sim::commands::MeddleKind::caught, .actor = 2, .victim = 2},
      ev::Say{.unit = enemy},
      ev::Say{.unit = friendly},
      ev::Say{.unit = 999999},  // no such entity: said by nobody anyone sees
  };
  // Viewer 0 gets the shot in its lit cell and its teammate's unit talking, but not the meddle of
  // a nation it has not met or the enemy unit it cannot see. Viewer 2 gets its own meddle and its
  // own unit's line but not the shot, because its grid is dark.
  EXPECT_EQ(delivered(g, 0, tick), (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(delivered(g, 1, tick), (std::vector<std::size_t>{0, 3}));  // the teammate's grid
  EXPECT_EQ(delivered(g, 2, tick), (std::vector<std::size_t>{1, 2}));

  // Once the team sees the enemy's unit and has met its nation.
  light(g.u(enemy).x, g.u(enemy).z);
  g.met[0 * n + 2] = g.met[2 * n + 0] = 1;
  // With the enemy's tile lit and the nations met, the meddle and the enemy's line reach viewer 0
  // as well; the unknown unit still reaches nobody.
  EXPECT_EQ(delivered(g, 0, tick), (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST(Match, ASnapshotTakesTheWaitingEventsAndAFullOneDropsThePast) {
  mm::Match m = make(seats(2));
  // Asking for a snapshot creates the viewer's view on demand; the first one is full, with no
  // events and no result.
  const protocol::Snapshot first = m.snapshot(1, true);
  EXPECT_TRUE(m.views.contains(1));
  EXPECT_EQ(first.tick, 0);
  EXPECT_EQ(first.full, true);
  EXPECT_FALSE(first.ev.has_value());
  EXPECT_FALSE(first.over.has_value());

  m.game.step();
  m.game.step();
  const std::vector<GameEvent> tick = {ev::Notice{.player = 1, .text = "a"}, ev::Death{.owner = 1},
                                       ev::Age{.player = 0, .age = 2}, ev::Trained{.owner = 1}};
  m.view(1).push_events(m.game, tick);
  // A partial snapshot carries every waiting event in pushed order and empties the queue.
  const protocol::Snapshot next = m.snapshot(1, false);
  EXPECT_EQ(next.tick, 2);
  EXPECT_FALSE(next.full.has_value());
  ASSERT_TRUE(next.ev.has_value());
  EXPECT_EQ(*next.ev, std::vector<protocol::ClientEvent>(tick.begin(), tick.end()));
  EXPECT_TRUE(m.view(1).pending.empty());
  EXPECT_FALSE(m.snapshot(1, false).ev.has_value());  // taken whole: nothing comes twice

  m.view(1).push_events(m.game, tick);
  m.game.over = true;
  m.game.winner_team = 0;
  m.game.win_reason = "conquest";
  m.game.winners = {0};
  const protocol::Snapshot full = m.snapshot(1, true);
  ASSERT_TRUE(full.ev.has_value());
  // A full snapshot keeps only the notice and the age change of the waiting events; the death and
  // the training are dropped. It also reports the result from the game's over, winner_team,
  // win_reason and winners fields.
  EXPECT_EQ(*full.ev, (std::vector<protocol::ClientEvent>{tick[0], tick[2]}));
  ASSERT_TRUE(full.over.has_value());
  EXPECT_EQ(
      *full.over,
      (protocol::GameOver{.winner_team = 0, .reason = "conquest", .winners = std::vector<std::int32_t>{0}}));
}

TEST(Match, AStepFeedsEveryViewTheTicksEvents) {
  mm::Match m = make(seats(2));
  m.view(1);
  m.view(0);
  // Something every viewer hears of, said during the tick.
  m.game.hooks.push_back([](game::Game& g) { g.events.push_back(ev::Age{.player = 0, .age = 2}); });
  m.step();
  m.step();
  EXPECT_EQ(m.game.tick, 2);
  const std::vector<protocol::ClientEvent> age{GameEvent{ev::Age{.player = 0, .age = 2}}};
  for (const std::int32_t viewer : {1, 0}) {
    std::vector<protocol::ClientEvent> heard;
    for (const auto& e : m.view(viewer).pending)
      if (e == age[0]) heard.push_back(e);
    EXPECT_EQ(heard.size(), 2u) << viewer;
  }
}

TEST(Match, ASnapshotIsDueOnlyOnWholeMultiplesOfTheInterval) {
  struct Row {
    double every;
    double tick;
    bool due;
  };
  // Due when tick over interval is whole: 3 over 2 gives 1.5, not due; 3 over 0.5 gives 6, due.
  for (const Row& r : std::vector<Row>{{1.0, 0, true},
                                       {1.0, 7, true},
                                       {2.0, 3, false},
                                       {2.0, 4, true},
                                       {0.5, 3, true},
                                       // 0.3 is not exact in binary: ten of it fall short of 3.
                                       {0.3, 3, false}}) {
    mm::Match m = make(seats(2));
    m.snapshot_every = r.every;
    m.game.tick = r.tick;
    EXPECT_EQ(m.should_snapshot(), r.due) << r.every << " " << r.tick;
  }
}

}  // namespace

}  // namespace match_test
