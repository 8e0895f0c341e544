/*
 * Checks stealth::detected, whether slot 0 can see a hidden unit, and stealth::jammed, whether a
 * point lies under enemy jamming for a shooter. Each case builds a fresh World, a 48×48 grass map
 * with four slots whose relations to slot 0 differ, so no case sees another case's units. Units
 * and buildings are entered into the spatial hashes by hand, because the code under test finds
 * candidates there. A case then sets the flag it varies, such as transport, alive, built or size,
 * before asking.
 */
#include "core/src/sim/stealth.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/defs.hpp"
#include "core/tests/game_fixture.hpp"

namespace stealth_test {

namespace {

namespace ents = core::sim::entities;
namespace stealth = core::sim::stealth;
namespace types = data::data::types;

constexpr std::size_t SIZE = 48;
const std::vector<std::string> GRASS(SIZE, std::string(SIZE, '.'));

// Slot 0 views or shoots; slot 1 is its ally, slot 2 at peace with it, slot 3
// at war with it.
struct World : game_fixture::World {
  // A deque, because emplace_back on it leaves earlier elements in place, so the def pointers of
  // units made earlier stay valid; a vector could move them.
  std::deque<types::UnitDef> defs;  // custom types the units point at

  World() : game_fixture::World(std::vector<std::string_view>(GRASS.begin(), GRASS.end()), 4) {
    // Only relations with slot 0 are set. Slot 2 keeps the default, which the peace cases below
    // rely on.
    set_relation(0, 1, 2);
    set_relation(0, 3, 1);
  }

  // A soldier whose type has the given detection range and jammer flag,
  // entered in the unit hash as the tick driver does.
  ents::Unit& soldier(std::int32_t owner, double x, double z, std::optional<double> detect,
                      bool jammer = false) {
    // Each soldier gets its own copy of the hoplite definition, so detect and jammer can differ
    // from unit to unit.
    types::UnitDef& def = defs.emplace_back(core::defs::unit_def("hoplite"));
    def.detect = detect;
    // The flag is either set to true or left empty; false is never written.
    def.jammer = jammer ? std::optional<bool>(true) : std::nullopt;
    const std::uint32_t id = add_unit(owner, "hoplite", x, z);
    // Repoints the unit at the copy held in defs, which lives as long as the World.
    g.um(id).def = &def;
    g.unit_hash.insert(id, x, z);
    return g.um(id);
  }

  // A building of the given type, entered in the building hash at its centre, which add_building
  // derives from the tile position.
  ents::Building& post(std::int32_t owner, std::string_view type, double tx, double tz) {
    const std::uint32_t id = add_building(owner, type, tx, tz);
    ents::Building& b = g.bm(id);
    g.building_hash.insert(id, b.x, b.z);
    return b;
  }
};

TEST(StealthDetected, DetectorUnits) {
  struct Case {
    std::string what;
    std::optional<double> detect;
    std::int32_t owner;
    double distance;
    std::uint32_t inside;
    bool alive;
    bool want;
  };
  // The hider sits at 20.5, 20.5 for slot 3, so distance is the detector's x offset. The cases fix
  // the reach at 12, inclusive: a larger detect range does not extend it, and detect 0 or no
  // detect at all means the unit is no detector.
  const std::vector<Case> cases{
      {"range 12 at exactly 12", 12, 0, 12, 0, true, true},
      {"range 12 just beyond 12", 12, 0, 12.01, 0, true, false},
      {"range 20 beyond the query's 12", 20, 0, 12.01, 0, true, false},
      {"range 20 within 12", 20, 0, 11.5, 0, true, true},
      {"detect 0 is no detector", 0, 0, 1, 0, true, false},
      {"no detect at all", std::nullopt, 0, 1, 0, true, false},
      {"a detector inside a transport", 12, 0, 1, 99, true, false},
      {"a dead detector", 12, 0, 1, 0, false, false},
      {"an ally's detector", 12, 1, 5, 0, true, true},
      {"a detector of a player at peace", 12, 2, 5, 0, true, false},
      {"the hider's own side", 12, 3, 5, 0, true, false},
  };
  for (const Case& c : cases) {
    World w;
    const ents::Unit& hider = w.soldier(3, 20.5, 20.5, std::nullopt);
    ents::Unit& d = w.soldier(c.owner, 20.5 + c.distance, 20.5, c.detect);
    // A non-zero inside puts the detector in a transport, where it does not count; 99 stands for
    // any such id.
    d.inside = c.inside;
    d.alive = c.alive;
    EXPECT_EQ(stealth::detected(w.g, 0, hider), c.want) << c.what;
  }
}

TEST(StealthDetected, FortsAndTowers) {
  struct Case {
    std::string what;
    std::string type;
    double size;
    std::int32_t owner;
    bool built;
    double distance;  // from the building's centre
    bool want;
  };
  // Distance runs along x from the building's centre. The expected answers put the edge at 11.5
  // for a size-3 fort, at 11 for a size-2 tower, and at 13 for a size-10 fort.
  const std::vector<Case> cases{
      {"a fort of size 3 at 11.5", "fort", 3, 0, true, 11.5, true},
      {"a fort of size 3 at 11.51", "fort", 3, 0, true, 11.51, false},
      {"an unfinished fort", "fort", 3, 0, false, 5, false},
      {"a tower of size 2 at 11", "tower", 2, 0, true, 11, true},
      {"a tower of size 2 at 11.01", "tower", 2, 0, true, 11.01, false},
      {"a large fort reaches no farther than 13", "fort", 10, 0, true, 13.5, false},
      {"a large fort at 13", "fort", 10, 0, true, 13, true},
      {"an ally's fort", "fort", 3, 1, true, 5, true},
      {"a fort of a player at peace", "fort", 3, 2, true, 5, false},
      {"a barracks never detects", "barracks", 3, 0, true, 2, false},
  };
  for (const Case& c : cases) {
    World w;
    ents::Building& b = w.post(c.owner, c.type, 10, 10);
    b.size = c.size;
    b.built = c.built;
    // Placed relative to b.x, the centre the hash holds, so the offset is measured from the
    // centre.
    const ents::Unit& hider = w.soldier(3, b.x + c.distance, b.z, std::nullopt);
    EXPECT_EQ(stealth::detected(w.g, 0, hider), c.want) << c.what;
  }
}

TEST(StealthJammed, EnemyJammersNearThePoint) {
  struct Case {
    std::string what;
    std::int32_t player;  // the shooter's owner
    std::int32_t owner;   // the candidate jammer's
    bool jammer;
    double distance;
    std::uint32_t inside;
    bool want;
  };
  // The candidate sits distance along z from the point 20.5, 20.5, and 8 is inclusive. Only a
  // jamming unit of a player at war with the shooter jams. An owner of -1 and a slot past the four
  // players are never jammed.
  const std::vector<Case> cases{
      {"a jammer at war at 8", 0, 3, true, 8, 0, true},
      {"a jammer at war at 8.01", 0, 3, true, 8.01, 0, false},
      {"a jammer at peace", 0, 2, true, 4, 0, false},
      {"an allied jammer", 0, 1, true, 4, 0, false},
      {"the shooter's own jammer", 0, 0, true, 4, 0, false},
      {"a jammer inside a transport", 0, 3, true, 4, 99, false},
      {"a soldier at war that does not jam", 0, 3, false, 4, 0, false},
      {"no owner is never jammed", -1, 3, true, 4, 0, false},
      {"a slot beyond the players", 7, 3, true, 4, 0, false},
  };
  for (const Case& c : cases) {
    World w;
    // The hider's position is irrelevant here; jammed is asked about a point, not a unit.
    ents::Unit& j = w.soldier(c.owner, 20.5, 20.5 + c.distance, std::nullopt, c.jammer);
    j.inside = c.inside;
    EXPECT_EQ(stealth::jammed(w.g, c.player, 20.5, 20.5), c.want) << c.what;
  }
}

// The hash keeps ids of entities that have gone; those are skipped.
TEST(StealthJammed, StaleHashIdsAreSkipped) {
  World w;
  const ents::Unit& j = w.soldier(3, 20.5, 22.5, std::nullopt, true);
  // The id is copied first, because the reference j is not used after the entity is removed.
  const std::uint32_t gone = j.id;
  ASSERT_TRUE(stealth::jammed(w.g, 0, 20.5, 20.5));
  // Removes the entity but leaves its id in the unit hash, which jammed must then skip.
  w.g.ents.remove(gone);
  EXPECT_FALSE(stealth::jammed(w.g, 0, 20.5, 20.5));
}

}  // namespace

}  // namespace stealth_test
