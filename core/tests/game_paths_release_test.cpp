// Taking a unit off its work place when it is held in a prison, and which
// sea a point that is not a number lies by.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/raft.hpp"
#include "core/tests/game_fixture.hpp"

namespace game_paths_release_test {

namespace {

namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace people = core::sim::people;
namespace raft = core::sim::raft;
using game_fixture::World;

const std::vector<std::string_view> FIELD(20, "....................");

TEST(ReleaseWork, APrisonerTakenOutLeavesThePrisonsList) {
  struct Way {
    const char* name;
    std::function<void(game::Game&, std::uint32_t)> take_out;
    double holder_pop;  // once the first prisoner is out
  };
  const Way ways[] = {
      {"owner change", [](game::Game& g, std::uint32_t id) { people::transfer_unit(g, id, 2); }, 8},
      {"new order",
       [](game::Game& g, std::uint32_t id) {
         core::sim::behavior::set_order(g, id, ents::Order(ents::order_kind::Move{.x = 2.5, .z = 2.5}),
                                        false);
       },
       9},
      {"death", [](game::Game& g, std::uint32_t id) { g.kill_unit(id, -1); }, 8},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    game::GameSettings settings;
    settings.tactics = true;
    World w(FIELD, 3, settings);
    w.g.players[0].pop = 10;
    w.g.players[2].pop = 4;
    const std::uint32_t prison = w.add_building(0, "prison", 10, 10);
    std::uint32_t held[2] = {};
    for (std::uint32_t& id : held) {
      id = w.add_unit(0, "citizen", 12.5, 12.5);
      w.g.um(id).captured_at = 1;
      w.g.um(id).origin = 1;
      ASSERT_TRUE(people::imprison(w.g, id, prison));
    }
    ASSERT_EQ(w.g.players[0].pop, 8);

    way.take_out(w.g, held[0]);
    EXPECT_EQ(w.g.b(prison).prisoners, std::vector<std::uint32_t>{held[1]});
    EXPECT_EQ(w.g.u(held[0]).inside, 0u);
    EXPECT_FALSE(w.g.u(held[0]).pop_off) << "counted among its owner's people again";
    EXPECT_EQ(w.g.players[0].pop, way.holder_pop);
    const bool moved = std::string_view(way.name) == "owner change";
    EXPECT_EQ(w.g.players[2].pop, moved ? 5 : 4);

    // Executing the prison's people touches only the one still inside.
    EXPECT_EQ(people::execute_prisoners(w.g, prison), 1);
    EXPECT_FALSE(w.g.u(held[1]).alive);
    EXPECT_EQ(w.g.u(held[0]).alive, std::string_view(way.name) != "death");
  }
}

// Water along the first column only.
const std::vector<std::string_view> WEST_SEA = {
    "~~......",
    "~~......",
    "~~......",
    "~~......",
};

TEST(SeaNear, APointThatIsNotANumberLiesByNoSea) {
  World w(WEST_SEA, 1);
  const std::uint32_t sea = w.g.sea_near(0.5, 1.5, 0);
  ASSERT_NE(sea, 0u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x, z;
  };
  // Column and row 0 are water, so reading such a coordinate as 0 would
  // find the sea.
  for (const Case c : {Case{nan, 1.5}, Case{0.5, nan}, Case{nan, nan}, Case{-inf, 1.5}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
    EXPECT_EQ(w.g.sea_near(c.x, c.z, 3), 0u);
    EXPECT_EQ(raft::sea_comp_at(w.g, c.x, c.z), 0);
  }
}

}  // namespace

}  // namespace game_paths_release_test
