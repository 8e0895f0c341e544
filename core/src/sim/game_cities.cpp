// City growth and counts, city names, relations, the research precondition,
// market prices and the small world queries that placement and caravans use.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/cities.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::game {

namespace cities = ::data::data::cities;
namespace techs = ::data::data::techs;
namespace types = ::data::data::types;
namespace js = ::data::util::js;
using ::data::util::fatal;

namespace {

// Selling fetches three quarters of the price.
constexpr double SELL_FACTOR = 0.75;

// The distinct building types of the city's owner, finished and standing,
// other than cities, whose centres lie within `reach` of the city's.
double nearby_kinds(const Game& g, std::uint32_t city_id, double reach) {
  const entities::Building& city = g.b(city_id);
  // Held in place: there are far fewer building types than this, and a
  // city is sized often.
  std::array<std::string_view, 128> kinds{};
  std::size_t count = 0;
  for (const std::uint32_t id : g.buildings) {
    if (id == city_id) continue;
    const entities::Building& o = g.b(id);
    if (!o.alive || !o.built || o.owner != city.owner || o.typ == "city") continue;
    // Written so that a NaN distance excludes the building.
    if (!(js::hypot(o.x - city.x, o.z - city.z) <= reach)) continue;
    const auto seen = kinds.begin() + static_cast<std::ptrdiff_t>(count);
    if (std::find(kinds.begin(), seen, o.typ.view()) != seen) continue;
    if (count == kinds.size()) data::util::fatal("more building types than a city can tell apart");
    kinds[count++] = o.typ.view();
  }
  return static_cast<double>(count);
}

// The age a technology needs on the match's map type.
double required_age(const types::TechDef& tech, data::map::terrain::MapType map_type) {
  if (tech.age_on) {
    for (const auto& [type, age] : *tech.age_on) {
      if (type == map_type) return age;
    }
  }
  return tech.age;
}

// Whether a unit upgrade cannot be researched yet: the player must hold the
// variant just before the one the tech moves to.
bool upgrade_blocked(const player::Player& p, const types::TechDef& tech) {
  const types::UnitLine& line = core::defs::unit_line(*tech.line);
  if (tech.to_variant) {
    const auto& variants = line.variants;
    const auto at = std::find(variants.begin(), variants.end(), *tech.to_variant);
    if (at != variants.end() && p.tier(*tech.line) == static_cast<double>(at - variants.begin()) - 1) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool Game::size_city(std::uint32_t city, bool may_shrink) {
  const entities::Building& c = b(city);
  const std::int32_t owner = c.owner;
  const std::uint64_t old_tier = c.tier;
  const double reach = territory_radius(city) - cities::city_tier(old_tier).territory_bonus;
  const double kinds = nearby_kinds(*this, city, reach);
  const double age = player_at(*this, owner).age;

  entities::Building& cm = bm(city);
  cm.tier_types = kinds;
  std::uint64_t tier = cities::city_tier_for(kinds, age);
  if (!may_shrink && tier < old_tier) tier = old_tier;
  if (tier == old_tier) return false;
  cm.tier = tier;
  const std::string name = cm.name;
  refresh_building_hp(owner);
  territory.dirty = true;
  if (tier > old_tier) {
    events.emplace_back(commands::ev::Notice{
        .player = owner,
        .text = name + " has grown into a " + cities::city_tier(tier).name + "!",
        .level = commands::NoticeLevel::good,
    });
  }
  return true;
}

void Game::recount_cities(std::size_t player) {
  player::Player& p = ::data::util::slot_at(players, player);
  double count = 0, occupied = 0, pop = 0;
  for (const std::uint32_t id : buildings) {
    const entities::Building& c = b(id);
    if (c.typ != "city" || c.owner < 0 || static_cast<std::size_t>(c.owner) != player || !c.built ||
        !c.alive) {
      continue;
    }
    count += 1;
    pop += cities::city_room(c.tier, c.capital);
    if (c.assimilate > 0) occupied += 1;
  }
  p.city_count = count;
  p.city_pop = pop;
  p.occupied_cities = occupied;
}

std::string Game::new_city_name(std::int32_t player) {
  const player::Player& p = player_at(*this, player);
  // Names of cities the player founded and lost stay taken, so that a
  // retaken or refounded city never repeats a name the nation has used.
  data::util::OrderedSet<std::string> used;
  for (const std::uint32_t id : buildings) {
    const entities::Building& c = b(id);
    if (c.typ == "city" && c.alive && (c.owner == player || c.founder == player)) {
      used.insert(cities::city_name_key(c.name));
    }
  }
  const std::string_view nation = p.nation != nullptr ? std::string_view(p.nation->id) : std::string_view();
  const std::vector<std::string> order =
      cities::city_name_order(nation, static_cast<std::uint32_t>(player), settings.seed);
  return cities::next_city_name(nation, used, std::span<const std::string>(order));
}

bool Game::city_name_in_use(std::int32_t player, std::string_view name,
                            std::optional<std::uint32_t> except) const {
  const std::string key = cities::city_name_key(name);
  for (const std::uint32_t id : buildings) {
    if (except && *except == id) continue;
    const entities::Building& c = b(id);
    if (c.typ == "city" && c.alive && c.owner == player && cities::city_name_key(c.name) == key) return true;
  }
  return false;
}

double Game::occupied_ticks(const entities::Building& building) const {
  if (building.typ == "city") return building.assimilate;
  const entities::Building* city = ents.find_building(building.city_id);
  if (building.city_id == 0 || city == nullptr || !city->alive || city->owner != building.owner) return 0;
  return city->assimilate;
}

void Game::set_relation(std::int32_t a, std::int32_t b, std::uint8_t relation) {
  const std::size_t n = players.size();
  if (a == b || a < 0 || b < 0 || static_cast<std::size_t>(a) >= n || static_cast<std::size_t>(b) >= n)
    return;
  if (relation != ALLIANCE && this->relation(a, b) == ALLIANCE) pacts::end_pact(*this, a, b, -1);
  const std::size_t ab = static_cast<std::size_t>(a) * n + static_cast<std::size_t>(b);
  const std::size_t ba = static_cast<std::size_t>(b) * n + static_cast<std::size_t>(a);
  ::data::util::at(relations, ab) = relation;
  ::data::util::at(relations, ba) = relation;
  const std::int32_t since = js::saturate<std::int32_t>(tick);
  ::data::util::at(relation_since, ab) = since;
  ::data::util::at(relation_since, ba) = since;
  std::erase_if(proposals, [&](const diplomacy::Proposal& p) {
    return (p.from == a && p.to == b) || (p.from == b && p.to == a);
  });
  diplo_version += 1;
}

namespace {

// Why `player` cannot start `tech` now, the first rule that refuses deciding;
// with `text` false every refusal is an empty text (nothing is built).
std::optional<std::string> research_refusal(const Game& g, const player::Player& player,
                                            std::string_view tech, bool text) {
  const auto said = [text](const char* why) { return text ? std::string(why) : std::string(); };
  const auto& table = techs::TECH_DEFS();
  const auto found = table.find(tech);
  if (found == table.end()) return said("Unknown technology");
  const types::TechDef& t = found->second;
  if (player.techs.contains(tech)) return said("Already researched");
  if (player.researching.contains(tech)) return said("Already being researched");
  if (required_age(t, g.settings.map_type) > player.age) return said("Requires a later age");
  for (const std::string& id : t.requires_) {
    if (player.techs.contains(id)) continue;
    if (!text) return std::string();
    return "Requires " + std::string(techs::display_name(id));
  }
  if (auto refusal = techs::choice_blocker(t, player.techs, player.researching, text)) return refusal;
  if (t.line) {
    if (upgrade_blocked(player, t)) return said("Requires previous upgrade");
  }
  if (t.to_age && *t.to_age != 0) {
    if (player.age != *t.to_age - 1) return said("Requires previous age");
    if (auto refusal = techs::age_advance_blocker(player.techs, player.age, text)) return refusal;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Game::can_research(const player::Player& player, std::string_view tech) const {
  return research_refusal(*this, player, tech, true);
}

bool Game::may_research(const player::Player& player, std::string_view tech) const {
  return !research_refusal(*this, player, tech, false).has_value();
}

double Game::market_price(std::uint8_t resource, bool buying) const {
  const double price = ::data::util::at(prices, resource);
  return js::round(buying ? price : price * SELL_FACTOR);
}

std::optional<std::vector<bool>> Game::path_war(std::uint32_t unit) const {
  const entities::Unit& caravan = u(unit);
  if (caravan.def == nullptr || caravan.def->line != "caravan") return std::nullopt;
  const std::int32_t owner = caravan.owner;
  std::vector<bool> flags;
  flags.reserve(players.size());
  bool any = false;
  for (const player::Player& p : players) {
    // relation() answers peace for any slot out of range.
    const bool hostile = p.index != owner && relation(p.index, owner) == WAR;
    flags.push_back(hostile);
    any = any || hostile;
  }
  if (!any) return std::nullopt;
  return flags;
}

double Game::count_owned(std::int32_t player, std::string_view type) const {
  // Buildings that fell this tick still count until the dead are cleared.
  double count = 0;
  for (const std::uint32_t id : buildings) {
    const entities::Building& bl = b(id);
    if (bl.owner == player && bl.typ == type) count += 1;
  }
  return count;
}

std::vector<std::uint32_t> Game::camp_list() const {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : buildings) {
    const entities::Building& bl = b(id);
    if (bl.alive && bl.typ == "woodcutter") out.push_back(id);
  }
  return out;
}

}  // namespace core::sim::game
