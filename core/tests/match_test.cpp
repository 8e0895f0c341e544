// The match: seats the map takes, the intake of commands, computer players
// for slots that come to life, and the match-start payload.
#include <gtest/gtest.h>

#include <variant>

#include "core/src/match_/match.hpp"
#include "core/src/sim/player_setup.hpp"

namespace {

namespace game = core::sim::game;
namespace mm = core::match_::match;
namespace cmd = core::sim::commands::cmd;
using core::sim::player::AiLevel;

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

mm::Match make(game::GameSettings s) {
  auto made = mm::Match::try_new(std::move(s), std::nullopt);
  if (auto* refused = std::get_if<std::string>(&made)) ADD_FAILURE() << *refused;
  return std::move(std::get<mm::Match>(made));
}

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
  game::GameSettings many = seats(5000);
  EXPECT_TRUE(std::holds_alternative<std::string>(mm::Match::try_new(many, std::nullopt)));
}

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
  EXPECT_EQ(m.snapshot_every, 1);
}

TEST(Match, ASlotComingAliveGetsAFreshComputerPlayer) {
  game::GameSettings s = seats(2);
  s.players[1].ai = AiLevel::hard;
  mm::Match m = make(s);
  ASSERT_EQ(m.ai->ais.ais.size(), 1u);
  EXPECT_EQ(m.ai->ais.ais[0].slot, 1);
  m.game.step();  // born_at -1: the one made at the start is kept
  EXPECT_TRUE(m.ai->ais.ai_born.empty());

  auto& p = m.game.players[1];
  p.born_at = 40;
  p.ai = AiLevel::easy;
  m.game.step();
  ASSERT_EQ(m.ai->ais.ais.size(), 1u);
  EXPECT_EQ(m.ai->ais.ais[0].level, AiLevel::easy);
  EXPECT_EQ(m.ai->ais.ai_born.at(1), 40);

  // A reserve slot rising with a computer level gets one too; a rising's
  // own slot does not.
  auto& reserve = m.game.players[3];
  reserve.alive = true;
  reserve.born_at = 50;
  reserve.ai = AiLevel::moderate;
  m.game.players[2].alive = true;
  m.game.players[2].born_at = 50;
  m.game.players[2].ai = AiLevel::moderate;
  m.game.players[2].movement = true;
  m.game.step();
  ASSERT_EQ(m.ai->ais.ais.size(), 2u);
  EXPECT_EQ(m.ai->ais.ais[1].slot, 3);
  EXPECT_FALSE(m.ai->ais.poisoned);
}

TEST(Match, InitPacksTheMapOnceAndHidesOilFromTheYoung) {
  mm::Match m = make(seats(2));
  std::size_t oil = 0;
  for (const auto id : m.game.nodes) oil += m.game.n(id).node_kind == data::map::terrain::NodeKind::oil;
  ASSERT_GT(oil, 0u);
  const auto first = m.init(0);
  EXPECT_TRUE(first.map.nodes.empty());
  EXPECT_EQ(first.nodes.size(), m.game.nodes.size() - oil);
  EXPECT_EQ(first.players.size(), m.game.players.size());
  EXPECT_EQ(first.you, 0);
  EXPECT_TRUE(m.views.contains(0));
  m.game.map.tiles[0] ^= 1;  // a second init reuses the packed map
  m.game.players[0].age = 6;
  const auto second = m.init(0);
  EXPECT_EQ(second.map, first.map);
  EXPECT_EQ(second.nodes.size(), m.game.nodes.size());
  m.game.players[0].age = 5;
  m.game.players[0].alive = false;
  EXPECT_EQ(m.init(0).nodes.size(), m.game.nodes.size());
  EXPECT_EQ(m.init(-1).nodes.size(), m.game.nodes.size());
}

}  // namespace
