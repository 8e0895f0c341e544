// Repeatable runs: equal settings step to equal worlds, whatever the number
// of threads the fog of war may use.
#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <functional>
#include <string_view>
#include <vector>

#include "core/src/sim/digest.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"
#include "core/tests/game_fixture.hpp"

namespace game_digest_test {

namespace {

namespace game = core::sim::game;

std::uint64_t run(int threads, std::size_t teams, int ticks) {
  game::GameSettings s;
  s.seed = 11;
  s.map_size = data::map::terrain::MapSize::small;
  for (std::size_t i = 0; i < teams; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = static_cast<std::int32_t>(i);
    s.players.push_back(seat);
  }
  std::uint64_t digest = 0;
  tbb::task_arena arena(threads);
  arena.execute([&] {
    game::Game g(s);
    for (int t = 0; t < ticks; ++t) g.step();
    digest = core::sim::digest::world_digest(g);
  });
  return digest;
}

TEST(GameDigest, FiveTeamsGiveTheSameWorldOnOneThreadOrFour) {
  const std::uint64_t one = run(1, 5, 300);
  EXPECT_EQ(one, run(4, 5, 300));
  EXPECT_NE(one, run(1, 5, 299));  // the digest sees the tick
  EXPECT_NE(one, run(1, 4, 300));
}

TEST(GameDigest, SeesEveryFieldOfTheMemoriesAndPacts) {
  namespace opinion = core::sim::opinion;
  namespace pacts = core::sim::pacts;
  const std::vector<std::string_view> rows(4, "....");
  const auto world = [&] {
    game_fixture::World w(rows, 2);
    w.g.memories = {opinion::Memory{.observer = 1,
                                    .subject = 0,
                                    .kind = opinion::MemoryKind::city,
                                    .size = -40,
                                    .at = 5,
                                    .fade = 100,
                                    .detail = "Athens"}};
    pacts::Cost food{};
    food.set(data::data::types::Res::food, 10);
    w.g.pacts = {pacts::Pact{.a = 0, .b = 1, .send = {food, std::nullopt}, .limit = {2, 3}, .trips = {1, 0}}};
    w.g.proposals = {core::sim::diplomacy::Proposal{.from = 0,
                                                    .to = 1,
                                                    .kind = core::sim::diplomacy::ProposalKind::trade,
                                                    .tick = 5,
                                                    .give = food,
                                                    .people = core::sim::diplomacy::People{1, 0},
                                                    .cities = core::sim::diplomacy::CityLists{{7}, {}}}};
    w.g.proposal_cooldown.insert({"0:1:peace", 300});
    return w;
  };
  const std::uint64_t base = core::sim::digest::world_digest(world().g);
  const std::vector<std::function<void(game::Game&)>> changes{
      [](game::Game& g) { g.memories[0].observer = 0; },
      [](game::Game& g) { g.memories[0].subject = 1; },
      [](game::Game& g) { g.memories[0].kind = opinion::MemoryKind::razed; },
      [](game::Game& g) { g.memories[0].size = -39; },
      [](game::Game& g) { g.memories[0].at = 6; },
      [](game::Game& g) { g.memories[0].fade = 101; },
      [](game::Game& g) { g.memories[0].detail.reset(); },
      [](game::Game& g) { g.memories.push_back(g.memories[0]); },
      [](game::Game& g) { g.opinion_version = 1; },
      [](game::Game& g) { g.pacts[0].a = 1; },
      [](game::Game& g) { g.pacts[0].b = 0; },
      [](game::Game& g) { g.pacts[0].send[0].reset(); },
      [](game::Game& g) { g.pacts[0].send[1] = g.pacts[0].send[0]; },
      [](game::Game& g) { g.pacts[0].send[0]->set(data::data::types::Res::food, 11); },
      [](game::Game& g) { g.pacts[0].limit[1] = 4; },
      [](game::Game& g) { g.pacts[0].trips[1] = 1; },
      [](game::Game& g) { g.pacts[0].since = 1; },
      [](game::Game& g) { g.pacts.clear(); },
      [](game::Game& g) { g.pact_version = 1; },
      [](game::Game& g) { g.proposals[0].from = 1; },
      [](game::Game& g) { g.proposals[0].kind = core::sim::diplomacy::ProposalKind::pact; },
      [](game::Game& g) { g.proposals[0].tick = 6; },
      [](game::Game& g) { g.proposals[0].ask = g.proposals[0].give; },
      [](game::Game& g) { g.proposals[0].caravans = 3; },
      [](game::Game& g) { g.proposals[0].people->second = 1; },
      [](game::Game& g) { g.proposals[0].cities->second.push_back(8); },
      [](game::Game& g) { g.proposals.clear(); },
      [](game::Game& g) { g.proposal_cooldown.begin().value() = 301; },
      [](game::Game& g) { g.proposal_cooldown.clear(); },
      [](game::Game& g) { g.diplo_version = 1; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    game_fixture::World w = world();
    changes[i](w.g);
    EXPECT_NE(core::sim::digest::world_digest(w.g), base) << "change " << i;
  }
  EXPECT_EQ(core::sim::digest::world_digest(world().g), base);
}

}  // namespace

}  // namespace game_digest_test
