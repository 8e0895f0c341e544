// The event feed of a busy tick: 2,550 events (a large battle: mostly shots,
// hits and deaths, with the announcements of a whole match) handed to 8
// viewers, and the JSON values the interface gets for them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "core/src/net/snapshot.hpp"
#include "core/src/sim/events_json.hpp"
#include "data/src/util/rng.hpp"

namespace bm {

namespace cmd = core::sim::commands;
namespace ev = core::sim::commands::ev;
namespace snap = core::net::snapshot;
using cmd::GameEvent;

// SIDE is the width and height of the square fog grids, in cells.
constexpr std::int32_t PLAYERS = 8, SIDE = 256;
constexpr std::size_t EVENTS = 2550;

// Eight players in four teams of two; teammates are allied, everyone has
// met. Each team sees a band of the map a quarter wide.
struct Match {
  std::vector<snap::FeedWorld::Player> players;
  // Every pair of players starts with relation 1. The constructor then raises teammates to 2.
  std::vector<std::uint8_t> relations = std::vector<std::uint8_t>(PLAYERS * PLAYERS, 1);
  std::vector<std::uint8_t> met = std::vector<std::uint8_t>(PLAYERS * PLAYERS, 1);
  std::vector<std::vector<std::uint8_t>> fog;
  std::vector<snap::FeedWorld::Grid> grids;
  snap::FeedWorld world;

  Match() {
    // The second field is p / 2, so players 0 and 1 share team 0, and so on up to team 3.
    for (std::int32_t p = 0; p < PLAYERS; ++p) players.push_back({true, p / 2});
    // Pairing a with a ^ 1 matches the p / 2 teams. For example, 4 and 5 become mutual, and so do
    // 6 and 7.
    for (std::int32_t a = 0; a < PLAYERS; ++a) relations[static_cast<std::size_t>(a * PLAYERS + (a ^ 1))] = 2;
    for (std::int32_t t = 0; t < PLAYERS / 2; ++t) {
      std::vector<std::uint8_t> f(SIDE * SIDE, 1);
      for (std::int32_t z = 0; z < SIDE; ++z)
        for (std::int32_t x = t * SIDE / 4; x < (t + 1) * SIDE / 4 + 16 && x < SIDE; ++x) f[z * SIDE + x] = 2;
      fog.push_back(std::move(f));
    }
    for (std::int32_t t = 0; t < PLAYERS / 2; ++t)
      grids.push_back({t, SIDE, SIDE, fog[static_cast<std::size_t>(t)]});
    world.players = players;
    world.relations = relations;
    world.met = met;
    world.grids = grids;
    world.entity = [](std::uint32_t id) -> std::optional<snap::FeedWorld::Entity> {
      // Every id resolves to an entity owned by player id % 8.
      return snap::FeedWorld::Entity{true, true, static_cast<std::int32_t>(id % PLAYERS)};
    };
    // A viewer can see an entity only when its id is divisible by 3, whoever the viewer is.
    world.can_see_entity = [](std::int32_t, std::uint32_t id) { return id % 3 == 0; };
    world.missile_nuclear = [](std::string_view type) -> std::optional<bool> { return type == "icbm"; };
  }
};

std::vector<GameEvent> busy_tick() {
  // A fixed seed makes every run and both benchmarks build the same event list.
  data::util::rng::Rng rng(2550);
  const auto at = [&] { return rng.range(0, SIDE); };
  const auto slot = [&] { return static_cast<std::int32_t>(rng.int_(PLAYERS)); };
  const auto id = [&] { return static_cast<std::uint32_t>(rng.int_(100000)); };
  std::vector<GameEvent> out;
  out.reserve(EVENTS);
  // Each pass pushes exactly one event, so i always equals the count so far. It is used only to
  // vary the rare events.
  for (std::size_t i = 0; out.size() < EVENTS; ++i) {
    const double roll = rng.next();
    // The roll splits events into 55% shots, 15% hits, 10% deaths, 5% booms, 5% notices, 3% attack
    // warnings and 7% rare events.
    if (roll < 0.55) {
      out.push_back(ev::Shot{id(), id(), 2, at(), at(), at(), at(), 6, false, std::nullopt, std::nullopt});
    } else if (roll < 0.70) {
      out.push_back(ev::Struck{id(), 8, at(), at()});
    } else if (roll < 0.80) {
      out.push_back(ev::Death{id(), "rifleman", slot(), at(), at(), false});
    } else if (roll < 0.85) {
      out.push_back(ev::Boom{at(), at(), 2});
    } else if (roll < 0.90) {
      out.push_back(ev::Notice{slot(), "Not enough resources for Rifleman", cmd::NoticeLevel::warn});
    } else if (roll < 0.93) {
      out.push_back(ev::UnderAttack{slot(), at(), at(), true});
    } else {
      switch (i % 7) {
        case 0:
          out.push_back(ev::Say{id(), slot(), slot(), "speech", "freedom", "threat"});
          break;
        case 1:
          // The i values that reach this branch alternate between odd and even, so both missile
          // types occur.
          out.push_back(
              ev::Missile{id(), slot(), i % 2 ? "icbm" : "cruise_missile", at(), at(), at(), at(), 40});
          break;
        case 2:
          out.push_back(ev::Rebel{core::sim::rebellion::RebelEventKind::raid, slot(), slot(), at(), at(),
                                  "Barracks", std::nullopt});
          break;
        case 3:
          out.push_back(ev::Diplo{cmd::DiploKind::propose, slot(), slot(), std::nullopt, std::nullopt});
          break;
        case 4:
          out.push_back(ev::Faith{slot(), "traditional", "Traditional faith", true});
          break;
        case 5:
          out.push_back(ev::Captured{id(), slot(), slot(), at(), at()});
          break;
        default:
          out.push_back(ev::Trained{id(), slot(), "rifleman"});
      }
    }
  }
  return out;
}

void PushEvents(benchmark::State& st) {
  const Match m;
  const auto events = busy_tick();
  std::vector<snap::SnapshotView> views;
  // One view per player, each starting with no pending events.
  for (std::int32_t v = 0; v < PLAYERS; ++v) views.push_back({v, {}});
  std::size_t delivered = 0;
  for (auto _ : st) {
    delivered = 0;
    for (auto& view : views) {
      view.pending.clear();  // the snapshot of the previous tick took them
      view.push_events(m.world, events);
      // The counter is reset at the start of each iteration, so the reported total reflects the
      // last iteration only.
      delivered += view.pending.size();
    }
  }
  st.counters["events"] = static_cast<double>(events.size());
  st.counters["viewers"] = PLAYERS;
  st.counters["delivered"] = static_cast<double>(delivered);
  // Items are events times viewers, so the rate counts each event once for every viewer it is
  // checked against.
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * events.size() * PLAYERS));
}
BENCHMARK(PushEvents)->Unit(benchmark::kMicrosecond);

void JsonValues(benchmark::State& st) {
  const auto events = busy_tick();
  std::size_t keys = 0;
  for (auto _ : st) {
    keys = 0;
    for (const auto& e : events) {
      const nlohmann::json v = cmd::to_value(e);
      // For a JSON object, size() is its number of top-level keys, which is summed into a check
      // value.
      keys += v.size();
    }
    benchmark::DoNotOptimize(keys);
  }
  st.counters["events"] = static_cast<double>(events.size());
  st.counters["keys"] = static_cast<double>(keys);
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * events.size()));
}
BENCHMARK(JsonValues)->Unit(benchmark::kMicrosecond);

}  // namespace bm
