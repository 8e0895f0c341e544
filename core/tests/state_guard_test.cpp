// The determinism guard: a match driven by commands that depend only on the
// seed, the tick and the world plays the same whether it runs through or is
// saved and restored on the way, and whatever the thread counts. Bodies are
// compared, not containers (those depend on the zstd version).
//
// Run time: four runs of a small map with four seats, 3000 ticks in all,
// under 2 s here and well under 20 s under AddressSanitizer.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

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

void run_to(mm::Match& m, double tick) {
  while (m.game.tick < tick) {
    drive(m);
    m.game.step();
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

mm::Match restored(const Bytes& container) {
  auto r = st::restore(container);
  if (auto* e = std::get_if<st::StateError>(&r)) ADD_FAILURE() << e->text();
  return std::move(std::get<mm::Match>(r));
}

struct Threads {
  std::size_t general;
  std::size_t paths;
};

TEST(StateGuard, SavedAndRestoredRunsMatchTheRunThrough) {
  const game::GameSettings s = guard_settings(4, data::map::terrain::MapSize::small);
  Bytes at_save, at_end;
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
    }
    EXPECT_EQ(first_difference(at_save, save), "") << "at " << SAVE_AT << ", " << t.general << "/" << t.paths;
    EXPECT_EQ(first_difference(at_end, end), "") << "at " << END << ", " << t.general << "/" << t.paths;
  }
  for (const Threads t : {Threads{1, 6}, Threads{8, 1}}) {
    const tbb::global_control general(tbb::global_control::max_allowed_parallelism, t.general);
    const core::sim::convoy::ScopedPool paths(t.paths);
    st::RawState raw;
    raw.label = "0.1.0";
    raw.tick = SAVE_AT;
    raw.body = at_save;
    raw.body_len = at_save.size();
    auto m = restored(raw.pack_level(3));
    EXPECT_EQ(first_difference(at_save, state_fixture::body_of(m)), "") << "restored, captured again";
    run_to(m, END);
    EXPECT_EQ(first_difference(at_end, state_fixture::body_of(m)), "")
        << "restored at " << SAVE_AT << ", " << t.general << "/" << t.paths;
  }
}

}  // namespace
