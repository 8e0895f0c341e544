// Snapshots over whole matches with computer seats, the bundled battle and
// the diplomatic story: no viewer is ever sent what it may not see, the
// change-only snapshots add up to the full one, building them never
// changes the world, and their wire text is the same on every run and
// thread count.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/src/match_/match.hpp"
#include "core/src/match_/watch.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/player_setup.hpp"
#include "core/src/sim/pocket.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/state/codec.hpp"
#include "core/src/state/mod.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/util/fnv.hpp"
#include "data/tests/sanitized.hpp"

namespace snapshot_match_test {

namespace {

namespace game = core::sim::game;
namespace protocol = core::net::protocol;
namespace watch = core::match_::watch;
using core::match_::match::Match;

using sanitized::SANITIZED;

// Ticks of a whole run, fewer under the sanitizers.
long ticks(long plain) { return SANITIZED ? plain / 6 : plain; }

std::string repo_text(const std::string& path) {
  const std::string data_dir = CV_TEST_DATA_DIR;
  const std::string root = data_dir.substr(0, data_dir.size() - std::string("/core/tests/data").size());
  std::ifstream in(root + "/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Match made(const game::GameSettings& settings) {
  auto m = Match::try_new(settings, std::nullopt);
  if (auto* refused = std::get_if<std::string>(&m)) throw std::runtime_error(*refused);
  return std::move(std::get<Match>(m));
}

// One of the bundled runs: a match and the commands of its script by tick.
struct Bundled {
  std::string name;
  game::GameSettings settings;
  std::vector<std::pair<double, game::PendingCommand>> script{};
  long ticks = 0;
};

// Four seats on a small continental map, the last three computer players
// (as `cv match --players 4 --ai 3`).
Bundled computer_seats(long n) {
  game::GameSettings s;
  s.seed = 1;
  s.map_type = data::map::terrain::MapType::continental;
  s.map_size = data::map::terrain::MapSize::small;
  for (int i = 0; i < 4; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "Player " + std::to_string(i + 1);
    seat.team = i;
    if (i > 0) seat.ai = core::sim::player::AiLevel::moderate;
    s.players.push_back(seat);
  }
  return {.name = "computer seats", .settings = s, .ticks = n};
}

Bundled from_file(const std::string& name, const std::string& settings, const std::string& script, long n) {
  const game::LocalSettings read = game::read_local_settings(repo_text(settings));
  if (!read.settings) throw std::runtime_error(read.error);
  Bundled run{.name = name, .settings = *read.settings, .ticks = n};
  if (!script.empty()) {
    for (const auto& e : nlohmann::json::parse(repo_text(script))) {
      auto command = core::sim::commands::read_command(e.at("command").dump());
      if (!command.command) throw std::runtime_error(command.error);
      run.script.emplace_back(
          e.at("tick").get<double>(),
          game::PendingCommand{std::move(*command.command), e.at("player").get<std::int32_t>()});
    }
  }
  return run;
}

std::vector<Bundled> runs() {
  return {computer_seats(ticks(3000)),
          from_file("opening", "tools/cv/scenarios/opening.json", "", ticks(3000)),
          from_file("diplomacy", "examples/diplomacy.json", "examples/diplomacy_commands.json", ticks(1500)),
          from_file("air_sea", "tools/cv/scenarios/air_sea.json", "tools/cv/scenarios/air_sea_commands.json",
                    ticks(1500))};
}

// Steps the run, calling `each` after every step.
template <class F>
void play(Match& m, const Bundled& run, F&& each) {
  std::size_t next = 0;
  while (next < run.script.size() && run.script[next].first < m.game.tick) ++next;
  for (long t = 0; t < run.ticks; ++t) {
    for (; next < run.script.size() && run.script[next].first == m.game.tick; ++next)
      m.game.pending_commands.push_back(run.script[next].second);
    m.game.step();
    each();
  }
}

// What a client would hold after applying a viewer's snapshots.
struct Fold {
  std::map<std::uint32_t, protocol::UnitRec> units;
  std::map<std::uint32_t, protocol::BuildingRec> buildings;
  std::map<std::uint32_t, std::string> cities;
  std::map<std::int32_t, std::pair<std::string, std::int32_t>> countries;

  void apply(const protocol::Snapshot& s) {
    if (s.full) *this = Fold{};
    if (s.u)
      for (const auto& r : *s.u) units.insert_or_assign(r.id, r);
    if (s.b)
      for (const auto& r : *s.b) buildings.insert_or_assign(r.id, r);
    if (s.rm) {
      for (const std::uint32_t id : *s.rm) {
        units.erase(id);
        buildings.erase(id);
      }
    }
    if (s.cn)
      for (const auto& [id, name] : *s.cn) cities.insert_or_assign(id, name);
    if (s.co)
      for (const auto& [p, name, the] : *s.co) countries.insert_or_assign(p, std::pair{name, the});
  }
};

TEST(SnapshotMatch, NoViewerSeesTooMuchAndTheChangesAddUpToAFullSnapshot) {
  for (const Bundled& run : runs()) {
    SCOPED_TRACE(run.name);
    Match m = made(run.settings);
    watch::SnapshotWatch w(m);
    std::map<std::int32_t, Fold> folds;
    w.on_snapshot = [&](std::int32_t viewer, const protocol::Snapshot& s, const std::string&) {
      folds[viewer].apply(s);
    };
    std::size_t compared = 0;
    play(m, run, [&] {
      const auto breach = w.after_tick(m);
      ASSERT_FALSE(breach) << "tick " << breach->tick << " viewer " << breach->viewer << " id " << breach->id;
      if (std::fmod(m.game.tick, 500) != 0) return;
      for (const auto& v : w.sizes) {
        core::net::snapshot::SnapshotView copy = m.view(v.viewer);
        const protocol::Snapshot full = copy.build(m.game, true);
        Fold want;
        want.apply(full);
        const Fold& got = folds[v.viewer];
        EXPECT_EQ(got.units, want.units) << "viewer " << v.viewer << " tick " << m.game.tick;
        EXPECT_EQ(got.buildings, want.buildings) << "viewer " << v.viewer << " tick " << m.game.tick;
        EXPECT_EQ(got.countries, want.countries) << "viewer " << v.viewer;
        for (const auto& [id, name] : want.cities) EXPECT_EQ(got.cities.at(id), name) << "city " << id;
        ++compared;
      }
    });
    if (run.ticks >= 500) {
      EXPECT_GE(compared, w.sizes.size() * static_cast<std::size_t>(run.ticks / 500 - 1));
    }
  }
}

// ---------------------------------------------------------------- the client mirror

namespace cw = core::net::client_world;

cw::ClientWorld mirror_of(protocol::GameInit init) {
  auto made = cw::ClientWorld::create(std::move(init));
  if (auto* refused = std::get_if<std::string>(&made)) throw std::runtime_error(*refused);
  return std::move(std::get<cw::ClientWorld>(made));
}

using watch::mirror_difference;

// A seat's renameCountry command at a tick.
std::pair<double, game::PendingCommand> rename(double tick, std::int32_t seat, const std::string& name) {
  auto command =
      core::sim::commands::read_command(nlohmann::json{{"c", "renameCountry"}, {"name", name}}.dump());
  if (!command.command) throw std::runtime_error(command.error);
  return {tick, game::PendingCommand{std::move(*command.command), seat}};
}

TEST(SnapshotMatch, MirrorOfEverySnapshotEqualsTheMirrorOfOneFullSnapshot) {
  // The computer seats play on into the second age: the own player's
  // modifiers, which grow with the age, must follow it through the changes.
  // Two of them rename their countries, one with the article, and their
  // woodcutters clear forest.
  std::vector<Bundled> all = runs();
  all.front().ticks = ticks(6000);
  all.front().settings.depletion = core::sim::depletion::Depletion::fast;
  all.front().script = {rename(333, 0, "the Corvanth Marches"), rename(777, 2, "Velmora")};
  for (const Bundled& run : all) {
    SCOPED_TRACE(run.name);
    Match m = made(run.settings);
    watch::SnapshotWatch w(m);
    watch::MirrorCheck mirrors(m, w);
    // Checks that fall between whole seconds and on every place in the
    // second, besides those at whole seconds.
    mirrors.every = 83;
    // Through the wire, as a client receives them.
    w.on_snapshot = [&](std::int32_t viewer, const protocol::Snapshot&, const std::string& wire) {
      mirrors.apply(viewer, wire);
    };
    std::size_t compared = 0;
    play(m, run, [&] {
      mirrors.now += 100;
      w.after_tick(m);
      mirrors.after_tick(m);
      if (std::fmod(m.game.tick, 500) != 0) return;
      for (std::size_t i = 0; i < mirrors.viewers.size(); ++i) {
        const std::int32_t viewer = mirrors.viewers[i];
        const cw::ClientWorld& got = mirrors.worlds[i];
        // What the mirror holds is what the viewer may see, where it is.
        for (const cw::CUnit& u : got.units) {
          EXPECT_TRUE(watch::may_see(m.game, viewer, u.id)) << "unit " << u.id;
        }
        for (const std::uint32_t id : m.game.units) {
          if (!watch::may_see(m.game, viewer, id)) continue;
          const cw::CUnit* mirrored = got.units.get(id);
          ASSERT_NE(mirrored, nullptr) << "viewer " << viewer << " unit " << id;
          const auto& real = m.game.u(id);
          EXPECT_LE(std::abs(mirrored->x - real.x), 1.0 / 128) << "unit " << id;
          EXPECT_LE(std::abs(mirrored->z - real.z), 1.0 / 128) << "unit " << id;
        }
        EXPECT_EQ(got.territory, m.game.territory.owner) << "viewer " << viewer;
        ++compared;
      }
    });
    for (std::size_t i = 0; i < mirrors.viewers.size(); ++i)
      EXPECT_EQ(mirrors.differences[i], "") << "viewer " << mirrors.viewers[i];
    EXPECT_GE(mirrors.checks, static_cast<std::uint64_t>(run.ticks / 83));
    if (run.ticks >= 500) {
      EXPECT_GE(compared, w.sizes.size() * static_cast<std::size_t>(run.ticks / 500 - 1));
    }
    if (run.name == "computer seats") {
      // Every viewer learnt both names and saw forest cleared.
      for (const cw::ClientWorld& got : mirrors.worlds) {
        if (!SANITIZED) {
          EXPECT_GT(std::ranges::count(got.cleared, 1), 0);  // from tick 2570
        }
        EXPECT_EQ(got.players.at(0).info.country, "Corvanth Marches");
        EXPECT_TRUE(got.players.at(0).info.the);
        EXPECT_EQ(got.players.at(2).info.country, "Velmora");
      }
    }
  }
}

// The check itself: each thing it guards, broken in a copy of a followed
// mirror that agrees with a full snapshot, is reported.
TEST(SnapshotMatch, TheMirrorCheckReportsWhatItGuards) {
  const Bundled run = computer_seats(ticks(600));
  Match m = made(run.settings);
  watch::SnapshotWatch w(m);
  watch::MirrorCheck mirrors(m, w);
  w.on_snapshot = [&](std::int32_t viewer, const protocol::Snapshot&, const std::string& wire) {
    mirrors.apply(viewer, wire);
  };
  play(m, run, [&] {
    mirrors.now += 100;
    w.after_tick(m);
  });
  const std::size_t seat = 0, spectator = mirrors.viewers.size() - 1;
  ASSERT_EQ(mirrors.viewers[spectator], -1);
  const auto fresh = [&](std::size_t i) {
    core::net::snapshot::SnapshotView copy = m.view(mirrors.viewers[i]);
    cw::ClientWorld made = mirror_of(mirrors.starts[i]);
    made.apply(copy.build(m.game, true), mirrors.now);
    return made;
  };
  const cw::ClientWorld fresh_seat = fresh(seat), fresh_spectator = fresh(spectator);
  ASSERT_EQ(mirror_difference(mirrors.worlds[seat], fresh_seat), "");
  ASSERT_EQ(mirror_difference(mirrors.worlds[spectator], fresh_spectator), "");
  ASSERT_EQ(watch::opinion_difference(mirrors.worlds[seat], m.view(0)), "");

  // Something to break: a building of the seat's own, another's, a forest
  // tile not cleared, a resource node not under that other building.
  const cw::ClientWorld& seen = mirrors.worlds[spectator];
  std::uint32_t own = 0, foreign = 0;
  for (const cw::CBuilding& b : seen.buildings) {
    if (own == 0 && b.owner == 0) own = b.id;
    if (foreign == 0 && b.owner == 1) foreign = b.id;
  }
  ASSERT_NE(own, 0u);
  ASSERT_NE(foreign, 0u);
  const cw::CBuilding& other = *seen.buildings.get(foreign);
  const auto uncleared = std::ranges::find(mirrors.worlds[seat].cleared, 0);
  const auto tile = static_cast<std::size_t>(uncleared - mirrors.worlds[seat].cleared.begin());
  std::uint32_t node = 0;
  std::size_t away = 0;  // a tile outside the other building
  for (const auto& [id, n] : seen.nodes) {
    const auto side = static_cast<std::int32_t>(other.size);
    if (n.tx < other.tx || n.tx >= other.tx + side || n.tz < other.tz || n.tz >= other.tz + side) {
      node = id;
      away = static_cast<std::size_t>(n.tz) * seen.map.w + static_cast<std::size_t>(n.tx);
      break;
    }
  }
  ASSERT_NE(node, 0u);
  const std::string o = std::to_string(own), f = std::to_string(foreign);
  const auto remember = [](cw::ClientWorld& c, std::uint32_t id) {
    c.buildings.get_mut(id)->remembered = true;
  };
  struct Case {
    std::string_view what;
    std::size_t viewer;
    std::function<void(cw::ClientWorld&)> breaks;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"cleared forest", seat, [&](cw::ClientWorld& c) { c.cleared[tile] = 1; },
       "cleared: 1 tiles, the first " + std::to_string(tile)},
      {"one of the viewer's own remembered", seat, [&](cw::ClientWorld& c) { remember(c, own); },
       "remembered building " + o + ": of the viewer's team"},
      {"a remembered one in sight", spectator, [&](cw::ClientWorld& c) { remember(c, foreign); },
       "remembered building " + f + ": in sight"},
      {"a grid cell off a remembered one", spectator,
       [&](cw::ClientWorld& c) {
         remember(c, foreign);
         c.building_grid.at(away) = foreign;
       },
       "remembered building " + f + ": named by 1 grid tiles outside it, the first " + std::to_string(away)},
      {"a deposit linked to a remembered one elsewhere", spectator,
       [&](cw::ClientWorld& c) {
         remember(c, foreign);
         c.nodes.find(node).value().building = foreign;
       },
       "node " + std::to_string(node) + ": linked to remembered building " + f +
           ", which does not stand on it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cw::ClientWorld broken = mirrors.worlds[c.viewer];
    c.breaks(broken);
    EXPECT_THAT(mirror_difference(broken, c.viewer == seat ? fresh_seat : fresh_spectator),
                testing::HasSubstr(c.message));
  }
  // An opinion the view never sent, or one it sent and the mirror lost.
  cw::ClientWorld broken = mirrors.worlds[seat];
  broken.opinions.insert_or_assign(99, cw::COpinion{.value = 5});
  EXPECT_EQ(watch::opinion_difference(broken, m.view(0)),
            "opinion of 99: only in the followed mirror (against the last sent)");
  if (!mirrors.worlds[seat].opinions.empty()) {
    broken = mirrors.worlds[seat];
    const std::int32_t first = broken.opinions.begin()->first;
    broken.opinions.erase(first);
    EXPECT_EQ(
        watch::opinion_difference(broken, m.view(0)),
        "opinion of " + std::to_string(first) + ": missing from the followed mirror (against the last sent)");
  }
}

// The turns that long matches take late, brought forward: a nation adopts a
// faith, loses its only city and falls (its mirror drops the city it owned,
// then, fallen, sees it again), rises again from a captive of its people
// (revived below the oil age after seeing all the oil), and a rising takes
// a reserve slot with its parent's faith. Every mirror, followed snapshot by
// snapshot, equals one of a full snapshot at every check, field by field.
TEST(SnapshotMatch, MirrorsHoldThroughACaptureAFallARevivalAndARising) {
  game::GameSettings s = computer_seats(0).settings;
  s.seed = 3;
  s.tactics = true;
  s.rebellions = game::Rebellions::on;
  s.start_age = 3;
  Match m = made(s);
  game::Game& g = m.game;
  watch::SnapshotWatch w(m);
  watch::MirrorCheck mirrors(m, w);
  w.on_snapshot = [&](std::int32_t viewer, const protocol::Snapshot&, const std::string& wire) {
    mirrors.apply(viewer, wire);
  };
  const auto owned = [&](std::int32_t owner, std::string_view type) {
    std::vector<std::uint32_t> ids;
    for (const std::uint32_t id : g.buildings) {
      const auto* b = g.ents.find_building(id);
      if (b != nullptr && b->alive && b->owner == owner && b->typ == type) ids.push_back(id);
    }
    return ids;
  };
  const auto units_of = [&](std::int32_t owner, std::string_view type) {
    std::vector<std::uint32_t> ids;
    for (const std::uint32_t id : g.units) {
      const auto* u = g.unit(id);
      if (u != nullptr && u->alive && u->owner == owner && (type.empty() || u->typ == type))
        ids.push_back(id);
    }
    return ids;
  };
  std::uint32_t taken = 0;
  std::int32_t rising = -1;
  for (long t = 0; t < 1000; ++t) {
    // Before the step: a city taken in a step leaves its old owner's sight
    // in the same step's fog, as a capture by the meter does.
    if (g.tick == 100) {
      g.players[0].faith = core::state::codec::intern("hinduism");
      g.faith_version += 1;
    } else if (g.tick == 200) {
      // Seat 1 keeps no eye on its city: taken, it leaves the seat's sight.
      // One citizen, far away, keeps the seat alive.
      const std::vector<std::uint32_t> cities = owned(1, "city");
      ASSERT_EQ(cities.size(), 1u);
      taken = cities.front();
      const std::vector<std::uint32_t> people = units_of(1, "");
      ASSERT_FALSE(people.empty());
      for (std::size_t i = 1; i < people.size(); ++i) g.kill_unit(people[i], -1);
      const auto w_ = static_cast<std::int64_t>(g.map.w);
      const std::int32_t far = g.nav.nearest_free_land(12, static_cast<double>(g.map.w) - g.b(taken).x,
                                                       static_cast<double>(g.map.h) - g.b(taken).z);
      ASSERT_GE(far, 0);
      g.um(people.front()).x = static_cast<double>(far % w_) + 0.5;
      g.um(people.front()).z = static_cast<double>(far / w_) + 0.5;
      for (const std::uint32_t id : g.buildings) {
        const auto* b = g.ents.find_building(id);
        if (b != nullptr && b->alive && b->owner == 1 && id != taken) g.destroy_building(id, -1);
      }
      core::sim::systems::capture_city(g, taken, 2, core::sim::systems::CaptureMode::force);
    } else if (g.tick == 300) {
      core::sim::systems::defeat_player(g, 1);
    } else if (g.tick == 400) {
      const std::vector<std::uint32_t> citizens = units_of(0, "citizen");
      ASSERT_FALSE(citizens.empty());
      auto& captive = g.um(citizens.front());
      captive.captured_at = g.tick;
      captive.origin = 1;
      core::sim::rebellion::begin_rising(g, 0, captive.id);
      ASSERT_TRUE(g.players[1].alive) << "revived";
      ASSERT_LT(g.players[1].age, 6);
    } else if (g.tick == 600) {
      rising = core::sim::rebellion::dev_rising(g, 0);
      ASSERT_GE(rising, 4) << "a reserve slot";
    }
    g.step();
    mirrors.now += 100;
    EXPECT_FALSE(w.after_tick(m));
    if (std::fmod(g.tick, 50) == 0) mirrors.compare(m);
    if (g.tick == 250) {
      ASSERT_EQ(mirrors.worlds.at(1).buildings.get(taken), nullptr) << "dropped by seat 1";
    } else if (g.tick == 350) {
      ASSERT_NE(mirrors.worlds.at(1).buildings.get(taken), nullptr) << "fallen, it sees all";
    }
  }
  for (std::size_t i = 0; i < mirrors.viewers.size(); ++i)
    EXPECT_EQ(mirrors.differences[i], "") << "viewer " << mirrors.viewers[i];
  EXPECT_EQ(g.b(taken).owner, 2);
  EXPECT_EQ(std::string_view(g.players.at(static_cast<std::size_t>(rising)).faith), "hinduism");
}

// In a revealed match the mirror knows everything the placement rules read,
// so seat 0's mirror must answer as the simulation's own check does. The
// check against walling units in runs on both sides with texts of their
// own (a hint before the order, a warning after it): it counts as a refusal
// on both, its text aside.
TEST(SnapshotMatch, MirrorPlacementMatchesTheSimulation) {
  // At least one check at a whole 500 ticks, sanitized builds included.
  Bundled run = computer_seats(std::max(ticks(1500), 500L));
  run.settings.reveal = game::RevealMode::revealed;
  Match m = made(run.settings);
  watch::SnapshotWatch w(m);
  cw::ClientWorld mirror = mirror_of(m.init(0));
  double now = 0;
  w.on_snapshot = [&](std::int32_t viewer, const protocol::Snapshot& s, const std::string&) {
    if (viewer == 0) mirror.apply(s, now);
  };
  std::size_t checked = 0;
  play(m, run, [&] {
    now += 100;
    w.after_tick(m);
    if (std::fmod(m.game.tick, 500) != 0) return;
    const auto& me = m.game.players.at(0);
    const core::sim::placement::PlacementContext ctx{.camp = std::nullopt,
                                                     .age = me.age,
                                                     .city_limit = std::max(1.0, me.mods.city_limit),
                                                     .farms_per_city = me.mods.farms_per_city + 5,
                                                     .player = 0};
    for (const auto& [type, def] : data::data::buildings::BUILDING_DEFS()) {
      if (def->age > me.age) continue;
      for (double z = 2.5; z < static_cast<double>(m.game.map.h); z += 7) {
        for (double x = 2.5; x < static_cast<double>(m.game.map.w); x += 7) {
          auto want =
              core::sim::placement::check_placement(core::sim::placement::GameView(m.game), ctx, type, x, z);
          if (want.ok && !def->walkable.value_or(false) &&
              core::sim::pocket::would_trap_units(m.game, want.tx, want.tz, def->size))
            want.ok = false, want.reason = "walled";
          auto got = mirror.check_placement(type, x, z);
          if (got.reason == "It would wall units in") got.reason = "walled";
          EXPECT_EQ(got.ok, want.ok) << type << " at " << x << ", " << z << " tick " << m.game.tick;
          EXPECT_EQ(got.reason, want.reason) << type << " at " << x << ", " << z;
          EXPECT_EQ(std::pair(got.tx, got.tz), std::pair(want.tx, want.tz)) << type;
          ++checked;
        }
      }
    }
  });
  EXPECT_GT(checked, 0u);
}

std::vector<std::uint8_t> body_of(const Match& m) { return core::state::capture(m).body; }

TEST(SnapshotMatch, BuildingSnapshotsNeverChangesTheWorld) {
  for (const Bundled& run : runs()) {
    SCOPED_TRACE(run.name);
    Match plain = made(run.settings);
    play(plain, run, [] {});
    Match watched = made(run.settings);
    watch::SnapshotWatch w(watched);
    play(watched, run, [&] { w.after_tick(watched); });
    EXPECT_EQ(core::sim::digest::world_digest(watched.game), core::sim::digest::world_digest(plain.game));
    EXPECT_EQ(body_of(watched), body_of(plain));
  }
}

// The FNV-1a 64 of each viewer's stream of wire texts.
std::vector<std::uint64_t> stream_hashes(const Bundled& run, int threads) {
  tbb::task_arena arena(threads);
  std::vector<std::uint64_t> out;
  arena.execute([&] {
    Match m = made(run.settings);
    watch::SnapshotWatch w(m);
    std::map<std::int32_t, data::util::fnv::Fnv> streams;
    w.on_snapshot = [&](std::int32_t viewer, const protocol::Snapshot&, const std::string& wire) {
      streams[viewer].bytes(wire.data(), wire.size());
    };
    play(m, run, [&] { w.after_tick(m); });
    for (const auto& [viewer, f] : streams) out.push_back(f.h);
  });
  return out;
}

TEST(SnapshotMatch, WireStreamsAreTheSameOnEveryRunAndThreadCount) {
  for (Bundled run : runs()) {
    SCOPED_TRACE(run.name);
    run.ticks = std::min(run.ticks, ticks(1200));
    const std::vector<std::uint64_t> one = stream_hashes(run, 1);
    EXPECT_EQ(stream_hashes(run, 1), one);
    EXPECT_EQ(stream_hashes(run, 4), one);
  }
}

}  // namespace

}  // namespace snapshot_match_test
