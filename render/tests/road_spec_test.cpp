/*
 * Checks the road style data: SPEC() holds the embedded file with its four styles and six rock
 * meshes, read_spec parses text into an optional SpecFile and writes an error that names the path
 * and position, and load_spec throws Fatal with the file's name in front. The tests first compare
 * the embedded values with tables, then feed small texts built by style_text and spec_text, or the
 * embedded text edited by embedded_with, to the reader. Finally they check the LATTICE values
 * against a hash written out in full, and trim::cut_start on short polylines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "data/src/util/fatal.hpp"
#include "render/src/road_geometry/spec.hpp"
#include "render/src/road_geometry/trim.hpp"

namespace rg = render::road_geometry;

namespace {

TEST(RoadSpecFile, HoldsTheFourStylesAndSixRocks) {
  const rg::SpecFile& f = rg::SPEC();
  std::vector<std::string> names;
  for (const auto& [name, s] : f.spec) names.push_back(name);
  // Styles iterate in the file's order, not alphabetically.
  EXPECT_EQ(names, (std::vector<std::string>{"path", "dirt", "limestone", "asphalt"}));

  struct Rock {
    std::size_t vertices, triangles, ring;
    std::vector<double> upper;
  };
  // Each row gives the vertex count, the triangle count, the number of vertices at y = 0, and the
  // y of the other vertices in file order.
  const std::vector<Rock> rocks = {
      {9, 10, 6, {1.0, 0.8019, 0.8562}},
      {8, 9, 5, {0.955, 0.8141, 1.0}},
      {10, 12, 6, {1.0, 0.8388, 0.9966, 0.9222}},
      {10, 13, 5, {1.0, 0.9689, 0.7905, 0.846, 0.8184}},
      {8, 7, 7, {1.0}},
      {6, 4, 0, {1, 1, 1, 1, 1, 1}},
  };
  ASSERT_EQ(f.rocks.size(), rocks.size());
  for (std::size_t m = 0; m < rocks.size(); ++m) {
    SCOPED_TRACE("rock " + std::to_string(m));
    const rg::RoadRockMesh& r = f.rocks[m];
    ASSERT_EQ(r.v.size() % 3, 0u);
    ASSERT_EQ(r.f.size() % 3, 0u);
    EXPECT_EQ(r.v.size() / 3, rocks[m].vertices);
    EXPECT_EQ(r.f.size() / 3, rocks[m].triangles);
    std::size_t ring = 0;
    std::vector<double> upper;
    // The starting bounds sit inside the allowed box, so any vertex spanning the box replaces
    // them.
    double lo_x = 1, hi_x = -1, lo_z = 1, hi_z = -1;
    for (std::size_t i = 0; i < r.v.size(); i += 3) {
      const double x = r.v[i], y = r.v[i + 1], z = r.v[i + 2];
      EXPECT_TRUE(x >= -0.5 && x <= 0.5 && z >= -0.5 && z <= 0.5 && y >= 0 && y <= 1);
      lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x), lo_z = std::min(lo_z, z), hi_z = std::max(hi_z, z);
      if (y == 0) {
        ++ring;
      } else {
        upper.push_back(y);
      }
    }
    EXPECT_EQ(ring, rocks[m].ring);
    EXPECT_EQ(upper, rocks[m].upper);
    // The footprint spans the whole unit square.
    EXPECT_EQ(lo_x, -0.5);
    EXPECT_EQ(hi_x, 0.5);
    EXPECT_EQ(lo_z, -0.5);
    EXPECT_EQ(hi_z, 0.5);
  }
  // The plate is a fan of four triangles from vertex 0.
  for (std::size_t t = 0; t < 4; ++t) EXPECT_EQ(f.rocks[5].f[3 * t], 0u);
}

TEST(RoadSpecFile, StyleValuesMatchTheTables) {
  struct Row {
    const char* name;
    double half, every;
    const char* fill;
    double fillet, bend;
    const char* end;
    double scatter, mottle, wander, grain, earth;
    std::size_t sec, corner, parts, mouth, apron;
  };
  const Row rows[] = {
      {"path", 0.07, 1.8, "#c2b08a", 0.35, 0.45, "round", 1, 0, 0.055, 0.45, 0.8, 11, 5, 5, 0, 1},
      {"dirt", 0.18, 1.8, "#cbb893", 0.5, 0.6, "round", 1, 0, 0.09, 0.55, 1.0, 13, 6, 13, 0, 4},
      {"limestone", 0.31, 0.4, "#d6cdb7", 0.28, 0.5, "square", 0, 0.02, 0, 0.3, 0, 19, 8, 7, 1, 0},
      {"asphalt", 0.31, 0.4, "#3d3f43", 0.13, 0.42, "square", 0, 0, 0, 0.15, 0, 23, 10, 2, 5, 0},
  };
  const rg::SpecFile& f = rg::SPEC();
  std::set<std::uint64_t> meshes;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const rg::RoadStyleSpec& s = f.spec.at(r.name);
    EXPECT_EQ(s.half, r.half);
    EXPECT_EQ(s.every, r.every);
    EXPECT_EQ(s.fill, r.fill);
    EXPECT_EQ(s.fillet, r.fillet);
    EXPECT_EQ(s.bend, r.bend);
    EXPECT_EQ(s.end, r.end);
    EXPECT_EQ(s.scatter, r.scatter);
    EXPECT_EQ(s.mottle, r.mottle);
    EXPECT_EQ(s.wander, r.wander);
    EXPECT_EQ(s.grain, r.grain);
    EXPECT_EQ(s.earth, r.earth);
    EXPECT_EQ(s.sec.size(), r.sec);
    EXPECT_EQ(s.corner.size(), r.corner);
    EXPECT_EQ(s.parts.size(), r.parts);
    EXPECT_EQ(s.mouth.size(), r.mouth);
    EXPECT_EQ(s.apron.size(), r.apron);
    EXPECT_TRUE(s.corner_parts.empty());
    // What the mesh builder relies on.
    EXPECT_FALSE(s.sec.empty());
    EXPECT_FALSE(s.corner.empty());
    for (const auto* list : {&s.parts, &s.mouth, &s.corner_parts, &s.apron}) {
      for (const rg::RoadPart& p : *list) {
        if (p.k != "rock") continue;
        ASSERT_TRUE(p.m.has_value());
        EXPECT_LT(*p.m, f.rocks.size());
        meshes.insert(*p.m);
      }
    }
  }
  // Across all four styles, rock parts use only meshes 3, 4 and 5.
  EXPECT_EQ(meshes, (std::set<std::uint64_t>{3, 4, 5}));
  for (const rg::RoadRockMesh& r : f.rocks) {
    // Every face index must name an existing vertex, that is, one below v.size() / 3.
    for (std::uint32_t i : r.f) EXPECT_LT(i, r.v.size() / 3);
  }

  const rg::SpecPt& crown = f.spec.at("asphalt").sec[11];
  EXPECT_EQ(crown.x, 0);
  EXPECT_EQ(crown.y, 0.013);
  EXPECT_EQ(crown.col, "#3d3f43");
  EXPECT_FALSE(crown.t.has_value());
  // Points keep their blend only where the table gives one.
  const rg::SpecPt& soft = f.spec.at("path").sec[1];
  // Path's second profile point carries a blend of 0.844.
  EXPECT_EQ(soft.t, 0.844);
  EXPECT_EQ(f.spec.at("path").sec[0].col, "");
}

// One style whose "sec" and extra members are spliced in ("half" left out
// when empty).
std::string style_text(const std::string& sec, const std::string& extra = "",
                       const std::string& half = "0.1") {
  const std::string part = R"({"k":"rock","u":0,"v":0,"y":0,"l":1,"w":1,"h":1,"col":"#fff"})";
  // extra goes just before the closing brace, so it has to begin with a comma.
  return R"({"sec":)" + sec + R"(,)" + (half.empty() ? "" : "\"half\":" + half + ",") +
         R"("every":1,"parts":[)" + part +
         R"(],"fill":"#000","corner":[[0,0,""]],"mouth":[],"cornerParts":[],)" +
         R"("apron":[],"fillet":0,"bend":0,"end":"round","scatter":0,"mottle":0,"wander":0,"grain":0,"earth":0)" +
         extra + "}";
}

// A road style file of that one style, named "a".
std::string spec_text(const std::string& sec, const std::string& extra = "",
                      const std::string& half = "0.1") {
  // The one rock has a single vertex at the origin and one triangle on that vertex.
  return R"({"spec":{"a":)" + style_text(sec, extra, half) + R"(},"rocks":[{"v":[0,0,0],"f":[0,0,0]}]})";
}

TEST(RoadSpecReader, ReadsOrRefusesSmallTexts) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // nullptr: reads
  };
  // A profile point takes three or four elements, and the fourth must be a number or null; unknown
  // keys are ignored, while a duplicate key or a duplicate style is refused.
  const Case cases[] = {
      {"three elements", spec_text(R"([[0,1,"#fff"]])"), nullptr},
      {"four with a number", spec_text(R"([[0,1,"#fff",0.5]])"), nullptr},
      {"four with null", spec_text(R"([[0,1,"",null]])"), nullptr},
      {"unknown key", spec_text(R"([[0,1,""]])", R"(,"shade":[1,{"x":2}])"), nullptr},
      {"two elements", spec_text(R"([[0,1]])"), "invalid length 2, expected tuple struct SpecPt"},
      {"five elements", spec_text(R"([[0,1,"",2,3]])"), "invalid length 5, expected tuple struct SpecPt"},
      {"t a text", spec_text(R"([[0,1,"","x"]])"), "SpecPt t"},
      {"missing half", spec_text(R"([[0,1,""]])", "", ""), "missing field `half`"},
      {"repeated fill", spec_text(R"([[0,1,""]])", R"(,"fill":"#111")"), "duplicate field `fill`"},
      {"not JSON", "{\"spec\":", ""},
      {"style twice",
       R"({"spec":{"a":)" + style_text("[]") + R"(,"a":)" + style_text("[]") + R"(},"rocks":[]})",
       "duplicate style `a`"},
      {"no rocks", R"({"spec":{}})", "missing field `rocks`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    // On failure the reader returns no value and puts the message in error; the test only searches
    // it for the expected phrase.
    const std::optional<rg::SpecFile> f = rg::read_spec(c.text, error);
    if (!c.error) {
      ASSERT_TRUE(f.has_value()) << error;
      continue;
    }
    EXPECT_FALSE(f.has_value());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // A failure inside a style names the style and the position.
  std::string error;
  rg::read_spec(spec_text(R"([[0,1,""]])", "", ""), error);
  // rfind(prefix, 0) == 0 tests whether error starts with the prefix, so only the column is left
  // open.
  EXPECT_EQ(error.rfind("style `a`: missing field `half` at line 1 column ", 0), 0u) << error;

  std::string e2;
  const auto f = rg::read_spec(spec_text(R"([[0,1,"#fff",0.5],[2,3,"",null]])"), e2);
  ASSERT_TRUE(f);
  const rg::RoadStyleSpec& s = f->spec.at("a");
  EXPECT_EQ(s.sec[0].t, 0.5);
  EXPECT_FALSE(s.sec[1].t.has_value());
  EXPECT_EQ(s.sec[1].x, 2);
  // The optional part fields m and b stay empty when the text does not give them.
  EXPECT_FALSE(s.parts[0].m.has_value());
  EXPECT_FALSE(s.parts[0].b.has_value());
}

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // If from is absent the check fails, but the text is still returned unchanged so the test can go
  // on.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}
std::string embedded_with(const std::string& from, const std::string& to) {
  // The expected line and column numbers in the next test depend on how the embedded text is laid
  // out.
  return replaced(std::string(rg::embedded_spec_text()), from, to);
}

TEST(RoadSpecReader, AFailureNamesTheRecordAndTheFieldAtEveryDepth) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Each message lists the path from the outside in (style, list with index, field) before the
  // parser's own message.
  const Case cases[] = {
      // In a decoration part of the file's first style, and in a rock mesh.
      {embedded_with(R"("u": 0.4, )", ""), "style `path`: parts[0]: missing field `u` at line 20 column 120"},
      {embedded_with(R"("u": 0.4)", R"("u": "x")"),
       "style `path`: parts[0]: `u`: invalid type: string \"x\", expected f64 at line 20 column 30"},
      {embedded_with(R"("f": [0, 1, 6,)", R"("f": [0], "f": [0, 1, 6,)"),
       "rocks[0]: duplicate field `f` at line 231 column 18"},
      {embedded_with(R"("v": [0.5, 0, 0.0131,)", R"("v": [0.5, null, 0.0131,)"),
       "rocks[0]: `v`: invalid type: null, expected f64 at line 230 column 20"},
      // Small texts: each list of parts, a profile point, a number of the
      // style, the lists themselves.
      {replaced(spec_text(R"([[0,1,""]])"), R"("mouth":[])", R"("mouth":[{"k":"quad"}])"),
       "style `a`: mouth[0]: missing field `u`"},
      {replaced(spec_text(R"([[0,1,""]])"), R"("apron":[])", R"("apron":[{},{"k":1}])"),
       "style `a`: apron[0]: missing field `k`"},
      {spec_text(R"([[0,1,""],[0,1]])"),
       "style `a`: sec[1]: invalid length 2, expected tuple struct SpecPt with 3 or 4 elements"},
      {spec_text(R"([[0,1,""]])", "", R"("x")"),
       "style `a`: `half`: invalid type: string \"x\", expected f64"},
      {replaced(spec_text(R"([[0,1,""]])"), R"("cornerParts":[])", R"("cornerParts":{})"),
       "style `a`: `cornerParts`: invalid type: map, expected a sequence"},
      {R"({"spec":[],"rocks":[]})", "`spec`: invalid type: sequence, expected a map of RoadStyleSpec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::string error;
    EXPECT_FALSE(rg::read_spec(c.text, error).has_value());
    // Every text ends with the position; the small ones' is not spelled out.
    if (c.error.find(" at line ") != std::string::npos)
      EXPECT_EQ(error, c.error);
    else
      EXPECT_EQ(error.rfind(c.error + " at line ", 0), 0u) << error;
  }
  // The loader keeps the file's name before it all.
  try {
    rg::load_spec(cases[0].text);
    FAIL() << "no error";
  } catch (const data::util::Fatal& e) {
    // load_spec adds "road_spec.json: " in front of the reader's full message.
    EXPECT_EQ(std::string(e.what()), "road_spec.json: " + cases[0].error);
  }
}

TEST(RoadSpecReader, AFailedLoadIsFatalAndNamesTheFile) {
  try {
    rg::load_spec(spec_text("[[0]]"));
    FAIL() << "no error";
  } catch (const data::util::Fatal& e) {
    EXPECT_EQ(std::string(e.what()).rfind("road_spec.json: ", 0), 0u) << e.what();
  }
  // The embedded text itself loads without error and holds four styles.
  EXPECT_EQ(rg::load_spec(rg::embedded_spec_text()).spec.size(), 4u);
}

// The lattice hash, written out from its definition.
std::uint32_t hash_of(std::uint32_t x, std::uint32_t z) {
  // Each step is taken modulo 2^32 on a 64-bit value, so the products cannot overflow and the
  // result fits 32 bits.
  std::uint64_t h = (374761393ull * x + 668265263ull * z + 2918507909ull) % 4294967296ull;
  h ^= h >> 13;
  h = (h * 1274126177ull) % 4294967296ull;
  h ^= h >> 16;
  return static_cast<std::uint32_t>(h);
}

TEST(RoadSpecLattice, IsTheHashOfEachCell) {
  const auto& lat = rg::LATTICE();
  for (std::uint32_t i : {0u, 1u, 255u, 256u, 257u, 4660u, 32768u, 65280u, 65535u}) {
    // Index i stands for cell x = i % 256, z = i / 256, so 4660 is cell (52, 18).
    const std::uint32_t h = hash_of(i % 256, i / 256);
    EXPECT_EQ(lat[i], static_cast<float>(static_cast<double>(h) / 4294967296.0)) << i;
  }
  for (float v : lat) ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
  // h / 2^32 lies halfway between the float below 1 and 1 itself: to even.
  EXPECT_EQ(rg::lattice_value(4294967296u - 128u), 1.0f);
  EXPECT_EQ(rg::lattice_value(4294967296u - 129u), std::nextafter(1.0f, 0.0f));
  EXPECT_EQ(rg::lattice_value(0), 0.0f);
}

TEST(RoadLineTrim, CutsTheStartByALength) {
  using P = std::vector<rg::Pt>;
  const P line = {{0, 0}, {1, 0}, {1, 2}};
  struct Case {
    P line;
    double d;
    P want;
  };
  // Lengths run along the path: cutting 2 uses up the first unit segment and then 1 of the rising
  // one, giving (1, 1); a cut of 3 or more leaves only the last point, and a cut of 0 or less
  // changes nothing.
  const Case cases[] = {
      {line, 0.5, {{0.5, 0}, {1, 0}, {1, 2}}},
      {line, 1, {{1, 0}, {1, 2}}},
      {line, 2, {{1, 1}, {1, 2}}},
      {line, 3, {{1, 2}}},
      {line, 7, {{1, 2}}},
      {line, 0, line},
      {line, -1, line},
      {{{4, 5}}, 0.3, {{4, 5}}},
      {{}, 1, {}},
      // The zero-length segment adds nothing and is passed over.
      {{{0, 0}, {1, 0}, {1, 0}, {1, 2}}, 1.5, {{1, 0.5}, {1, 2}}},
      {{{0, 0}, {0, 0}, {3, 4}}, 2.5, {{1.5, 2}, {3, 4}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rg::trim::cut_start(c.line, c.d), c.want) << "d " << c.d << " points " << c.line.size();
  }
}

}  // namespace
