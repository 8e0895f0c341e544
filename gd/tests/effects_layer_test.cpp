/*
 * Tests that building an EffectsLayer over a ModelLibrary picks its model keys from what the
 * library holds, and tests the two mesh helpers beside it. The Construction fixture registers and
 * creates a real library through the test host, and hold() fills it with triangle models before a
 * layer is built. The constructor adds a built-in bomb mesh when the library lacks the bomb key
 * and resolves projectile body and glow keys, the rally flag and the biome's trees. The BombModel
 * tests check that built-in mesh and the lenient JSON mesh reader, whose output is only ever
 * complete vertices.
 */
#include <gtest/gtest.h>

#include <map>

#include "assets/src/packs.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/effects/effects.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/tests/effects_fakes.hpp"

using namespace godot;
namespace et = engine::testing;
using assets::packs::PackModel;
using data::map::terrain::Biome;
using effects_fakes::triangle;
using gd::effects::EffectsLayer;

namespace effects_layer_test {

// Each test gets its own host and library; the library must be filled through hold() before the
// layer under test is constructed, since the layer reads keys only in its constructor.
struct Construction : ::testing::Test {
  et::Host host;
  Ref<gd::meshes::ModelLibrary> lib;

  Construction() {
    gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
    lib = Ref<gd::meshes::ModelLibrary>(host.instantiate("ModelLibrary").value);
  }
  // The reference is dropped in the destructor body, so the library is released before the host
  // member is destroyed.
  ~Construction() override { lib.unref(); }
  void hold(std::initializer_list<const char*> keys) {
    // An ASSERT in a void helper returns from the helper only, so a failed insert stops the
    // filling here and marks the test failed.
    for (const char* k : keys) ASSERT_TRUE(lib->insert_model(k, triangle()));
  }
};

using ProjectileKeys = std::pair<std::optional<std::string>, std::optional<std::string>>;
// Pairs a projectile's body and glow keys so one comparison checks both; at() fails loudly on a
// projectile name the layer does not know.
ProjectileKeys keys_of(const EffectsLayer& layer, const std::string& name) {
  const auto& e = layer.projectile_models.at(name);
  return {e.body, e.glow};
}

TEST_F(Construction, AnEmptyLibraryGetsOnlyTheBombModel) {
  // With nothing in the library, the constructor inserts its own bomb mesh and points bomb_model
  // at it.
  const EffectsLayer layer(*lib.ptr(), Biome::temperate);
  EXPECT_EQ(layer.bomb_model, std::optional<std::string>("fx:proj:bomb"));
  EXPECT_TRUE(lib->has(std::string_view("fx:proj:bomb")));
  std::vector<std::string> names;
  for (const auto& [name, models] : layer.projectile_models) {
    names.push_back(name);
    // The bomb model was added first, so the bomb projectile draws it.
    EXPECT_EQ(models.body, name == "bomb" ? std::optional<std::string>("fx:proj:bomb") : std::nullopt)
        << name;
    EXPECT_EQ(models.glow, std::nullopt) << name;
  }
  // Iteration follows this fixed, non-alphabetical order, which the test pins exactly.
  EXPECT_EQ(names, (std::vector<std::string>{"arrow", "javelin", "bullet", "rock", "shell", "missile", "bomb",
                                             "torpedo", "depthCharge", "flame", "roundshot"}));
  EXPECT_EQ(layer.rally_flag_model, std::nullopt);
  for (const auto& t : layer.tree_models) EXPECT_EQ(t, std::nullopt);
  EXPECT_TRUE(layer.aim_rings.empty() && layer.afloat.empty() && layer.selected.empty());
  EXPECT_EQ(layer.bomb_impacts, 0U);
  EXPECT_EQ(layer.wake.rng, 0xa11ceU);
  EXPECT_EQ(host.count(et::Origin::library), 0U);
}

TEST_F(Construction, KeysFollowWhatTheLibraryHolds) {
  // Rock gets only a glow key, roundshot both keys, and the temperate tree a key the arid layer
  // below must ignore.
  hold({"fx:proj:shell", "fx:proj:rock:glow", "fx:proj:bullet", "fx:proj:bullet:glow", "fx:proj:roundshot",
        "fx:proj:roundshot:glow", "fx:rallyFlag", "tree:arid:1", "tree:temperate:0", "tree:arid:2"});
  // A triangle of a different size, so the test can tell whether the constructor replaced it.
  const PackModel own = triangle(5);
  ASSERT_TRUE(lib->insert_model("fx:proj:bomb", own));
  const EffectsLayer layer(*lib.ptr(), Biome::arid);
  // Rock's lone glow gives no keys at all, and roundshot drops the glow it holds while bullet
  // keeps its own, so glow keys are not taken for every projectile.
  const std::map<std::string, ProjectileKeys> expected{
      {"shell", {"fx:proj:shell", std::nullopt}},
      {"rock", {std::nullopt, std::nullopt}},
      {"bullet", {"fx:proj:bullet", "fx:proj:bullet:glow"}},
      {"roundshot", {"fx:proj:roundshot", std::nullopt}},
      {"bomb", {"fx:proj:bomb", std::nullopt}},
  };
  for (const auto& [name, keys] : expected) EXPECT_EQ(keys_of(layer, name), keys) << name;
  // A library that held the bomb key keeps its own model.
  EXPECT_EQ(*lib->model("fx:proj:bomb"), own);
  EXPECT_EQ(layer.bomb_model, std::optional<std::string>("fx:proj:bomb"));
  EXPECT_EQ(layer.rally_flag_model, std::optional<std::string>("fx:rallyFlag"));
  // Slot 0 stays empty because only arid trees 1 and 2 are held.
  const std::array<std::optional<std::string>, 3> trees{std::nullopt, "tree:arid:1", "tree:arid:2"};
  EXPECT_EQ(layer.tree_models, trees);
}

// The built-in mesh is unindexed in effect: 768 vertices with indices counting 0 to 767, three
// colours covering 432 + 240 + 96 = 768 vertices, and its longest side on z (0.331 against 0.1).
TEST(BombModel, IsABombAlongZInThreeColours) {
  const std::optional<PackModel> m = gd::effects::bomb_model();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->positions.size(), 768U);
  EXPECT_EQ(m->indices.size(), 768U);
  EXPECT_EQ(m->indices[767], 767U);
  std::map<std::array<std::uint8_t, 4>, int> colours;
  for (const auto& c : m->colors) ++colours[c];
  const std::map<std::array<std::uint8_t, 4>, int> expected{
      {{75, 82, 53, 255}, 432}, {{60, 66, 43, 255}, 240}, {{226, 185, 59, 255}, 96}};
  EXPECT_EQ(colours, expected);
  const std::array<float, 3> lo{-0.05F, -0.05F, -0.17F};
  const std::array<float, 3> size{0.1F, 0.1F, 0.331F};
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(m->min[a], lo[a], 1e-4);
    EXPECT_NEAR(m->size[a], size[a], 1e-4);
  }
  for (const auto& n : m->normals) EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-3);
  EXPECT_EQ(m->material, std::vector<float>(768, 1.0F));
  EXPECT_FALSE(m->rigged);
  EXPECT_TRUE(m->bones.empty() && m->rigs.empty() && m->smoke.empty() && !m->weapon);
}

TEST(BombModel, MeshTextReadingIsLenientButNeverShort) {
  struct Case {
    const char* text;
    bool model;
    size_t vertices;
    size_t indices;
  };
  // Cases: empty text, a top-level array, trailing text after the object, short normals, 13
  // position floats (the stray ninth coordinate is dropped, leaving 4 vertices whose null index
  // gives the 3 indices of one whole triangle), and fields of the wrong type, which read as empty
  // yet still give a model.
  const Case cases[] = {
      {"", false, 0, 0},
      {"[1, 2, 3]", false, 0, 0},
      {R"({"position": [0,0,0, 1,0,0, 0,1,0], "normal": [0,0,1, 0,0,1, 0,0,1],
           "color": [1,1,1, 1,1,1, 1,1,1]} x)",
       false, 0, 0},
      // Short normals: no model rather than a read past them.
      {R"({"position": [0,0,0, 1,0,0, 0,1,0], "normal": [0,0,1], "color": [1,1,1, 1,1,1, 1,1,1]})", false, 0,
       0},
      {R"({"position": [0,0,0, 1,0,0, 0,1,0, 5,5,5, 9], "normal": [0,0,1, 0,0,1, 0,0,1, 0,0,1],
           "color": [1,1,1, 1,1,1, 1,1,1, 1,1,1], "index": null})",
       true, 4, 3},
      {R"({"position": 7, "normal": "x"})", true, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<PackModel> m = gd::effects::mesh_from_json(c.text);
    ASSERT_EQ(bool(m), c.model) << c.text;
    if (!m) continue;
    EXPECT_EQ(m->positions.size(), c.vertices) << c.text;
    EXPECT_EQ(m->indices.size(), c.indices) << c.text;
  }

  // Elements that are not numbers read as 0; a missing tint weight as 1;
  // colours become sRGB bytes, clamped.
  const std::optional<PackModel> m = gd::effects::mesh_from_json(
      R"({"position": [0,"a",2, 1,null,-3, 4,1,1], "normal": [0,0,1, 0,0,1, 0,0,1],
          "color": [0.7605,0.4851,0.0437, 2,-1,0.002, 0,0,0], "aTeam": [0.5]})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->positions[0], (std::array<float, 3>{0, 0, 2}));
  EXPECT_EQ(m->colors[0], (std::array<std::uint8_t, 4>{226, 185, 59, 255}));
  EXPECT_EQ(m->colors[1], (std::array<std::uint8_t, 4>{255, 0, 7, 255}));
  EXPECT_EQ(m->material, (std::vector<float>{0.5F, 1, 1}));
  // Positions (0,0,2), (1,0,-3) and (4,1,1) give a minimum of (0,0,-3) and a maximum of (4,1,2),
  // hence a size of (4,1,5).
  EXPECT_EQ(m->min, (std::array<float, 3>{0, 0, -3}));
  EXPECT_EQ(m->size, (std::array<float, 3>{4, 1, 5}));
}

}  // namespace effects_layer_test
