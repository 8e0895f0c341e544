#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/map/streets.hpp"

namespace streets_town_test {

namespace st = data::map::streets;
using Seg = st::StreetSegment;
using Pt = std::pair<double, double>;

namespace {

// A map of open land (code 2) with water (code 0) where `water` says.
struct Map {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> tiles;
  Map(std::uint32_t w, std::uint32_t h) : width(w), height(h), tiles(std::size_t{w} * h, 2) {}
  void water(std::int64_t x, std::int64_t z) { tiles[static_cast<std::size_t>(z * width + x)] = 0; }
  st::TileView view() const { return {tiles, width, height}; }
};

Seg link(Pt a, Pt b, std::int32_t owner = 1, std::uint8_t track = 0) { return {a, b, owner, track}; }
Pt c(double x, double z) { return {x + 0.5, z + 0.5}; }  // a cell's centre

// A tidier that counts its calls and keeps what it was given.
struct Recorder {
  int calls = 0;
  std::vector<std::vector<st::TidyLink>> links;
  std::vector<std::vector<std::int64_t>> keeps;
  st::detail::ClusterTidier tidier() {
    return [this](std::int64_t w, std::int64_t h, const st::NodeTest& free, std::span<const st::TidyLink> l,
                  const st::KeepSet& keep) {
      ++calls;
      links.emplace_back(l.begin(), l.end());
      std::vector<std::int64_t> k(keep.begin(), keep.end());
      std::sort(k.begin(), k.end());
      keeps.push_back(k);
      return st::tidy_links(w, h, free, l, keep);
    };
  }
};

std::vector<Seg> tidy(const Map& m, const std::vector<Seg>& segs, st::StreetTidyCache* cache = nullptr,
                      Recorder* rec = nullptr, const std::vector<st::StreetSite>& sites = {}) {
  Recorder none;
  return st::detail::tidy_streets_with(m.view(), sites, {}, segs, cache, (rec ? rec : &none)->tidier());
}

bool touches(const std::vector<Seg>& segs, Pt p) {
  return std::any_of(segs.begin(), segs.end(), [&](const Seg& s) { return s.a == p || s.b == p; });
}

}  // namespace

TEST(TidyStreets, DropsWhatIsNoLinkOnTheMap) {
  const Map m(20, 20);
  Recorder rec;
  EXPECT_TRUE(tidy(m, {link({2.5, 3.0}, c(2, 3)), link(c(4, 4), {4.5, 5.0})}, nullptr, &rec).empty());
  EXPECT_EQ(rec.calls, 0);  // doors alone
  const std::vector<Seg> segs = {
      link(c(3, 4), c(3, 4)),        // a link to itself
      link({3.2, 4.5}, {3.7, 4.1}),  // no end at a centre
      link(c(19, 6), {20.5, 6.5}),   // past the map's edge
      link({-0.5, 6.5}, c(0, 6)),    // before it
      link(c(5, 5), c(6, 5)),
  };
  tidy(m, segs, nullptr, &rec);
  ASSERT_EQ(rec.calls, 1);
  ASSERT_EQ(rec.links[0].size(), 1U);
  EXPECT_EQ(rec.links[0][0].a, 105);
  EXPECT_EQ(rec.links[0][0].b, 106);
}

TEST(TidyStreets, ClustersAreEightConnectedPatches) {
  const Map m(20, 20);
  Recorder rec;
  // (2, 2)-(3, 2) and (4, 3)-(5, 3) share no cell but touch at a corner;
  // (10, 10)-(11, 10) is apart.
  tidy(m, {link(c(2, 2), c(3, 2)), link(c(10, 10), c(11, 10), 2), link(c(4, 3), c(5, 3))}, nullptr, &rec);
  ASSERT_EQ(rec.calls, 2);
  EXPECT_EQ(rec.links[0].size(), 2U);
  EXPECT_EQ(rec.links[1].size(), 1U);
  EXPECT_EQ(rec.links[1][0].who.id, 2);
}

TEST(TidyStreets, EmitsLinksInNodeOrderThenDoorsAtTips) {
  const Map m(20, 20);
  // A street of owner 1 along row 5 from (2, 5) to (5, 5), then a track of
  // owner 2 down column 5 to (5, 8).
  std::vector<Seg> in = {link(c(2, 5), c(3, 5)),       link(c(3, 5), c(4, 5)),
                         link(c(4, 5), c(5, 5)),       link(c(5, 5), c(5, 6), 2, 1),
                         link(c(5, 6), c(5, 7), 2, 1), link(c(5, 7), c(5, 8), 2, 1)};
  in.push_back(link({2.0, 5.5}, c(2, 5), 1));  // a door at the west tip
  in.push_back(link({2.0, 5.5}, c(2, 5), 1));  // the same again
  in.push_back(link({2.0, 5.5}, c(2, 5), 3));  // another owner's, at the same point
  in.push_back(link({4.5, 4.0}, c(4, 5), 1));  // a door where the street runs through
  const std::vector<Seg> want = {
      link(c(2, 5), c(3, 5)),       link(c(3, 5), c(4, 5)),       link(c(4, 5), c(5, 5)),
      link(c(5, 5), c(5, 6), 2, 1), link(c(5, 6), c(5, 7), 2, 1), link(c(5, 7), c(5, 8), 2, 1),
      link({2.0, 5.5}, c(2, 5), 1), link({2.0, 5.5}, c(2, 5), 3),
  };
  Recorder rec;
  EXPECT_EQ(tidy(m, in, nullptr, &rec), want);
  ASSERT_EQ(rec.keeps.size(), 1U);
  EXPECT_EQ(rec.keeps[0], (std::vector<std::int64_t>{102, 104}));  // the door cells are kept
  EXPECT_EQ(st::tidy_streets(m.view(), {}, {}, in, nullptr), want);
}

TEST(TidyStreets, CacheHoldsTheClustersOfTheLatestCall) {
  const Map m(100, 100);
  const std::vector<Seg> first = {link(c(12, 50), c(13, 50), 2), link(c(40, 40), c(41, 40), 1, 1),
                                  link(c(41, 40), c(42, 40), 1, 1), link(c(42, 40), c(43, 40), 1, 1)};
  st::StreetTidyCache cache;
  Recorder rec;
  const std::vector<Seg> out1 = tidy(m, first, &cache, &rec);
  EXPECT_EQ(rec.calls, 2);
  ASSERT_EQ(cache.size(), 2U);
  // All nine cells round each cell open: 48 + 511 = 559, two UTF-8 bytes.
  EXPECT_EQ(cache.begin()->first, "5012,5013,2;|;;|;\xC8\xAF\xC8\xAF");
  EXPECT_EQ(std::next(cache.begin())->first.rfind("4040,4041,1t;4041,4042,1t;", 0), 0U);

  EXPECT_EQ(tidy(m, first, &cache, &rec), out1);
  EXPECT_EQ(rec.calls, 2);  // nothing tidied again

  std::vector<Seg> third = first;
  third[0] = link(c(12, 50), c(13, 50), 3);
  tidy(m, third, &cache, &rec);
  EXPECT_EQ(rec.calls, 3);
  ASSERT_EQ(cache.size(), 2U);
  EXPECT_EQ(cache.begin()->first.rfind("5012,5013,3;", 0), 0U);

  // Water beside a cell changes its character, and so the key.
  Map wet(100, 100);
  wet.water(11, 49);
  tidy(wet, third, &cache, &rec);
  EXPECT_EQ(rec.calls, 4);
  EXPECT_EQ(cache.begin()->first, "5012,5013,3;|;;|;\xC8\xAE\xC8\xAF");
}

TEST(TownStreets, ATownAloneGetsItsRing) {
  const Map m(60, 60);
  const st::StreetSite town{.kind = "city", .id = 1, .owner = 4, .x = 20, .z = 20, .size = 2};
  const std::vector<st::StreetSite> sites = {town};
  const std::vector<Seg> out = st::plan_town_streets(m.view(), town, sites, {});
  ASSERT_EQ(out.size(), 12U);  // the ring of 12 cells round the 2 x 2 footprint
  for (const Seg& s : out) {
    EXPECT_EQ(s.owner, 4);
    EXPECT_EQ(s.track, 0);
    for (const Pt& p : {s.a, s.b}) {
      const bool ring = (p.first == 19.5 || p.first == 22.5) ? p.second >= 19.5 && p.second <= 22.5
                                                             : (p.second == 19.5 || p.second == 22.5);
      EXPECT_TRUE(ring) << p.first << "," << p.second;
    }
  }
  // Off the map: no window, no streets.
  const st::StreetSite away{.kind = "city", .id = 1, .owner = 4, .x = -100, .z = 20, .size = 2};
  EXPECT_TRUE(st::plan_town_streets(m.view(), away, std::vector<st::StreetSite>{away}, {}).empty());
  const st::StreetSite beyond{.kind = "city", .id = 1, .owner = 4, .x = 20, .z = 200, .size = 2};
  EXPECT_TRUE(st::plan_town_streets(m.view(), beyond, std::vector<st::StreetSite>{beyond}, {}).empty());
}

TEST(TownStreets, EachBuildingBelongsToItsNearestTown) {
  const Map m(60, 60);
  // Two towns of owner 1, centres 10 apart; a farm halfway belongs to the later.
  const st::StreetSite t1{.kind = "city", .id = 1, .owner = 1, .x = 10, .z = 20, .size = 2};
  const st::StreetSite t2{.kind = "city", .id = 2, .owner = 1, .x = 20, .z = 20, .size = 2};
  const st::StreetSite farm{.kind = "farm", .id = 3, .owner = 1, .x = 15, .z = 20, .size = 2};
  const std::vector<st::StreetSite> sites = {t1, t2, farm};
  const Pt door{16.5, 22.0};  // the middle of the farm's lower edge
  EXPECT_FALSE(touches(st::detail::plan_town_segments(m.view(), t1, sites, {}), door));
  EXPECT_TRUE(touches(st::detail::plan_town_segments(m.view(), t2, sites, {}), door));
  EXPECT_TRUE(touches(st::plan_town_streets(m.view(), t2, sites, {}), door));

  // 18 tiles from the town still belongs to it, 20 does not (a corridor of
  // land keeps the searches short).
  Map corridor(60, 60);
  for (std::int64_t z = 0; z < 60; ++z) {
    for (std::int64_t x = 0; x < 60; ++x) {
      if (x < 28 || x > 34) corridor.water(x, z);
    }
  }
  const st::StreetSite town{.kind = "city", .id = 7, .owner = 2, .x = 30, .z = 30, .size = 2};
  for (const auto& [z, belongs] : {std::pair{48, true}, std::pair{50, false}}) {
    const st::StreetSite house{.kind = "house", .id = 8, .owner = 2, .x = 30, .z = z, .size = 2};
    const std::vector<Seg> planned =
        st::detail::plan_town_segments(corridor.view(), town, std::vector<st::StreetSite>{town, house}, {});
    EXPECT_EQ(touches(planned, Pt{31.5, static_cast<double>(z + 2)}), belongs) << z;
    // Another owner's house blocks its footprint and gets nothing.
    const st::StreetSite other{.kind = "house", .id = 8, .owner = 3, .x = 30, .z = z, .size = 2};
    EXPECT_FALSE(touches(
        st::detail::plan_town_segments(corridor.view(), town, std::vector<st::StreetSite>{town, other}, {}),
        Pt{31.5, static_cast<double>(z + 2)}));
  }
}

TEST(TownStreets, DoorsPathsAndRings) {
  const Map m(60, 60);
  const st::StreetSite town{.kind = "city", .id = 1, .owner = 1, .x = 30, .z = 30, .size = 2};
  const std::vector<Seg> ring_only = st::detail::plan_town_segments(m.view(), town, std::vector{town}, {});
  ASSERT_EQ(ring_only.size(), 12U);

  // A tower whose door cell (31, 29) is on the town's ring: only its door segment.
  const st::StreetSite tower{.kind = "tower", .id = 2, .owner = 1, .x = 31, .z = 28, .size = 1};
  std::vector<Seg> with_tower = st::detail::plan_town_segments(m.view(), town, std::vector{town, tower}, {});
  ASSERT_EQ(with_tower.size(), 13U);
  EXPECT_EQ(with_tower[0], link({31.5, 29.0}, c(31, 29)));
  EXPECT_EQ(std::vector<Seg>(with_tower.begin() + 1, with_tower.end()), ring_only);

  // A house with water on every side gets nothing.
  Map island(60, 60);
  for (const auto& [x, z] : {std::pair{40, 39}, std::pair{41, 40}, std::pair{39, 40}, std::pair{40, 41}}) {
    island.water(x, z);
  }
  const st::StreetSite house{.kind = "house", .id = 3, .owner = 1, .x = 40, .z = 40, .size = 1};
  EXPECT_EQ(st::detail::plan_town_segments(island.view(), town, std::vector{town, house}, {}), ring_only);

  // A house below the town: a door, a path up to the ring, and a ring of
  // its own laid where it touches the network.
  const st::StreetSite near{.kind = "house", .id = 4, .owner = 1, .x = 30, .z = 36, .size = 2};
  const std::vector<Seg> planned =
      st::detail::plan_town_segments(m.view(), town, std::vector{town, near}, {});
  EXPECT_EQ(planned[0], link({31.5, 38.0}, c(31, 38)));  // the door first
  // The door, the town's ring, three links straight up from the house's
  // ring to the town's, and the house's ring.
  EXPECT_EQ(planned.size(), 1 + 12 + 3 + 12U);
  EXPECT_TRUE(touches(planned, c(29, 35)));  // the house's ring (29..32, 35..38)
}

TEST(TownStreets, EqualDistancesArePlannedByIdNotListOrder) {
  const Map m(60, 60);
  const st::StreetSite town{.kind = "city", .id = 1, .owner = 1, .x = 30, .z = 30, .size = 2};
  const auto pair_of = [&](std::uint32_t left, std::uint32_t right, bool swapped) {
    const st::StreetSite a{.kind = "tower", .id = left, .owner = 1, .x = 28, .z = 40, .size = 2};
    const st::StreetSite b{.kind = "tower", .id = right, .owner = 1, .x = 32, .z = 40, .size = 2};
    return st::detail::plan_town_segments(m.view(), town,
                                          swapped ? std::vector{town, b, a} : std::vector{town, a, b}, {});
  };
  const std::vector<Seg> left_first = pair_of(5, 6, false);
  EXPECT_EQ(pair_of(5, 6, true), left_first);
  EXPECT_NE(pair_of(6, 5, false), left_first);
  EXPECT_EQ(pair_of(6, 5, true), pair_of(6, 5, false));
  // The first planned tower's door segment comes first.
  EXPECT_EQ(left_first[0].a, (Pt{29.5, 42.0}));
  EXPECT_EQ(pair_of(6, 5, false)[0].a, (Pt{32.5, 42.0}));
}

}  // namespace streets_town_test
