/*
 * Tests how units, buildings and other things are turned into model-library keys. FakeLibrary is
 * built from the keys it holds and records every key it is asked about in asked, so tests check
 * both the answer and the exact order of questions. Unit looks are checked against the shipped
 * unit definitions and a copy of the design table. Building keys follow a fixed order of fallbacks
 * by culture, age and size tier, and packs_for lists the data packs needed by a set of nations.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/data/units.hpp"
#include "render/src/looks.hpp"
#include "render/src/model_keys.hpp"
#include "render/tests/fake_library.hpp"

namespace model_keys_test {

namespace mk = render::model_keys;
using data::data::types::UnitDef;
using Keys = std::vector<std::string>;
using render::testing::FakeLibrary;

// Builds a minimal UnitDef with only the fields the look code reads; the other fields keep their
// defaults.
UnitDef unit_def(std::string id, std::string model, std::string line = "",
                 std::optional<std::string> replaces = {}) {
  UnitDef def;
  def.id = std::move(id);
  def.model = std::move(model);
  def.line = std::move(line);
  def.replaces = std::move(replaces);
  return def;
}

// at() throws if the shipped definitions lack the id, so a renamed unit fails loudly here.
const UnitDef& real(const std::string& id) { return data::data::units::UNIT_DEFS().at(id); }

// The design table, "unit id" then "look name".
const char* const LOOK_ROWS[] = {
    "phalanx phalanx",
    "pikeman pikeman",
    "elite_pikeman elitePikeman",
    "bowman bowman",
    "archer archer",
    "crossbowman crossbowman",
    "arbalest arbalest",
    "longbowman bow",
    "yeoman bow",
    "arquebusier arquebusier",
    "skirmisher skirmisher",
    "rifleman rifleman",
    "mech_infantry mechInfantry",
    "sharpshooter sharpshooter",
    "marksman marksman",
    "sniper sniper",
    "machine_gunner machineGunner",
    "assault_gunner assaultGunner",
    "at_rifle atRifle",
    "at_missile atMissile",
    "horse_raider horseRaider",
    "light_cavalry lightCavalry",
    "hussar hussar",
    "lancer lancer",
    "cataphract cataphract",
    "cuirassier cuirassier",
    "carabinier carabinier",
    "cossack lightCav",
    "gaucho lightCav",
    "garde_cuirassier carabinier",
    "samurai samurai",
    "daimyo_samurai daimyoSamurai",
    "krabi_krabong krabiKrabong",
    "kris_warrior krisWarrior",
    "berserker berserker",
    "landsknecht landsknecht",
    "jaguar_warrior jaguarWarrior",
    "eagle_warrior eagleWarrior",
    "impi impi",
    "benin_warrior beninWarrior",
    "trebuchet trebuchet",
    "bombard bombard",
    "field_gun fieldGun",
    "sam samLauncher",
    "mbt mbt",
    "biplane biplane",
    "fighter propFighter",
};

TEST(UnitLooks, TableMatchesTheDesignTable) {
  const auto& table = render::looks::VARIANT_LOOKS();
  ASSERT_EQ(table.size(), std::size(LOOK_ROWS));
  std::size_t i = 0;
  for (const auto& [id, look] : table) {
    EXPECT_EQ(std::string(id) + " " + std::string(look), LOOK_ROWS[i++]);
  }
}

TEST(UnitLooks, DedicatedModelsAndReplacedTypes) {
  const UnitDef& longbow = real("longbowman");
  FakeLibrary with_bow({"unit:bow", "unit:archer"});
  // A listed unit asks only for its own look's key, with the "unit:" prefix, and returns the look
  // name without it.
  EXPECT_EQ(render::looks::unit_look(with_bow, longbow), "bow");
  EXPECT_EQ(with_bow.asked, Keys{"unit:bow"});
  // In the table: never the replaced type's look, even without its own.
  FakeLibrary archer_only({"unit:archer"});
  // When its own look is missing, a listed unit falls back to its own model and never to the look
  // of the type it replaces.
  EXPECT_EQ(render::looks::unit_look(archer_only, longbow), longbow.model);
  EXPECT_EQ(archer_only.asked, Keys{"unit:bow"});

  // Not in the table, replacing "archer" with archer's own model: archer's look.
  const UnitDef same = unit_def("not_listed", real("archer").model, "bow", "archer");
  FakeLibrary lib({"unit:archer"});
  EXPECT_EQ(render::looks::unit_look(lib, same), "archer");
  FakeLibrary none;
  EXPECT_EQ(render::looks::unit_look(none, same), same.model);
  // A different model keeps its own, whatever the replaced type's look.
  const UnitDef other = unit_def("not_listed", "somethingElse", "bow", "archer");
  FakeLibrary other_lib({"unit:archer"});
  EXPECT_EQ(render::looks::unit_look(other_lib, other), "somethingElse");
  // A different model skips the replaced type entirely, so the library is never asked.
  EXPECT_TRUE(other_lib.asked.empty());
  // Neither listed nor replacing: its own model, nothing asked.
  FakeLibrary quiet({"unit:x"});
  EXPECT_EQ(render::looks::unit_look(quiet, unit_def("plain", "x")), "x");
  EXPECT_TRUE(quiet.asked.empty());
}

TEST(ModelKeys, BuildingLadderAsksInOrder) {
  const mk::Look look{.culture = "c", .base = mk::Era{1}};
  FakeLibrary empty;
  // Tier 0 adds the citySmall size first. Each name is tried with the culture and then without,
  // before the era fallbacks 2, 1 and 0. The look key and era come back even when nothing is
  // found.
  const mk::BuildingModel none = mk::building_model_as(empty, "city", std::nullopt, look, 0);
  EXPECT_EQ(empty.asked, (Keys{"bld:citySmall:c:1", "bld:city:c:1", "bld:citySmall:1", "bld:city:1",
                               "bld:city:2", "bld:city:1", "bld:city:0"}));
  EXPECT_FALSE(none.key);
  EXPECT_EQ(none.look_key, "city:c/1:citySmall");
  EXPECT_EQ(none.era, 1);
  FakeLibrary held({"bld:city:c:1", "bld:city:1"});
  EXPECT_EQ(mk::building_model_as(held, "city", std::nullopt, look, 0).key, "bld:city:c:1");
  // The search stops at the first hit, so only the first two keys are asked about.
  EXPECT_EQ(held.asked.size(), 2u);

  // Tiers 1 and 7 use no size variant, while tier 2 starts from cityMajor.
  for (const std::uint32_t tier : {1u, 7u}) {
    FakeLibrary lib;
    const auto m = mk::building_model_as(lib, "city", std::nullopt, look, tier);
    for (const auto& key : lib.asked) {
      EXPECT_EQ(key.find("citySmall"), std::string::npos);
      EXPECT_EQ(key.find("cityMajor"), std::string::npos);
    }
    EXPECT_TRUE(m.look_key.ends_with(":city"));
  }
  FakeLibrary major;
  mk::building_model_as(major, "city", std::nullopt, look, 2);
  EXPECT_EQ(major.asked.front(), "bld:cityMajor:c:1");

  // Ancient and classical looks try the culture's two early looks first.
  FakeLibrary ancient;
  // Ancient tries anc before cls, classical tries cls before anc, and each version is tried with
  // the culture first; the era fallbacks then begin from 0.
  mk::building_model_as(ancient, "barracks", std::nullopt, {.culture = "c", .base = mk::Ancient{}}, 1);
  EXPECT_EQ(ancient.asked,
            (Keys{"bld:barracks:c:anc", "bld:barracks:c:cls", "bld:barracks:anc", "bld:barracks:cls",
                  "bld:barracks:0", "bld:barracks:2", "bld:barracks:1", "bld:barracks:0"}));
  FakeLibrary classical;
  mk::building_model_as(classical, "barracks", std::nullopt,
                        {.culture = std::nullopt, .base = mk::Classical{}}, 1);
  EXPECT_EQ(classical.asked.front(), "bld:barracks:cls");
  EXPECT_EQ(classical.asked[1], "bld:barracks:anc");
}

TEST(ModelKeys, BuildingDesignsAndScales) {
  FakeLibrary lib({"wonder:pyramids", "bld:mosque:1"});
  const mk::Look era1{.culture = std::nullopt, .base = mk::Era{1}};
  struct Case {
    const char* id;
    std::optional<std::string_view> override_;
    const char* design;
    double scale;
  };
  // An unknown building falls back to the barracks design. An override gives its own design,
  // scaled by the footprint ratio 3 / 2 = 1.5.
  const Case cases[] = {
      {"no_such_building", std::nullopt, "barracks", 1},
      {"tower", std::nullopt, "tower", 1},
      {"barracks", "granary", "granary", 1.5},  // a 3-tile building with a 2-tile design
      {"city", std::nullopt, "city", 1},
      {"oil_platform", std::nullopt, "oilPlatform", 1},  // the oil well's 2 tiles against 2
      {"pyramids", std::nullopt, "wonder", 1},
      {"temple", "mosque", "mosque", 1},
  };
  for (const auto& c : cases) {
    const auto m = mk::building_model_as(lib, c.id, c.override_, era1, 1);
    EXPECT_EQ(m.design, c.design) << c.id;
    EXPECT_DOUBLE_EQ(m.scale, c.scale) << c.id;
  }
  lib.asked.clear();
  const auto wonder =
      mk::building_model_as(lib, "pyramids", std::nullopt, {.culture = "c", .base = mk::Era{2}}, 1);
  // A wonder asks for only its own key, whatever the culture or era, and uses its id as the look
  // key.
  EXPECT_EQ(lib.asked, Keys{"wonder:pyramids"});
  EXPECT_EQ(wonder.key, "wonder:pyramids");
  EXPECT_EQ(wonder.look_key, "pyramids");
  FakeLibrary bare;
  EXPECT_FALSE(mk::building_model_as(bare, "colossus", std::nullopt, era1, 1).key);

  const auto temple = mk::building_model_as(lib, "temple", "mosque", era1, 1);
  EXPECT_EQ(temple.look_key, "temple:1:mosque");
  EXPECT_EQ(temple.key, "bld:mosque:1");
  EXPECT_EQ(mk::design_size("airport"), 5);
  EXPECT_EQ(mk::design_size("confucianTemple"), 3);
  // Designs with no fixed size, such as "wonder", return no size.
  EXPECT_FALSE(mk::design_size("wonder"));
}

TEST(ModelKeys, LooksByAge) {
  struct Case {
    double age;
    const char* text;
  };
  // Ages up to 1 give anc, 2 gives cls, 2.5 and 3 give era 0, 4 and 5 give era 1, and 6 and later
  // give era 2. With no culture, the text is the era alone.
  const Case cases[] = {{0, "c/anc"}, {1, "c/anc"}, {2, "c/cls"}, {2.5, "c/0"}, {3, "c/0"},
                        {4, "c/1"},   {5, "c/1"},   {6, "c/2"},   {8, "c/2"}};
  for (const auto& c : cases) EXPECT_EQ(mk::look_text(mk::look_for("c", c.age)), c.text) << c.age;
  EXPECT_EQ(mk::look_text(mk::look_for(std::nullopt, 4)), "1");
}

TEST(ModelKeys, UnitModelsOfBoatsCitizensAndCultures) {
  FakeLibrary lib({"unit:sideTrawler", "unit:citizen:nwe_med:m", "unit:carrier2"});
  struct Case {
    const char* model;
    const char* line;
    mk::UnitModelArgs args;
    const char* want;
  };
  // Some boat upgrades need a nation and are used only when loaded: at age 7 the british fishing
  // boat becomes sideTrawler, which is loaded, while at age 8 sternTrawler is not loaded and the
  // plain model stays. scoutLaunch is returned although not loaded. A NaN age keeps
  // transportGalley.
  const Case cases[] = {
      {"raft", "", {.age = 8}, "transportGalley"},
      {"raft", "", {.age = 6.5, .nation = "british"}, "transportSteamer"},
      {"fishingBoat", "", {.age = 8, .nation = "british"}, "fishingBoat"},
      {"fishingBoat", "", {.age = 7, .nation = "british"}, "sideTrawler"},
      {"scoutBoat", "", {.age = 7}, "scoutBoat"},
      {"scoutBoat", "", {.age = 6, .nation = "french"}, "scoutLaunch"},
      {"carrier", "", {.age = 8}, "carrier"},
      {"carrier", "", {.age = 8, .nation = "french"}, "carrier2"},
      {"carrier", "", {.age = 7.9, .nation = "french"}, "carrier"},
      {"citizen", "", {.age = 3}, "citizen"},
      {"citizen", "", {.age = 3, .nation = "british", .captive = true}, "citizen:nwe_med:m"},
      {"citizen", "", {.age = 3, .nation = "japanese", .style = "british"}, "citizen:nwe_med:m"},
      {"citizen", "", {.age = 3, .nation = "japanese"}, "citizen"},
      {"raft", "", {.age = std::numeric_limits<double>::quiet_NaN(), .nation = "french"}, "transportGalley"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mk::unit_model(lib, unit_def("x", c.model, c.line), 0, c.args), c.want)
        << c.model << " " << c.args.age;
  }
  EXPECT_EQ(mk::fishing_model(8), "sternTrawler");
  EXPECT_EQ(mk::fishing_model(3), "fishingBuss");
  EXPECT_EQ(mk::fishing_model(2.9), "fishingBoat");

  // Watchmen take their culture's variant when it is loaded, else their look.
  FakeLibrary watch({"unit:guard_british", "unit:guard_celt"});
  const UnitDef guard = unit_def("not_listed", "guard", "watchman");
  // A watchman takes guard_<culture> when the nation has a culture at that age and the key is
  // loaded. British has none at age 3, so the plain guard is used; french has none at age 4.
  EXPECT_EQ(mk::unit_model(watch, guard, 1, {.age = 4, .nation = "british"}), "guard_british");
  EXPECT_EQ(mk::unit_model(watch, guard, 1, {.age = 3, .nation = "british"}), "guard");  // no culture at 3
  EXPECT_EQ(mk::unit_model(watch, guard, 1, {.age = 4, .nation = "french"}), "guard");
  EXPECT_EQ(mk::unit_model(watch, unit_def("y", "guard", "spear"), 1, {.age = 4, .nation = "british"}),
            "guard");
}

TEST(ModelKeys, NodeScaffoldProjectileTreeAndFlagKeys) {
  using data::map::terrain::NodeKind;
  FakeLibrary lib({"node:oil:sea", "node:rare:", "node:rare:gems", "fx:scaffold:timber:pole",
                   "fx:scaffold:timber:foot", "fx:scaffold:timber:bay", "fx:scaffold:timber:brace",
                   "fx:scaffold:timber:ladder", "fx:scaffold:steel:pole", "fx:proj:arrow",
                   "fx:proj:arrow:glow", "fx:proj:shell:glow", "tree:arid:2", "fx:rallyFlag"});
  // The oil node has a sea key only, so a land oil node gets none. A rare node without a subtype
  // uses the key ending in ":".
  EXPECT_EQ(mk::node_model_key(lib, NodeKind::oil, std::nullopt, true), "node:oil:sea");
  EXPECT_FALSE(mk::node_model_key(lib, NodeKind::oil, std::nullopt, false));
  EXPECT_EQ(mk::node_model_key(lib, NodeKind::rare, std::nullopt, false), "node:rare:");
  EXPECT_EQ(mk::node_model_key(lib, NodeKind::rare, "gems", false), "node:rare:gems");
  lib.asked.clear();
  EXPECT_EQ(mk::node_model_key(lib, NodeKind::rare, "salt", false), "node:rare:");
  // An unknown subtype is asked for first, then falls back to the bare key.
  EXPECT_EQ(lib.asked, (Keys{"node:rare:salt", "node:rare:"}));

  const auto timber = mk::scaffold_kit_keys(lib, "timber");
  ASSERT_TRUE(timber);
  EXPECT_EQ((*timber)[4], "fx:scaffold:timber:ladder");
  lib.asked.clear();
  EXPECT_FALSE(mk::scaffold_kit_keys(lib, "steel"));
  // A kit needs all five parts and stops at the first missing one: steel has a pole but no foot.
  EXPECT_EQ(lib.asked, (Keys{"fx:scaffold:steel:pole", "fx:scaffold:steel:foot"}));

  EXPECT_EQ(mk::projectile_glow_key(lib, "arrow"), "fx:proj:arrow:glow");
  lib.asked.clear();
  EXPECT_FALSE(mk::projectile_glow_key(lib, "shell"));
  // The glow is asked for only after the base projectile key is found; "fx:proj:shell" is missing,
  // so its loaded glow is never asked for.
  EXPECT_EQ(lib.asked, Keys{"fx:proj:shell"});
  EXPECT_EQ(mk::projectile_model_key(lib, "arrow"), "fx:proj:arrow");
  EXPECT_EQ(mk::tree_model_key(lib, data::map::terrain::Biome::arid, 2), "tree:arid:2");
  EXPECT_FALSE(mk::tree_model_key(lib, data::map::terrain::Biome::tundra, 2));
  EXPECT_EQ(mk::rally_flag_key(lib), "fx:rallyFlag");
  EXPECT_FALSE(mk::rally_flag_key(FakeLibrary{}));
}

TEST(ModelKeys, PacksForNations) {
  struct Case {
    std::vector<std::string> nations;
    Keys want;
  };
  // Nations yield people packs by style group and then architecture packs by culture, each listed
  // once. Unknown nations add nothing.
  const Case cases[] = {
      {{"british", "french"},
       {"people_europe.bin", "people_newworld.bin", "arch_celt.bin", "arch_british.bin"}},
      {{"atlantis"}, {}},
      {{}, {}},
      {{"egyptians", "brazilians"},
       {"people_mideast.bin", "people_nativeafrica.bin", "people_newworld.bin", "arch_egypt.bin",
        "arch_islamic.bin", "arch_tupi.bin", "arch_hispanic.bin"}},
  };
  for (const auto& c : cases) EXPECT_EQ(mk::packs_for(c.nations), c.want);
  EXPECT_EQ(mk::style_group("nwe"), "europe");
  EXPECT_EQ(mk::style_group("sasia"), "mideast");
  // style_group takes a style prefix alone, so a full style name with its era part, or an empty
  // string, has no group.
  EXPECT_FALSE(mk::style_group("nwe_med"));
  EXPECT_FALSE(mk::style_group(""));
}

}  // namespace model_keys_test
