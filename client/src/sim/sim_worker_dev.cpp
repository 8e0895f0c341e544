// Developer command lines of a local match: read into a command, then
// carried out on the world. A line that does not read, or names no living
// player or no rising, changes nothing.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <vector>

#include "client/src/sim/sim_worker.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/state/codec_fwd.hpp"
#include "data/src/data/faiths.hpp"

namespace client::sim::sim_worker {

namespace {

namespace game_ = core::sim::game;
namespace rebellion = core::sim::rebellion;
using core::sim::game::Game;

// Splits at the six ASCII white-space characters, so runs of them and any leading or trailing
// space give no empty words: "  grow\t3  40 " gives "grow", "3", "40". The views point into
// `line`, which must outlive the result.
std::vector<std::string_view> dev_words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (i < line.size()) {
    while (i < line.size() && space(line[i])) ++i;
    const std::size_t from = i;
    while (i < line.size() && !space(line[i])) ++i;
    if (i > from) out.push_back(line.substr(from, i - from));
  }
  return out;
}

// A unit id: a decimal within 32 unsigned bits, an optional "+".
std::optional<std::uint32_t> dev_unit_id(std::string_view word) {
  // One leading "+" is dropped, so "+7" reads 7, while "++7" and "-7" give none.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty() || word.front() == '-' || word.front() == '+') return std::nullopt;
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  // Trailing text ("12a") and a value above 32 unsigned bits both give none.
  if (ec != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  return v;
}

// The row of the rising playing in `slot` that has not ended, or none.
std::optional<std::size_t> dev_rising_row(const Game& g, std::int32_t slot) {
  // Rows are scanned in order, and rows whose stage is `done` are skipped. A slot with an ended
  // rising and a later one finds the later row.
  for (std::size_t i = 0; i < g.movements.size(); ++i) {
    const rebellion::Movement& m = g.movements[i];
    if (m.slot == slot && m.stage != rebellion::MovementStage::done) return i;
  }
  return std::nullopt;
}

// Null both for a slot with no player and for a player whose `alive` is false.
core::sim::player::Player* living(Game& g, std::int32_t slot) {
  core::sim::player::Player* p = game_::find_player(g, slot);
  return p != nullptr && p->alive ? p : nullptr;
}

// Rules that change a rising work on a copy of its row and write it back.
template <class F>
void with_rising(Game& g, std::int32_t slot, F&& f) {
  // `f` may change `g`, including `g.movements` itself. Working on a copy keeps `f`'s row valid
  // even if the vector reallocates, and the copy is written back only while its row index still
  // lies inside the vector.
  const auto row = dev_rising_row(g, slot);
  if (!row) return;
  rebellion::Movement copy = g.movements[*row];
  f(copy);
  if (*row < g.movements.size()) g.movements[*row] = std::move(copy);
}

struct DevApply {
  Game& g;

  // Uses `find_player`, not `living`, so a dead player's stock grows too. Every resource entry
  // gets 5000.
  void operator()(const dev::Res& c) {
    core::sim::player::Player* p = game_::find_player(g, c.slot);
    if (p == nullptr) return;
    for (double& amount : p->res) amount += 5000;
  }

  // Founds a headquarters only when the rising has none (`hq == 0`). It then looks the row up
  // again, because the founding worked on a copy.
  void operator()(const dev::Camp& c) {
    with_rising(g, c.movement, [&](rebellion::Movement& m) {
      if (m.hq == 0) core::sim::camp::try_found(g, m);
    });
    const auto row = dev_rising_row(g, c.movement);
    if (!row) return;
    const std::uint32_t hq = g.movements[*row].hq;
    const core::sim::entities::Building* b = hq != 0 ? g.ents.find_building(hq) : nullptr;
    // A missing or already built headquarters stops here. Otherwise the building is finished at
    // once: full progress, then the completion handler.
    if (b == nullptr || b->built) return;
    g.bm(hq).progress = 1.0;
    g.on_building_complete(hq, true);
  }

  // Adds the slot to the `revealed` list of every movement, ended ones included. The `find` keeps
  // a repeated line from adding it twice.
  void operator()(const dev::Reveal& c) {
    if (living(g, c.slot) == nullptr) return;
    for (rebellion::Movement& m : g.movements) {
      if (std::find(m.revealed.begin(), m.revealed.end(), c.slot) == m.revealed.end())
        m.revealed.push_back(c.slot);
    }
  }

  // Needs only a valid slot, not a living player.
  void operator()(const dev::Rising& c) {
    if (!game_::valid_slot(g, c.slot)) return;
    rebellion::dev_rising(g, c.slot);
  }

  void operator()(const dev::Temple& c) {
    const core::sim::player::Player* p = game_::find_player(g, c.slot);
    if (p == nullptr || p->capital_ids.empty()) return;
    // A capital whose building is gone names nothing, like any other line
    // that names nothing: it must not end the whole match.
    const core::sim::entities::Building* capital = g.ents.find_building(p->capital_ids.front());
    if (capital == nullptr) return;
    // The search starts 6 to the x side and 4 to the z side of the first capital. A negative
    // result means no free land was found.
    const std::int32_t tile = g.nav.nearest_free_land(10, capital->x + 6, capital->z + 4);
    if (tile < 0) return;
    // Tiles are numbered row by row: x = t % w, z = t / w. With w = 200, t = 4205 gives (5, 21).
    const auto t = static_cast<std::size_t>(tile);
    g.create_building(c.slot, "temple", true, static_cast<double>(t % g.nav.w),
                      static_cast<double>(t / g.nav.w));
  }

  void operator()(const dev::Recruit& c) {
    // Sets `next_incursion` to the current tick.
    with_rising(g, c.movement, [&](rebellion::Movement& m) { m.next_incursion = g.tick; });
  }

  void operator()(const dev::NextAge& c) {
    const core::sim::player::Player* p = living(g, c.slot);
    // Ages 0 to 7 advance, and 8 or more stop. The age goes up by one through the tech named after
    // the next age: age 3 completes "age_4".
    if (p == nullptr || !(p->age < 8)) return;
    core::sim::systems::complete_tech(g, c.slot,
                                      "age_" + std::to_string(static_cast<std::int64_t>(p->age) + 1));
  }

  void operator()(const dev::Proclaim& c) {
    with_rising(g, c.movement, [&](rebellion::Movement& m) { core::sim::rebels::proclaim(g, m); });
  }

  void operator()(const dev::Say& c) {
    const auto row = dev_rising_row(g, c.movement);
    if (!row) return;
    const rebellion::Movement m = g.movements[*row];
    // A line with no speaker id makes the leader speak. The movement is passed as a copy, so `say`
    // cannot change its row.
    core::sim::rebels::say(g, m, c.speaker.value_or(m.leader), c.key);
  }

  void operator()(const dev::Grow& c) {
    const auto row = dev_rising_row(g, c.movement);
    // A count of zero or less does nothing.
    if (!row || c.count <= 0) return;
    const rebellion::Movement& m = g.movements[*row];
    core::sim::player::Player* p = game_::find_player(g, m.slot);
    if (p == nullptr) return;
    double x = 0;
    double z = 0;
    const core::sim::entities::Building* hq = m.hq != 0 ? g.ents.find_building(m.hq) : nullptr;
    // Units gather around a living headquarters, else around the leader unit. With neither,
    // nothing is spawned.
    if (hq != nullptr && hq->alive) {
      x = hq->x;
      z = hq->z;
    } else if (const core::sim::entities::Unit* leader = g.unit(m.leader)) {
      x = leader->x;
      z = leader->z;
    } else {
      return;
    }
    const std::string type(p->variant_for("citizen"));
    // The slot is copied before the loop, so the loop no longer reads the movement row while units
    // are spawned.
    const std::int32_t slot = m.slot;
    // At most `GROW_MAX` units are placed, in rows of 7: x offsets run from -3 to +3, and each row
    // is 0.7 further on in z, starting at z + 3. For i = 9: px = x - 1, pz = z + 3.7.
    const std::int32_t n = std::min(c.count, GROW_MAX);
    for (std::int32_t i = 0; i < n; ++i) {
      const double px = x + (i % 7) - 3;
      const double pz = z + 3 + 0.7 * (i / 7);
      const std::int32_t tile = g.nav.nearest_free_land(12, px, pz);
      // A spot with no free land is skipped, so fewer than `n` units may appear.
      if (tile < 0) continue;
      const auto t = static_cast<std::size_t>(tile);
      // The + 0.5 puts each unit at the centre of its tile.
      g.spawn_unit(slot, type, static_cast<double>(t % g.nav.w) + 0.5,
                   static_cast<double>(t / g.nav.w) + 0.5);
    }
  }

  void operator()(const dev::Faith& c) {
    core::sim::player::Player* p = game_::find_player(g, c.slot);
    const auto* def = data::data::faiths::faith(c.faith);
    // An unknown faith name or a missing player changes nothing. Otherwise the interned id is
    // stored and `faith_version` is bumped.
    if (p == nullptr || def == nullptr) return;
    p->faith = core::state::codec::intern(def->id);
    g.faith_version += 1;
  }

  void operator()(const dev::Nature& c) {
    with_rising(g, c.movement, [&](rebellion::Movement& m) {
      auto& t = m.traits;
      // The named trait gets 0.9 and the other two get 0.1. Any word other than "ruthless" or
      // "honour" picks cunning.
      if (c.word == "ruthless") {
        t.ruthless = 0.9, t.honour = 0.1, t.cunning = 0.1;
      } else if (c.word == "honour") {
        t.honour = 0.9, t.ruthless = 0.1, t.cunning = 0.1;
      } else {
        t.cunning = 0.9, t.honour = 0.1, t.ruthless = 0.1;
      }
    });
  }

  void operator()(const dev::Informer& c) {
    if (living(g, c.slot) == nullptr) return;
    const auto row = dev_rising_row(g, c.movement);
    // Needs a living slot and a rising that has a headquarters; the informer is hosted by that
    // building. A repeated line adds another entry.
    if (!row || g.movements[*row].hq == 0) return;
    g.informers.push_back({.host = g.movements[*row].hq, .by = c.slot, .turned = false});
  }

  void operator()(const dev::Breakaway& c) {
    // A player cannot break away from itself, and both sides must be living. `players_version` is
    // bumped with the change.
    if (c.slot == c.parent) return;
    core::sim::player::Player* p = living(g, c.slot);
    if (p == nullptr || living(g, c.parent) == nullptr) return;
    p->rebel_of = c.parent;
    g.players_version += 1;
  }
};

}  // namespace

// "+7" reads 7, "-7" reads -7, and "+-1", "++1", "+" and "" give none. A value outside 32 signed
// bits ("2147483648") or trailing text gives none.
std::optional<std::int32_t> parse_int(std::string_view word) {
  if (!word.empty() && word.front() == '+') {
    word.remove_prefix(1);
    // "+-1" and "++1" are not numbers.
    if (word.empty() || word.front() == '-' || word.front() == '+') return std::nullopt;
  }
  if (word.empty()) return std::nullopt;
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  return v;
}

// Dispatch goes by word count. "say" needs 3 or more words. Exactly 2 words make a one-number
// command. Exactly 3 make faith, nature or a two-number command. Any other count gives none.
std::optional<DevCommand> parse_dev(std::string_view line) {
  const std::vector<std::string_view> w = dev_words(line);
  if (w.size() < 2) return std::nullopt;
  const std::string_view word = w[0];
  // Read before the dispatch but checked only on the branches that use it.
  const auto a = parse_int(w[1]);
  // "say 3" has only two words, so it falls through to the two-word branch, where "say" names
  // nothing.
  if (w[0] == "say" && w.size() >= 3) {
    if (!a) return std::nullopt;
    dev::Say say{.movement = *a, .key = std::string(w[2]), .speaker = std::nullopt};
    // A fourth word that is not a unit id leaves the speaker unset, so the leader speaks. Words
    // after the fourth are ignored.
    if (w.size() >= 4) say.speaker = dev_unit_id(w[3]);
    return say;
  }
  if (w.size() == 2) {
    if (!a) return std::nullopt;
    if (word == "res") return dev::Res{*a};
    if (word == "camp") return dev::Camp{*a};
    if (word == "reveal") return dev::Reveal{*a};
    if (word == "rising") return dev::Rising{*a};
    if (word == "temple") return dev::Temple{*a};
    if (word == "recruit") return dev::Recruit{*a};
    if (word == "nextage") return dev::NextAge{*a};
    if (word == "proclaim") return dev::Proclaim{*a};
    return std::nullopt;
  }
  if (w.size() == 3) {
    if (!a) return std::nullopt;
    // Faith and nature take their third word as text, so they are matched before that word is read
    // as a number.
    if (word == "faith") return dev::Faith{*a, std::string(w[2])};
    if (word == "nature") return dev::Nature{*a, std::string(w[2])};
    const auto b = parse_int(w[2]);
    if (!b) return std::nullopt;
    if (word == "grow") return dev::Grow{*a, *b};
    if (word == "informer") return dev::Informer{*a, *b};
    if (word == "breakaway") return dev::Breakaway{*a, *b};
  }
  return std::nullopt;
}

// `std::visit` calls the `DevApply` overload for the command kind the variant holds.
void apply_dev(Game& game, const DevCommand& command) { std::visit(DevApply{game}, command); }

void run_dev(Game& game, std::string_view line) {
  if (const auto command = parse_dev(line)) apply_dev(game, *command);
}

}  // namespace client::sim::sim_worker
