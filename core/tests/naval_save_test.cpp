// A sea battle saved mid-volley (guns reloading, shells and torpedoes in
// flight, batteries kept) and restored runs on exactly as the battle run
// straight through.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/digest.hpp"
#include "core/tests/state_fixture.hpp"

namespace naval_save_test {

namespace {

namespace mm = core::match_::match;
namespace st = core::state;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
using Bytes = std::vector<std::uint8_t>;

// The straight run is saved after SAVE_AFTER ticks, and both it and the restored copy then run
// RUN_ON more ticks, so both end on the same tick.
constexpr double SAVE_AFTER = 45;
constexpr double RUN_ON = 300;

// The centre of the first 15 x 15 square of open water on the map.
std::optional<std::pair<double, double>> open_water(const game::Game& g) {
  // A tile counts as water when its value is below 2; tiles are stored row by row, so (x, z) sits
  // at index z * w + x.
  const auto water = [&](std::size_t x, std::size_t z) { return g.map.tiles[z * g.map.w + x] < 2; };
  // Candidate centres start 7 tiles in from each edge and stop 7 short of the far edge, so the
  // square from x - 7 to x + 7 never leaves the map; the first match in row order wins.
  for (std::size_t z = 7; z + 7 < g.map.h; ++z) {
    for (std::size_t x = 7; x + 7 < g.map.w; ++x) {
      bool all = true;
      for (std::size_t dz = 0; dz < 15 && all; ++dz) {
        for (std::size_t dx = 0; dx < 15 && all; ++dx) all = water(x + dx - 7, z + dz - 7);
      }
      // Adding 0.5 turns the tile index into the middle of the centre tile.
      if (all) return std::pair{static_cast<double>(x) + 0.5, static_cast<double>(z) + 0.5};
    }
  }
  // A map without such a square makes battle() record a failure and return the match with no
  // ships.
  return std::nullopt;
}

// Two fleets of every drill at war, each ship attacking its opposite.
mm::Match battle() {
  game::GameSettings s = state_fixture::settings(2);
  s.tactics = true;
  mm::Match m = state_fixture::make(std::move(s));
  game::Game& g = m.game;
  const auto at = open_water(g);
  if (!at) {
    ADD_FAILURE() << "no open water";
    return m;
  }
  // Players 0 and 1 are given relation 1 and made to meet before any ship is placed.
  g.set_relation(0, 1, 1);
  g.meet(0, 1);
  // Each row pairs player 0's ship with player 1's, so every drill in the table takes part on one
  // side or the other.
  const char* fleet[][2] = {{"frigate", "battleship"},
                            {"destroyer", "submarine"},
                            {"galley", "frigate"},
                            {"attack_submarine", "cruiser"},
                            {"bomb_ketch", "dromon"}};
  for (std::size_t i = 0; i < std::size(fleet); ++i) {
    // The five rows lie 2 tiles apart, from 4 below the centre to 4 above it (offsets -4, -2, 0,
    // 2, 4); each pair starts 6 tiles apart, 3 on either side of the centre.
    const double z = at->second - 4 + 2 * static_cast<double>(i);
    const std::uint32_t a = g.spawn_unit(0, fleet[i][0], at->first - 3, z);
    const std::uint32_t b = g.spawn_unit(1, fleet[i][1], at->first + 3, z);
    // Both orders are given only after both ships exist, because each ship needs the other's id as
    // its target.
    core::sim::behavior::set_order(g, a, ents::Order(ents::order_kind::Attack{.target = b}), false);
    core::sim::behavior::set_order(g, b, ents::Order(ents::order_kind::Attack{.target = a}), false);
  }
  return m;
}

void run_for(mm::Match& m, double ticks) {
  // tick is a double, and the loop steps until it reaches start + ticks, so it also ends properly
  // if a step advances the tick by something other than one.
  const double end = m.game.tick + ticks;
  while (m.game.tick < end) m.game.step();
}

// Wraps the captured body in a RawState with its length and tick, packs it, and restores it
// through the same path a saved file would take.
mm::Match restored(const Bytes& body, double tick) {
  st::RawState raw;
  raw.label = "0.1.0";
  raw.tick = tick;
  raw.body = body;
  raw.body_len = body.size();
  auto r = st::restore(raw.pack_level(3));
  // On a StateError the text is reported, and the std::get below then throws
  // std::bad_variant_access, which ends the test.
  if (auto* e = std::get_if<st::StateError>(&r)) ADD_FAILURE() << e->text();
  return std::move(std::get<mm::Match>(r));
}

TEST(NavalSave, ABattleSavedMidVolleyRunsOnAsTheStraightRun) {
  mm::Match straight = battle();
  run_for(straight, SAVE_AFTER);
  // Mid-volley: batteries kept, hits in flight.
  ASSERT_GE(straight.game.batteries.size(), 6u);
  ASSERT_FALSE(straight.game.hits.empty());
  const double saved_at = straight.game.tick;
  // The bytes are captured before the run goes on, so the same save both seeds the restore and
  // serves as the reference for the restored match's first capture.
  const Bytes save = state_fixture::body_of(straight);
  run_for(straight, RUN_ON);
  const Bytes end = state_fixture::body_of(straight);

  mm::Match again = restored(save, saved_at);
  // Before any step, capturing the restored match must reproduce exactly the bytes it was built
  // from.
  EXPECT_EQ(state_fixture::body_of(again), save) << "restored, captured again";
  run_for(again, RUN_ON);
  // The digests compare the simulated world, and the body comparison below covers everything else
  // the save holds.
  EXPECT_EQ(core::sim::digest::world_digest(again.game), core::sim::digest::world_digest(straight.game));
  EXPECT_TRUE(state_fixture::body_of(again) == end) << "the saved bytes at the end";
}

}  // namespace

}  // namespace naval_save_test
