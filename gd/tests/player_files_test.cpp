/*
 * Tests the player file helpers against a fresh temporary directory for each test, reading files
 * back byte for byte so that saved JSON can be compared as exact text. The fixture makes the
 * directory before a test and removes it afterwards, so no test sees another's files. The tests
 * cover settings load and save with defaults and refusal of ill-typed values, the resume marker,
 * saved skirmish detection and clearing, matching a session token to one exact server address, and
 * building a performance report from any Dictionary.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "client/src/net/server_connection.hpp"
#include "client/src/net/storage.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/session_files.hpp"
#include "gd/tests/typed_text.hpp"

using namespace godot;
namespace et = engine::testing;
namespace tt = typed_text;
namespace gs = gd::session;
namespace pf = gd::session::player_files;
namespace fs = std::filesystem;

namespace player_files_test {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Reads raw bytes, whitespace included; a missing file leaves the stream failed and gives an
  // empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The typed text that load_settings gives when there is no directory or no settings file; optional
// settings that were never set appear as null.
constexpr const char* DEFAULTS =
    R"({"cameraSpeed": 1.0, "edgeScroll": true, "nation": "italians", "playerName": "Commander", )"
    R"("showHpBars": "damaged", "sound": true, "sessionToken": null, "sessionServer": null, )"
    R"("tipsDismissed": null, "music": null, "musicVolume": null, "shadows": null, "graphics": null, )"
    R"("showPerf": null, "supplyRings": null})";

}  // namespace player_files_test

struct PlayerFiles : ::testing::Test {
  et::Host host;
  // The process id keeps test processes that run at the same time out of each other's directories.
  fs::path dir = fs::temp_directory_path() / ("cv_player_files_" + std::to_string(::getpid()));
  String gdir;

  PlayerFiles() {
    // Clears whatever an earlier process with the same id may have left behind.
    fs::remove_all(dir);
    fs::create_directories(dir);
    gdir = gs::gstr(dir.string());
  }
  ~PlayerFiles() override { fs::remove_all(dir); }
  std::string file(const char* name) const { return player_files_test::read_file(dir / name); }
};

TEST_F(PlayerFiles, SettingsRoundTripAndRefusals) {
  using player_files_test::DEFAULTS;
  EXPECT_EQ(tt::typed(pf::load_settings("")), DEFAULTS);
  EXPECT_EQ(tt::typed(pf::load_settings(gdir)), DEFAULTS);

  // A file that held other values: the stored settings are the Dictionary's
  // over the defaults, written compact in the fixed member order.
  player_files_test::write_file(dir / "settings.v1.json",
                                R"({"playerName":"Old","music":true,"nation":"greeks"})");
  // The saved file is the given Dictionary over the defaults, not over the old file: the old
  // "music" is dropped and "nation" goes back to italians.
  pf::save_settings(gdir, tt::dict({{"playerName", "Ana"}}));
  EXPECT_EQ(
      file("settings.v1.json"),
      R"({"playerName":"Ana","nation":"italians","edgeScroll":true,"showHpBars":"damaged","cameraSpeed":1,"sound":true})");
  // The integer 2 is written as 2, the null "graphics" is left out, and "musicVolume" follows the
  // fixed members.
  pf::save_settings(gdir, tt::dict({{"cameraSpeed", 2}, {"musicVolume", 0.5}, {"graphics", Variant()}}));
  EXPECT_THAT(file("settings.v1.json"),
              ::testing::HasSubstr(R"("cameraSpeed":2,"sound":true,"musicVolume":0.5})"));
  const std::string kept = file("settings.v1.json");
  // Each of these has a wrong type or an unknown value; saving it must leave the file byte for
  // byte as it was.
  for (const Dictionary& bad : {tt::dict({{"graphics", "ultra"}}), tt::dict({{"edgeScroll", 1}}),
                                tt::dict({{"playerName", 5}}), tt::dict({{"showHpBars", "never"}})}) {
    pf::save_settings(gdir, bad);
    EXPECT_EQ(file("settings.v1.json"), kept) << tt::typed(bad);
  }
  // What load_settings gives reads back to the same settings.
  const Dictionary loaded = pf::load_settings(gdir);
  // Saving what was just loaded must change nothing, so load and save agree on every member.
  pf::save_settings(gdir, loaded);
  EXPECT_EQ(file("settings.v1.json"), kept);
  EXPECT_EQ(tt::typed(pf::load_settings(gdir)), tt::typed(loaded));

  player_files_test::write_file(dir / "settings.v1.json", R"({"nation":"atlanteans"})");
  // An unknown nation is replaced by the default when loading.
  EXPECT_EQ(tt::typed(Dictionary(pf::load_settings(gdir))["nation"]), "\"italians\"");
  pf::save_settings("", tt::dict({{"playerName", "Nobody"}}));
  // Saving with no directory writes nothing and reports nothing from the library.
  EXPECT_EQ(host.count(et::Origin::library), 0u);
}

TEST_F(PlayerFiles, ResumeMarkerAndSavedSkirmish) {
  struct Row {
    const char* content;
    bool resume;
  };
  // Only the exact text "1" counts as a resume marker; a trailing newline, "0" or an empty file
  // all read as false.
  for (const Row& r : {Row{"1", true}, Row{"1\n", false}, Row{"0", false}, Row{"", false}}) {
    player_files_test::write_file(dir / "resume.v1", r.content);
    EXPECT_EQ(pf::load_resume(gdir), r.resume) << r.content;
  }
  fs::remove(dir / "resume.v1");
  EXPECT_FALSE(pf::load_resume(gdir));
  pf::save_resume(gdir, true);
  EXPECT_TRUE(pf::load_resume(gdir));
  pf::save_resume(gdir, false);
  // Saving false removes the marker file rather than writing "0".
  EXPECT_FALSE(fs::exists(dir / "resume.v1"));

  // A damaged save is no save, and stays where it is.
  player_files_test::write_file(dir / "skirmish.v2.bin", "CVSKIRM\x1A garbage");
  EXPECT_FALSE(pf::has_saved_skirmish(gdir));
  EXPECT_TRUE(fs::exists(dir / "skirmish.v2.bin"));
  player_files_test::write_file(dir / "skirmish.v1.json", "{}");
  // Clearing removes both the v2 binary and the v1 JSON save; the second call finds nothing and
  // must still not fail.
  pf::clear_saved_skirmish(gdir);
  EXPECT_FALSE(fs::exists(dir / "skirmish.v2.bin"));
  EXPECT_FALSE(fs::exists(dir / "skirmish.v1.json"));
  pf::clear_saved_skirmish(gdir);
  EXPECT_FALSE(pf::has_saved_skirmish(""));
  EXPECT_FALSE(pf::load_resume(""));

  // With no directory nothing is touched.
  pf::save_resume("", true);
  pf::clear_saved_skirmish("");
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(host.count(et::Origin::library), 0u);
}

TEST_F(PlayerFiles, SessionTokenBelongsToOneExactAddress) {
  const std::string endpoint = client::net::server_url::default_endpoint();
  EXPECT_EQ(endpoint, "wss://play.corvanth.net/ws");
  EXPECT_EQ(client::net::server_url::server_url(nullptr), endpoint + "/p21s17");
  const Dictionary plain = tt::dict({{"sessionToken", "tok"}});
  const Dictionary pinned = tt::dict({{"sessionToken", "tok"}, {"sessionServer", "ws://127.0.0.1:9/ws"}});
  struct Row {
    Dictionary settings;
    std::string url;
    const char* token;
  };
  // A token is returned only when the URL equals the pinned sessionServer exactly, or equals the
  // default endpoint when nothing is pinned. Case, a leading space, a trailing slash or an added
  // path all give an empty token, and so does a token that is not a string.
  const Row rows[] = {
      {plain, endpoint, "tok"},
      {plain, endpoint + "/p21s17", ""},
      {plain, endpoint + "/", ""},
      {pinned, "ws://127.0.0.1:9/ws", "tok"},
      {pinned, endpoint, ""},
      {pinned, "WS://127.0.0.1:9/ws", ""},
      {pinned, " ws://127.0.0.1:9/ws", ""},
      {tt::dict({{"sessionServer", gs::gstr(endpoint)}}), endpoint, ""},
      {tt::dict({{"sessionToken", 5}}), endpoint, ""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(tt::typed(pf::session_token_for(r.settings, gs::gstr(r.url))),
              "\"" + std::string(r.token) + "\"")
        << tt::typed(r.settings) << " " << r.url;
}

TEST_F(PlayerFiles, PerformanceReportFromAnyDictionary) {
  const auto empty = gs::perf_of(Dictionary());
  // An empty Dictionary gives a default report whose render_scale is 0.
  EXPECT_EQ(empty, core::net::protocol::stat::Perf{.render_scale = 0});
  // Numbers become text for version and map_size, but the string "60" gives an fps_avg of 0, and
  // the integer 1 does not set shadows; only a boolean true does.
  const auto p = gs::perf_of(tt::dict({{"version", 3},
                                       {"os", "linux"},
                                       {"cpuThreads", 8},
                                       {"ramGb", 15.5},
                                       {"fpsAvg", "60"},
                                       {"shadows", 1},
                                       {"mapSize", 2.5}}));
  EXPECT_EQ(p.version, "3");
  EXPECT_EQ(p.os, "linux");
  EXPECT_EQ(p.cpu_threads, 8);
  EXPECT_EQ(p.ram_gb, 15.5);
  EXPECT_EQ(p.fps_avg, 0);
  EXPECT_FALSE(p.shadows);
  EXPECT_EQ(p.map_size, "2.5");
  EXPECT_TRUE(gs::perf_of(tt::dict({{"shadows", true}})).shadows);
  EXPECT_EQ(p.client_id, "");
}
