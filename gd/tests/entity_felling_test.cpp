/*
 * Checks how the entity layer picks a woodcutter, starts falling trees and gathers
 * construction-site model keys. The woodcutter rows run in one loop that rebuilds the units and
 * the layer's drawn_pos each time, since woodcutter reads both. Each call to fell_trees drains the
 * world's new_stumps, and site_keys builds its key set once and then hands back the same object.
 */
#include "gd/tests/entity_fixture.hpp"

namespace entity_felling_test {

using namespace entity_fixture;
namespace cw = core::net::client_world;

// Working citizens (animation 3) around the tile centre (10.5, 10.5).
TEST_F(Layer, TheWoodcutterIsTheNearestWorkingCitizenWithin26) {
  struct Who {
    std::uint32_t id;
    const char* type;
    double x, z;
    std::int32_t anim;
    bool drawn;
  };
  struct Case {
    const char* name;
    std::vector<Who> units;
    // The expected woodcutter's id, or nullopt when no unit qualifies; the loop compares
    // positions, because woodcutter returns a position rather than an id.
    std::optional<std::uint32_t> cutter;
  };
  // The boundary rows sit 2.625 and 2.5625 from the centre, both exact binary fractions, so no
  // rounding lands either one on the 2.6 limit.
  const std::vector<Case> cases = {
      {"nobody near", {{1, "citizen", 14, 10.5, 3, true}}, std::nullopt},
      {"just beyond 2.6", {{1, "citizen", 10.5 + 2.625, 10.5, 3, true}}, std::nullopt},
      {"just within 2.6", {{1, "citizen", 10.5, 10.5 - 2.5625, 3, true}}, 1},
      {"idle", {{1, "citizen", 11, 10.5, 0, true}}, std::nullopt},
      {"not a citizen", {{1, "scout", 11, 10.5, 3, true}}, std::nullopt},
      {"not drawn last frame", {{1, "citizen", 11, 10.5, 3, false}}, std::nullopt},
      {"nearest", {{1, "citizen", 12.5, 10.5, 3, true}, {2, "citizen", 10.5, 11.5, 3, true}}, 2},
      {"tie: first in unit order",
       {{3, "citizen", 11.5, 10.5, 3, true}, {2, "citizen", 9.5, 10.5, 3, true}},
       3},
  };
  for (const Case& c : cases) {
    // Clearing the unit table drops the earlier reservation, so it is renewed here: add hands back
    // references that must not move.
    world.units = {};
    world.units.slots.reserve(64);
    layer->drawn_pos = {};
    std::map<std::uint32_t, std::pair<double, double>> at;
    for (const Who& w : c.units) {
      add(w.id, w.type, w.x, w.z, 0, false).anim = w.anim;
      // Only units given a drawn position can be picked, which is how the "not drawn last frame"
      // row is left out.
      if (w.drawn) layer->drawn_pos[w.id] = {w.x, 0.0, w.z};
      at[w.id] = {w.x, w.z};
    }
    // In the tie row both citizens stand 1.0 from the centre, and unit 3 wins though its id is
    // higher, because it was inserted first.
    const auto got = layer->woodcutter(world, 10.5, 10.5);
    ASSERT_EQ(got.has_value(), c.cutter.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(got->x, at[*c.cutter].first) << c.name;
      EXPECT_EQ(got->z, at[*c.cutter].second) << c.name;
    }
  }
}

TEST_F(Layer, FellingTakesTheWorldsListAndStartsOnlyTreesInSight) {
  // Tile indices are row-major, z times width plus x, so seen is tile (10, 10) and fogged is tile
  // (3, 3).
  const std::size_t seen = 10 * world.map.w + 10, fogged = 3 * world.map.w + 3;
  // Every tile gets vision 1 and only the seen tile gets 2; by the expectations below, only a
  // stump on the value-2 tile starts a fall.
  world.vision.data.assign(world.map.w * world.map.h, 1);
  world.vision.data[seen] = 2;

  layer->fell_trees(world, now_ms);  // nothing felled
  EXPECT_TRUE(layer->felling.items.empty());

  // A stump in fog is still taken off the world's list, but no falling tree is made for it.
  world.new_stumps = {fogged};
  layer->fell_trees(world, now_ms);
  EXPECT_TRUE(world.new_stumps.empty());
  EXPECT_TRUE(layer->felling.items.empty());

  // A citizen at work west of the tile: its trees fall east, away from it.
  add(1, "citizen", 9.5, 10.5, 0, false).anim = 3;
  layer->drawn_pos[1] = {9.5, 0.0, 10.5};
  world.new_stumps = {seen};
  layer->fell_trees(world, now_ms);
  EXPECT_TRUE(world.new_stumps.empty());
  ASSERT_FALSE(layer->felling.items.empty());
  for (const auto& tree : layer->felling.items) {
    EXPECT_GT(tree.dir_x, 0);
    EXPECT_DOUBLE_EQ(tree.ground, ground(tree.spot.x, tree.spot.z));
  }
  EXPECT_TRUE(world.drain_felled().empty());
}

}  // namespace entity_felling_test

namespace entity_site_keys_test {

using namespace entity_fixture;

TEST_F(Layer, SiteKeysAreFoundOnceAndAKitOnlyWhenWhole) {
  for (const char* piece : {"pole", "foot", "bay", "brace"})
    lib->insert_model(std::string("fx:scaffold:timber:") + piece, quad());
  for (const char* piece : {"pole", "foot", "bay", "brace", "ladder"})
    lib->insert_model(std::string("fx:scaffold:steel:") + piece, quad());
  lib->insert_model("fx:crane:1", quad());
  lib->insert_model("fx:rubble:0", quad());
  lib->insert_model("fx:rubble:2", quad());

  // Timber lacks its ladder, so kit 0 is incomplete and left empty; steel has all five pieces,
  // with the ladder at index 4.
  const auto keys = layer->site_keys(*lib.ptr());
  EXPECT_FALSE(keys->kits[0].has_value());
  ASSERT_TRUE(keys->kits[1].has_value());
  EXPECT_EQ((*keys->kits[1])[4], "fx:scaffold:steel:ladder");
  EXPECT_EQ(keys->cranes,
            (std::array<std::optional<std::string>, 3>{std::nullopt, "fx:crane:1", std::nullopt}));
  EXPECT_EQ(keys->rubble,
            (std::array<std::optional<std::string>, 3>{"fx:rubble:0", std::nullopt, "fx:rubble:2"}));

  // Pieces loaded later are not used: the keys are never remade.
  lib->insert_model("fx:scaffold:timber:ladder", quad());
  lib->insert_model("fx:crane:0", quad());
  // Because the same cached object comes back, the timber ladder and crane 0 added just above are
  // never used.
  const auto again = layer->site_keys(*lib.ptr());
  EXPECT_EQ(again.get(), keys.get());
  EXPECT_FALSE(again->kits[0].has_value());
  EXPECT_FALSE(again->cranes[0].has_value());
}

}  // namespace entity_site_keys_test
