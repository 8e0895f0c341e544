// Local repair of the component labels after buildings came or went.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/nav.hpp"
#include "core/tests/grid_fixture.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/util/rng.hpp"

namespace nav_update_test {

namespace {

namespace nav = core::sim::nav;
namespace terrain = data::map::terrain;
using data::util::rng::Rng;
using grid_fixture::grid_of;
using grid_fixture::nav_grid;
using nav::NavGrid;
using Labels = std::vector<std::int32_t>;

// Two labellings that differ only in their numbers: the same tiles are
// unlabelled and the labels map one to one.
::testing::AssertionResult same_partition(const Labels& got, const Labels& want) {
  // Two maps pair labels one to one: emplace keeps the first pairing, so a later tile pairing
  // differently means a split or a merge. For got {1, 1, 2} and want {3, 3, 3}, tile 2 finds 3
  // already paired with 1 and fails. want is read at every index of got, so both must be equally
  // long.
  std::unordered_map<std::int32_t, std::int32_t> to_want, to_got;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if ((got[i] == 0) != (want[i] == 0))
      return ::testing::AssertionFailure() << "tile " << i << " labelled differently";
    if (got[i] == 0) continue;
    const auto [a, fa] = to_want.emplace(got[i], want[i]);
    const auto [b, fb] = to_got.emplace(want[i], got[i]);
    if (a->second != want[i] || b->second != got[i])
      return ::testing::AssertionFailure() << "tile " << i << " joins components a full relabel keeps apart";
  }
  return ::testing::AssertionSuccess();
}

// Every size entry, those of vanished labels included, is its tile count.
Labels counts(const Labels& labels, std::size_t entries) {
  // Labels of 0 or less, or at or past entries, are skipped, so index 0 stays 0. Labels {0, 2, 2,
  // 1} with 4 entries give {0, 1, 2, 0}. A label no tile carries any longer counts 0.
  Labels out(entries, 0);
  for (const std::int32_t l : labels) {
    if (l > 0 && static_cast<std::size_t>(l) < entries) ++out[static_cast<std::size_t>(l)];
  }
  return out;
}

// Land crossed by water and by mountain ridges with narrow gaps (where
// buildings cut land masses apart), with some metal deposits.
NavGrid random_map(Rng& rng) {
  // The map is 64 by 64 grass with 10 water rectangles of side up to 16 and 8 mountain ones up to
  // 6. Each rectangle is clipped by std::min so fill_n stays inside its row.
  constexpr std::size_t N = 64;
  terrain::GameMap map;
  map.w = map.h = N;
  map.tiles.assign(N * N, terrain::TILE_GRASS);
  auto rect = [&](std::uint8_t code, std::size_t max_side) {
    const std::size_t x0 = rng.index(N), z0 = rng.index(N);
    const std::size_t x1 = std::min(N, x0 + 1 + rng.index(max_side)),
                      z1 = std::min(N, z0 + 1 + rng.index(max_side));
    for (std::size_t z = z0; z < z1; ++z) std::fill_n(map.tiles.begin() + z * N + x0, x1 - x0, code);
  };
  for (int i = 0; i < 10; ++i) rect(terrain::TILE_SHALLOW_WATER, 16);
  for (int i = 0; i < 8; ++i) rect(terrain::TILE_MOUNTAIN, 6);
  // Rows 16, 32 and 48 turn forest at 85% of their tiles. The grass left between them forms gaps
  // that buildings can close.
  for (std::size_t ridge = 16; ridge < N; ridge += 16) {
    for (std::size_t x = 0; x < N; ++x) {
      if (rng.next() < 0.85) map.tiles[ridge * N + x] = terrain::TILE_FOREST;
    }
  }
  NavGrid g(map);
  // Thirty one-tile metal nodes, ids 5000-5029, are placed at random tiles.
  for (std::uint32_t id = 5000; id < 5030; ++id) {
    g.set_node(id, terrain::NodeKind::metal, static_cast<std::int32_t>(rng.index(N)),
               static_cast<std::int32_t>(rng.index(N)), 1);
  }
  return g;
}

TEST(NavUpdate, GivesTheSamePartitionAsAFullRelabel) {
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    Rng rng(seed);
    NavGrid g = random_map(rng);
    // The first refresh labels the map from scratch. Every later check expects base_comp_size_gen
    // to stay at 1 after it.
    g.refresh_components();
    struct Placed {
      std::uint32_t id;
      std::int32_t x, z, size;
      bool walkable;
    };
    std::vector<Placed> placed;
    std::uint32_t next_id = 1;
    std::size_t until_refresh = 1;
    for (int call = 0; call < 400; ++call) {
      if (placed.empty() || rng.next() < 0.6) {
        // Corners range over -2..65, so footprints of side 1 to 4 may hang off any edge; 15% are
        // walkable. A removal repeats its placement's exact arguments.
        const Placed p{next_id++, static_cast<std::int32_t>(rng.index(68)) - 2,
                       static_cast<std::int32_t>(rng.index(68)) - 2,
                       1 + static_cast<std::int32_t>(rng.index(4)), rng.next() < 0.15};
        g.set_building(p.id, p.x, p.z, p.size, p.walkable, true);
        placed.push_back(p);
      } else {
        const std::size_t k = rng.index(placed.size());
        const Placed p = placed[k];
        g.set_building(p.id, p.x, p.z, p.size, p.walkable, false);
        placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(k));
      }
      // Refreshes come 1 to 5 calls apart, so one repair sees several queued placements and
      // removals.
      if (--until_refresh > 0) continue;
      until_refresh = 1 + rng.index(5);
      g.refresh_components();
      // The copy is taken after g's repair, so both hold the same occupancy. A from-scratch
      // relabel may number components differently, hence same_partition rather than ==.
      NavGrid fresh = g;
      fresh.rebuild_components();
      ASSERT_TRUE(same_partition(g.land_comp, fresh.land_comp)) << "land, call " << call;
      ASSERT_TRUE(same_partition(g.sea_comp, fresh.sea_comp)) << "sea, call " << call;
      // counts is sized by g's own list, so even entries of vanished labels must equal their tile
      // count, that is 0.
      ASSERT_EQ(g.land_comp_size, counts(g.land_comp, g.land_comp_size.size())) << "call " << call;
      ASSERT_EQ(g.sea_comp_size, counts(g.sea_comp, g.sea_comp_size.size())) << "call " << call;
      ASSERT_TRUE(std::all_of(g.mark.begin(), g.mark.end(), [](std::int32_t m) { return m == 0; }));
      ASSERT_EQ(g.base_comp_size_gen, 1u);  // never fell back to a full relabel
    }
  }
}

// The labels, sizes and relabel count of `g` after its refresh are those of
// a whole relabel of the same layers.
::testing::AssertionResult refresh_gives_whole_relabel(NavGrid& g) {
  // A dirty grid is rebuilt whole as the reference, while a clean one only has its queued building
  // changes repaired. g then takes its usual refresh path. Labels, sizes and counters must match
  // exactly, not merely up to renumbering.
  NavGrid want = g;
  if (want.comp_dirty) {
    want.rebuild_components();
  } else {
    want.refresh_components();
  }
  g.refresh_components();
  const std::pair<const char*, bool> checks[] = {
      {"land labels", g.land_comp == want.land_comp},
      {"sea labels", g.sea_comp == want.sea_comp},
      {"base labels", g.base_comp == want.base_comp},
      {"land sizes", g.land_comp_size == want.land_comp_size},
      {"sea sizes", g.sea_comp_size == want.sea_comp_size},
      {"base sizes", g.base_comp_size == want.base_comp_size},
      {"relabel count", g.base_comp_size_gen == want.base_comp_size_gen},
      {"clean", !g.comp_dirty && g.changed.empty()},
      {"mark buffer cleared",
       std::all_of(g.mark.begin(), g.mark.end(), [](std::int32_t m) { return m == 0; })},
  };
  for (const auto& [what, ok] : checks) {
    if (!ok) return ::testing::AssertionFailure() << what << " differ";
  }
  return ::testing::AssertionSuccess();
}

// A relabel asked for (a resource node cleared, a forest felled) gives the
// very labels, sizes and relabel count of a whole relabel, whether or not
// anything the labels read changed since the last one, and between
// building changes repaired in place.
TEST(NavUpdate, AskedRelabelGivesTheWholeRelabel) {
  for (const std::uint32_t seed : {11u, 12u, 13u}) {
    SCOPED_TRACE(seed);
    Rng rng(seed);
    NavGrid g = random_map(rng);
    constexpr std::size_t N = 64;
    std::vector<std::pair<std::uint32_t, std::size_t>> nodes;  // (id, tile), metal and ruins
    // Forty one-tile nodes are placed at random tiles that may coincide: metal on even ids, ruins
    // on odd.
    for (std::uint32_t id = 6000; id < 6040; ++id) {
      const std::size_t t = rng.index(N * N);
      g.set_node(id, id % 2 == 0 ? terrain::NodeKind::metal : terrain::NodeKind::ruins,
                 static_cast<std::int32_t>(t % N), static_cast<std::int32_t>(t / N), 1);
      nodes.emplace_back(id, t);
    }
    g.refresh_components();
    for (int step = 0; step < 300; ++step) {
      const double r = rng.next();
      // Of the steps, 40% clear a node tile and 15% rewrite a tile's terrain, half the time with
      // its own class, so nothing changes. Another 15% place a 1-3 tile unwalkable building, which
      // queues a change without setting comp_dirty. The rest only set comp_dirty.
      if (r < 0.4 && !nodes.empty()) {
        const std::size_t k = rng.index(nodes.size());
        g.clear_node(nodes[k].second, static_cast<std::int32_t>(nodes[k].first));
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(k));
        g.comp_dirty = true;
      } else if (r < 0.55) {
        const std::size_t t = rng.index(N * N);
        g.set_terrain(t, rng.next() < 0.5 ? g.terrain[t] : nav::CLASS_LAND);
        g.comp_dirty = true;
      } else if (r < 0.7) {
        g.set_building(100 + static_cast<std::uint32_t>(step), static_cast<std::int32_t>(rng.index(N)),
                       static_cast<std::int32_t>(rng.index(N)), 1 + static_cast<std::int32_t>(rng.index(3)),
                       false, true);
      } else {
        g.comp_dirty = true;
      }
      // Only half the steps are checked, so changes of several kinds pile up before one refresh.
      if (rng.next() < 0.5) continue;
      ASSERT_TRUE(refresh_gives_whole_relabel(g)) << "step " << step;
    }
    // comp_dirty was set on most steps, yet whole_relabels counts just one.
    EXPECT_EQ(g.whole_relabels(), 1u);
  }
}

// Forest felled, metal deposits used up and buildings raised and pulled
// down on generated maps, in random order with relabels asked for between
// them: every refresh gives what a whole relabel gives, yet only the first
// one floods the whole map.
TEST(NavUpdate, FelledForestAndClearedNodesRelabelInPlace) {
  namespace mapgen = data::map::mapgen;
  struct Case {
    terrain::MapType type;
    terrain::MapSize size;
    std::uint32_t seed;
  };
  for (const Case c : {Case{terrain::MapType::continental, terrain::MapSize::tiny, 31},
                       Case{terrain::MapType::highlands, terrain::MapSize::tiny, 32},
                       Case{terrain::MapType::archipelago, terrain::MapSize::small, 33}}) {
    SCOPED_TRACE(c.seed);
    mapgen::MapGenOptions o;
    o.map_type = c.type;
    o.size = c.size;
    o.players = 4;
    o.seed = c.seed;
    o.rares = data::data::nations::rare_resource_ids();
    const terrain::GameMap map = mapgen::generate_map(o);
    NavGrid g(map);
    std::vector<std::pair<std::int32_t, std::vector<std::size_t>>> metal;  // id, footprint
    std::int32_t id = 1;
    for (const terrain::MapNode& n : map.nodes) {
      // A node's side is its own size, or its kind's default when that is 0.
      const auto side = static_cast<std::int32_t>(n.size != 0 ? n.size : terrain::node_size(n.kind));
      const auto tx = static_cast<std::int32_t>(n.tx), tz = static_cast<std::int32_t>(n.tz);
      g.set_node(static_cast<std::uint32_t>(id), n.kind, tx, tz, side);
      // Metal footprints are stored, clipped to the grid, so a later step can clear every tile of
      // one deposit.
      if (n.kind == terrain::NodeKind::metal) {
        std::vector<std::size_t> tiles;
        for (std::int32_t z = tz; z < tz + side; ++z) {
          for (std::int32_t x = tx; x < tx + side; ++x) {
            if (g.in_bounds(x, z))
              tiles.push_back(static_cast<std::size_t>(z) * g.w + static_cast<std::size_t>(x));
          }
        }
        metal.emplace_back(id, std::move(tiles));
      }
      ++id;
    }
    std::vector<std::size_t> forest;
    for (std::size_t t = 0; t < g.w * g.h; ++t) {
      if (g.tiles[t] == terrain::TILE_FOREST) forest.push_back(t);
    }
    ASSERT_GT(forest.size(), 100u);
    ASSERT_GT(metal.size(), 4u);
    // The first check runs on a grid never refreshed, before any change.
    ASSERT_TRUE(refresh_gives_whole_relabel(g));
    Rng rng(c.seed);
    struct Built {
      std::uint32_t id;
      std::int32_t x, z, size;
      bool walkable;
    };
    std::vector<Built> built;
    for (int step = 0; step < 400; ++step) {
      // About 35% of steps fell a forest tile and 10% clear a whole metal deposit. Steps below
      // 0.8, or any step when nothing stands, raise a building; 15% pull one down with its placing
      // arguments. The last 5% only set comp_dirty.
      const double r = rng.next();
      if (r < 0.35) {
        // Forest felled anywhere: at a wood's edge a land mass grows or two
        // join, deep inside a new one starts.
        const std::size_t k = rng.index(forest.size());
        const std::size_t t = forest[k];
        forest.erase(forest.begin() + static_cast<std::ptrdiff_t>(k));
        g.set_terrain(t, nav::CLASS_LAND);
        g.comp_dirty = true;
      } else if (r < 0.45 && !metal.empty()) {
        const std::size_t k = rng.index(metal.size());
        for (const std::size_t t : metal[k].second) g.clear_node(t, metal[k].first);
        metal.erase(metal.begin() + static_cast<std::ptrdiff_t>(k));
        g.comp_dirty = true;
      } else if (r < 0.8 || built.empty()) {
        const Built b{static_cast<std::uint32_t>(1000 + step), static_cast<std::int32_t>(rng.index(g.w)),
                      static_cast<std::int32_t>(rng.index(g.h)), 1 + static_cast<std::int32_t>(rng.index(4)),
                      rng.next() < 0.2};
        g.set_building(b.id, b.x, b.z, b.size, b.walkable, true);
        built.push_back(b);
      } else if (r < 0.95) {
        const std::size_t k = rng.index(built.size());
        const Built b = built[k];
        g.set_building(b.id, b.x, b.z, b.size, b.walkable, false);
        built.erase(built.begin() + static_cast<std::ptrdiff_t>(k));
      } else {
        g.comp_dirty = true;  // a ruin claimed: nothing the labels read changed
      }
      // 60% of steps end in a check.
      if (rng.next() < 0.4) continue;
      ASSERT_TRUE(refresh_gives_whole_relabel(g)) << "step " << step;
    }
    EXPECT_EQ(g.whole_relabels(), 1u);
    // More than 50 relabels are counted against a single whole relabel, so the rest ran in place.
    EXPECT_GT(g.base_comp_size_gen, 50u);
  }
}

// A row of `left` land tiles, a building, and `right` land tiles.
std::vector<std::string> corridor(std::size_t left, std::size_t right) {
  return {std::string(left, '.') + "B" + std::string(right, '.')};
}

// A T of one-tile-wide land corridors meeting at (40, 0): 40 tiles to the
// left, 100 to the right, 50 downwards.
std::vector<std::string> junction() {
  // With a building at (40, 0), the land splits into arms of 40 tiles (x 0-39), 100 (x 41-140) and
  // 50 (column 40, rows 1-50).
  std::vector<std::string> rows(51, std::string(141, '#'));
  rows[0] = std::string(141, '.');
  for (std::size_t z = 1; z <= 50; ++z) rows[z][40] = '.';
  return rows;
}

// Four arms of five tiles around a building at (5, 5).
std::vector<std::string> cross() {
  // Row 5 and column 5 are land around the central building, four 5-tile arms that join into 21
  // when it goes.
  std::vector<std::string> rows(11, std::string(11, '#'));
  rows[5] = ".....B.....";
  for (std::size_t z = 0; z < 11; ++z) {
    if (z != 5) rows[z][5] = '.';
  }
  return rows;
}

TEST(NavUpdate, KeepsLabelsWherePossibleAndAppendsNewOnes) {
  struct Step {
    std::uint32_t id;
    std::int32_t x, z;
    bool place;
  };
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::vector<Step> steps;
    std::vector<std::pair<std::size_t, std::int32_t>> labels;  // (tile, label) samples
    Labels sizes;
  };
  std::vector<Step> wall;
  // Five one-tile buildings wall off column 3 of the 10 by 5 grid before one refresh.
  for (std::int32_t z = 0; z < 5; ++z) wall.push_back({100 + static_cast<std::uint32_t>(z), 3, z, true});
  // On the wall, 15 tiles lie left and 30 right: the larger keeps 1, and the smaller gets 2, the
  // old list's length. On the junction the right 100 keep 1, the left 40 get 2 and the lower 50
  // get 3. Reopening a corridor keeps the bigger side's label and zeroes the other entry. In the
  // cross, with equal arms, label 2 survives.
  const std::vector<Case> cases = {
      {"a building in open ground",
       {"....", "....", "...."},
       {{100, 1, 1, true}},
       {{0, 1}, {5, 0}, {11, 1}},
       {0, 11}},
      {"a cut: the small part gets the old size-list length",
       {"..........", "..........", "..........", "..........", ".........."},
       wall,
       {{0, 2}, {42, 2}, {4, 1}, {49, 1}, {3, 0}},
       {0, 30, 15}},
      {"three parts: finished ones in root order, the one still explored keeps its label",
       junction(),
       {{100, 40, 0, true}},
       {{0, 2}, {39, 2}, {41, 1}, {140, 1}, {141 + 40, 3}, {50 * 141 + 40, 3}},
       {0, 100, 40, 50}},
      {"reopening between 10 and 20 tiles: the 20 keep their label",
       corridor(10, 20),
       {{1, 10, 0, false}},
       {{0, 2}, {10, 2}, {30, 2}},
       {0, 0, 31}},
      {"reopening between 20 and 10 tiles",
       corridor(20, 10),
       {{1, 20, 0, false}},
       {{0, 1}, {30, 1}},
       {0, 31, 0}},
      {"equal sizes: left before right, above and below",
       cross(),
       {{1, 5, 5, false}},
       {{5, 2}, {55, 2}, {60, 2}, {115, 2}},
       {0, 0, 21, 0, 0}},
      {"opened tiles without labelled neighbours start a component",
       {"#BB#"},
       {{1, 1, 0, false}, {2, 2, 0, false}},
       {{1, 1}, {2, 1}},
       {0, 2}},
      {"a tile whose occupancy ends as it started",
       {"...."},
       {{100, 1, 0, true}, {100, 1, 0, false}},
       {{1, 1}},
       {0, 4}},
  };
  // Every step places or removes a one-tile unwalkable building. Each case then checks the
  // repaired labels, sizes equal to tile counts, an untouched sea layer and no whole relabel.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NavGrid g = grid_of(c.rows);
    g.refresh_components();
    const Labels sea = g.sea_comp;
    for (const auto& s : c.steps) g.set_building(s.id, s.x, s.z, 1, false, s.place);
    g.refresh_components();
    for (const auto& [tile, label] : c.labels) EXPECT_EQ(g.land_comp[tile], label) << "tile " << tile;
    EXPECT_EQ(g.land_comp_size, c.sizes);
    EXPECT_EQ(g.land_comp_size, counts(g.land_comp, g.land_comp_size.size()));
    EXPECT_EQ(g.sea_comp, sea);  // buildings on land leave the sea alone
    EXPECT_EQ(g.base_comp_size_gen, 1u);
  }
}

}  // namespace

}  // namespace nav_update_test
