// The start of a rising: the slot it takes, the player it becomes, the city
// it could take, and the freeing of slots that risings leave behind.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/rebel_names.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

namespace core::sim::rebellion {

namespace {

namespace js = data::util::js;

// A rising on a reserve slot does not inherit its parent's government: it
// has yet to choose its own.
constexpr std::array<std::string_view, 6> START_GOVERNMENTS = {"monarchy",  "republic",  "despotism",
                                                               "democracy", "socialism", "capitalism"};

// The stock a rising starts with on a reserve slot, in resource order; oil
// only once the parent has reached the age that uses it.
constexpr double START_STOCK = 200;
// This is the knowledge stock, last in the resource list.
constexpr double START_KNOWLEDGE = 100;
// Oil starts at 100 only when the parent's age is at least OIL_AGE; otherwise it starts at 0.
constexpr double START_OIL = 100;
constexpr double OIL_AGE = 6;
// A new nation on a reserve slot starts with both approval and its approval target at this value.
constexpr double START_APPROVAL = 65;

// Around a city, how far people count towards taking it.
constexpr double TAKE_REACH = 14;

// The developer's rising spawns citizens until the nation has this many.
constexpr std::size_t DEV_CITIZENS = 8;
// dev_rising gives up if fewer than this many citizens are standing outside after the top-up.
constexpr std::size_t DEV_MIN_CITIZENS = 6;
// The top-up tries up to 20 spots near the capital.
constexpr int DEV_ATTEMPTS = 20;
// Apart from its leader, the developer's rising starts with up to this many secret recruits.
constexpr std::size_t DEV_FOLLOWERS = 4;
// Every resource of the developer's rising is set to this amount.
constexpr double DEV_PURSE = 2000;

bool start_is_line(const entities::Unit& u, std::string_view line) {
  return u.def != nullptr && u.def->line == line;
}

bool start_live_city(const entities::Building& b, std::int32_t owner) {
  return b.alive && b.owner == owner && b.typ == "city";
}

// The slot a rising takes: a dead nation's own slot for a captive of it,
// else the first free reserve slot that no rising record names; -1 for none.
std::int32_t start_choose_slot(const game::Game& game, bool liberation, std::int32_t origin) {
  // A liberation rising takes over its origin's slot only if that nation is dead, on its own slot,
  // and not absorbed.
  if (liberation && origin >= 0) {
    const player::Player& o = game::player_at(game, origin);
    // A negative player index yields -1, the same as having no slot.
    if (!o.alive && !o.slot && !o.absorbed) return o.index < 0 ? -1 : origin;
  }
  // Otherwise the first reserve slot that is not alive and that no movement row names is taken.
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const player::Player& p = game.players[i];
    if (!p.slot || p.alive) continue;
    const auto slot = static_cast<std::int32_t>(i);
    const bool named = std::any_of(game.movements.begin(), game.movements.end(),
                                   [&](const Movement& m) { return m.slot == slot; });
    if (named) continue;
    return p.index < 0 ? -1 : slot;
  }
  return -1;
}

// The parent's technologies less its government, its unit tiers, a fresh
// stock, temper and names: a new nation on a reserve slot.
void start_bear_nation(game::Game& game, const Movement& m, std::int32_t source, double x, double z) {
  const player::Player& parent = game::player_at(game, m.parent);
  player::Player& p = game::player_at(game, m.slot);
  // The nation comes from `source`, which may be the captive's origin and not the parent.
  p.nation = game::player_at(game, source).nation;
  p.age = parent.age;
  p.techs.clear();
  // The parent's technologies are copied except for the six governments listed above.
  for (const std::string& tech : parent.techs) {
    if (std::find(START_GOVERNMENTS.begin(), START_GOVERNMENTS.end(), tech) == START_GOVERNMENTS.end())
      p.techs.insert(tech);
  }
  p.researching.clear();
  // Each known unit line gets the parent's tier for it, or 0 if the parent has none.
  for (const auto& [line, unused] : data::data::units::UNIT_LINES()) {
    const auto tier = parent.line_tier.find(line);
    p.line_tier.insert_or_assign(line, tier != parent.line_tier.end() ? tier->second : 0);
  }
  // The patriot line always starts at tier 0.
  p.line_tier.insert_or_assign("patriot", 0);
  // Resources go in resource order: four stocks of 200, oil in fourth place, and knowledge of 100
  // last.
  p.res = {START_STOCK, START_STOCK,    START_STOCK, parent.age >= OIL_AGE ? START_OIL : 0,
           START_STOCK, START_KNOWLEDGE};
  p.capital_ids.clear();
  p.suspended.clear();
  p.recognized_by.clear();
  p.casus_belli.clear();
  p.wonder_ids.clear();
  p.dissidents_until = 0;
  p.disinfo_until = 0;
  p.approval = START_APPROVAL;
  p.approval_target = START_APPROVAL;
  p.ai.reset();

  // Its own generator, so that the match's sequence is not disturbed.
  auto temper = data::util::rng::Rng::create(game.tick +
                                             (static_cast<double>(m.slot) * 977 + game.settings.seed * 131));
  p.temper.ruthless = temper.next();
  p.temper.honour = temper.next();
  p.temper.ambition = temper.next();
  p.temper.ideology = temper.next();

  // Names, by contrast, are drawn from the match's own generator.
  const std::function<double()> draw = [&game] { return game.rng.next(); };
  std::vector<std::string> in_use;
  // Names of living players are passed as in use.
  for (const player::Player& other : game.players) {
    if (other.alive) in_use.push_back(other.name);
  }
  const player::Player& src = game::player_at(game, source);
  std::string ruler = leader_name(
      src.nation != nullptr ? std::string_view(src.nation->id) : std::string_view(), in_use, draw);
  game::player_at(game, m.slot).name = std::move(ruler);

  const NameCtx ctx = name_context(game, m, std::nullopt, x, z);
  std::optional<std::string> origin_adjective;
  if (game::valid_slot(game, m.origin)) origin_adjective = game::player_at(game, m.origin).adjective;
  const auto names = data::data::rebel_names::movement_name(
      name_parts(ctx, draw), m.liberation,
      origin_adjective ? std::optional<std::string_view>(*origin_adjective) : std::nullopt);
  write_name(game.players, m.slot, names);

  game.refresh_player_mods(static_cast<std::size_t>(m.slot));
  const std::int32_t team = game::player_at(game, m.slot).team;
  // A vision grid is created for the new slot's team only if that team does not have one yet.
  if (!game.vision.contains(team)) {
    game.vision.emplace(team,
                        vision::VisionGrid(game.map.w, game.map.h, game.reveal != game::RevealMode::normal));
  }
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto other = static_cast<std::int32_t>(i);
    if (other == m.slot) continue;
    // The rising is at war with its parent and at peace with every other player.
    game.set_relation(m.slot, other, other == m.parent ? game::WAR : game::PEACE);
  }
}

}  // namespace

// ---------------------------------------------------------------- beginning a rising

void begin_rising(game::Game& game, std::int32_t parent, std::uint32_t leader) {
  const entities::Unit& lead = game.u(leader);
  // A leader that was once captured makes this a liberation rising of its origin.
  const bool liberation = lead.captured_at > 0;
  const std::int32_t origin = liberation ? lead.origin : -1;
  // The position is copied now, before the leader is moved to the new slot and transformed.
  const double lead_x = lead.x, lead_z = lead.z;
  const std::int32_t slot = start_choose_slot(game, liberation, origin);
  // With no slot to take, nothing changes at all.
  if (slot < 0) return;
  game::player_at(game, parent);  // a parent outside the list is fatal before anything changes

  Movement m;
  m.slot = slot;
  m.parent = parent;
  m.liberation = liberation;
  m.origin = origin;
  m.leader = leader;
  m.started_at = game.tick;
  // Setting spoke_at to the start tick puts the first speech SPEECH_EVERY ticks later.
  m.spoke_at = game.tick;
  const bool tactics = game.tactics_on();
  if (tactics) {
    m.cause = rebels::cause_for(game, parent, liberation, origin);
    m.traits = rebels::roll_personality(game, slot, m.cause);
  }

  player::Player& p = game::player_at(game, slot);
  p.alive = true;
  p.surrendered = false;
  p.movement = true;
  p.rebel_of = parent;
  p.born_at = game.tick;
  p.no_city_ticks = 0;
  p.capital_lost_ticks = 0;
  // A reserve slot gets a whole new nation; a revived nation keeps what it had.
  if (p.slot) {
    // A captive whose nation lives rises under its nation's banner.
    const std::int32_t source = liberation && origin >= 0 ? origin : parent;
    start_bear_nation(game, m, source, lead_x, lead_z);
  } else {
    // A dead nation revived keeps its names, stock and other relations.
    game.set_relation(slot, parent, game::WAR);
  }
  // The new slot and its parent meet, and the player version is bumped.
  game.meet(slot, parent);
  game.players_version += 1;

  player::Player& parent_p = game::player_at(game, parent);
  if (tactics) {
    player::Player& risen = game::player_at(game, slot);
    // A liberation rising takes its origin's faith. A faith cause takes the parent's earlier
    // faith, when it has one. Otherwise the rising takes the parent's current faith.
    if (liberation && origin >= 0) {
      risen.faith = game::player_at(game, origin).faith;
    } else if (m.cause == rebels::Cause::faith && !parent_p.faith_before.empty()) {
      risen.faith = parent_p.faith_before;
    } else {
      risen.faith = parent_p.faith;
    }
    // The slot's faith changed, and on a reserve slot its nation too, which
    // names a traditional faith: the viewers resend faiths on this counter.
    game.faith_version += 1;
  }
  m.arms = parent_p.arms_cache;
  // The parent's arms cache goes to the rising and is cleared.
  parent_p.arms_cache = 0;
  // The row is appended before the leader changes hands.
  game.movements.push_back(std::move(m));

  people::transfer_unit(game, leader, slot);
  entities::Unit& turned = game.um(leader);
  // Captive marks and refusal are cleared, so the leader no longer counts as a captive or a
  // refuser.
  turned.origin = -1;
  turned.captured_at = 0;
  turned.refuser = false;
  transform_unit(game, leader, "agitator");

  std::string detail;
  // The event detail is the name of the parent's nearest city, or empty when it has none.
  if (const entities::Unit* now = game.unit(leader)) {
    if (const std::optional<std::uint32_t> city = nearest_city(game, parent, now->x, now->z))
      detail = game.b(*city).name;
  }
  rebel_event(game, slot, parent, RebelEventKind::agitator, leader, detail);
}

// ---------------------------------------------------------------- cities

std::optional<std::uint32_t> city_to_take(const game::Game& game, std::int32_t slot, std::int32_t parent,
                                          double followers) {
  const player::Player& p = game::player_at(game, parent);
  std::size_t cities = 0;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (start_live_city(b, parent) && b.built) ++cities;
  }
  // A parent with fewer than two built cities never loses one this way.
  if (cities < 2) return std::nullopt;

  std::optional<std::uint32_t> best;
  double best_rebels = 0;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!start_live_city(b, parent) || !b.built) continue;
    // The capital can be taken only while the parent's approval is below 10.
    if (b.capital && p.approval >= 10) continue;
    double rebels = 0, loyal = 0;
    for (const std::uint32_t uid : game.units) {
      const entities::Unit& u = game.u(uid);
      if (!u.alive) continue;
      if (js::hypot(u.x - b.x, u.z - b.z) > TAKE_REACH) continue;
      // Open rebels of this slot, and the parent's secret recruits of this slot, count as rebels.
      if (u.owner == slot || (u.owner == parent && u.rebel == slot)) {
        ++rebels;
      } else if (u.owner == parent && start_is_line(u, "citizen")) {
        ++loyal;
      }
    }
    bool qualifies;
    if (b.capital) {
      // For example, with more than 14 followers, 6 rebels against 12 loyal can take the capital.
      qualifies = followers > 14 && rebels * 2 >= loyal;
    } else if (followers > 14) {
      // Once there are more than 14 followers, any non-capital city with 3 rebels near it
      // qualifies, whatever the number of loyal citizens.
      qualifies = rebels >= 3;
    } else {
      // With 14 followers or fewer, a city needs 5 rebels and no more than twice as many loyal
      // citizens.
      qualifies = rebels >= 5 && rebels * 2 >= loyal;
    }
    // The city with the most rebels near it wins; on ties the earlier building wins.
    if (qualifies && rebels > best_rebels) {
      best = id;
      best_rebels = rebels;
    }
  }
  return best;
}

std::optional<std::uint32_t> nearest_city(const game::Game& game, std::int32_t owner, double x, double z) {
  std::optional<std::uint32_t> best;
  double best_d = 0;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    // Cities that are not built yet are counted here too, unlike in city_to_take.
    if (!start_live_city(b, owner)) continue;
    const double d = js::hypot(x - b.x, z - b.z);
    if (d != d) continue;  // a distance that is not a number never wins
    if (!best || d < best_d) {
      best = id;
      best_d = d;
    }
  }
  return best;
}

// ---------------------------------------------------------------- freeing slots

void empty_slot(game::Game& game, std::int32_t slot) {
  // This call only checks that the slot is valid before anything is killed.
  game::player_at(game, slot);
  // By index: a death may add to the lists (a carrier's passengers).
  for (std::size_t i = 0; i < game.units.size(); ++i) {
    const std::uint32_t id = game.units[i];
    const entities::Unit* u = game.unit(id);
    if (u != nullptr && u->owner == slot) game.kill_unit(id, -1);
  }
  for (std::size_t i = 0; i < game.buildings.size(); ++i) {
    const std::uint32_t id = game.buildings[i];
    const entities::Building& b = game.b(id);
    // Buildings are also handled by index, since destroy_building may change the list.
    if (b.alive && b.owner == slot) game.destroy_building(id, -1);
  }
  player::Player& p = game::player_at(game, slot);
  p.alive = false;
  p.movement = false;
  // The AI is reset only on reserve slots.
  if (p.slot) p.ai.reset();
  game.players_version += 1;
}

void rebels_gone(game::Game& game) {
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const player::Player& p = game.players[i];
    if (!p.alive || !p.movement) continue;
    const auto slot = static_cast<std::int32_t>(i);
    const bool active = std::any_of(game.movements.begin(), game.movements.end(), [&](const Movement& m) {
      return m.slot == slot && m.stage != MovementStage::done;
    });
    // A living rising slot with no unfinished row and no units left is emptied.
    if (active) continue;
    const bool has_units = std::any_of(game.units.begin(), game.units.end(), [&](std::uint32_t id) {
      const entities::Unit* u = game.unit(id);
      return u != nullptr && u->owner == slot;
    });
    if (!has_units) empty_slot(game, slot);
  }
}

// ---------------------------------------------------------------- the developer's rising

namespace {

std::vector<std::uint32_t> start_citizens(const game::Game& game, std::int32_t nation) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : game.units) {
    const entities::Unit* u = game.unit(id);
    // Only citizens standing outside count.
    if (u != nullptr && u->owner == nation && start_is_line(*u, "citizen") && u->inside == 0)
      out.push_back(id);
  }
  return out;
}

}  // namespace

std::int32_t dev_rising(game::Game& game, std::int32_t nation) {
  const player::Player& p = game::player_at(game, nation);
  // Without a capital, no citizens are added; the rising is tried with the citizens already there.
  if (!p.capital_ids.empty()) {
    const entities::Building& capital = game.b(p.capital_ids.front());
    const double x = capital.x;
    // Citizens are placed from the capital's +z edge, 1.5 further out.
    double z = capital.z + capital.size * 0.5;
    if (start_citizens(game, nation).size() < DEV_CITIZENS) {
      z += 1.5;
      const std::string type(p.variant_for("citizen"));
      for (int i = 0; i < DEV_ATTEMPTS; ++i) {
        // The attempts cover a grid 4 wide and 5 deep: x + (i mod 4), z + (i / 4).
        const std::int32_t tile = game.nav.nearest_free_land(6, x + (i % 4), z + (i / 4));
        if (tile >= 0) {
          const auto w = static_cast<std::int64_t>(game.map.w);
          // The tile index is split into column and row and centred. For example, width 100 and
          // tile 1234 give (34.5, 12.5).
          game.spawn_unit(nation, type, static_cast<double>(tile % w) + 0.5,
                          static_cast<double>(tile / w) + 0.5);
        }
        if (start_citizens(game, nation).size() >= DEV_CITIZENS) break;
      }
    }
  }
  std::vector<std::uint32_t> citizens = start_citizens(game, nation);
  if (citizens.size() < DEV_MIN_CITIZENS) return -1;
  std::vector<std::pair<std::int64_t, std::uint32_t>> keyed;
  keyed.reserve(citizens.size());
  for (const std::uint32_t id : citizens)
    keyed.emplace_back(js::total_order_key(people::loyalty(game, id)), id);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  // The least loyal citizen becomes the leader.
  const std::uint32_t first = keyed.front().second;
  begin_rising(game, nation, first);
  const auto it = std::find_if(game.movements.begin(), game.movements.end(),
                               [&](const Movement& m) { return m.leader == first; });
  // If begin_rising found no slot, no row names this leader, and -1 is returned.
  if (it == game.movements.end()) return -1;
  const std::int32_t slot = it->slot;
  // The next least loyal citizens, up to four, become secret recruits of the new slot.
  for (std::size_t i = 1; i <= DEV_FOLLOWERS && i < keyed.size(); ++i) game.um(keyed[i].second).rebel = slot;
  player::Player& risen = game::player_at(game, slot);
  std::fill(risen.res.begin(), risen.res.end(), DEV_PURSE);
  return slot;
}

}  // namespace core::sim::rebellion
