// The determinism guard: a match driven by commands that depend only on the
// seed, the tick and the world plays the same whether it runs through or is
// saved and restored on the way, and whatever the thread counts. Bodies are
// compared, not containers (those depend on the zstd version).
//
// Run time: four runs of a small map with four seats, 3000 ticks in all,
// and a crowded run of thirteen seats on a tiny map, 260 ticks; under 3 s
// here.

#include <gtest/gtest.h>

#include <tbb/global_control.h>
#include <mutex>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/convoy.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/rng.hpp"

namespace state_guard_test {

namespace {

namespace mm = core::match_::match;
namespace st = core::state;
namespace game = core::sim::game;
namespace cmd = core::sim::commands::cmd;
namespace msgpack = data::util::msgpack;
using Bytes = std::vector<std::uint8_t>;

constexpr double SAVE_AT = 300;
constexpr double END = 900;

game::GameSettings guard_settings(std::size_t seats, data::map::terrain::MapSize size) {
  game::GameSettings s = state_fixture::settings(seats, 11);
  s.map_size = size;
  s.tactics = true;
  s.depletion = core::sim::depletion::Depletion::moderate;
  return s;
}

// The living units and buildings of a slot, in creation order.
struct Own {
  std::vector<std::uint32_t> units, buildings;
};
Own own(const game::Game& g, std::int32_t slot) {
  Own o;
  for (const std::uint32_t id : g.units) {
    const auto& u = g.u(id);
    if (u.alive && u.owner == slot) o.units.push_back(id);
  }
  for (const std::uint32_t id : g.buildings) {
    const auto& b = g.b(id);
    if (b.alive && b.owner == slot) o.buildings.push_back(id);
  }
  return o;
}

// Every fifth tick, each seat gives one command chosen by a generator seeded
// from the tick: a restored match, at the same tick with the same world,
// gives the same commands.
void drive(mm::Match& m) {
  game::Game& g = m.game;
  if (static_cast<std::int64_t>(g.tick) % 5 != 0) return;
  auto rng = data::util::rng::Rng::create(g.tick * 7919 + 13);
  const auto pick = [&](const std::vector<std::uint32_t>& from) {
    return from.at(static_cast<std::size_t>(rng.next() * static_cast<double>(from.size())));
  };
  const auto some = [&](const std::vector<std::uint32_t>& from, std::size_t n) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < n && !from.empty(); ++i) out.push_back(pick(from));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  const double w = static_cast<double>(g.map.w), h = static_cast<double>(g.map.h);
  for (std::int32_t p = 0; p < static_cast<std::int32_t>(g.seats); ++p) {
    const Own o = own(g, p);
    if (o.units.empty() || o.buildings.empty()) continue;
    const Own foe = own(g, (p + 1) % static_cast<std::int32_t>(g.seats));
    const auto& home = g.b(o.buildings.front());
    const double kind = rng.next() * 10;
    if (kind < 2) {
      m.command(p, cmd::Move{.ids = some(o.units, 4), .x = rng.next() * w, .z = rng.next() * h});
    } else if (kind < 3 && !foe.units.empty()) {
      m.command(p, cmd::Attack{.ids = some(o.units, 3), .target = pick(foe.units)});
    } else if (kind < 4 && !g.nodes.empty()) {
      m.command(p, cmd::Gather{.ids = some(o.units, 2), .target = pick(g.nodes)});
    } else if (kind < 5) {
      static const char* const KINDS[] = {"farm", "barracks", "woodcutter", "granary"};
      m.command(p, cmd::Build{.ids = some(o.units, 2),
                              .building = KINDS[static_cast<int>(rng.next() * 4)],
                              .x = home.tx + rng.next() * 16 - 8,
                              .z = home.tz + rng.next() * 16 - 8});
    } else if (kind < 6) {
      static const char* const LINES[] = {"citizen", "spear", "bow"};
      m.command(p,
                cmd::Train{.building = pick(o.buildings), .unit = LINES[static_cast<int>(rng.next() * 3)]});
    } else if (kind < 7) {
      static const char* const TECHS[] = {"irrigation", "forestry", "iron_working", "supply"};
      m.command(
          p, cmd::Research{.building = pick(o.buildings), .tech = TECHS[static_cast<int>(rng.next() * 4)]});
    } else if (kind < 8) {
      m.command(p, cmd::Group{.ids = some(o.units, 5)});
    } else if (kind < 9) {
      m.command(p, cmd::Guard{.ids = some(o.units, 3), .target = pick(o.buildings)});
    } else {
      m.command(p,
                cmd::Trade{.resource = static_cast<data::data::types::Res>(static_cast<int>(rng.next() * 4)),
                           .action = rng.next() < 0.5 ? core::sim::commands::TradeAction::buy
                                                      : core::sim::commands::TradeAction::sell});
    }
  }
}

// Every 40 ticks each seat also sends all its units to one spot: with
// thirteen seats that is more requests than a tick's own searches take, so
// the rest are shared.
void rally(mm::Match& m) {
  game::Game& g = m.game;
  if (static_cast<std::int64_t>(g.tick) % 40 != 20) return;
  auto rng = data::util::rng::Rng::create(g.tick * 104729 + 7);
  const double x = rng.next() * g.map.w, z = rng.next() * g.map.h;
  for (std::int32_t p = 0; p < static_cast<std::int32_t>(g.seats); ++p) {
    const Own o = own(g, p);
    if (!o.units.empty()) m.command(p, cmd::Move{.ids = o.units, .x = x, .z = z});
  }
}

// Shared path calls made on this thread since `seen` was taken, and the
// groups they searched.
struct Shared {
  std::uint64_t seen = core::sim::convoy::last_call().number;
  std::uint64_t calls = 0;
  std::size_t served = 0;
  void note() {
    const auto& f = core::sim::convoy::last_call();
    if (f.number == seen) return;
    seen = f.number;
    ++calls;
    served += f.served;
  }
};

void run_to(mm::Match& m, double tick, Shared* shared = nullptr) {
  while (m.game.tick < tick) {
    drive(m);
    if (shared != nullptr) rally(m);
    m.game.step();
    if (shared != nullptr) shared->note();
  }
}

// The first key of the game record whose value differs, or "" when the
// bodies are equal.
std::string first_difference(const Bytes& a, const Bytes& b) {
  if (a == b) return "";
  const auto entries = [](const Bytes& body) {
    std::vector<std::pair<std::string, Bytes>> out;
    msgpack::Reader r(body);
    r.enter_map("a map");
    while (std::string(r.str()) != "game") r.skip();
    const std::size_t n = r.enter_map("a map");
    for (std::size_t i = 0; i < n; ++i) {
      std::string k(r.str());
      const std::size_t from = r.pos();
      r.skip();
      out.emplace_back(std::move(k), Bytes(body.begin() + static_cast<std::ptrdiff_t>(from),
                                           body.begin() + static_cast<std::ptrdiff_t>(r.pos())));
    }
    return out;
  };
  const auto ea = entries(a), eb = entries(b);
  for (std::size_t i = 0; i < std::min(ea.size(), eb.size()); ++i) {
    if (ea[i] != eb[i]) return "game record key \"" + ea[i].first + "\"";
  }
  return "outside the game record";
}

// The match restored from a container of `body`, saved at `tick`.
mm::Match restored(const Bytes& body, double tick) {
  st::RawState raw;
  raw.label = "0.1.0";
  raw.tick = tick;
  raw.body = body;
  raw.body_len = body.size();
  auto r = st::restore(raw.pack_level(3));
  if (auto* e = std::get_if<st::StateError>(&r)) ADD_FAILURE() << e->text();
  return std::move(std::get<mm::Match>(r));
}

struct Threads {
  std::size_t general;
  std::size_t paths;
};

TEST(StateGuard, SavedAndRestoredRunsMatchTheRunThrough) {
  // A human seat and a computer seat of each level: their records, and the
  // settings their levels give back on restore, must round trip too.
  game::GameSettings s = guard_settings(5, data::map::terrain::MapSize::small);
  const core::sim::player::AiLevel levels[] = {
      core::sim::player::AiLevel::easy, core::sim::player::AiLevel::moderate,
      core::sim::player::AiLevel::hard, core::sim::player::AiLevel::expert};
  for (std::size_t i = 0; i < 4; ++i) s.players[i + 1].ai = levels[i];
  Bytes at_save, at_end;
  std::vector<core::ai::ai::AiPlayer> ais_at_end;
  // Straight runs at two thread counts, restored runs at the other two.
  for (const Threads t : {Threads{1, 1}, Threads{8, 6}}) {
    const tbb::global_control general(tbb::global_control::max_allowed_parallelism, t.general);
    const core::sim::convoy::ScopedPool paths(t.paths);
    auto m = state_fixture::make(s);
    run_to(m, SAVE_AT);
    const Bytes save = state_fixture::body_of(m);
    run_to(m, END);
    const Bytes end = state_fixture::body_of(m);
    if (at_save.empty()) {
      at_save = save;
      at_end = end;
      const std::lock_guard<std::mutex> held(m.ai->lock);
      ais_at_end = m.ai->ais.ais;
    }
    EXPECT_EQ(first_difference(at_save, save), "") << "at " << SAVE_AT << ", " << t.general << "/" << t.paths;
    EXPECT_EQ(first_difference(at_end, end), "") << "at " << END << ", " << t.general << "/" << t.paths;
  }
  for (const Threads t : {Threads{1, 6}, Threads{8, 1}}) {
    const tbb::global_control general(tbb::global_control::max_allowed_parallelism, t.general);
    const core::sim::convoy::ScopedPool paths(t.paths);
    auto m = restored(at_save, SAVE_AT);
    EXPECT_EQ(first_difference(at_save, state_fixture::body_of(m)), "") << "restored, captured again";
    run_to(m, END);
    EXPECT_EQ(first_difference(at_end, state_fixture::body_of(m)), "")
        << "restored at " << SAVE_AT << ", " << t.general << "/" << t.paths;
    const std::lock_guard<std::mutex> held(m.ai->lock);
    EXPECT_EQ(m.ai->ais.ais.size(), 4U);
    EXPECT_TRUE(m.ai->ais.ais == ais_at_end) << "the computer players, their level's settings included";
  }
}

// Thirteen seats share paths on any map. Straight with one thread of each
// kind, restored with eight and six; the shared calls must have served
// groups before the save, after it, and after the restore.
TEST(StateGuard, CrowdedMatchSharesPathsAndRestoresToTheSameEnd) {
  constexpr double save_at = 100, end = 180;
  constexpr std::int32_t seats = 13;
  Bytes at_save, at_end;
  {
    const tbb::global_control general(tbb::global_control::max_allowed_parallelism, 1);
    const core::sim::convoy::ScopedPool paths(1);
    auto m = state_fixture::crowded(guard_settings(seats, data::map::terrain::MapSize::tiny));
    ASSERT_TRUE(core::sim::convoy::applies(m.game));
    // A company beside every capital, so that a rally asks for more paths
    // than a tick's own searches take.
    for (std::int32_t p = 0; p < seats; ++p) {
      const auto& capital = m.game.b(m.game.players[p].capital_ids.at(0));
      for (int i = 0; i < 8; ++i) {
        m.game.spawn_unit(p, m.game.players[p].variant_for("spear"), capital.tx + 5 + i % 4,
                          capital.tz + 4 + i / 4);
      }
    }
    Shared before;
    run_to(m, save_at, &before);
    at_save = state_fixture::body_of(m);
    Shared after;
    run_to(m, end, &after);
    at_end = state_fixture::body_of(m);
    EXPECT_GT(before.served, 0u) << before.calls << " shared calls before the save";
    EXPECT_GT(after.served, 0u) << after.calls << " shared calls after the save";
  }
  const tbb::global_control general(tbb::global_control::max_allowed_parallelism, 8);
  const core::sim::convoy::ScopedPool paths(6);
  auto m = restored(at_save, save_at);
  EXPECT_EQ(first_difference(at_save, state_fixture::body_of(m)), "") << "restored, captured again";
  Shared shared;
  run_to(m, end, &shared);
  EXPECT_GT(shared.served, 0u) << shared.calls << " shared calls after the restore";
  EXPECT_EQ(first_difference(at_end, state_fixture::body_of(m)), "") << "restored at " << save_at;
}

}  // namespace

}  // namespace state_guard_test
