// Start spacing on the most crowded maps: 24 seats on gigantic Archipelago,
// Continental and Mediterranean maps over seeds 1 to 50. Each map takes
// about half a second, so the sweep is opt-in:
//
//   build/data_tests --gtest_also_run_disabled_tests --gtest_filter='CrowdedMaps.*'
//
// The suite keeps cheaper cases (archipelago_test.cpp: the home ring over the
// same 50 seeds and seed 1 with its starts; mapgen_square_test.cpp: the start ring
// over many seeds and seed 2 on both types); the sweep prints the closest
// pair it met.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/data/nations.hpp"
#include "data/src/map/archipelago.hpp"
#include "data/src/map/genkit.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/js.hpp"
#include "data/tests/map_fixture.hpp"

namespace map_crowding_test {

namespace {

namespace ar = data::map::archipelago;
namespace g = data::map::genkit;
namespace t = data::map::terrain;
namespace mg = data::map::mapgen;
namespace js = data::util::js;
using map_fixture::closest_pair;

constexpr std::size_t SEATS = 24;
constexpr double FIRST_SEED = 1, LAST_SEED = 50;

mg::MapGenOptions options(t::MapType type, double seed) {
  return map_fixture::options(type, t::MapSize::gigantic, seed, SEATS);
}

// Whether land of one home island lies next to land of another (the two
// would be one island to a player walking across).
bool homes_touch(const ar::Run& r) {
  const auto home = [&](std::int32_t x, std::int32_t z) {
    const std::int32_t i = r.island_at[r.draft.idx(x, z)];
    return i >= 0 && static_cast<std::size_t>(i) < r.np && !t::is_water_tile(r.draft.tiles[r.draft.idx(x, z)])
               ? i
               : -1;
  };
  // The outermost ring of the map is sea, so neighbours inside it suffice.
  for (std::int32_t z = 1; z + 1 < r.side; ++z) {
    for (std::int32_t x = 1; x + 1 < r.side; ++x) {
      const std::int32_t here = home(x, z);
      if (here < 0) continue;
      for (const std::int32_t other :
           {home(x + 1, z), home(x - 1, z + 1), home(x, z + 1), home(x + 1, z + 1)}) {
        if (other >= 0 && other != here) return true;
      }
    }
  }
  return false;
}

TEST(CrowdedMaps, DISABLED_ArchipelagoHomesHoldOneStartEach) {
  double closest = std::numeric_limits<double>::infinity();
  for (double seed = FIRST_SEED; seed <= LAST_SEED; ++seed) {
    SCOPED_TRACE("seed " + js::js_number(seed));
    ar::Run r = ar::begin_run(options(t::MapType::archipelago, seed));
    ar::lay_out_islands(r);
    ar::build_terrain(r);
    ar::place_starts(r);
    const std::vector<t::Start>& starts = r.draft.starts;
    ASSERT_EQ(starts.size(), SEATS);
    // Start i on home island i: with one start per seat, every home island
    // then holds exactly one.
    for (std::size_t i = 0; i < SEATS; ++i) {
      const auto x = static_cast<std::int32_t>(starts[i].x), z = static_cast<std::int32_t>(starts[i].z);
      EXPECT_EQ(r.island_at[r.draft.idx(x, z)], static_cast<std::int32_t>(i)) << "start " << i;
    }
    EXPECT_FALSE(homes_touch(r));
    const double d = closest_pair(starts);
    EXPECT_GE(d, r.ring_gap / 2);
    closest = std::min(closest, d);
  }
  std::printf("archipelago: closest starts %s tiles apart\n", js::js_number(closest).c_str());
}

TEST(CrowdedMaps, DISABLED_SquareCapitalsKeepHalfTheEvenSpacing) {
  for (const t::MapType type : {t::MapType::continental, t::MapType::mediterranean}) {
    const double radius = 1528 * (type == t::MapType::continental ? 0.29 : 0.355);
    const double keep = radius * js::sin(std::numbers::pi / static_cast<double>(SEATS));
    double closest = std::numeric_limits<double>::infinity();
    for (double seed = FIRST_SEED; seed <= LAST_SEED; ++seed) {
      SCOPED_TRACE(std::string(t::as_str(type)) + " seed " + js::js_number(seed));
      const g::MapDraft d = mg::square_terrain(options(type, seed));
      ASSERT_EQ(d.starts.size(), SEATS);
      const double c = closest_pair(d.starts);
      EXPECT_GE(c, keep);
      closest = std::min(closest, c);
    }
    std::printf("%s: closest capitals %s tiles apart (at least %s)\n", std::string(t::as_str(type)).c_str(),
                js::js_number(closest).c_str(), js::js_number(keep).c_str());
  }
}

}  // namespace

}  // namespace map_crowding_test
