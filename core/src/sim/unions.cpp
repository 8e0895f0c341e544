/*
 * Decides whether a breakaway nation may merge into another nation, and carries out the merger.
 * why_not runs its checks in a fixed order and returns the first one that fails, using
 * is_breakaway, near and alignment. unite reads the parent's split and the breakaway's cities
 * before anything moves. It then runs the stages in order: wars, treasury, cities, buildings,
 * people and opinions. Last it raises the united event and empties the breakaway's slot. Nothing
 * is kept between calls; every answer is read from the game.
 */
#include "core/src/sim/unions.hpp"

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/sim/events.hpp"
#include "core/src/sim/faith.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/systems.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::unions {

namespace {

namespace js = data::util::js;
using opinion::MemoryKind;

// The land mass under a city: the building-free label of its tile, -1 for
// a tile off the grid (a position left of the map must not wrap into the
// row above) or outside the label table.
std::int32_t union_land_of(const game::Game& g, const entities::Building& city) {
  const std::optional<std::size_t> tile = nav::tile_under(g.map.w, g.map.h, city.x, city.z);
  const auto& labels = g.nav.base_comp;
  if (!tile || *tile >= labels.size()) return -1;
  return labels[*tile];
}

// A living nation that plays in its own right (not a rising).
bool union_nation(const game::Game& g, std::int32_t slot) {
  const player::Player* p = game::find_player(g, slot);
  return p != nullptr && p->alive && !p->movement;
}

// The governments' term of the alignment: 0.5 when either has none, 1 for
// the same, 0.6 within one group, 0.2 across.
double union_government_term(std::optional<std::string_view> a, std::optional<std::string_view> b) {
  if (!a || !b) return 0.5;
  if (*a == *b) return 1.0;
  const auto strong = [](std::string_view g) {
    return g == "monarchy" || g == "despotism" || g == "socialism";
  };
  // Only monarchy, despotism and socialism form the strong group. So monarchy against socialism
  // gives 0.6, and monarchy against capitalism gives 0.2.
  return strong(*a) == strong(*b) ? 0.6 : 0.2;
}

// ---------------------------------------------------------------- the stages of a union

// J declares war on every living nation the breakaway fights and J does
// not, as a declaration by command would announce it, with no memories.
void union_wars(game::Game& g, std::int32_t b, std::int32_t j) {
  for (std::size_t i = 0; i < g.players.size(); ++i) {
    const auto other = static_cast<std::int32_t>(i);
    if (other == b || other == j || !g.players[i].alive) continue;
    // Only wars the breakaway wages and J does not are taken up, so a nation already at war with J
    // gets no second declaration.
    if (!g.is_enemy(b, other) || g.is_enemy(j, other)) continue;
    g.set_relation(j, other, game::WAR);
    g.events.emplace_back(commands::ev::Diplo{.kind = commands::DiploKind::war, .a = j, .b = other});
  }
}

// Adds each of the breakaway's resources to the joiner and zeroes the breakaway's stock, so no
// amount exists on both sides.
void union_treasury(game::Game& g, std::int32_t b, std::int32_t j) {
  player::Player& from = game::player_at(g, b);
  player::Player& to = game::player_at(g, j);
  for (std::size_t r = 0; r < from.res.size(); ++r) {
    to.res[r] += from.res[r];
    from.res[r] = 0;
  }
}

// Each city goes over peacefully and keeps its share of health.
void union_cities(game::Game& g, const std::vector<std::uint32_t>& cities, std::int32_t j) {
  for (const std::uint32_t id : cities) {
    // Health is read before the capture, and the maximum is floored at 1 so that a max_hp of 0
    // cannot divide by zero. Example: 300 of 600 is half; if the city then has a max_hp of 800, it
    // ends with at least 400.
    const double hp = g.b(id).hp;
    const double most = js::max(1, g.b(id).max_hp);
    systems::capture_city(g, id, j, systems::CaptureMode::defected);
    entities::Building& city = g.bm(id);
    city.hp = js::max(city.hp, hp / most * city.max_hp);
  }
}

void union_buildings(game::Game& g, std::int32_t b, std::int32_t j) {
  // The id list is copied first, so seizing buildings cannot disturb the loop even if it changes
  // g.buildings.
  const std::vector<std::uint32_t> ids = g.buildings;
  for (const std::uint32_t id : ids) {
    const entities::Building& building = g.b(id);
    if (building.alive && building.owner == b) rebellion::seize_building(g, id, j);
  }
}

// The breakaway's people change sides: its own and the joiner's people come
// free, captives from anyone else stay captives, now of the joiner.
void union_people(game::Game& g, std::int32_t b, std::int32_t j) {
  const std::vector<std::uint32_t> ids = g.units;
  for (const std::uint32_t id : ids) {
    const entities::Unit& u = g.u(id);
    if (!u.alive || u.owner != b) continue;
    // Captivity is read before the transfer, so the test below sees the unit's state as it was
    // under the breakaway. A NaN captured_at counts as never captured.
    const double captured_at = u.captured_at;
    const std::int32_t origin = u.origin;
    people::transfer_unit(g, id, j);
    if (!(captured_at > 0) || origin == j) people::clear_captivity(g.um(id));
  }
}

// What the parent and the onlookers make of the union.
void union_opinions(game::Game& g, const std::vector<std::uint32_t>& cities, std::int32_t b, std::int32_t p,
                    std::int32_t j, int split) {
  // A breakaway rejoining its parent is a homecoming: it is stamped with the tick, and no memories
  // or onlooker views follow.
  if (j == p) {
    game::player_at(g, j).homecoming_at = g.tick;
    return;
  }
  const player::Player* parent = game::find_player(g, p);
  if (parent == nullptr || !parent->alive) return;
  const double a = alignment(g, p, j);
  // Example with an alignment of 0.6: an amicable split gives -2, a strained one -21 and a bitter
  // one -42. A full alignment of 1 in an amicable split gives 0, which the next line leaves
  // unremembered.
  const double x = split == 0 ? (1 - a) * -5 : split == 1 ? (1 - a) * -15 - 15 : (1 - a) * -30 - 30;
  if (x < 0) opinion::remember(g, p, j, MemoryKind::took_in, std::nullopt, x, 2700);
  // A bitter split gives the parent a casus belli against the joiner for 12000 ticks from now.
  if (split == 2) game::player_at(g, p).casus_belli.insert_or_assign(j, g.tick + 12000);
  // Each city taken counts -4, capped at -15. Two cities give -8, and four or more give -15.
  const double w = -js::min(15, 4 * static_cast<double>(cities.size()));
  for (std::size_t i = 0; i < g.players.size(); ++i) {
    const auto other = static_cast<std::int32_t>(i);
    if (other == b || other == p || other == j || !union_nation(g, other) || !g.has_met(other, j)) continue;
    const double ai = alignment(g, other, j);
    // Example: an onlooker at 0.3 alignment watching two cities change hands remembers 0.7 × -8 =
    // -5.6. Alignments from 0.5 up to but not including 0.6 leave no memory.
    if (ai < 0.5) {
      opinion::remember(g, other, j, MemoryKind::power_grab, std::nullopt, (1 - ai) * w, 2700);
    } else if (ai >= 0.6) {
      opinion::remember(g, other, j, MemoryKind::fitting_union, std::nullopt, 3, 2700);
    }
  }
}

// Any split other than 0 or 1 reads as bitter.
std::string_view union_mood(int split) {
  switch (split) {
    case 0:
      return "amicable";
    case 1:
      return "strained";
    default:
      return "bitter";
  }
}

}  // namespace

bool is_breakaway(const game::Game& game, std::int32_t slot) {
  const player::Player* p = game::find_player(game, slot);
  // The city scan comes last, so it runs only when the cheaper checks pass.
  return p != nullptr && p->alive && !p->movement && p->rebel_of >= 0 && !cities_of(game, slot).empty();
}

std::vector<std::uint32_t> cities_of(const game::Game& game, std::int32_t slot) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (b.alive && b.owner == slot && b.typ == "city") out.push_back(id);
  }
  return out;
}

bool near(const game::Game& game, std::int32_t breakaway, std::int32_t other) {
  const std::vector<std::uint32_t> mine = cities_of(game, breakaway);
  // A breakaway with no cities is never near anyone.
  if (mine.empty()) return false;
  for (const std::uint32_t id : cities_of(game, other)) {
    const entities::Building& theirs = game.b(id);
    const std::int32_t land = union_land_of(game, theirs);
    // Label 0 is no land at all and -1 no tile: neither joins two cities.
    if (land <= 0) continue;
    for (const std::uint32_t own : mine) {
      const entities::Building& city = game.b(own);
      // Both cities must share a land label and lie within UNION_REACH by straight-line distance.
      if (union_land_of(game, city) == land && js::hypot(city.x - theirs.x, city.z - theirs.z) <= UNION_REACH)
        return true;
    }
  }
  return false;
}

double alignment(const game::Game& game, std::int32_t a, std::int32_t b) {
  const player::Player& pa = game::player_at(game, a);
  const player::Player& pb = game::player_at(game, b);
  const std::optional<std::string_view> ga = people::latest_government(pa);
  const std::optional<std::string_view> gb = people::latest_government(pb);
  // The pact term starts at 0.5 and becomes 1 when any pact, in either direction, links the two.
  const double g = union_government_term(ga, gb);
  double p = 0.5;
  for (const pacts::Pact& pact : game.pacts) {
    if ((pact.a == a && pact.b == b) || (pact.a == b && pact.b == a)) {
      p = 1.0;
      break;
    }
  }
  // Capitalism facing socialism costs 0.2 on the pact term, and their governments already score
  // only 0.2.
  if (ga && gb &&
      ((*ga == "capitalism" && *gb == "socialism") || (*ga == "socialism" && *gb == "capitalism")))
    p -= 0.2;
  const double f = faith::alignment(game, a, b);
  // The result is the plain mean of the faith, pact and government terms. Example: no governments
  // (0.5), no pact (0.5) and a faith of 0.8 give 1.8 / 3 = 0.6, just enough for a union.
  return (f + (p + g)) / 3;
}

int split_of(const game::Game& game, std::int32_t parent, std::int32_t breakaway) {
  const player::Player* p = game::find_player(game, parent);
  if (p == nullptr || !p->alive) return 0;
  const double o = opinion::opinion_of(game, parent, breakaway);
  // An opinion of exactly -30 is already bitter, and so is any war regardless of opinion. -10 is
  // strained, and 0 or above is amicable.
  if (o <= -30 || game.is_enemy(parent, breakaway)) return 2;
  return o < 0 ? 1 : 0;
}

std::optional<std::string> why_not(const game::Game& game, std::int32_t breakaway, std::int32_t other) {
  if (!game.tactics_on() || !is_breakaway(game, breakaway))
    return std::string("Only a nation born of a rising can join another.");
  if (other == breakaway || !union_nation(game, other)) return std::string("It cannot join that nation.");
  if (!game.has_met(breakaway, other)) return std::string("They have not met.");
  if (game.is_enemy(breakaway, other)) return std::string("They are at war: make peace first.");
  // A breakaway rejoining its parent skips the distance and alignment checks. Every other check
  // still applies.
  const bool parent = game::player_at(game, breakaway).rebel_of == other;
  if (!parent && !near(game, breakaway, other))
    return std::string(
        "Too far apart: a union needs a city within 40 tiles of the breakaway's, on the same land.");
  // The negated comparison also rejects a NaN alignment.
  if (!parent && !(alignment(game, breakaway, other) >= 0.6))
    return std::string("Not alike enough: a union needs an alignment of 60% or more.");
  // A union is refused if any living third nation fights the breakaway while allied with the
  // joiner.
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto third = static_cast<std::int32_t>(i);
    if (third == breakaway || third == other || !game.players[i].alive) continue;
    if (game.is_enemy(third, breakaway) && game.is_ally(third, other))
      return std::string("The breakaway is at war with an ally of theirs.");
  }
  return std::nullopt;
}

void unite(game::Game& game, std::int32_t breakaway, std::int32_t other) {
  const std::int32_t parent = game::player_at(game, breakaway).rebel_of;
  game::player_at(game, other);  // both sides must be players before anything moves
  // The split is read while the parent's opinion and relations are as yet untouched by the union.
  const int split = split_of(game, parent, breakaway);
  // The city list is taken before union_cities hands the cities over, so union_opinions still
  // counts them.
  const std::vector<std::uint32_t> cities = cities_of(game, breakaway);
  union_wars(game, breakaway, other);
  union_treasury(game, breakaway, other);
  union_cities(game, cities, other);
  union_buildings(game, breakaway, other);
  union_people(game, breakaway, other);
  union_opinions(game, cities, breakaway, parent, other, split);
  // A reunion with the parent is tagged as such; any other union is tagged with its split's mood.
  const std::string mood(other == parent ? std::string_view("reunion") : union_mood(split));
  rebellion::rebel_event(game, breakaway, parent, rebellion::RebelEventKind::united, std::nullopt,
                         mood + ":" + people::country_of(game::player_at(game, breakaway), false), other);
  // The slot is emptied last, because the event above still reads the breakaway's country.
  rebellion::empty_slot(game, breakaway);
}

}  // namespace core::sim::unions
