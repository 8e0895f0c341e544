// What the computer players' planning costs.
//
// Expedition targets: one `expedition_targets` call (the land-mass table,
// the unexplored estimates and the water search to every candidate) on a
// generated archipelago map, large (288 x 288) and huge (640 x 640), fixed
// seed, for a player that has seen nothing, from the water by its start
// where its dock would stand, its home island left out. Reports the calls
// per second, the targets found and the heap allocations per call (this
// file's operator new counts them).
//
// Think step: µs per `AiPlayer::tick` of the computer player of slot 0 on an
// economy tick, a military tick and an idle tick, in a large continental
// match of 8 computer seats with 200 units each (fixed seed). A turn tick
// refreshes the roster index first; every step marks the roster stale, as a
// unit that came or went in play would, so that each refresh has work. The turns themselves are counted
// as the planners land.
//
// Diplomat: µs per `Diplomat::think` of slot 0 with every timer due, in a
// world of 8 seats and one of 24 slots (12 seats and their 12 reserve
// slots), every seat met long ago, a few wars, a few memories per pair, and
// a computer player's side that answers fixed values (every home 30 tiles
// away on the same land, 20 soldiers, a reserve of 100 each); the 24-slot
// world also with the tactics setting on a ransom and union turn, so that
// every initiative is due. And µs per `Diplomat::answer_proposal` of a proposal
// of each kind in the 8-seat world.
//
// Economy turn: CPU µs per `AiCore::economy` call (mean and worst over
// every seat's turns from tick 3000 to 3600, the turns of real play: the
// world steps between them) in continental matches of 4 and 8 moderate
// computer seats on medium and large maps (fixed seed, rebellions off),
// with the heap allocations per turn; and the same at 4 and 8 seats on the
// medium map from tick 12000, when the seats have grown into the second age
// with libraries, research and a long building plan.
//
// Military turn: CPU µs per `AiCore::military` call (mean and worst over
// every seat's turns from tick 6000 to 7200, when the first waves are out)
// in continental matches of 4 and 8 hard computer seats on a medium map and
// an archipelago of 8 on a large one, all at war from the start (fixed
// seed, high resources, rebellions off), with the heap allocations per
// turn; on the archipelago also the worst `sea_plan` of any seat after
// those turns (its landing plan against every enemy building in reach).
// The continental matches also start in age 7, where silos, bombers and
// patriots join the turn.
//
// Sites abroad: µs per `overseas_city_site` and per `holdings` (its cache
// emptied) of slot 0 with a city and a dock by its start on the large
// archipelago map, every forest tile holding wood.
//
// Home queries: µs of a first `geography` and a first `coast` (their caches
// emptied before each call) of slot 0 in the large 8-seat match, with a
// finished dock of slot 0 on the sea nearest its capital.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/diplomacy.hpp"
#include "core/src/ai/expedition.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/player_setup.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace game = core::sim::game;
namespace ex = core::ai::expedition;
namespace t = data::map::terrain;
using core::sim::nav::Domain;

constexpr std::uint32_t SEED = 20240611;

// `seats` computer seats of one level, each its own team.
void add_computer_seats(game::GameSettings& s, std::int32_t seats, core::sim::player::AiLevel level) {
  for (std::int32_t i = 0; i < seats; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "AI " + std::to_string(i);
    seat.team = i;
    seat.ai = level;
    s.players.push_back(std::move(seat));
  }
}

struct Archipelago {
  game::Game g;
  std::int64_t start = -1;
  data::util::OrderedSet<std::int32_t> home;
};

Archipelago& archipelago(t::MapSize size) {
  static std::map<t::MapSize, Archipelago> made;
  auto it = made.find(size);
  if (it != made.end()) return it->second;
  data::map::mapgen::MapGenOptions o;
  o.map_type = t::MapType::archipelago;
  o.size = size;
  o.players = 4;
  o.seed = SEED;
  o.rares = ::data::data::nations::rare_resource_ids();
  Archipelago a{.g = game::Game::bare({}, data::map::mapgen::generate_map(o)), .start = -1, .home = {}};
  core::sim::player::Player p;
  a.g.players.push_back(p);
  a.g.vision.emplace(0, core::sim::vision::VisionGrid(a.g.map.w, a.g.map.h, false));
  const t::Start s = a.g.map.starts.at(0);
  a.start = a.g.nav.nearest_passable(Domain::sea, 0, 40, s.x, s.z);
  a.home.insert(static_cast<std::int32_t>(a.g.mass_near(s.x, s.z, 4)));
  return made.emplace(size, std::move(a)).first->second;
}

t::MapSize size_arg(const benchmark::State& state) { return static_cast<t::MapSize>(state.range(0)); }

void BM_ExpeditionTargets(benchmark::State& state) {
  Archipelago& a = archipelago(size_arg(state));
  if (a.start < 0) {
    state.SkipWithError("no water by the first start");
    return;
  }
  (void)ex::expedition_targets(a.g, 0, a.start, a.home);  // warm: the thread's buffers
  double found = 0;
  const std::uint64_t allocs = bench::allocations();
  for (auto _ : state) {
    const auto targets = ex::expedition_targets(a.g, 0, a.start, a.home);
    found += static_cast<double>(targets.size());
    benchmark::DoNotOptimize(targets);
  }
  const std::uint64_t allocated = bench::allocations() - allocs;
  const auto n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.counters["targets"] = found / n;
  state.counters["masses"] = static_cast<double>(ex::land_masses(a.g).size());
  state.counters["allocs/call"] = static_cast<double>(allocated) / n;
  state.SetLabel(std::string(t::as_str(size_arg(state))) + " " + std::to_string(a.g.nav.w) + "x" +
                 std::to_string(a.g.nav.h));
}

constexpr auto LARGE = static_cast<std::int64_t>(t::MapSize::large);
constexpr auto HUGE_ = static_cast<std::int64_t>(t::MapSize::huge);

BENCHMARK(BM_ExpeditionTargets)->ArgName("size")->Arg(LARGE)->Arg(HUGE_)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- the think step

game::Game& crowded_match() {
  static game::Game g = [] {
    game::GameSettings s;
    s.seed = SEED;
    s.map_type = t::MapType::continental;
    s.map_size = t::MapSize::large;
    add_computer_seats(s, 8, core::sim::player::AiLevel::moderate);
    game::Game made(std::move(s));
    for (std::int32_t p = 0; p < 8; ++p) {
      const t::Start st = made.map.starts.at(static_cast<std::size_t>(p));
      std::size_t owned = 0;
      for (const auto id : made.units) owned += made.u(id).owner == p ? 1 : 0;
      for (std::size_t i = owned; i < 200; ++i) {
        made.spawn_unit(p, "citizen", st.x + 0.5 + static_cast<double>(i % 10),
                        st.z + 0.5 + static_cast<double>(i / 10 % 10));
      }
    }
    return made;
  }();
  return g;
}

// range(0): 0 economy (tick 0 for slot 0), 5 military, 3 idle.
void BM_AiThink(benchmark::State& state) {
  game::Game& g = crowded_match();
  core::ai::ai::AiPlayer ai = core::ai::ai::AiPlayer::create(g, 0, core::sim::player::AiLevel::moderate);
  g.tick = static_cast<double>(state.range(0));
  for (auto _ : state) {
    // A unit came or went since the last turn, as in play.
    g.roster_version += 1;
    ai.tick(g);
    benchmark::DoNotOptimize(g.roster);
  }
  state.counters["units"] = static_cast<double>(g.units.size());
  state.SetLabel(state.range(0) == 0 ? "economy" : state.range(0) == 5 ? "military" : "idle");
}

BENCHMARK(BM_AiThink)->ArgName("tick")->Arg(0)->Arg(5)->Arg(3)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- the diplomat

namespace dip = core::ai::diplomacy;

// The computer player's side, with fixed answers; commands are counted, not
// queued, so that the world stays the same from one call to the next.
struct FixedHooks : dip::DiplomatHooks {
  std::size_t issued = 0;
  std::int32_t war_target(const game::Game&, const dip::Diplomat&) override { return -1; }
  dip::Home home(const game::Game&, std::int32_t) override { return {.overseas = false, .distance = 30}; }
  double soldiers(const game::Game&, std::int32_t) override { return 20; }
  dip::Cost reserve(const game::Game&) override {
    dip::Cost c{};
    for (auto& a : c.slots) a = 100;
    return c;
  }
  bool trades_with(const game::Game&, std::int32_t) override { return true; }
  void issue(core::sim::commands::Command) override { ++issued; }
  void hush(std::int32_t, double) override {}
};

// `seats` live computer seats and as many reserve slots when `reserve`, on
// the large continental map, with the tactics setting when `tactics`;
// everyone has met, slot 0 is at war with every fourth seat, and each pair
// of seats remembers a deed or two. Tick 18000 is a ransom and union turn of
// slot 0.
game::Game& diplomats_world(std::int32_t seats, bool reserve, bool tactics) {
  static std::map<std::tuple<std::int32_t, bool, bool>, game::Game> made;
  const auto key = std::make_tuple(seats, reserve, tactics);
  if (auto it = made.find(key); it != made.end()) return it->second;
  game::GameSettings settings;
  settings.tactics = tactics;
  game::Game g = game::Game::bare(std::move(settings), crowded_match().map);
  const std::int32_t n = reserve ? 2 * seats : seats;
  for (std::int32_t i = 0; i < n; ++i) {
    core::sim::player::Player p;
    p.index = i;
    p.team = i;
    p.ai = core::sim::player::AiLevel::moderate;
    p.alive = i < seats;
    p.slot = i >= seats;
    g.players.push_back(p);
  }
  const auto un = static_cast<std::size_t>(n);
  g.relations.assign(un * un, 0);
  g.met.assign(un * un, 1);
  g.relation_since.assign(un * un, 0);
  g.met_version.assign(un, 0);
  g.tick = 18000;
  g.players[0].res = {2000, 2000, 2000, 2000, 2000, 2000};
  for (std::int32_t b = 4; b < seats; b += 4) {
    g.relations[static_cast<std::size_t>(b)] = game::WAR;
    g.relations[static_cast<std::size_t>(b) * un] = game::WAR;
  }
  for (std::int32_t a = 0; a < seats; ++a) {
    for (std::int32_t b = 0; b < seats; ++b) {
      if (a == b) continue;
      g.memories.push_back({.observer = a,
                            .subject = b,
                            .kind = core::sim::opinion::MemoryKind::gift,
                            .size = 5.0 + (a + b) % 7,
                            .at = 17000,
                            .fade = 6000});
      if ((a + b) % 3 == 0) {
        g.memories.push_back({.observer = a,
                              .subject = b,
                              .kind = core::sim::opinion::MemoryKind::conqueror,
                              .size = -20,
                              .at = 17500,
                              .fade = 6000});
      }
    }
  }
  return made.emplace(key, std::move(g)).first->second;
}

// range(0): live seats; range(1): 1 with a reserve slot per seat; range(2):
// 1 with the tactics setting (ransoms and unions due too).
void BM_DiplomatThink(benchmark::State& state) {
  const auto seats = static_cast<std::int32_t>(state.range(0));
  game::Game& g = diplomats_world(seats, state.range(1) != 0, state.range(2) != 0);
  dip::Diplomat d = dip::Diplomat::create(g, 0, core::sim::player::AiLevel::moderate);
  for (std::int32_t p = 1; p < seats; ++p) {
    d.met.insert(p);
    d.met_at[p] = 0;
  }
  FixedHooks hooks;
  for (auto _ : state) {
    d.next_peace = d.next_offer = d.next_pact = d.next_coalition = d.next_stall = d.next_meddle = 0;
    d.rest.clear();
    d.refused.clear();
    g.ai_hush.clear();
    d.think(g, hooks, false);
    benchmark::DoNotOptimize(d);
  }
  state.counters["slots"] = static_cast<double>(g.players.size());
  state.counters["memories"] = static_cast<double>(g.memories.size());
  state.counters["commands/call"] =
      static_cast<double>(hooks.issued) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_DiplomatThink)
    ->ArgNames({"seats", "reserve", "tactics"})
    ->Args({8, 0, 0})
    ->Args({12, 1, 0})
    ->Args({12, 1, 1})
    ->Unit(benchmark::kMicrosecond);

// range(0): the proposal's kind, slot 1 to slot 0 in the 8-seat world, with
// wealth offered for food (per trip for a pact).
void BM_AnswerDeal(benchmark::State& state) {
  game::Game& g = diplomats_world(8, false, false);
  dip::Diplomat d = dip::Diplomat::create(g, 0, core::sim::player::AiLevel::moderate);
  const auto kind = static_cast<core::sim::diplomacy::ProposalKind>(state.range(0));
  core::sim::diplomacy::Proposal p{.from = 1, .to = 0, .kind = kind, .tick = 0};
  p.give = dip::Cost::of(data::data::types::Res::wealth, 200);
  p.ask = dip::Cost::of(data::data::types::Res::food, 100);
  if (kind == core::sim::diplomacy::ProposalKind::pact) p.caravans = 3;
  FixedHooks hooks;
  bool accepted = false;
  for (auto _ : state) {
    d.counters.clear();
    d.promised = 0;
    accepted = d.answer_proposal(g, hooks, p, false).accept;
    benchmark::DoNotOptimize(accepted);
  }
  state.SetLabel(std::string(data::util::record::name_of(kind)) + (accepted ? " accepted" : " not accepted"));
}

BENCHMARK(BM_AnswerDeal)->ArgName("kind")->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- geography and coast

core::ai::ai::AiCore& coastal_core() {
  static core::ai::ai::AiCore c = [] {
    game::Game& g = crowded_match();
    core::ai::ai::AiPlayer ai = core::ai::ai::AiPlayer::create(g, 0, core::sim::player::AiLevel::moderate);
    if (const auto cap = ai.core.capital(g)) {
      const auto& city = g.b(*cap);
      const std::int32_t sea = g.nav.nearest_passable(Domain::sea, 0, 200, city.x, city.z);
      if (sea >= 0) {
        const auto w = static_cast<std::int32_t>(g.nav.w);
        g.create_building(0, "dock", true, sea % w, sea / w);
      }
    }
    return ai.core;
  }();
  return c;
}

// range(0): 0 geography, 1 coast.
void BM_HomeQuery(benchmark::State& state) {
  game::Game& g = crowded_match();
  core::ai::ai::AiCore& c = coastal_core();
  g.nav.refresh_components();
  bool answer = false;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      c.geo.reset();
      answer = c.geography(g).island;
    } else {
      c.coast_at = -1;
      answer = c.coast(g);
    }
    benchmark::DoNotOptimize(answer);
  }
  state.counters["buildings"] = static_cast<double>(g.buildings.size());
  double age = 0;
  for (const auto& p : g.players) age += p.age;
  state.counters["mean_age"] = age / static_cast<double>(g.players.size());
  state.counters["answer"] = answer ? 1 : 0;
  state.SetLabel(std::string(state.range(0) == 0 ? "geography" : "coast") + " " + std::to_string(g.map.w) +
                 "x" + std::to_string(g.map.h));
}

BENCHMARK(BM_HomeQuery)->ArgName("query")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// ---------------------------------------------------------------- the economy turn

double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The world's computer seats playing it, one kind of their turns timed in
// thread CPU time and counted in allocations while `play` is asked to time.
struct TimedTurns {
  game::Game& g;
  core::ai::ai::Turn kind;
  std::vector<core::ai::ai::AiPlayer> ais{};
  std::vector<double> times{};
  std::uint64_t allocs = 0;

  TimedTurns(game::Game& world, core::sim::player::AiLevel level, core::ai::ai::Turn timed_kind)
      : g(world), kind(timed_kind) {
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(g.players.size()); ++i)
      ais.push_back(core::ai::ai::AiPlayer::create(g, i, level));
  }

  // Steps the world up to tick `until`. When timing, a living seat's turn of
  // the timed kind is run by `turn` (the seat's own step would run it)
  // between the clock readings.
  template <class Turn>
  void play(double until, bool timing, Turn turn) {
    while (g.tick < until) {
      for (auto& a : ais) {
        const bool timed = timing && core::ai::ai::turn_at(a.core.index, g.tick) == kind &&
                           g.players.at(static_cast<std::size_t>(a.core.index)).alive;
        if (!timed) {
          a.tick(g);
          continue;
        }
        g.refresh_roster();
        const std::uint64_t a0 = bench::allocations();
        const double t0 = thread_cpu_us();
        turn(a);
        times.push_back(thread_cpu_us() - t0);
        allocs += bench::allocations() - a0;
      }
      g.step();
    }
  }

  // Each timed stretch of `ticks` after the start, measured anew per iteration.
  template <class Turn>
  void measure(benchmark::State& state, double ticks, Turn turn) {
    times.reserve(static_cast<std::size_t>(ais.size() * static_cast<std::size_t>(ticks) / 10));
    for (auto _ : state) {
      times.clear();
      allocs = 0;
      play(g.tick + ticks, true, turn);
    }
    double sum = 0, worst = 0;
    for (const double v : times) {
      sum += v;
      worst = std::max(worst, v);
    }
    const auto n = static_cast<double>(times.size());
    state.counters["turns"] = n;
    state.counters["mean_us"] = times.empty() ? 0 : sum / n;
    state.counters["worst_us"] = worst;
    state.counters["allocs/turn"] = times.empty() ? 0 : static_cast<double>(allocs) / n;
    state.counters["units"] = static_cast<double>(g.units.size());
  }
};

// range(0): seats; range(1): map size; range(2): the tick the timing starts.
void BM_EconomyTurn(benchmark::State& state) {
  game::GameSettings s;
  s.seed = SEED;
  s.map_type = t::MapType::continental;
  s.map_size = static_cast<t::MapSize>(state.range(1));
  s.rebellions = game::Rebellions::off;
  add_computer_seats(s, static_cast<std::int32_t>(state.range(0)), core::sim::player::AiLevel::moderate);
  game::Game g(std::move(s));
  TimedTurns seats(g, core::sim::player::AiLevel::moderate, core::ai::ai::Turn::economy);
  const auto economy = [&](core::ai::ai::AiPlayer& a) { a.core.economy(g, a.diplomat, a.expeditions); };
  seats.play(static_cast<double>(state.range(2)), false, economy);
  seats.measure(state, 600, economy);
  state.counters["buildings"] = static_cast<double>(g.buildings.size());
  double age = 0;
  for (const auto& p : g.players) age += p.age;
  state.counters["mean_age"] = age / static_cast<double>(g.players.size());
  state.SetLabel(std::string(t::as_str(static_cast<t::MapSize>(state.range(1)))) + " " +
                 std::to_string(g.map.w) + "x" + std::to_string(g.map.h));
}

constexpr auto MEDIUM = static_cast<std::int64_t>(t::MapSize::medium);

BENCHMARK(BM_EconomyTurn)
    ->ArgNames({"seats", "size", "from"})
    ->Args({4, MEDIUM, 3000})
    ->Args({8, MEDIUM, 3000})
    ->Args({4, LARGE, 3000})
    ->Args({8, LARGE, 3000})
    ->Args({4, MEDIUM, 12000})
    ->Args({8, MEDIUM, 12000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// ---------------------------------------------------------------- sites abroad

// Slot 0 with a city on its start and a finished dock on the water nearest
// it, in the large archipelago world above, every forest tile holding wood
// and the land around its city its own.
core::ai::ai::AiCore& island_core() {
  static core::ai::ai::AiCore c = [] {
    Archipelago& a = archipelago(t::MapSize::large);
    game::Game& g = a.g;
    const t::Start s = g.map.starts.at(0);
    g.create_building(0, "city", true, std::floor(s.x) - 2, std::floor(s.z) - 2);
    const auto w = static_cast<std::int32_t>(g.nav.w);
    g.create_building(0, "dock", true, a.start % w, a.start / w);
    g.forest_wood.emplace(g.map.w * g.map.h, 0.0f);
    for (std::size_t i = 0; i < g.map.tiles.size(); ++i)
      if (g.map.tiles[i] == 5) (*g.forest_wood)[i] = 300;
    for (std::size_t z = 0; z < g.map.h; ++z)
      for (std::size_t x = 0; x < g.map.w; ++x)
        if (std::hypot(static_cast<double>(x) - s.x, static_cast<double>(z) - s.z) < 14)
          g.territory.owner.at(z * g.map.w + x) = 1;
    g.refresh_roster();
    core::ai::ai::AiCore made;
    made.index = 0;
    return made;
  }();
  return c;
}

// range(0): 0 overseas_city_site, 1 holdings.
void BM_SitesAbroad(benchmark::State& state) {
  core::ai::ai::AiCore& c = island_core();
  game::Game& g = archipelago(t::MapSize::large).g;
  bool found = false;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      found = c.overseas_city_site(g, false).has_value();
    } else {
      c.held.reset();
      found = c.holdings(g).wood > 0;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found ? 1 : 0;
  state.SetLabel(std::string(state.range(0) == 0 ? "overseas_city_site" : "holdings") + " " +
                 std::to_string(g.map.w) + "x" + std::to_string(g.map.h));
}

BENCHMARK(BM_SitesAbroad)->ArgName("query")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// ---------------------------------------------------------------- the military turn

// range(0): seats; range(1): map type; range(2): map size; range(3): the
// starting age.
void BM_MilitaryTurn(benchmark::State& state) {
  game::GameSettings s;
  s.seed = SEED;
  s.map_type = static_cast<t::MapType>(state.range(1));
  s.map_size = static_cast<t::MapSize>(state.range(2));
  s.rebellions = game::Rebellions::off;
  s.start_at_war = true;
  s.resources = data::data::resources::StartingResources::high;
  if (state.range(3) > 1) s.start_age = static_cast<double>(state.range(3));
  add_computer_seats(s, static_cast<std::int32_t>(state.range(0)), core::sim::player::AiLevel::hard);
  game::Game g(std::move(s));
  TimedTurns seats(g, core::sim::player::AiLevel::hard, core::ai::ai::Turn::military);
  const auto military = [&](core::ai::ai::AiPlayer& a) { a.core.military(g, a.diplomat, a.expeditions); };
  seats.play(6000, false, military);
  seats.measure(state, 1200, military);
  double plan_worst = 0, waves = 0, launched = 0;
  for (const auto& a : seats.ais) {
    waves += a.core.attackers.empty() ? 0 : 1;
    launched += a.core.next_missile > 0 ? 1 : 0;
    core::ai::ai::AiCore probe = a.core;  // a copy: the plan changes nothing
    g.refresh_roster();
    const double t0 = thread_cpu_us();
    benchmark::DoNotOptimize(probe.sea_plan(g));
    plan_worst = std::max(plan_worst, thread_cpu_us() - t0);
  }
  state.counters["sea_plan_worst_us"] = plan_worst;
  state.counters["waves_out"] = waves;
  state.counters["seats_launched"] = launched;
  state.SetLabel(std::string(t::as_str(static_cast<t::MapType>(state.range(1)))) + " " +
                 std::string(t::as_str(static_cast<t::MapSize>(state.range(2)))) + " " +
                 std::to_string(g.map.w) + "x" + std::to_string(g.map.h) + ", age " +
                 std::to_string(state.range(3)));
}

constexpr auto CONTINENTAL = static_cast<std::int64_t>(t::MapType::continental);
constexpr auto ARCHIPELAGO = static_cast<std::int64_t>(t::MapType::archipelago);

BENCHMARK(BM_MilitaryTurn)
    ->ArgNames({"seats", "type", "size", "age"})
    ->Args({4, CONTINENTAL, MEDIUM, 1})
    ->Args({8, CONTINENTAL, MEDIUM, 1})
    ->Args({8, ARCHIPELAGO, LARGE, 1})
    ->Args({4, CONTINENTAL, MEDIUM, 7})
    ->Args({8, CONTINENTAL, MEDIUM, 7})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
