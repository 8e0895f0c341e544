// Sequences of diplomacy commands from any seat, as a dishonest client or a
// confused computer player might send them, on a small world of four
// nations (two with markets and caravans trading with each other, a second
// city for one, a stock a millionth below zero). The bytes decode into up
// to 64 operations: a "diplo", "deal" or "tribute" record built directly
// (NaN, infinities, -0, huge and negative amounts, repeated ids and ids of
// units, markets, capitals and nothing reach the rules), a jump of the tick
// followed by the periodic expiries, a caravan's arrival at a partner's
// market, or a seat's defeat. An odd first byte picks a second world, with
// tactics and rebellions on, the seats in later ages, and one reserve slot
// alive as a breakaway of the first seat holding that seat's second city;
// there "meddle" commands, recognitions and union offers join the
// operations. The rules are called outside the command guard, so a fatal is
// a finding. After every operation: no resource's total grows (a fund's
// wealth is spent, a union moves the treasury whole), no stock at or above
// 0 goes below it, none becomes NaN or infinite, proposals are one per
// ordered pair between two distinct living players with cleaned terms,
// pacts one per pair, relations symmetric, every `recognized_by` ascending
// without repeats, and a breakaway that united owns no city and no
// building. At the end the world captures, restores and captures again to
// equal bytes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/match_/match.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/src/sim/rebel_kinds.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/sim/unions.hpp"
#include "core/src/state/mod.hpp"

namespace {

// A broken invariant: where, then the crash the fuzzer records.
[[noreturn]] void broken(int line) {
  std::fprintf(stderr, "diplomacy_fuzz: invariant of line %d broken\n", line);
  __builtin_trap();
}
#define DIPLOMACY_FUZZ_BROKEN() broken(__LINE__)

namespace game = core::sim::game;
namespace cmd = core::sim::commands::cmd;
namespace diplomacy = core::sim::diplomacy;
using core::match_::match::Match;
using Cost = data::data::types::Cost;

constexpr const char* FIXTURE = R"({"seed": 3, "mapType": "continental", "mapSize": "tiny",
 "players": [{"name": "Ann", "nation": "greeks", "team": 0, "ai": null}, {"name": "Bo", "nation": "italians", "team": 1, "ai": null},
             {"name": "Cy", "nation": "greeks", "team": 2, "ai": null},
             {"name": "Di", "nation": "italians", "team": 3, "ai": null}],
 "startAge": 2, "resources": "high", "everyoneMet": true, "rebellions": "off",
 "scenario": {
  "resources": [{"owner": 0, "set": {"food": 5000, "wealth": 3000}}, {"owner": 1, "set": {"wealth": 250000}}],
  "buildings": [
   {"id": "ann_market", "type": "market", "owner": 0, "at": {"near": "capital", "dx": 6}},
   {"id": "ann_town", "type": "city", "owner": 0, "at": {"near": "capital", "dx": 14, "dz": 4}},
   {"id": "ann_site", "type": "city", "owner": 0, "at": {"near": "capital", "dz": 12}, "built": false},
   {"id": "bo_market", "type": "market", "owner": 1, "at": {"near": "capital", "dx": 6}}
  ],
  "units": [
   {"id": "ann_caravans", "type": "caravan", "owner": 0, "count": 2, "at": {"near": "capital", "of": 0, "dz": 4}},
   {"id": "bo_caravans", "type": "caravan", "owner": 1, "count": 2, "at": {"near": "capital", "of": 1, "dz": 4}}
  ],
  "orders": [
   {"who": "ann_caravans", "do": "trade", "target": "bo_market"},
   {"who": "bo_caravans", "do": "trade", "target": "ann_market"}
  ]
 }})";

struct Fixture {
  std::vector<std::uint8_t> saved;
  std::vector<std::uint32_t> ids;  // every building and unit, then ids of nothing
  std::vector<std::uint32_t> caravans;
  std::vector<std::uint32_t> markets;
};

Fixture make_fixture(bool breakaway);

core::sim::player::Player& player_of(game::Game& g, std::int32_t slot) {
  return g.players.at(static_cast<std::size_t>(slot));
}

// The reserve slot that plays the breakaway in the second world.
constexpr std::int32_t BREAKAWAY = 4;

// The second world: tactics and rebellions on, the seats from the Classical
// to the Information age, and the first reserve slot alive as a breakaway
// of seat 0 holding seat 0's second city, 14 tiles from its capital.
void make_breakaway(game::Game& g) {
  const double ages[] = {8, 3, 8, 2};
  for (std::size_t i = 0; i < 4; ++i) g.players[i].age = ages[i];
  player_of(g, BREAKAWAY).alive = true;
  // A living player's team sees through a fog grid of its own.
  const std::int32_t team = player_of(g, BREAKAWAY).team;
  if (!g.vision.contains(team))
    g.vision.emplace(team, core::sim::vision::VisionGrid(g.map.w, g.map.h, false));
  player_of(g, BREAKAWAY).rebel_of = 0;
  player_of(g, BREAKAWAY).res = {500, 500, 500, 500, 500, 500};
  for (const auto id : g.buildings) {
    const auto& b = g.b(id);
    if (b.alive && b.built && b.owner == 0 && b.typ == "city" && !b.capital) {
      core::sim::systems::capture_city(g, id, BREAKAWAY, core::sim::systems::CaptureMode::defected);
      break;
    }
  }
  for (std::int32_t i = 0; i < 4; ++i) g.meet(i, BREAKAWAY);
  if (!core::sim::unions::is_breakaway(g, BREAKAWAY)) __builtin_trap();
}

const Fixture& fixture(bool breakaway) {
  static const Fixture plain = make_fixture(false);
  static const Fixture second = make_fixture(true);
  return breakaway ? second : plain;
}

Fixture make_fixture(bool breakaway) {
  {
    Fixture out;
    std::string text = FIXTURE;
    if (breakaway) {
      const std::string off = "\"rebellions\": \"off\",";
      text.replace(text.find(off), off.size(), "\"rebellions\": \"on\", \"tactics\": true,");
    }
    game::LocalSettings read = game::read_local_settings(text);
    if (!read.settings) __builtin_trap();
    auto made = Match::try_new(*read.settings, std::nullopt);
    auto* m = std::get_if<Match>(&made);
    if (m == nullptr) __builtin_trap();
    game::Game& g = m->game;
    if (breakaway) make_breakaway(g);
    // The payment tolerance lets a stock end a millionth below zero.
    g.players[3].res[4] = -0.000001;  // wealth
    for (const auto id : g.buildings) {
      out.ids.push_back(id);
      if (g.b(id).typ == "market") out.markets.push_back(id);
    }
    for (const auto id : g.units) {
      out.ids.push_back(id);
      if (g.u(id).typ == "caravan") out.caravans.push_back(id);
    }
    out.ids.push_back(0);
    out.ids.push_back(4294967295U);
    out.ids.push_back(123456);
    out.saved = core::state::capture(*m).pack_level(1);
    return out;
  }
}

struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  std::size_t i = 0;
  bool more() const { return i < n; }
  std::uint8_t next() { return i < n ? p[i++] : 0; }
};

double amount(Bytes& in) {
  static constexpr double table[] = {std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     -0.0,
                                     -5,
                                     0.5,
                                     0.9,
                                     1,
                                     20,
                                     150.7,
                                     499.5,
                                     1000,
                                     1001,
                                     100000,
                                     100001,
                                     1e300};
  const std::uint8_t b = in.next();
  if (b < 128) return table[b % 16];
  return static_cast<double>(b - 128) * 37.5;
}

std::optional<Cost> bag(Bytes& in) {
  const std::uint8_t mask = in.next();
  if (mask == 0) return std::nullopt;
  Cost c{};
  for (std::size_t r = 0; r < 6; ++r)
    if (mask & (1U << r)) c.slots[r] = amount(in);
  return c;
}

std::int32_t slot(Bytes& in, const game::Game& g) {
  return static_cast<std::int32_t>(in.next() % (g.players.size() + 2)) - 1;
}

std::vector<std::uint32_t> id_list(Bytes& in, const Fixture& f) {
  std::vector<std::uint32_t> out(in.next() % 9);
  for (auto& id : out) id = f.ids[in.next() % f.ids.size()];
  return out;
}

cmd::Deal deal(Bytes& in, const game::Game& g, const Fixture& f) {
  cmd::Deal d;
  d.to = slot(in, g);
  d.kind = static_cast<diplomacy::ProposalKind>(in.next() % 5);
  const std::uint8_t has = in.next();
  if (has & 1) d.give = bag(in);
  if (has & 2) d.ask = bag(in);
  if (has & 4) d.caravans = amount(in);
  if (has & 8) d.people = std::make_pair(amount(in), amount(in));
  if (has & 16) d.cities = std::make_pair(id_list(in, f), id_list(in, f));
  return d;
}

bool live(const game::Game& g, std::int32_t p) {
  return p >= 0 && static_cast<std::size_t>(p) < g.players.size() &&
         g.players[static_cast<std::size_t>(p)].alive;
}

bool clean_bag(const std::optional<Cost>& c) {
  if (!c) return true;
  for (std::size_t r = 0; r < 6; ++r) {
    if (!c->slots[r]) continue;
    const double v = *c->slots[r];
    if (r == 5 || !(v >= 1 && v <= 100000) || v != std::floor(v)) return false;
  }
  return true;
}

// `stored` holds the proposals open before the operation: a defeat leaves
// those of the fallen nation until they expire (nothing can accept them),
// but no new one may name a nation that is out.
void check(const game::Game& g, const std::vector<std::array<double, 6>>& before,
           const std::vector<diplomacy::Proposal>& stored) {
  const std::size_t n = g.players.size();
  for (std::size_t r = 0; r < 6; ++r) {
    double was = 0, now = 0;
    for (std::size_t p = 0; p < n; ++p) {
      const double v = g.players[p].res[r];
      if (!std::isfinite(v)) DIPLOMACY_FUZZ_BROKEN();
      if (before[p][r] >= 0 && v < 0) DIPLOMACY_FUZZ_BROKEN();
      was += before[p][r];
      now += v;
    }
    if (now > was + 1e-6) DIPLOMACY_FUZZ_BROKEN();
  }
  std::set<std::pair<std::int32_t, std::int32_t>> pairs;
  for (const auto& p : g.proposals) {
    if (!pairs.insert({p.from, p.to}).second) DIPLOMACY_FUZZ_BROKEN();
    if (p.from == p.to) DIPLOMACY_FUZZ_BROKEN();
    const bool kept = std::find(stored.begin(), stored.end(), p) != stored.end();
    if (!kept && (!live(g, p.from) || !live(g, p.to))) DIPLOMACY_FUZZ_BROKEN();
    if (!clean_bag(p.give) || !clean_bag(p.ask)) DIPLOMACY_FUZZ_BROKEN();
    if (p.people) {
      for (const double v : {p.people->first, p.people->second})
        if (!(v >= 0 && v <= 200) || v != std::floor(v)) DIPLOMACY_FUZZ_BROKEN();
      if (p.people->first == 0 && p.people->second == 0) DIPLOMACY_FUZZ_BROKEN();
    }
    if (p.cities) {
      for (const auto* side : {&p.cities->first, &p.cities->second}) {
        if (side->size() > 5) DIPLOMACY_FUZZ_BROKEN();
        if (std::set<std::uint32_t>(side->begin(), side->end()).size() != side->size())
          DIPLOMACY_FUZZ_BROKEN();
      }
    }
    if (p.kind == diplomacy::ProposalKind::pact && p.caravans &&
        !(*p.caravans >= 1 && *p.caravans <= 20 && *p.caravans == std::floor(*p.caravans)))
      DIPLOMACY_FUZZ_BROKEN();
  }
  std::set<std::pair<std::int32_t, std::int32_t>> pacts;
  for (const auto& pact : g.pacts)
    if (!pacts.insert(std::minmax(pact.a, pact.b)).second) DIPLOMACY_FUZZ_BROKEN();
  for (const auto& p : g.players) {
    for (std::size_t i = 1; i < p.recognized_by.size(); ++i)
      if (!(p.recognized_by[i - 1] < p.recognized_by[i])) DIPLOMACY_FUZZ_BROKEN();
  }
  for (const auto& e : g.events) {
    const auto* united = std::get_if<core::sim::commands::ev::Rebel>(&e);
    if (united == nullptr || united->kind != core::sim::rebellion::RebelEventKind::united) continue;
    for (const auto id : g.buildings)
      if (g.b(id).alive && g.b(id).owner == united->slot) DIPLOMACY_FUZZ_BROKEN();
  }
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = 0; b < n; ++b) {
      if (g.relations[a * n + b] != g.relations[b * n + a]) DIPLOMACY_FUZZ_BROKEN();
      if (g.relation_since[a * n + b] != g.relation_since[b * n + a]) DIPLOMACY_FUZZ_BROKEN();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool second = (data[0] & 1) != 0;
  const Fixture& f = fixture(second);
  ++data;
  --size;
  auto restored = core::state::restore(std::span<const std::uint8_t>(f.saved));
  auto* m = std::get_if<Match>(&restored);
  if (m == nullptr) {
    std::fprintf(stderr, "diplomacy_fuzz: %s\n", std::get<core::state::StateError>(restored).text().c_str());
    __builtin_trap();
  }
  game::Game& g = m->game;
  Bytes in{data, size};
  for (int op = 0; op < 64 && in.more(); ++op) {
    std::vector<std::array<double, 6>> before;
    for (const auto& p : g.players) before.push_back(p.res);
    const std::vector<diplomacy::Proposal> stored = g.proposals;
    g.events.clear();
    const std::uint8_t what = in.next() % (second ? 11 : 8);
    const std::int32_t actor = slot(in, g);
    switch (what) {
      case 0:
      case 1: {
        cmd::Diplo d;
        d.to = slot(in, g);
        d.action = static_cast<diplomacy::DiploAction>(in.next() % 6);  // "recognize" goes elsewhere
        const std::uint8_t why = in.next();
        if (why < 9) d.why = static_cast<diplomacy::DeclineWhy>(why);
        diplomacy::diplomacy_command(g, actor, d);
        break;
      }
      case 2:
      case 3:
        diplomacy::deal_command(g, actor, deal(in, g, f));
        break;
      case 4: {
        cmd::Tribute t;
        t.to = slot(in, g);
        t.resource = static_cast<data::data::types::Res>(in.next() % 6);
        t.amount = amount(in);
        diplomacy::gift_command(g, actor, t);
        break;
      }
      case 5:
        g.tick += 1 + in.next() % 100 * 7;
        diplomacy::expire_proposals(g);
        core::sim::pacts::expire_pacts(g);
        core::sim::opinion::forget(g);
        break;
      case 6:
        if (!f.caravans.empty() && !f.markets.empty()) {
          const std::uint32_t caravan = f.caravans[in.next() % f.caravans.size()];
          const std::uint32_t market = f.markets[in.next() % f.markets.size()];
          if (g.ents.find_unit(caravan) != nullptr) core::sim::pacts::pact_trip(g, caravan, market);
        }
        break;
      case 8: {
        const std::int32_t to = slot(in, g);
        core::sim::meddling::meddle_command(g, actor, to,
                                            static_cast<core::sim::meddling::MeddleAction>(in.next() % 2));
        break;
      }
      case 9:
        core::sim::meddling::recognize(g, actor, slot(in, g));
        break;
      case 10:
        diplomacy::deal_command(g, actor,
                                cmd::Deal{.to = slot(in, g), .kind = diplomacy::ProposalKind::union_});
        break;
      case 7:
        if (actor >= 0 && static_cast<std::size_t>(actor) < g.seats &&
            g.players[static_cast<std::size_t>(actor)].alive)
          core::sim::systems::defeat_player(g, static_cast<std::size_t>(actor));
        break;
    }
    check(g, before, stored);
  }
  const auto once = core::state::capture(*m).pack_level(1);
  auto again = core::state::restore(std::span<const std::uint8_t>(once));
  auto* m2 = std::get_if<Match>(&again);
  if (m2 == nullptr) __builtin_trap();
  if (core::state::capture(*m2).pack_level(1) != once) __builtin_trap();
  return 0;
}
