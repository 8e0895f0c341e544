// The menu preview: how the settings Dictionary is read (defaults, loose
// values, wrong engine types), and the map it puts on screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include "data/src/data/nations.hpp"
#include "data/src/map/digest.hpp"
#include "data/src/map/mapgen.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/game_view/preview.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/tests/variant_build.hpp"
#include "render/src/terrain_field.hpp"

using namespace godot;
using data::map::terrain::Distribution;
using data::map::terrain::MapSize;
using data::map::terrain::MapType;
using gd::game_view::GameView;
using gd::game_view::preview_options;
using gd::game_view::PreviewOptions;
namespace et = engine::testing;
namespace fs = std::filesystem;

namespace preview_test {

using variant_build::dict;

// Builds a Godot Array holding the given values in order, so player lists can be nested inside
// settings dictionaries.
Array array(std::initializer_list<Variant> values) {
  Array a;
  for (const Variant& v : values) a.push_back(v);
  return a;
}

// The map a match of these options would be played on.
std::uint64_t match_map_digest(data::map::mapgen::MapGenOptions o) {
  // The options arrive by value, so filling in the rare resources here leaves the caller's copy
  // untouched. The heights are then softened in place before the digest, so a preview is expected
  // to show the softened relief rather than the raw generated heights.
  o.rares = data::data::nations::rare_resource_ids();
  data::map::terrain::GameMap m = data::map::mapgen::generate_map(o);
  render::terrain_field::soften_relief(m.heights, m.w, m.h);
  return data::map::digest::map_digest(m);
}

TEST(PreviewOptions, KeysTakeTheirDefaultsAndLooseValues) {
  // base is what an empty Dictionary should read as: seed 1, one player, a medium continental map,
  // and the rare resource list filled in.
  const auto base = [] {
    data::map::mapgen::MapGenOptions o;
    o.seed = 1.0;
    o.players = 1;
    o.size = MapSize::medium;
    o.map_type = MapType::continental;
    o.rares = data::data::nations::rare_resource_ids();
    return o;
  };
  struct Case {
    const char* what;
    Dictionary settings;
    data::map::mapgen::MapGenOptions want;
  };
  std::vector<Case> cases;
  // add starts each expected value from base and applies only that case's change. The change is
  // generic, so every lambda can take auto&.
  const auto add = [&](const char* what, Dictionary d, auto change) {
    data::map::mapgen::MapGenOptions o = base();
    change(o);
    cases.push_back({what, d, o});
  };
  const auto same = [](data::map::mapgen::MapGenOptions&) {};
  add("empty", Dictionary(), same);
  add("int seed", dict({{"seed", 7}}), [](auto& o) { o.seed = 7; });
  add("float seed", dict({{"seed", 7.5}}), [](auto& o) { o.seed = 7.5; });
  // A seed key that is present but not a number reads as 0, not as the default 1. Text "7", nil
  // and true all give seed 0.
  add("text seed", dict({{"seed", "7"}}), [](auto& o) { o.seed = 0; });
  add("nil seed", dict({{"seed", Variant()}}), [](auto& o) { o.seed = 0; });
  add("bool seed", dict({{"seed", true}}), [](auto& o) { o.seed = 0; });
  add("lakes", dict({{"mapType", "lakes"}}), [](auto& o) { o.map_type = MapType::lakes; });
  add("archipelago", dict({{"mapType", "archipelago"}}), [](auto& o) { o.map_type = MapType::archipelago; });
  // Enum names match only in exact lowercase. A capitalised or display name falls back to the
  // default rather than failing, so these cases use same.
  add("Lakes", dict({{"mapType", "Lakes"}}), same);
  add("display name", dict({{"mapType", "Great Lakes"}}), same);
  add("tiny", dict({{"mapSize", "tiny"}}), [](auto& o) { o.size = MapSize::tiny; });
  add("gigantic", dict({{"mapSize", "gigantic"}}), [](auto& o) { o.size = MapSize::gigantic; });
  add("unknown size", dict({{"mapSize", "enormous"}}), same);
  add("Tiny", dict({{"mapSize", "Tiny"}}), same);
  add("even", dict({{"distribution", "even"}}), [](auto& o) { o.distribution = Distribution::even; });
  add("clustered", dict({{"distribution", "clustered"}}),
      [](auto& o) { o.distribution = Distribution::clustered; });
  add("Even", dict({{"distribution", "Even"}}), same);
  add("random starts", dict({{"randomStarts", true}}), [](auto& o) { o.random_starts = true; });
  // Only a bool true turns random starts on. The int 1 and the text "true" leave it off without an
  // error.
  add("random starts as int", dict({{"randomStarts", 1}}), same);
  add("random starts as text", dict({{"randomStarts", "true"}}), same);
  // The player count follows the array length: three entries give players 3. A player without
  // "nation" gets an empty id in its slot, and the "team" and "name" keys do not change the
  // options.
  add("three players",
      dict({{"players", array({dict({{"nation", "rome"}, {"team", 2}}), dict({{"name", "B"}}),
                               dict({{"nation", "egypt"}})})}}),
      [](auto& o) {
        o.players = 3;
        o.nation_ids = {"rome", "", "egypt"};
      });
  // An empty players array keeps the default of one player and no nation ids.
  add("no players", dict({{"players", Array()}}), same);
  // Keys are text keys: a StringName key is another key.
  Dictionary named;
  named[StringName("mapSize")] = "tiny";
  add("StringName key", named, same);

  // Each case must read successfully; if it does not, the error string is printed with the case
  // name. nation_ids is checked both on PreviewOptions and inside its options, and biome must stay
  // unset for every case.
  for (const Case& c : cases) {
    const auto read = preview_options(c.settings);
    ASSERT_TRUE(std::holds_alternative<PreviewOptions>(read))
        << c.what << ": " << std::get<std::string>(read);
    const PreviewOptions& p = std::get<PreviewOptions>(read);
    const auto& o = p.options;
    EXPECT_EQ(p.nation_ids, c.want.nation_ids) << c.what;
    EXPECT_EQ(o.nation_ids, c.want.nation_ids) << c.what;
    EXPECT_EQ(o.seed, c.want.seed) << c.what;
    EXPECT_EQ(o.players, c.want.players) << c.what;
    EXPECT_EQ(o.random_starts, c.want.random_starts) << c.what;
    EXPECT_EQ(o.biome, std::nullopt) << c.what;
    EXPECT_EQ(o.distribution, c.want.distribution) << c.what;
    EXPECT_EQ(o.size, c.want.size) << c.what;
    EXPECT_EQ(o.map_type, c.want.map_type) << c.what;
    EXPECT_EQ(o.rares, c.want.rares) << c.what;
  }
}

TEST(PreviewOptions, AValueOfTheWrongEngineTypeNamesItsKey) {
  struct Case {
    Dictionary settings;
    std::string error;
  };
  // Each error names the key and the engine type it expected. A StringName value is rejected, even
  // though a StringName key is simply ignored. The mixed cases show the reading order: mapSize is
  // checked before players and distribution, and players before distribution.
  const std::vector<Case> cases{
      {dict({{"mapType", 5}}), "'mapType' is not a String"},
      {dict({{"mapType", StringName("lakes")}}), "'mapType' is not a String"},
      {dict({{"mapSize", Variant()}}), "'mapSize' is not a String"},
      {dict({{"distribution", array({"even"})}}), "'distribution' is not a String"},
      {dict({{"players", dict({{"nation", "rome"}})}}), "'players' is not an Array"},
      {dict({{"players", array({dict({}), 5})}}), "'players' holds a value that is not a Dictionary"},
      {dict({{"players", array({dict({{"nation", 3}})})}}), "'nation' of a player is not a String"},
      // The first wrong key in reading order is the one named.
      {dict({{"distribution", 1}, {"players", 2}, {"mapSize", 3}, {"mapType", "lakes"}}),
       "'mapSize' is not a String"},
      {dict({{"distribution", 1}, {"players", array({5})}}),
       "'players' holds a value that is not a Dictionary"},
  };
  for (const Case& c : cases) {
    const auto read = preview_options(c.settings);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.error;
    EXPECT_EQ(std::get<std::string>(read), c.error);
  }
}

// A view in the scene tree over a "res://" root of placeholder shaders and
// textures.
struct Preview : ::testing::Test {
  // host drives the engine: it owns the scene tree, the res root, call dispatch, frames and the
  // recorded messages.
  et::Host host;
  fs::path dir;
  GameView* view = nullptr;

  // The test data is copied into a directory named by pid, so parallel test processes do not share
  // files. remove_all first clears anything left from an earlier run with the same pid, because
  // fs::copy without overwrite options fails on files that already exist.
  Preview() {
    gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
    gd::lib::bind::register_class<GameView>();
    dir = fs::temp_directory_path() / ("game_view_preview_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::copy(CV_TEST_DATA_DIR, dir, fs::copy_options::recursive);
    host.set_res_root(dir.string());
    view = memnew(GameView);
    host.tree()->get_root()->add_child(view);
  }
  // The per-process copy of the res root is deleted with the fixture.
  ~Preview() override { fs::remove_all(dir); }

  // Calls start_preview through the host as the engine would and keeps only the returned Variant.
  Variant preview(const Dictionary& settings) { return host.call(view, "start_preview", {settings}).value; }
  // Returns the names of the view's direct children, in tree order.
  std::vector<std::string> child_names() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < view->get_child_count(); ++i)
      out.push_back(String(view->get_child(i)->get_name()).utf8().get_data());
    return out;
  }
};

TEST_F(Preview, AnEmptyDictionaryShowsTheDefaultMatchMap) {
  // A successful preview returns true and sets view->map.
  ASSERT_EQ(preview(Dictionary()), Variant(true));
  ASSERT_TRUE(view->map.has_value());
  // The expected map is built from seed 1 and a medium size, which is what an empty Dictionary
  // reads as.
  data::map::mapgen::MapGenOptions o;
  o.seed = 1.0;
  o.size = MapSize::medium;
  EXPECT_EQ(data::map::digest::map_digest(*view->map), match_map_digest(o));
  // A preview builds only the map and its display: no world, no game and no session.
  EXPECT_TRUE(view->world == nullptr);
  EXPECT_TRUE(view->game == nullptr);
  EXPECT_TRUE(view->session.is_null());
  // The placeholder packs do not load; the preview itself reports nothing.
  for (const auto& m : host.messages()) EXPECT_NE(m.function, "GameView.start_preview") << m.text;
}

TEST_F(Preview, SeedsAndRedisplaysOnATinyMap) {
  // Two players with empty nation ids match the two empty Dictionaries passed as players below.
  data::map::mapgen::MapGenOptions o;
  o.size = MapSize::tiny;
  o.players = 2;
  o.nation_ids = {"", ""};
  const Array two = array({Dictionary(), Dictionary()});
  o.seed = 7;
  const std::uint64_t seven = match_map_digest(o);
  o.seed = 0;
  const std::uint64_t zero = match_map_digest(o);
  // If seeds 7 and 0 gave the same map, the cases below could not tell a numeric seed from a text
  // one.
  ASSERT_NE(seven, zero);

  struct Case {
    Variant seed;
    std::uint64_t digest;
  };
  // The int 7 and the float 7.0 give the same map, while the text "7" reads as seed 0.
  for (const Case& c : {Case{7, seven}, Case{7.0, seven}, Case{"7", zero}}) {
    ASSERT_EQ(preview(dict({{"seed", c.seed}, {"mapSize", "tiny"}, {"players", two}})), Variant(true));
    EXPECT_EQ(data::map::digest::map_digest(*view->map), c.digest)
        << String(c.seed.stringify()).utf8().get_data();
  }
  // Each display replaces the one before: one set of nodes once the frame
  // has freed the old ones, and the earlier library gone.
  const uint64_t library = view->library->get_instance_id();
  ASSERT_EQ(preview(dict({{"seed", 7}, {"mapSize", "tiny"}, {"players", two}})), Variant(true));
  // One frame lets the queued frees of the previous display run before the children are counted.
  host.frame(0.016);
  EXPECT_EQ(child_names(), (std::vector<std::string>{"Terrain", "Water", "Sun", "Environment"}));
  EXPECT_EQ(ObjectDB::get_instance(library), nullptr);
  EXPECT_EQ(data::map::digest::map_digest(*view->map), seven);
  // After the redisplay, the recorder must hold no object references that outlive their objects.
  EXPECT_TRUE(host.recorder().dangling().empty());

  // A wrong engine type: one error naming the key, false, and the map on
  // screen stays.
  const uint64_t shown = view->library->get_instance_id();
  const uint64_t terrain = view->terrain_node;
  // Messages are cleared so the count below sees only this call's report.
  host.clear_messages();
  const et::CallResult r = host.call(
      view, "start_preview", {dict({{"seed", 3}, {"mapSize", "tiny"}, {"players", array({dict({}), 4})}})});
  // r.ok() means the call itself went through; the rejection shows up only as the false return
  // value and the library message.
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.value, Variant(false));
  // Exactly one library-origin message is reported, and its text is the reading error prefixed
  // with the method name.
  ASSERT_EQ(host.count(et::Origin::library), 1u);
  EXPECT_EQ(host.messages().back().text, "start_preview: 'players' holds a value that is not a Dictionary");
  // A rejected call leaves the map, the library, the terrain node and the children exactly as the
  // seed-7 display left them.
  EXPECT_EQ(data::map::digest::map_digest(*view->map), seven);
  EXPECT_EQ(view->library->get_instance_id(), shown);
  EXPECT_EQ(view->terrain_node, terrain);
  EXPECT_EQ(child_names(), (std::vector<std::string>{"Terrain", "Water", "Sun", "Environment"}));
}

}  // namespace preview_test
