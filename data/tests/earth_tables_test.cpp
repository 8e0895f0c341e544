/*
 * Checks the Earth map tables: the names, order and point counts of the land and sea outlines, a
 * few quoted rows, the straits, land bridges, ridges, climate zones, resource fields and
 * homelands. It then rasterises the outlines into a grid at the medium world size to check that
 * the tables agree with each other. OutlineGrid smooths every outline and fills land with 1, then
 * seas with 0; along samples a crossing's segment, and at reads the cell under a normalised point.
 * genkit::components labels the connected water so that the ocean can be told apart from
 * landlocked lakes.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/map/genkit.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/map/world.hpp"
#include "data/src/map/world_data.hpp"

namespace earth_tables_test {

namespace wd = data::map::world_data;
namespace world = data::map::world;
namespace terrain = data::map::terrain;
namespace genkit = data::map::genkit;
using wd::NormPoint;

namespace {

using Counts = std::vector<std::pair<std::string, std::size_t>>;

// Keeps table order, so comparing the result catches a renamed, reordered, added or removed
// outline and a changed point count in one check.
Counts counts_of(const std::vector<wd::Outline>& rows) {
  Counts out;
  for (const auto& r : rows) out.emplace_back(std::string(r.name), r.points.size());
  return out;
}

// The outline grid O of the Earth map: land outlines filled with 1 in order,
// then the seas with 0.
struct OutlineGrid {
  std::int32_t w;
  std::int32_t h;
  // Row-major, index y * w + x, sized w * h. Each cell is 1 for land and 0 for water.
  std::vector<std::uint8_t> cells;

  // The order matters: every land outline is filled first and every sea second, so a sea drawn
  // inside a continent ends up as water. Swapping the loops would let land overwrite the seas.
  // Outlines are smoothed for this grid's w and h, because the sample spacing is measured in
  // tiles.
  OutlineGrid(std::int32_t w_, std::int32_t h_) : w(w_), h(h_), cells(static_cast<std::size_t>(w_ * h_), 0) {
    for (const auto& o : wd::LAND_OUTLINES())
      world::fill_polygon(cells, w, h, world::smooth_outline(o.points, w, h), 1);
    for (const auto& o : wd::SEA_OUTLINES())
      world::fill_polygon(cells, w, h, world::smooth_outline(o.points, w, h), 0);
  }
  // Floors u * w and v * h with no bounds check, so u and v must lie in [0, 1). For example, u =
  // 0.225 and v = 0.25 on 1080 x 540 give tile (243, 135).
  std::uint8_t at(double u, double v) const {
    const auto x = static_cast<std::int32_t>(std::floor(u * w));
    const auto y = static_cast<std::int32_t>(std::floor(v * h));
    return cells[static_cast<std::size_t>(y) * w + x];
  }
};

// The tiles a segment passes over, sampled every quarter tile.
std::vector<std::pair<double, double>> along(const std::array<NormPoint, 2>& p, std::int32_t w,
                                             std::int32_t h) {
  // The length is measured in tiles, not normalised units. The n intervals keep samples at most a
  // quarter tile apart: a 2.3-tile segment gives n = 10 and 11 points, both ends included. The +1
  // keeps n at least 1, so a zero-length segment does not divide by zero.
  const double len = std::hypot((p[1].u - p[0].u) * w, (p[1].v - p[0].v) * h);
  const int n = static_cast<int>(len * 4) + 1;
  std::vector<std::pair<double, double>> out;
  for (int i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    out.emplace_back(p[0].u + (p[1].u - p[0].u) * t, p[0].v + (p[1].v - p[0].v) * t);
  }
  return out;
}

}  // namespace

// Exact, ordered lists of every outline's name and point count. Order matters because later fills
// overwrite earlier ones wherever outlines overlap.
TEST(EarthTables, OutlineNamesOrderAndPointCounts) {
  const Counts land{{"northAmerica", 75},   {"baja", 9},          {"greenland", 14},   {"baffin", 8},
                    {"ellesmere", 6},       {"victoria", 6},      {"banks", 4},        {"devon", 4},
                    {"newfoundland", 5},    {"cuba", 7},          {"hispaniola", 5},   {"southAmerica", 31},
                    {"iceland", 6},         {"greatBritain", 17}, {"ireland", 6},      {"scandinavia", 20},
                    {"norway", 9},          {"jutland", 4},       {"iberia", 14},      {"westEurope", 35},
                    {"italy", 20},          {"sicily", 5},        {"sardinia", 4},     {"corsica", 4},
                    {"balkans", 17},        {"crete", 4},         {"anatolia", 14},    {"cyprus", 4},
                    {"russia", 32},         {"novayaZemlya", 5},  {"svalbard", 4},     {"levant", 10},
                    {"arabia", 19},         {"iran", 13},         {"centralAsia", 12}, {"siberia", 20},
                    {"kamchatka", 6},       {"china", 22},        {"korea", 9},        {"honshu", 14},
                    {"hokkaido", 5},        {"kyushu", 4},        {"sakhalin", 4},     {"taiwan", 4},
                    {"india", 18},          {"sriLanka", 4},      {"indochina", 20},   {"sumatra", 10},
                    {"borneo", 9},          {"java", 9},          {"sulawesi", 5},     {"philippines", 6},
                    {"newGuinea", 6},       {"australia", 16},    {"tasmania", 4},     {"newZealandNorth", 5},
                    {"newZealandSouth", 5}, {"africa", 51},       {"madagascar", 6},   {"antarctica", 15}};
  const Counts sea{{"hudsonBay", 10}, {"hudsonStrait", 6},   {"gulfOfCalifornia", 6}, {"blackSea", 13},
                   {"caspian", 9},    {"baltic", 9},         {"gulfOfFinland", 4},    {"gulfOfBothnia", 5},
                   {"adriatic", 11},  {"aegean", 6},         {"persianGulf", 9},      {"redSea", 10},
                   {"yellowSea", 5},  {"seaOfJapan", 5},     {"superior", 8},         {"michigan", 6},
                   {"huron", 6},      {"erieAndOntario", 7}, {"baikal", 6},           {"victoria", 6}};
  EXPECT_EQ(counts_of(wd::LAND_OUTLINES()), land);
  EXPECT_EQ(counts_of(wd::SEA_OUTLINES()), sea);
  std::size_t land_points = 0, sea_points = 0;
  for (const auto& o : wd::LAND_OUTLINES()) land_points += o.points.size();
  for (const auto& o : wd::SEA_OUTLINES()) sea_points += o.points.size();
  // The totals are the sums of the counts above, so the lists and these numbers must be changed
  // together.
  EXPECT_EQ(land_points, 729u);
  EXPECT_EQ(sea_points, 147u);
  for (const auto* table : {&wd::LAND_OUTLINES(), &wd::SEA_OUTLINES()}) {
    for (const auto& o : *table) {
      EXPECT_GE(o.points.size(), 4u) << o.name;  // so every outline is smoothed
      for (const NormPoint& p : o.points) {
        // Each vertex must lie in the unit square. The boundary values 0 and 1 are allowed here,
        // but OutlineGrid::at cannot read them.
        EXPECT_TRUE(p.u >= 0 && p.u <= 1 && p.v >= 0 && p.v <= 1) << o.name;
      }
    }
  }
}

// find returns a copy of the named outline's points, or an empty vector when the name is missing,
// so a missing row fails the comparison instead of crashing. Exact equality holds because the
// table and the test write the same decimal literals.
TEST(EarthTables, QuotedOutlineRows) {
  auto find = [](const std::vector<wd::Outline>& rows, std::string_view name) {
    for (const auto& r : rows) {
      if (r.name == name) return r.points;
    }
    return std::vector<NormPoint>{};
  };
  const auto& land = wd::LAND_OUTLINES();
  EXPECT_EQ(find(land, "crete"),
            (std::vector<NormPoint>{{0.5778, 0.5}, {0.6, 0.4944}, {0.6056, 0.5056}, {0.5806, 0.5111}}));
  EXPECT_EQ(find(land, "cyprus"),
            (std::vector<NormPoint>{{0.6639, 0.4611}, {0.6806, 0.4556}, {0.6833, 0.4667}, {0.6667, 0.4722}}));
  EXPECT_EQ(find(land, "sicily"),
            (std::vector<NormPoint>{
                {0.5194, 0.4885}, {0.5361, 0.4845}, {0.5444, 0.4935}, {0.5333, 0.5025}, {0.5222, 0.5005}}));
  EXPECT_EQ(find(wd::SEA_OUTLINES(), "superior"), (std::vector<NormPoint>{{0.205, 0.252},
                                                                          {0.212, 0.243},
                                                                          {0.225, 0.24},
                                                                          {0.238, 0.243},
                                                                          {0.245, 0.25},
                                                                          {0.238, 0.257},
                                                                          {0.222, 0.259},
                                                                          {0.21, 0.258}}));
  const auto na = find(land, "northAmerica");
  // Stops the test before the four-point sub-range below could be built from a shorter outline.
  ASSERT_GE(na.size(), 4u);
  EXPECT_EQ(std::vector<NormPoint>(na.begin(), na.begin() + 4),
            (std::vector<NormPoint>{{0.0028, 0.1444}, {0.0083, 0.1167}, {0.025, 0.1}, {0.0389, 0.0833}}));
  // Clockwise (in map coordinates, v pointing south): positive shoelace area.
  double area = 0;
  // The sum is twice the signed area; only its sign is checked.
  for (std::size_t i = 0; i < na.size(); ++i) {
    const auto& a = na[i];
    const auto& b = na[(i + 1) % na.size()];
    area += a.u * b.v - b.u * a.v;
  }
  EXPECT_GT(area, 0);
  // The bounds start at the opposite extremes, so the first point replaces all four. Antarctica
  // must run from u = 0 to 0.9972 along a thin band near the south edge.
  double umin = 1, umax = 0, vmin = 1, vmax = 0;
  for (const auto& p : find(land, "antarctica")) {
    umin = std::min(umin, p.u), umax = std::max(umax, p.u), vmin = std::min(vmin, p.v),
    vmax = std::max(vmax, p.v);
  }
  EXPECT_EQ(umin, 0.0);
  EXPECT_EQ(umax, 0.9972);
  EXPECT_EQ(vmin, 0.9667);
  EXPECT_EQ(vmax, 0.9944);
}

// Table sizes plus spot checks at fixed indices, so inserting or reordering entries fails here.
TEST(EarthTables, CrossingsRidgesAndZones) {
  ASSERT_EQ(wd::STRAITS().size(), 21u);
  ASSERT_EQ(wd::LAND_BRIDGES().size(), 6u);
  ASSERT_EQ(wd::RIDGES().size(), 18u);
  ASSERT_EQ(wd::ZONES().size(), 66u);
  const auto& s = wd::STRAITS();
  EXPECT_EQ(s[0].points[0], (NormPoint{0.4056, 0.4833}));
  EXPECT_EQ(s[0].points[1], (NormPoint{0.4139, 0.4917}));
  EXPECT_EQ(s[0].width, 1.1);
  EXPECT_EQ(s[10].points[1], (NormPoint{0.97, 0.722}));
  EXPECT_EQ(s[10].width, 1.5);
  EXPECT_EQ(s[20].points[0], (NormPoint{0.2278, 0.1333}));
  EXPECT_EQ(s[20].width, 1.2);
  const auto& b = wd::LAND_BRIDGES();
  EXPECT_EQ(b[0].points[0], (NormPoint{0.2333, 0.5333}));
  EXPECT_EQ(b[3].width, 2.2);
  EXPECT_EQ(b[5].points[1], (NormPoint{0.9194, 0.2889}));
  const auto& r = wd::RIDGES();
  EXPECT_EQ(r[0].points.size(), 9u);
  EXPECT_EQ(r[0].width, 3.5);
  EXPECT_EQ(r[0].peak, 1.0);
  EXPECT_EQ(r[2].points.back(), (NormPoint{0.2583, 0.9056}));
  EXPECT_EQ(r[17].points.size(), 3u);
  EXPECT_EQ(r[17].peak, 0.5);
  const auto& z = wd::ZONES();
  EXPECT_EQ(z[0].cx, 0.1389);
  EXPECT_EQ(z[0].zone, wd::Zone::Boreal);
  EXPECT_EQ(z[32].zone, wd::Zone::Desert);
  EXPECT_EQ(z[33].zone, wd::Zone::Steppe);
  EXPECT_EQ(z[65].rx, 0.5556);
  EXPECT_EQ(z[65].zone, wd::Zone::Ice);
  std::size_t per_zone[9] = {};
  // Indexes by the enum's integer value, which assumes Zone has nine values numbered 0 to 8 in the
  // order of the comment below. The wanted counts sum to 66, the ZONES size asserted above.
  for (const auto& e : z) ++per_zone[static_cast<int>(e.zone)];
  // Ice, Tundra, Boreal, Temperate, Steppe, Desert, Jungle, Savanna, Mediterranean
  const std::size_t want[9] = {3, 4, 4, 12, 11, 11, 7, 8, 6};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(per_zone[i], want[i]) << wd::to_string(static_cast<wd::Zone>(i));
}

TEST(EarthTables, FieldsAndHomelands) {
  ASSERT_EQ(wd::METAL_FIELDS().size(), 12u);
  ASSERT_EQ(wd::OIL_FIELDS().size(), 10u);
  EXPECT_EQ(wd::METAL_FIELDS()[0].u, 0.25);
  EXPECT_EQ(wd::METAL_FIELDS()[0].weight, 1.5);
  EXPECT_EQ(wd::METAL_FIELDS()[10].radius, 3.5);
  EXPECT_EQ(wd::OIL_FIELDS()[0].weight, 2.6);
  EXPECT_EQ(wd::OIL_FIELDS()[1].v, 0.372);
  EXPECT_EQ(wd::OIL_FIELDS()[9].u, 0.93);

  // This list is not sorted, so iterating HOMELANDS must give exactly this order for the
  // comparison to pass.
  const std::vector<std::string> ids{
      "americans",  "mexicans",      "british",    "french",       "spanish",    "germans",     "italians",
      "greeks",     "turks",         "russians",   "egyptians",    "iranians",   "mongolians",  "chinese",
      "koreans",    "japanese",      "brazilians", "argentineans", "colombians", "nigerians",   "algerians",
      "moroccans",  "southafricans", "norwegians", "vietnamese",   "thai",       "indonesians", "indians",
      "pakistanis", "saudiarabians", "canadians",  "portuguese"};
  std::vector<std::string> got;
  for (const auto& [id, def] : wd::HOMELANDS()) got.push_back(id);
  EXPECT_EQ(got, ids);
  const auto& h = wd::HOMELANDS();
  EXPECT_EQ(h.at("americans").u, 0.2495);
  EXPECT_EQ(h.at("americans").radius, 18);
  EXPECT_TRUE(h.at("americans").coastal);
  EXPECT_EQ(h.at("mexicans").description, "central Mexico");
  EXPECT_FALSE(h.at("mexicans").coastal);
  EXPECT_EQ(h.at("portuguese").v, 0.43);
  EXPECT_EQ(h.at("saudiarabians").radius, 12);
}

// The drawn outlines agree with the crossings: at the size the map is played
// at, every strait runs over water of the outline grid and every land bridge
// over land, so the carving only guards against the coast warp.
TEST(EarthOutlines, StraitsAreWaterAndBridgesLandAtMediumSize) {
  // Asserts the medium world size, so the grid is built at the resolution the comment above refers
  // to.
  const auto dims = terrain::map_dims(terrain::MapType::world, terrain::MapSize::medium);
  ASSERT_EQ(dims.w, 1080);
  ASSERT_EQ(dims.h, 540);
  const OutlineGrid o(dims.w, dims.h);
  for (std::size_t i = 0; i < wd::STRAITS().size(); ++i) {
    // Every quarter-tile sample of each strait must be water.
    for (auto [u, v] : along(wd::STRAITS()[i].points, o.w, o.h)) EXPECT_EQ(o.at(u, v), 0) << "strait " << i;
  }
  for (std::size_t i = 0; i < wd::LAND_BRIDGES().size(); ++i) {
    // Every quarter-tile sample of each land bridge must be land.
    for (auto [u, v] : along(wd::LAND_BRIDGES()[i].points, o.w, o.h))
      EXPECT_EQ(o.at(u, v), 1) << "bridge " << i;
  }
}

TEST(EarthOutlines, HomelandsStandOnLandAndLakesAreLandlocked) {
  // The same 1080 x 540 as the medium size in the test above.
  const OutlineGrid o(1080, 540);
  for (const auto& [id, def] : wd::HOMELANDS()) EXPECT_EQ(o.at(def.u, def.v), 1) << id;

  // Labels the connected water cells. The cell at x = 0 on the middle row is the reference ocean;
  // the assertion below requires it to have a nonzero label.
  const auto water = genkit::components(o.w, o.h, [&](std::size_t i) { return o.cells[i] == 0; });
  const auto ocean = water.labels[static_cast<std::size_t>(o.h / 2) * o.w];  // the west edge, mid-Pacific
  ASSERT_NE(ocean, 0);
  struct Lake {
    const char* name;
    NormPoint centre;
  };
  const Lake lakes[] = {{"superior", {0.225, 0.25}}, {"michigan", {0.23, 0.28}},  {"huron", {0.248, 0.272}},
                        {"erie", {0.246, 0.296}},    {"ontario", {0.265, 0.282}}, {"caspian", {0.768, 0.34}},
                        {"baikal", {0.869, 0.208}},  {"victoria", {0.666, 0.711}}};
  for (const Lake& l : lakes) {
    // Each lake's centre tile must be water, but must not share the ocean's label, so it is not
    // joined to the west edge through water.
    const auto i = static_cast<std::size_t>(std::floor(l.centre.v * o.h)) * o.w +
                   static_cast<std::size_t>(std::floor(l.centre.u * o.w));
    EXPECT_EQ(o.cells[i], 0) << l.name;
    EXPECT_NE(water.labels[i], ocean) << l.name;
  }
  // The open seas cut out of the continents do reach the ocean.
  for (NormPoint p : {NormPoint{0.2, 0.17}, NormPoint{0.57, 0.18}, NormPoint{0.56, 0.38},
                      NormPoint{0.77, 0.52}, NormPoint{0.71, 0.6}, NormPoint{0.95, 0.3}}) {
    // These points lie in seas cut out of the continents by SEA_OUTLINES, and each must share the
    // ocean's label.
    const auto i = static_cast<std::size_t>(std::floor(p.v * o.h)) * o.w +
                   static_cast<std::size_t>(std::floor(p.u * o.w));
    EXPECT_EQ(water.labels[i], ocean) << p.u << "," << p.v;
  }
}

}  // namespace earth_tables_test
