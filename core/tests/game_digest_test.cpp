// Repeatable runs: equal settings step to equal worlds, whatever the number
// of threads the fog of war may use; and the worlds of two known matches,
// pinned, so that a change that was meant to keep the rules shows when it
// does not.
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include "core/src/match_/match.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/game_settings.hpp"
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

// The world's digest after `ticks` ticks of a match built from the settings
// as `cv match` builds one (a scenario applied first, with its settling
// ticks); 0 when the match is refused.
std::uint64_t match_digest(game::GameSettings settings, int ticks) {
  auto made = core::match_::match::Match::try_new(std::move(settings), std::nullopt);
  auto* m = std::get_if<core::match_::match::Match>(&made);
  if (m == nullptr) {
    ADD_FAILURE() << std::get<std::string>(made);
    return 0;
  }
  for (int t = 0; t < ticks; ++t) m->game.step();
  return core::sim::digest::world_digest(m->game);
}

// These digests change when the rules of play change, and then on purpose:
// write the new value here once the change of results is meant. A change
// meant to keep every result (a refactoring, a faster structure) must keep
// them.
constexpr std::uint64_t OPENING_AT_3000 = 0x841b8347951baa69;
constexpr std::uint64_t FOUR_SEATS_AT_300 = 0x9a12cd958cd4a2a7;

TEST(GameDigest, BundledScenarioAt3000TicksIsPinned) {
  // The scenario lies in the tools; this component's test data directory
  // (which need not exist) names the repository's root.
  const std::string data_dir = CV_TEST_DATA_DIR;
  const std::string root = data_dir.substr(0, data_dir.size() - std::string("/core/tests/data").size());
  std::ifstream in(root + "/tools/cv/scenarios/opening.json", std::ios::binary);
  ASSERT_TRUE(in) << "the bundled scenario is missing";
  std::stringstream text;
  text << in.rdbuf();
  game::LocalSettings read = game::read_local_settings(text.str());
  ASSERT_TRUE(read.settings) << read.error;
  EXPECT_EQ(match_digest(*read.settings, 3000), OPENING_AT_3000);
}

// `cv match` without options: four human seats on a small continental map,
// seed 1, 300 ticks.
TEST(GameDigest, FourSeatDefaultMatchAt300TicksIsPinned) {
  game::GameSettings s;
  s.seed = 1;
  s.map_type = data::map::terrain::MapType::continental;
  s.map_size = data::map::terrain::MapSize::small;
  for (int i = 0; i < 4; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "Player " + std::to_string(i + 1);
    seat.team = i;
    s.players.push_back(std::move(seat));
  }
  EXPECT_EQ(match_digest(std::move(s), 300), FOUR_SEATS_AT_300);
}

TEST(GameDigest, FiveTeamsGiveTheSameWorldOnOneThreadOrFour) {
  const std::uint64_t one = run(1, 5, 300);
  EXPECT_EQ(one, run(4, 5, 300));
  EXPECT_NE(one, run(1, 5, 299));  // the digest sees the tick
  EXPECT_NE(one, run(1, 4, 300));
}

TEST(GameDigest, SeesEveryFieldOfTheMemoriesPactsAndMeddling) {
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
      [](game::Game& g) { g.leaflets.push_back(game::Leaflets{.city = 1, .by = 0, .until = 9}); },
      [](game::Game& g) { g.players_version = 1; },
      [](game::Game& g) { g.players[1].dissidents_until = 1; },
      [](game::Game& g) { g.players[1].disinfo_until = 1; },
      [](game::Game& g) { g.players[1].foreign = 1; },
      [](game::Game& g) { g.players[1].plot_exposed_at = 1; },
      [](game::Game& g) { g.players[1].homecoming_at = 1; },
      [](game::Game& g) {
        g.players[1].casus_belli.insert({0, 5});
      },
      [](game::Game& g) { g.players[1].recognized_by.push_back(0); },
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
