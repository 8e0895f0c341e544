// The settings file: its defaults, its reading rules, its written form, and
// a damaged file kept aside instead of overwritten.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "client/src/net/storage.hpp"
#include "client/tests/storage_fixture.hpp"

namespace storage_settings_test {
namespace {

namespace sto = client::net::storage;
using storage_fixture::TempDir;

// This is the exact text written for default settings: the keys come in a fixed order, cameraSpeed
// is written as the integer 1, and optional fields with no value are left out while sound, set to
// true, is kept.
constexpr const char* DEFAULTS_TEXT =
    R"({"playerName":"Commander","nation":"italians","edgeScroll":true,"showHpBars":"damaged","cameraSpeed":1,"sound":true})";

TEST(Settings, NoFileGivesTheDefaults) {
  TempDir dir;
  const sto::Storage st(dir.path());
  // A missing file is not an error.
  const auto r = st.load_settings_report();
  EXPECT_FALSE(r.error.has_value());
  const sto::UserSettings& s = r.settings;
  EXPECT_EQ(s.player_name, "Commander");
  EXPECT_EQ(s.nation, "italians");
  EXPECT_TRUE(s.edge_scroll);
  EXPECT_EQ(s.show_hp_bars, sto::HpBars::damaged);
  EXPECT_EQ(s.camera_speed, 1.0);
  EXPECT_EQ(s.sound, true);
  EXPECT_EQ(s, sto::UserSettings{});
  sto::UserSettings bare = s;
  // An optional with no value is dropped from the text, not written as null.
  bare.sound.reset();
  EXPECT_EQ(
      sto::settings_to_text(bare),
      R"({"playerName":"Commander","nation":"italians","edgeScroll":true,"showHpBars":"damaged","cameraSpeed":1})");
}

TEST(Settings, SavingTheDefaultsWritesTheFixedKeysInOrder) {
  TempDir dir;
  const sto::Storage st(dir.path());
  st.save_settings(sto::UserSettings{});
  EXPECT_EQ(dir.get("settings.v1.json"), DEFAULTS_TEXT);
}

TEST(Settings, FilesThatReadKeepTheirValuesAndTakeDefaultsForTheRest) {
  struct Case {
    const char* text;
    sto::UserSettings expect;
  };
  // The expected values start from the defaults and change only the fields each file sets.
  sto::UserSettings named;
  named.player_name = "Livia";
  sto::UserSettings unknown_nation;
  unknown_nation.player_name = "Ann";
  unknown_nation.camera_speed = 2.5;
  sto::UserSettings silent;
  // An explicit null leaves sound with no value, whereas a missing sound key gives the default
  // true.
  silent.sound.reset();
  sto::UserSettings full;
  full.player_name = "X";
  full.nation = "greeks";
  full.edge_scroll = false;
  full.show_hp_bars = sto::HpBars::selected;
  full.camera_speed = 0.75;
  full.session_token = "tok";
  full.session_server = "wss://example.invalid";
  full.tips_dismissed = true;
  full.sound = false;
  full.music = true;
  full.music_volume = 0.5;
  full.shadows = false;
  full.graphics = sto::Graphics::low;
  full.show_perf = true;
  full.supply_rings = false;
  sto::UserSettings short_array;
  short_array.player_name = "Arr";
  short_array.nation = "greeks";
  // An unknown nation falls back to the default while the other keys are kept, and unknown keys
  // are ignored. An array fills the fields by position, fifteen in all, and a shorter array leaves
  // the remaining fields at their defaults.
  const Case cases[] = {
      {R"({"playerName":"Livia"})", named},
      {R"({"nation":"atlantis","playerName":"Ann","cameraSpeed":2.5,"futureKey":[1,{"a":2}]})",
       unknown_nation},
      {R"({"sound":null,"graphics":null})", silent},
      {R"(["X","greeks",false,"selected",0.75,"tok","wss://example.invalid",true,false,true,0.5,false,"low",true,false])",
       full},
      {R"(["Arr","greeks"])", short_array},
      {"{}", sto::UserSettings{}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const sto::Storage st(dir.path());
    dir.put("settings.v1.json", c.text);
    const auto r = st.load_settings_report();
    EXPECT_FALSE(r.error.has_value()) << c.text << ": " << r.error.value_or("");
    EXPECT_EQ(r.settings, c.expect) << c.text;
  }
}

TEST(Settings, ABadFileGivesAllDefaultsWithAReasonAndIsKeptAsideOnTheNextSave) {
  struct Case {
    const char* text;
    const char* reason;  // part of the report
  };
  // A wrong type, a duplicate key, an unknown enumeration name, text that is not JSON, a
  // sixteen-element array and bytes that are not UTF-8 all make the whole file unreadable. Even
  // the valid playerName in the first cases is dropped.
  const Case cases[] = {
      {R"({"playerName":"Livia","sessionToken":"secret","cameraSpeed":"fast"})", "invalid type"},
      {R"({"playerName":"Livia","playerName":"Ann"})", "duplicate field `playerName`"},
      {R"({"playerName":"Livia","showHpBars":"sometimes"})", "sometimes"},
      {"playerName=Livia", ""},
      {R"(["a","italians",true,"damaged",1,null,null,null,null,null,null,null,null,null,null,null])",
       "trailing characters"},
      {"\xff\xfe{}", "UTF-8"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const sto::Storage st(dir.path());
    dir.put("settings.v1.json", c.text);
    const auto r = st.load_settings_report();
    EXPECT_EQ(r.settings, sto::UserSettings{}) << c.text;
    ASSERT_TRUE(r.error.has_value()) << c.text;
    // The report always has this prefix and the suffix checked below, with the reason in between.
    EXPECT_EQ(r.error->rfind("settings.v1.json cannot be read as settings (", 0), 0u) << *r.error;
    EXPECT_NE(r.error->find(c.reason), std::string::npos) << *r.error;
    EXPECT_TRUE(r.error->ends_with("); the defaults are used and the file is kept")) << *r.error;
    EXPECT_EQ(st.load_settings(), sto::UserSettings{});
    // Reading never alters a bad file; it is set aside only when settings are next saved.
    EXPECT_EQ(dir.get("settings.v1.json"), c.text) << "reading changed the file";

    // The first save keeps the bad file under ".bad" and writes the defaults.
    st.save_settings(sto::UserSettings{});
    EXPECT_EQ(dir.get("settings.v1.json.bad"), c.text);
    EXPECT_EQ(dir.get("settings.v1.json"), DEFAULTS_TEXT);
    // A file that reads is simply replaced: the kept one stays as it was.
    sto::UserSettings next;
    next.player_name = "Later";
    st.save_settings(next);
    EXPECT_EQ(dir.get("settings.v1.json.bad"), c.text);
    EXPECT_EQ(st.load_settings(), next);
  }
}

TEST(Settings, AbsentOptionalsAreLeftOutAndNonFiniteNumbersStillReadBack) {
  TempDir dir;
  const sto::Storage st(dir.path());
  dir.put("settings.v1.json", R"({"sound":null,"playerName":"Q"})");
  sto::UserSettings s = st.load_settings();
  EXPECT_FALSE(s.sound.has_value());
  st.save_settings(s);
  // The key is left out, so on the next load sound takes its default of true.
  EXPECT_EQ(dir.get("settings.v1.json").find("sound"), std::string::npos);
  EXPECT_EQ(st.load_settings().sound, true);
  EXPECT_EQ(st.load_settings().player_name, "Q");

  s.session_token = "keep-me";
  // Non-finite numbers are saved without making the file unreadable. They read back as cameraSpeed
  // 1.0 and no musicVolume, while the other fields, such as the token, survive.
  for (const double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    s.camera_speed = bad;
    s.music_volume = bad;
    st.save_settings(s);
    const auto r = st.load_settings_report();
    EXPECT_FALSE(r.error.has_value()) << dir.get("settings.v1.json");
    EXPECT_EQ(r.settings.camera_speed, 1.0);
    EXPECT_FALSE(r.settings.music_volume.has_value());
    EXPECT_EQ(r.settings.session_token, "keep-me");
  }
  s.sound = false;
  // Small finite values must round-trip exactly through the text.
  s.camera_speed = 0.1;
  s.music_volume = 1e-7;
  st.save_settings(s);
  EXPECT_EQ(st.load_settings(), s) << dir.get("settings.v1.json");
}

TEST(Settings, TheValueReaderTakesEnumerationsAsNamesOrSingleKeyObjects) {
  // An enumeration can be a bare name or a single-key object with a null value. The integer 2 is
  // accepted for a number, and a null music gives no value.
  const nlohmann::json v = {{"playerName", "Vee"},
                            {"showHpBars", {{"always", nullptr}}},
                            {"graphics", "medium"},
                            {"cameraSpeed", 2},
                            {"music", nullptr}};
  auto r = sto::settings_from_value(v);
  ASSERT_TRUE(r.value) << r.error;
  EXPECT_EQ(r.error, "");
  const auto& s = *r.value;
  EXPECT_EQ(s.player_name, "Vee");
  EXPECT_EQ(s.show_hp_bars, sto::HpBars::always);
  EXPECT_EQ(s.graphics, sto::Graphics::medium);
  EXPECT_EQ(s.camera_speed, 2.0);
  EXPECT_FALSE(s.music.has_value());
  EXPECT_EQ(s.sound, true);

  // An unknown name inside the object form, a number given for an enumeration, a string given for
  // a boolean, and a top-level value that is not an object are each refused with an error text.
  for (const nlohmann::json& bad :
       {nlohmann::json{{"showHpBars", {{"never", nullptr}}}}, nlohmann::json{{"showHpBars", 1}},
        nlohmann::json{{"edgeScroll", "yes"}}, nlohmann::json("text")}) {
    const auto r = sto::settings_from_value(bad);
    EXPECT_FALSE(r.value) << bad.dump();
    EXPECT_NE(r.error, "") << bad.dump();
  }
}

}  // namespace
}  // namespace storage_settings_test
