// The bundled air, sea and missile scenario (tools/cv/scenarios/air_sea.json
// with its commands file air_sea_commands.json): the launch in the commands
// file names the silos the scenario creates and aims at a point that both
// of the defender's interceptor batteries cover, at a tick when aircraft
// are aloft.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/src/match_/match.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace air_sea_scenario_test {

namespace {

namespace game = core::sim::game;
using core::match_::match::Match;

// Reads a scenario file whole, in binary. The tools directory is found by dropping the trailing
// "/core/tests/data" from CV_TEST_DATA_DIR, so that macro must end in exactly that suffix. The
// stream is not checked after opening, so a missing file gives an empty string here.
std::string scenario_text(const std::string& name) {
  const std::string data_dir = CV_TEST_DATA_DIR;
  // For example, "/src/core/tests/data" loses its last 16 characters and becomes "/src", and the
  // file is then read from "/src/tools/cv/scenarios/<name>".
  const std::string root = data_dir.substr(0, data_dir.size() - std::string("/core/tests/data").size());
  std::ifstream in(root + "/tools/cv/scenarios/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Turns both failure paths into exceptions carrying the reader's or the constructor's message: a
// settings read that yields no settings, and a Match::try_new that returns a string instead of a
// Match.
Match scenario_match() {
  game::LocalSettings read = game::read_local_settings(scenario_text("air_sea.json"));
  if (!read.settings) throw std::runtime_error(read.error);
  auto made = Match::try_new(*read.settings, std::nullopt);
  if (auto* refused = std::get_if<std::string>(&made)) throw std::runtime_error(*refused);
  return std::move(std::get<Match>(made));
}

// Keeps only alive buildings of the given owner and type, in the order they appear in g.buildings.
// That order matters, because the launch's building list is compared to this vector as a whole.
std::vector<std::uint32_t> buildings_of(const game::Game& g, std::int32_t owner, std::string_view type) {
  std::vector<std::uint32_t> out;
  for (const auto id : g.buildings) {
    if (g.b(id).alive && g.b(id).owner == owner && g.b(id).typ == type) out.push_back(id);
  }
  return out;
}

TEST(AirSeaScenario, TheLaunchNamesTheSilosAndAimsWhereBothBatteriesCover) {
  const Match m = scenario_match();
  const game::Game& g = m.game;
  const auto silos = buildings_of(g, 0, "missile_silo");
  const auto shields = buildings_of(g, 1, "interceptor");
  // Lists every building's id, type, owner and x,z position, and is attached to each failing check
  // below so a changed scenario can be diagnosed from the output.
  std::string where;
  for (const auto id : g.buildings) {
    where += std::to_string(id) + " " + std::string(g.b(id).typ) + " owner " + std::to_string(g.b(id).owner) +
             " at " + data::util::js::num_to_string(g.b(id).x) + "," +
             data::util::js::num_to_string(g.b(id).z) + "\n";
  }
  ASSERT_EQ(silos.size(), 2U) << where;
  ASSERT_EQ(shields.size(), 2U) << where;
  const nlohmann::json script = nlohmann::json::parse(scenario_text("air_sea_commands.json"));
  int launches = 0;
  for (const auto& entry : script) {
    // Each script entry's "command" object is dumped back to text and parsed by the game's own
    // command reader, so any entry the reader rejects fails the test.
    const auto read = core::sim::commands::read_command(entry.at("command").dump());
    ASSERT_TRUE(read.command) << read.error;
    const auto* launch = std::get_if<core::sim::commands::cmd::Launch>(&*read.command);
    if (launch == nullptr) continue;
    ++launches;
    EXPECT_EQ(entry.at("player").get<int>(), 0);
    EXPECT_EQ(launch->buildings, silos) << where;
    for (const auto id : shields) {
      // Both interceptors must lie within 18 tiles of the launch point, measured with the same
      // hypot the simulation uses.
      EXPECT_LE(data::util::js::hypot(g.b(id).x - launch->x, g.b(id).z - launch->z), 18) << where;
    }
  }
  // Exactly one launch is expected across the whole commands file.
  EXPECT_EQ(launches, 1);
}

}  // namespace

}  // namespace air_sea_scenario_test
