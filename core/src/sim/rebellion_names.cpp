// What a rising and the state it founds are called: the context the name
// tables are given, the ruler's name, and writing a name into a player.

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/src/sim/entities.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/rebel_names.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/text.hpp"

namespace core::sim::rebellion {

namespace {

namespace js = data::util::js;
namespace rn = data::data::rebel_names;

// Nearer the middle of the parent's land than this share of its spread, a
// point has no side.
constexpr double SIDE_MARGIN = 0.25;
// Half the side of the window of tiles that decides whether ground is high.
constexpr std::int64_t HIGHLAND_REACH = 4;
// Tile codes from this value through the next one up count as high ground.
constexpr std::uint8_t HIGH_GROUND = 6;
// Returned when the nation is unknown or every ruler name, with every suffix, is taken.
constexpr std::string_view COMPUTER = "Computer";
// A ruler's name again, as a later holder of it.
constexpr std::array<std::string_view, 6> REGNAL = {"", " II", " III", " IV", " V", " VI"};

// Compares the point with the mean of the parent's built, living cities, scaled by the spread of
// their bounding box on each axis. With cities at x 0 and 100 (mean 50, spread 100), a point at x
// 90 gives dx 0.4, past the margin, so East if dz is smaller.
std::optional<rn::Compass> names_side(const game::Game& game, std::int32_t parent, double x, double z) {
  double n = 0, sum_x = 0, sum_z = 0;
  double min_x = 0, max_x = 0, min_z = 0, max_z = 0;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || !b.built || b.owner != parent || b.typ != "city") continue;
    // The first city seeds the bounds, so they never hold the 0 they start at.
    if (n == 0) {
      min_x = max_x = b.x;
      min_z = max_z = b.z;
    } else {
      min_x = js::min(min_x, b.x);
      max_x = js::max(max_x, b.x);
      min_z = js::min(min_z, b.z);
      max_z = js::max(max_z, b.z);
    }
    sum_x += b.x;
    sum_z += b.z;
    ++n;
  }
  // A single city has no spread to judge a side by.
  if (n < 2) return std::nullopt;
  // The spread is floored at 1 so cities lined up on one axis do not divide by zero.
  const double dx = (x - sum_x / n) / js::max(1, max_x - min_x);
  const double dz = (z - sum_z / n) / js::max(1, max_z - min_z);
  const double ax = std::abs(dx), az = std::abs(dz);
  // NaN offsets, which compare unequal to themselves, give no side.
  if (ax != ax || az != az || !(js::max(ax, az) > SIDE_MARGIN)) return std::nullopt;
  // On a tie the north–south axis wins; a smaller z is North.
  if (az >= ax) return dz < 0 ? rn::Compass::North : rn::Compass::South;
  return dx >= 0 ? rn::Compass::East : rn::Compass::West;
}

// Counts the tiles of a 9 by 9 window around the point's tile, clipped to the map, and calls the
// ground high when more than a quarter of them are high.
bool names_highland(const game::Game& game, double x, double z) {
  const auto w = static_cast<std::int64_t>(game.map.w), h = static_cast<std::int64_t>(game.map.h);
  const double fx = std::floor(x), fz = std::floor(z);
  // A point off any sensible map counts nothing.
  if (!(std::abs(fx) < 1e15) || !(std::abs(fz) < 1e15)) return false;
  const auto cx = static_cast<std::int64_t>(fx), cz = static_cast<std::int64_t>(fz);
  std::size_t counted = 0, high = 0;
  for (std::int64_t tz = cz - HIGHLAND_REACH; tz <= cz + HIGHLAND_REACH; ++tz) {
    for (std::int64_t tx = cx - HIGHLAND_REACH; tx <= cx + HIGHLAND_REACH; ++tx) {
      // Tiles off the map are neither counted nor high, so an edge point is judged on fewer tiles.
      if (tx < 0 || tz < 0 || tx >= w || tz >= h) continue;
      ++counted;
      // Tiles are stored row by row, with `w` tiles to a row.
      const std::uint8_t code = data::util::at(game.map.tiles, static_cast<std::size_t>(tz * w + tx));
      if (code >= HIGH_GROUND && code <= HIGH_GROUND + 1) ++high;
    }
  }
  // A full window of 81 tiles needs 21 high ones: 21 × 4 = 84 > 81, while 20 gives 80. A window
  // wholly off the map is never high.
  return counted > 0 && high * 4 > counted;
}

// A root from the table for the nation's id wins. Otherwise a reserve slot uses what follows the
// last " of " in its country name, and a nation's own slot uses the whole name.
std::string names_root(const player::Player& p) {
  const std::string_view nation = p.nation != nullptr ? std::string_view(p.nation->id) : std::string_view();
  const auto& roots = rn::ROOTS();
  if (const auto it = roots.find(std::string(nation)); it != roots.end()) return it->second;
  const std::string& country = p.country.country;
  if (p.slot) {
    const std::size_t at = country.rfind(" of ");
    return at == std::string::npos ? country : country.substr(at + 4);
  }
  return country;
}

}  // namespace

NameCtx name_context(game::Game& game, const Movement& movement, std::optional<std::string_view> city_name,
                     double x, double z) {
  const player::Player& p = game::player_at(game, movement.parent);
  NameCtx ctx;
  ctx.side = names_side(game, movement.parent, x, z);
  ctx.highland = names_highland(game, x, z);
  if (const auto government = people::latest_government(p)) ctx.government = std::string(*government);
  // The given city name comes first, then the parent's nearest city, then the parent's country.
  if (city_name) {
    ctx.place = std::string(*city_name);
  } else if (const auto city = nearest_city(game, movement.parent, x, z)) {
    ctx.place = game.b(*city).name;
  } else {
    ctx.place = p.country.country;
  }
  ctx.root = names_root(p);
  ctx.nation = p.nation != nullptr ? p.nation->id : std::string();
  ctx.people = p.people;
  ctx.adjective = p.adjective;
  ctx.age = p.age;
  return ctx;
}

// The parts hold views into `ctx`, so `ctx` must outlive them.
rn::NameParts name_parts(const NameCtx& ctx, std::function<double()> draw) {
  rn::NameParts parts;
  if (ctx.government) parts.government = std::string_view(*ctx.government);
  parts.nation = ctx.nation;
  parts.root = ctx.root;
  parts.people = ctx.people;
  parts.adjective = ctx.adjective;
  parts.place = ctx.place;
  parts.draw = std::move(draw);
  parts.age = ctx.age;
  parts.compass = ctx.side;
  parts.upland = ctx.highland;
  return parts;
}

std::string leader_name(std::string_view nation, const std::vector<std::string>& in_use,
                        const std::function<double()>& draw) {
  const auto& defs = data::data::nations::NATION_DEFS();
  const auto it = defs.find(nation);
  if (it == defs.end()) return std::string(COMPUTER);
  const std::vector<std::string>& rulers = it->second->leaders;
  std::vector<std::string> used;
  used.reserve(in_use.size());
  // Names are compared in lower case, so a case difference does not free a name.
  for (const std::string& name : in_use) used.push_back(data::util::text::to_lower(name));
  std::vector<std::string> candidates;
  // Suffix tiers are tried in order, bare names first. With rulers A and B and "a" in use, the
  // bare tier offers only B. With both in use, the draw picks between "A II" and "B II".
  for (const std::string_view suffix : REGNAL) {
    candidates.clear();
    for (const std::string& ruler : rulers) {
      std::string name = ruler + std::string(suffix);
      if (std::find(used.begin(), used.end(), data::util::text::to_lower(name)) == used.end())
        candidates.push_back(std::move(name));
    }
    if (!candidates.empty()) return rn::pick(candidates, draw);
  }
  return std::string(COMPUTER);
}

void write_name(std::vector<player::Player>& players, std::int32_t slot, const rn::NationNames& names) {
  // A negative slot is rejected before it becomes a size_t, where it would turn into a huge index.
  if (slot < 0)
    data::util::fatal("slot " + std::to_string(slot) + " out of range (" + std::to_string(players.size()) +
                      " players)");
  player::Player& p = data::util::slot_at(players, static_cast<std::size_t>(slot));
  p.country.country = names.country;
  p.country.the = names.the;
  p.people = names.people;
  p.adjective = names.adjective;
}

}  // namespace core::sim::rebellion
