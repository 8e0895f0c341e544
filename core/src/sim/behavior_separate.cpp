// Pushing overlapping units apart, once per tick after the path searches:
// small steps, never onto impassable ground and never into another region
// of the grid.
#include <cmath>
#include <cstddef>
#include <optional>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/positions.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::behavior {
namespace {

namespace js = ::data::util::js;
using types::Domain;

// Neighbours are searched this far beyond a unit's own radius.
constexpr double MARGIN = 0.75;
// Two units closer than this (squared) stand on one point.
constexpr double SAME_POINT = 1e-8;
constexpr double CAP_MOVING = 0.06;
constexpr double CAP_STANDING = 0.12;
constexpr double MIN_PUSH = 1e-6;

bool takes_part(const entities::Unit& u) {
  return u.alive && u.inside == 0 && u.stuck < STUCK && u.def->domain != Domain::air;
}

// How strongly a neighbour pushes the unit.
double strength(const entities::Unit& me, const entities::Unit& other) {
  if (me.at_work && !other.at_work) return 0.12;
  if (me.moving) return other.moving ? 0.25 : 0.3;
  return other.moving ? 0.7 : 0.5;
}

struct Push {
  double x = 0;
  double z = 0;
};

Push push_of(const game::Game& game, std::uint32_t id, const entities::Unit& u) {
  const double px = u.x, pz = u.z, r = u.def->radius;
  Push p;
  game.unit_hash.query(px, pz, r + MARGIN, game::unit_position(game), [&](std::uint32_t n) {
    if (n == id) return;
    const entities::Unit* o = game.ents.find_unit(n);
    if (o == nullptr || !takes_part(*o) || o->def->domain != u.def->domain) return;
    const double vx = px - o->x, vz = pz - o->z;
    const double d2 = vx * vx + vz * vz;
    const double reach = r + o->def->radius;
    if (!(d2 < reach * reach)) return;
    if (d2 < SAME_POINT) {
      // Units on one point part by their ids, the same way on every run.
      const double s = id > n ? 0.05 : -0.05;
      const double fid = static_cast<double>(id);
      p.x += s * (std::fmod(37 * fid, 7) - 3) / 3;
      p.z += s * (std::fmod(53 * fid, 5) - 2) * 0.5;
      return;
    }
    const double d = std::sqrt(d2);
    const double f = strength(u, *o);
    p.x += f * (reach - d) * vx / d;
    p.z += f * (reach - d) * vz / d;
  });
  return p;
}

// A marching unit is never pushed back against its heading, and no push is
// longer than the cap; none when too small to matter.
std::optional<Push> limit(const entities::Unit& u, Push p) {
  if (u.moving) {
    const double ux = js::sin(u.facing), uz = js::cos(u.facing);
    const double c = p.x * ux + p.z * uz;
    if (c < 0) {
      p.x -= c * ux;
      p.z -= c * uz;
    }
  }
  const double len = js::hypot(p.x, p.z);
  if (!(len >= MIN_PUSH)) return std::nullopt;
  const double cap = u.moving ? CAP_MOVING : CAP_STANDING;
  if (len > cap) {
    p.x = p.x * cap / len;
    p.z = p.z * cap / len;
  }
  return p;
}

// The component the unit stands in, or none off the grid, under a
// building or on ground of the other class.
std::optional<std::int32_t> region_of(nav::NavGrid& nav, Domain dom, double x, double z) {
  const std::optional<std::size_t> under = nav.tile_under(x, z);
  if (!under) return std::nullopt;
  const std::size_t t = *under;
  if (nav.occ[t] != 0) return std::nullopt;
  if (dom == Domain::sea && nav.terrain[t] == nav::CLASS_WATER) return nav.comp(dom, t);
  if (dom == Domain::land && nav.terrain[t] == nav::CLASS_LAND && nav.node_block[t] == 0) {
    return nav.comp(dom, t);
  }
  return std::nullopt;
}

bool acceptable(nav::NavGrid& nav, Domain dom, std::optional<std::int32_t> region, double x, double z) {
  const std::optional<std::size_t> t = nav.tile_under(x, z);
  if (!t || !nav.passable(dom, *t)) return false;
  if (!region) return true;
  return nav.comp(dom, *t) == *region;
}

}  // namespace

void separate(game::Game& game) {
  for (std::size_t i = 0; i < game.units.size(); ++i) {
    const std::uint32_t id = game.units[i];
    entities::Unit& u = game.um(id);
    if (!takes_part(u)) continue;
    const Push raw = push_of(game, id, u);
    if (raw.x == 0 && raw.z == 0) continue;
    const std::optional<Push> p = limit(u, raw);
    if (!p) continue;
    const Domain dom = u.def->domain;
    const auto region = region_of(game.nav, dom, u.x, u.z);
    if (acceptable(game.nav, dom, region, u.x + p->x, u.z + p->z)) {
      u.x += p->x;
      u.z += p->z;
    } else if (acceptable(game.nav, dom, region, u.x + p->x, u.z)) {
      u.x += p->x;
    } else if (acceptable(game.nav, dom, region, u.x, u.z + p->z)) {
      u.z += p->z;
    }
  }
}

}  // namespace core::sim::behavior
