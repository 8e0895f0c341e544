/*
 * Checks the level-of-detail reducer on models that either pass through the pack writer and reader
 * or are built by hand. A table of counts pins `target_triangles`. Tests of `simplify_model` check
 * what it keeps, what it renumbers and which models it returns whole.
 * `detail::simplify_model_with` is driven by test simplifiers that record each group's input and
 * answer with chosen triangles. That makes the grouping by rig, each group's target and the
 * fallback on a useless answer visible without the real simplifier.
 */
#include "assets/src/lod.hpp"

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "assets/src/pack_writer.hpp"
#include "assets/src/packs.hpp"

namespace lod_test {

namespace pk = assets::packs;
namespace lod = assets::lod;
namespace pw = assets::pack_writer;

namespace {

// Level 1 and level 2 and above, as the model library asks for them.
struct Level {
  // Fraction of a group's triangles to aim for, passed as the ratio argument.
  float ratio;
  // Error bound passed to the simplifier unchanged, as the recorded `calls[0].error` shows.
  float error;
};
constexpr Level LEVEL1{0.3F, 0.1F};
constexpr Level LEVEL2{0.1F, 0.25F};

// Writes `m` as the only model of a new pack and parses it back, so tests start from what the
// reader really yields. A refusal is reported as a test failure, and an empty model is returned so
// the test can go on.
pk::PackModel read(const pw::Model& m) {
  pw::Pack p;
  p.models = {m};
  const std::vector<std::uint8_t> bytes = pw::file(p);
  const auto r = pk::parse_pack(bytes);
  if (const auto* e = std::get_if<std::string>(&r)) {
    ADD_FAILURE() << *e;
    return {};
  }
  return std::get<std::vector<pk::NamedModel>>(r).at(0).second;
}

// A model with vertices 0..5 where the triangles use 4, 2, 5, 2, 3, 4 (vertices 0
// and 1 unused).
pk::PackModel hand_model(bool rigged) {
  // Position x is the vertex number and z its parity, and red and material both grow with the
  // number, so every output vertex can be traced to the vertex it came from.
  pk::PackModel m;
  for (int i = 0; i < 6; ++i) {
    m.positions.push_back({static_cast<float>(i), 0, static_cast<float>(i % 2)});
    m.normals.push_back({0, 1, 0});
    m.colors.push_back({static_cast<std::uint8_t>(i), 0, 0, 255});
    m.material.push_back(static_cast<float>(i) / 10);
  }
  m.indices = {4, 2, 5, 2, 3, 4};
  m.rigged = rigged;
  if (rigged) {
    // Rig numbers 7 and 9 only tell the two triangles' first corners apart; the single entry in
    // `rigs` is carried over as it is.
    m.vertex_rigs = {0, 0, 7, 0, 9, 0};
    m.rigs = {{1, 2}};
  }
  m.min = {-1, -2, -3};
  m.size = {4, 5, 6};
  m.smoke = {1, 2, 3};
  m.weapon = "bow";
  m.legacy = true;
  return m;
}

// One recorded simplifier call: the group's indices, its target index count and its error bound.
struct Call {
  std::vector<std::uint32_t> indices;
  std::size_t target;
  float error;
};

}  // namespace

TEST(Lod, TargetTriangles) {
  struct Case {
    std::size_t k;
    Level level;
    std::size_t t;
  };
  // The table fits one rule: k × ratio rounded half away from zero, then raised to at least min(k,
  // 4). So 15 × 0.3 = 4.5 gives 5, while 5 × 0.3 = 1.5 rounds to 2 and is raised to 4. 1 × 0.3
  // ends at 1, because the floor is never above k.
  const Case cases[] = {
      {1, LEVEL1, 1},  {4, LEVEL1, 4},    {3, LEVEL2, 3},    {4, LEVEL2, 4},  {5, LEVEL1, 4}, {10, LEVEL1, 4},
      {10, LEVEL2, 4}, {100, LEVEL1, 30}, {100, LEVEL2, 10}, {15, LEVEL1, 5}, {0, LEVEL1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lod::target_triangles(c.k, c.level.ratio), c.t) << c.k << " " << c.level.ratio;
  EXPECT_EQ(lod::target_triangles(25, 0.1F), 4U);     // 2.5 rounds away from zero to 3, raised to 4
  EXPECT_EQ(lod::target_triangles(50, 0.05F), 4U);    // 2.5 again
  EXPECT_EQ(lod::target_triangles(100, 0.055F), 6U);  // 5.5 -> 6
  EXPECT_EQ(lod::target_triangles(100, -1.0F), 4U);   // a negative product counts as 0
  // 3 × 2 = 6 shows the result is not capped at k.
  EXPECT_EQ(lod::target_triangles(3, 2.0F), 6U);
}

TEST(Lod, WholeRatioRenumbersByFirstUseAndDropsUnusedVertices) {
  for (const bool rigged : {false, true}) {
    const pk::PackModel m = hand_model(rigged);
    // A ratio of 1.0 keeps every triangle, so only the renumbering is tested.
    const pk::PackModel out = lod::simplify_model(m, 1.0F, 0.1F);
    // Unrigged: one group, the triangles in input order. Rigged: the
    // triangle starting at vertex 4 (rig 9) and the one at 2 (rig 7) are
    // groups of their own, in that order.
    EXPECT_EQ(out.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 0}));
    ASSERT_EQ(out.positions.size(), 4U);
    // New vertex i came from old vertex old[i]. Inputs 4, 2, 5, 2, 3, 4 are numbered as first met,
    // giving 4→0, 2→1, 5→2 and 3→3, and the unused vertices 0 and 1 are dropped.
    const std::uint32_t old[] = {4, 2, 5, 3};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(out.positions[i], m.positions[old[i]]);
      EXPECT_EQ(out.normals[i], m.normals[old[i]]);
      EXPECT_EQ(out.colors[i], m.colors[old[i]]);
      EXPECT_EQ(out.material[i], m.material[old[i]]);
    }
    // Per-vertex rig numbers follow the renumbering: old vertex 4 carried 9 and old vertex 2
    // carried 7.
    const std::vector<std::uint16_t> rigs =
        rigged ? std::vector<std::uint16_t>{9, 7, 0, 0} : std::vector<std::uint16_t>{};
    EXPECT_EQ(out.vertex_rigs, rigs);
    // Fields that are not per-vertex pass through unchanged.
    EXPECT_EQ(out.rigs, m.rigs);
    EXPECT_EQ(out.min, m.min);
    EXPECT_EQ(out.size, m.size);
    EXPECT_EQ(out.smoke, m.smoke);
    EXPECT_EQ(out.weapon, m.weapon);
    EXPECT_EQ(out.rigged, m.rigged);
    EXPECT_EQ(out.legacy, m.legacy);
  }
}

TEST(Lod, ModelsLeftWhole) {
  pk::PackModel no_indices = hand_model(true);
  no_indices.indices.clear();
  EXPECT_EQ(lod::simplify_model(no_indices, 0.1F, 0.25F), no_indices);
  // Broken models come back as they are, never read outside their lists.
  pk::PackModel past = hand_model(false);
  // Index 6 equals the vertex count, and 0, 1 complete the triangle, so the count stays a multiple
  // of three and only the range is wrong.
  past.indices.push_back(6);
  past.indices.insert(past.indices.end(), {0, 1});
  EXPECT_EQ(lod::simplify_model(past, 0.1F, 0.25F), past);
  pk::PackModel short_rigs = hand_model(true);
  // Five rig numbers for six vertices.
  short_rigs.vertex_rigs.pop_back();
  EXPECT_EQ(lod::simplify_model(short_rigs, 0.1F, 0.25F), short_rigs);
  pk::PackModel short_colors = hand_model(false);
  short_colors.colors.pop_back();
  EXPECT_EQ(lod::simplify_model(short_colors, 0.1F, 0.25F), short_colors);
}

TEST(Lod, GroupsByTheRigOfTheFirstCorner) {
  // Rigged: the even triangles start on rig 2, the odd ones on rig 1; one
  // trailing index belongs to no triangle.
  pk::PackModel m = read(pw::strip("two", 50, true));
  std::vector<std::uint32_t> parts[2];
  for (std::size_t t = 0; t < 50; ++t) {
    // Sets the rig of each triangle's first corner, the corner the grouping reads, and files the
    // triangle's three indices under the part expected for that rig.
    m.vertex_rigs[m.indices[3 * t]] = t % 2 == 0 ? 2 : 1;
    parts[t % 2].insert(parts[t % 2].end(), m.indices.begin() + 3 * t, m.indices.begin() + 3 * t + 3);
  }
  // A lone index after the last whole triangle must not reach any group.
  m.indices.push_back(0);
  std::vector<Call> calls;
  const auto record = [&](const lod::detail::GroupInput& in, std::span<std::uint32_t> out) {
    calls.push_back({{in.indices.begin(), in.indices.end()}, in.target_indices, in.target_error});
    // Positions take three floats per vertex and attributes four, over every vertex of the model
    // rather than just the group's. There is one weight per attribute float and one lock per
    // vertex.
    EXPECT_EQ(in.positions.size(), 3 * m.positions.size());
    EXPECT_EQ(in.attributes.size(), 4 * m.positions.size());
    EXPECT_EQ(std::vector<float>(in.weights.begin(), in.weights.end()),
              (std::vector<float>{0.5F, 0.5F, 0.5F, 1.0F}));
    EXPECT_EQ(in.locks.size(), m.positions.size());
    // Keep the first triangle of the part.
    std::copy(in.indices.begin(), in.indices.begin() + 3, out.begin());
    // Returning 3 says three indices were written to `out`.
    return std::size_t{3};
  };
  const pk::PackModel out = lod::detail::simplify_model_with(m, LEVEL1.ratio, LEVEL1.error, record);
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].indices, parts[0]);
  EXPECT_EQ(calls[1].indices, parts[1]);
  // Targets count indices: three times the rounded triangle target.
  EXPECT_EQ(calls[0].target, 3U * 8);  // round(25 x 0.3 = 7.5)
  EXPECT_EQ(calls[1].target, 3U * 8);
  EXPECT_EQ(calls[0].error, LEVEL1.error);
  // One triangle from each of the two parts.
  ASSERT_EQ(out.indices.size(), 6U);
  // The first part's triangle first, each over its own vertices.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(out.positions[out.indices[c]], m.positions[m.indices[c]]);
    EXPECT_EQ(out.positions[out.indices[3 + c]], m.positions[m.indices[3 + c]]);
  }

  // Unrigged, the same triangles are one part.
  calls.clear();
  pk::PackModel flat = read(pw::strip("flat", 50, false));
  lod::detail::simplify_model_with(flat, LEVEL2.ratio, LEVEL2.error, record);
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0].indices, flat.indices);
  // 50 × 0.1 = 5 triangles, so 15 indices.
  EXPECT_EQ(calls[0].target, 3U * 5);

  // The attribute stream: colour / 255 and the mark of the first material flag.
  pk::PackModel marks = hand_model(false);
  marks.indices.clear();
  for (int t = 0; t < 5; ++t) marks.indices.insert(marks.indices.end(), {0, 1, 2});
  // The expected marks split these values by the 2 bit of the integer part: 2.0, 2.99 and 6.5 have
  // it, while 0.5, 4.9 and 1.49 do not.
  marks.material = {0.5F, 2.0F, 2.99F, 6.5F, 4.9F, 1.49F};
  std::vector<float> seen;
  lod::detail::simplify_model_with(marks, LEVEL1.ratio, LEVEL1.error,
                                   [&](const lod::detail::GroupInput& in, std::span<std::uint32_t>) {
                                     seen.assign(in.attributes.begin(), in.attributes.end());
                                     // Returning 0 keeps the group's triangles; only the
                                     // attributes are wanted here.
                                     return std::size_t{0};
                                   });
  // Four floats for each of the six vertices, even though only three are indexed.
  ASSERT_EQ(seen.size(), 24U);
  const float mark[] = {0, 1, 1, 1, 0, 0};
  for (std::size_t i = 0; i < 6; ++i) {
    // The first float is red over 255, and red was set to the vertex number.
    EXPECT_FLOAT_EQ(seen[4 * i], static_cast<float>(i) / 255.0F);
    EXPECT_EQ(seen[4 * i + 3], mark[i]) << i;
  }
}

TEST(Lod, EmptyAnswerKeepsEveryPart) {
  const pk::PackModel m = read(pw::strip("whole", 40, true));
  const auto nothing = [](const lod::detail::GroupInput&, std::span<std::uint32_t>) {
    return std::size_t{0};
  };
  // An answer naming a vertex the model lacks is refused like an empty one.
  const auto wild = [&](const lod::detail::GroupInput&, std::span<std::uint32_t> out) {
    // Writes the vertex count itself, one past the last vertex.
    out[0] = out[1] = out[2] = static_cast<std::uint32_t>(m.positions.size());
    return std::size_t{3};
  };
  for (const auto& simplifier : {lod::detail::Simplifier(nothing), lod::detail::Simplifier(wild)}) {
    const pk::PackModel out = lod::detail::simplify_model_with(m, LEVEL2.ratio, LEVEL2.error, simplifier);
    // Every part is kept whole: each corner still names the same position and rig as before.
    ASSERT_EQ(out.indices.size(), m.indices.size());
    for (std::size_t k = 0; k < m.indices.size(); ++k) {
      EXPECT_EQ(out.positions[out.indices[k]], m.positions[m.indices[k]]);
      EXPECT_EQ(out.vertex_rigs[out.indices[k]], m.vertex_rigs[m.indices[k]]);
    }
  }
}

TEST(Lod, ReducesRealModelsSoundly) {
  std::vector<pk::PackModel> models;
  models.push_back(read(pw::strip("unrigged", 400, false)));
  models.push_back(read(pw::strip("rigged", 400, true)));
  models.push_back(read(pw::strip("small", 9, true)));
  for (const pk::PackModel& m : models) {
    for (const Level level : {LEVEL1, LEVEL2}) {
      const pk::PackModel out = lod::simplify_model(m, level.ratio, level.error);
      // Checks that hold for any reduction: no growth, not empty, whole triangles, indices in
      // range and per-vertex lists kept in step.
      EXPECT_LE(out.indices.size(), m.indices.size());
      EXPECT_GT(out.indices.size(), 0U);
      EXPECT_EQ(out.indices.size() % 3, 0U);
      for (const std::uint32_t i : out.indices) ASSERT_LT(i, out.positions.size());
      EXPECT_EQ(out.normals.size(), out.positions.size());
      EXPECT_EQ(out.vertex_rigs.size(), m.rigged ? out.positions.size() : 0U);
      EXPECT_EQ(out.min, m.min);
      EXPECT_EQ(out.size, m.size);
      // Every rig part of the source keeps at least one triangle.
      if (m.rigged) {
        std::set<std::uint16_t> in_parts, out_parts;
        // A part is the set of triangles that share the rig of their first corner, the same key
        // the grouping uses.
        for (std::size_t t = 0; t < m.indices.size(); t += 3) in_parts.insert(m.vertex_rigs[m.indices[t]]);
        for (std::size_t t = 0; t < out.indices.size(); t += 3)
          out_parts.insert(out.vertex_rigs[out.indices[t]]);
        EXPECT_EQ(out_parts, in_parts);
      }
    }
  }
}

}  // namespace lod_test
