/*
 * Checks the road styles built into the renderer and how a road style spec is turned into the data
 * the sweep reads. The first test compares each of the four built styles with a table of expected
 * numbers and with the spec it was made from, then expects index 4 to be refused. The second
 * builds a spec by hand and reads back how profile points, crown, corner, end, scatter, mouth and
 * parts come out of make_style. It also covers a crown without a colour and an empty profile.
 * Heights in the expectations are the spec's heights times 0.75.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/src/util/fatal.hpp"
#include "render/src/ground.hpp"
#include "render/src/road_geometry/style.hpp"

namespace rg = render::road_geometry;

namespace {

// Passes colour text through three_color and packs the three channels as an Rgb, so expected
// colours go through the same conversion the styles store.
rg::Rgb linear(const char* text) {
  const auto c = render::ground::three_color(text);
  return {c[0], c[1], c[2]};
}

TEST(RoadStyles, TheFourBuiltStyles) {
  struct Row {
    double edge, crown_y, corner_in, mouth_len, soft_a, soft_b;
    bool round_end, scatter;
    const char *crown, *fill;
    double half;
  };
  // One row per built style, in the order STYLES returns them; crown and fill colours are given as
  // text and converted with linear before comparing.
  const Row rows[] = {
      {0.27, 0.003, 0, 0.02, 0.9, 0.7, true, true, "#c2b08a", "#c2b08a", 0.07},
      {0.46, 0.00525, 0, 0.02, 0.9, 0.7, true, true, "#cbb893", "#cbb893", 0.18},
      {0.37, 0.0165, -0.04, 0.085, 0, 0.22, false, false, "#d6cdb7", "#d6cdb7", 0.31},
      {0.39, 0.00975, -0.045, 0.195, 0, 0.22, false, false, "#3d3f43", "#3d3f43", 0.31},
  };
  const auto& styles = rg::STYLES();
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const rg::StyleData& s = styles[i];
    const Row& r = rows[i];
    EXPECT_EQ(s.edge, r.edge);
    // crown_y is a scaled height (the second test shows spec heights times 0.75), so it is
    // compared within a few ulps rather than exactly.
    EXPECT_DOUBLE_EQ(s.crown_y, r.crown_y);
    EXPECT_EQ(s.corner_in, r.corner_in);
    EXPECT_DOUBLE_EQ(s.mouth_len, r.mouth_len);
    EXPECT_EQ(s.soft_a, r.soft_a);
    EXPECT_EQ(s.soft_b, r.soft_b);
    EXPECT_EQ(s.round_end, r.round_end);
    EXPECT_EQ(s.scatter, r.scatter);
    EXPECT_EQ(s.crown_col, linear(r.crown));
    EXPECT_EQ(s.fill_col, linear(r.fill));
    EXPECT_EQ(s.half, r.half);
    // Copied numbers and converted lists follow the file.
    const rg::RoadStyleSpec& spec = rg::SPEC().spec.nth(i)->second;
    EXPECT_EQ(s.sec.size(), spec.sec.size());
    EXPECT_EQ(s.parts.size(), spec.parts.size());
    EXPECT_EQ(s.every, spec.every);
    EXPECT_EQ(s.wander, spec.wander);
  }
  // Index 4 is one past the four styles; style_at reports it as Fatal.
  EXPECT_THROW(rg::style_at(4), data::util::Fatal);
}

// Fixed placement and colour; only kind, height and the optional m and b vary, and the conversion
// turns m and b into mesh and sink (0 when absent).
rg::RoadPart part(const char* kind, double h, std::optional<std::uint64_t> m = {},
                  std::optional<double> b = {}) {
  return {.k = kind,
          .u = 0.1,
          .v = 0.2,
          .y = 0.004,
          .l = 0.13,
          .w = 0.06,
          .h = h,
          .col = "#ecebe4",
          .m = m,
          .b = b};
}

TEST(RoadStyles, ConvertsPointsAndParts) {
  rg::RoadStyleSpec spec;
  // Point fields: x, y, colour text (empty means no colour) and an optional blend; the colourless
  // first point reads back with blend 1 despite 0.5, a coloured one keeps its blend, and one
  // without a blend gets 0.
  spec.sec = {{0.27, 0, "", 0.5},
              {-0.22, 0.0005, "#c2b08a", 0.844},
              {0.1, 0.002, "#c2b08a", {}},
              {-0.1, 0.003, "", {}}};
  // The single corner point has positive x, which the test expects to leave corner_in at 0.
  spec.corner = {{0.05, 0, "#c2b08a", {}}};
  spec.fill = "#3d3f43";
  // The trailing space matters: "round " is not taken as a round end, so round_end stays false.
  spec.end = "round ";
  spec.scatter = 0.5;
  spec.parts = {part("rock", 0.0058, 4, 0.45), part("quad", 0), part("tuft", 0.02), part("Rock", 0.02)};
  // The expected mouth_len 0.1 + 0.065 + 0.03 equals these parts' u plus half their l plus half
  // their w.
  spec.mouth = {part("quad", 0), part("quad", 0)};
  const rg::StyleData s = rg::make_style(spec);

  EXPECT_FALSE(s.sec[0].has_col);
  EXPECT_EQ(s.sec[0].blend, 1);
  EXPECT_TRUE(s.sec[1].has_col);
  EXPECT_EQ(s.sec[1].blend, 0.844);
  EXPECT_EQ(s.sec[1].y, 0.0005 * 0.75);
  EXPECT_EQ(s.sec[1].col, linear("#c2b08a"));
  EXPECT_EQ(s.sec[2].blend, 0);
  // Two crown candidates with |x| 0.1: the first, which has a colour.
  EXPECT_EQ(s.crown_y, 0.002 * 0.75);
  EXPECT_EQ(s.crown_col, linear("#c2b08a"));
  // 0.27 is both the first point's x and the largest |x| in the profile.
  EXPECT_EQ(s.edge, 0.27);
  EXPECT_EQ(s.corner_in, 0);  // the first corner point lies outward
  EXPECT_EQ(s.soft_a, 0.9);
  EXPECT_FALSE(s.round_end);
  EXPECT_TRUE(s.scatter);
  EXPECT_DOUBLE_EQ(s.mouth_len, 0.1 + 0.065 + 0.03);

  ASSERT_EQ(s.parts.size(), 4u);
  EXPECT_EQ(s.parts[0].kind, rg::PartKind::rock);
  EXPECT_EQ(s.parts[0].h, 0.0058);
  EXPECT_EQ(s.parts[0].mesh, 4u);
  EXPECT_EQ(s.parts[0].sink, 0.45);
  EXPECT_EQ(s.parts[0].y, 0.004 * 0.75);
  EXPECT_EQ(s.parts[1].kind, rg::PartKind::quad);
  EXPECT_EQ(s.parts[1].h, 0);
  EXPECT_EQ(s.parts[2].kind, rg::PartKind::tuft);
  EXPECT_EQ(s.parts[2].h, 0.02 * 0.75);
  // "Rock" with a capital is not the rock kind; an unrecognised word comes out as quad.
  EXPECT_EQ(s.parts[3].kind, rg::PartKind::quad);  // kinds are exact words
  EXPECT_EQ(s.parts[1].mesh, 0u);
  EXPECT_EQ(s.parts[1].sink, 0);

  // The crown without a colour takes the fill; an empty profile is refused.
  spec.sec = {{0.3, 0, "#ffffff", {}}, {0, 0.01, "", {}}};
  EXPECT_EQ(rg::make_style(spec).crown_col, linear("#3d3f43"));
  EXPECT_EQ(rg::make_style(spec).soft_a, 0);
  EXPECT_EQ(rg::make_style(spec).soft_b, 0.22);
  spec.sec.clear();
  EXPECT_THROW(rg::make_style(spec), data::util::Fatal);
}

}  // namespace
