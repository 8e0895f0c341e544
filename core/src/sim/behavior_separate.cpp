// Pushing overlapping units apart, once per tick after the path searches:
// small steps, never onto impassable ground and never into another region
// of the grid.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/crowd.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/spatial.hpp"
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
double strength(const entities::Unit& me, bool other_at_work, bool other_moving) {
  if (me.at_work && !other_at_work) return 0.12;
  if (me.moving) return other_moving ? 0.25 : 0.3;
  return other_moving ? 0.7 : 0.5;
}

// The fine grid's cells are this many tiles wide: a unit's search then
// spans two or three of them each way (in a dense crowd, smaller cells
// cost more in cells visited than they save in neighbours tested).
constexpr double FINE = 2;

// The fine grid's column or row of a coordinate: at most n - 1, then at
// least 0; NaN gives 0.
std::uint64_t fine_of(double v, std::uint64_t n) {
  double q = std::floor(v / FINE);
  if (std::isnan(q)) return 0;
  q = std::min(q, static_cast<double>(n) - 1);
  return q > 0 ? static_cast<std::uint64_t>(q) : 0;
}

// The crowd copy of this tick's unit hash: every unit in it that takes
// part, where it stands when the pass starts, ranked in the order a query
// visits the hash (cells by rows, then columns; ids in each cell's order)
// and filed by the fine cell it stands in. No other unit can push, so
// the others are left out.
void file_crowd(const game::Game& game, crowd::Crowd& c) {
  const spatial::SpatialHash& hash = game.unit_hash;
  c.cells.assign(hash.used.begin(), hash.used.end());
  std::sort(c.cells.begin(), c.cells.end());
  for (const std::uint64_t f : c.filled) c.spans[f] = {0, 0};
  c.filled.clear();
  c.fw = static_cast<std::uint64_t>(std::ceil(static_cast<double>(game.map.w) / FINE)) + 1;
  c.fh = static_cast<std::uint64_t>(std::ceil(static_cast<double>(game.map.h) / FINE)) + 1;
  if (c.spans.size() != c.fw * c.fh) c.spans.assign(c.fw * c.fh, {0, 0});
  if (c.place.size() < game.ents.slot_count()) c.place.resize(game.ents.slot_count());
  // Each fine cell's count (in `second`), then its first place, then the
  // members in their places.
  c.fine.clear();
  for (const std::uint64_t cell : c.cells) {
    for (const std::uint32_t id : ::data::util::at(hash.cells, cell)) {
      const entities::Unit* o = game.ents.find_unit(id);
      if (o == nullptr || !takes_part(*o)) continue;
      const std::uint64_t f = fine_of(o->z, c.fh) * c.fw + fine_of(o->x, c.fw);
      c.fine.push_back(static_cast<std::uint32_t>(f));
      if (c.spans[f].second++ == 0) c.filled.push_back(f);
    }
  }
  // Cells in row-major order, so that a row of a search lies together.
  std::sort(c.filled.begin(), c.filled.end());
  std::uint32_t start = 0;
  for (const std::uint64_t f : c.filled) {
    const std::uint32_t n = c.spans[f].second;
    c.spans[f] = {start, start};
    start += n;
  }
  c.members.resize(c.fine.size());
  std::uint32_t rank = 0;
  for (const std::uint64_t cell : c.cells) {
    for (const std::uint32_t id : hash.cells[cell]) {
      const entities::Unit* o = game.ents.find_unit(id);
      if (o == nullptr || !takes_part(*o)) continue;
      const std::uint32_t k = c.spans[c.fine[rank]].second++;
      c.place[id] = k;
      c.members[k] = {.x = o->x,
                      .z = o->z,
                      .radius = o->def->radius,
                      .id = id,
                      .rank = rank,
                      .row = static_cast<std::uint32_t>(cell / hash.cw),
                      .col = static_cast<std::uint32_t>(cell % hash.cw),
                      .domain = o->def->domain,
                      .moving = o->moving,
                      .at_work = o->at_work};
      ++rank;
    }
  }
  c.shift = 0;
}

// The fine cells a unit's neighbours may stand in: columns c0..c1 of rows
// r0..r1. Members were filed where they stood before this pass moved them,
// so the search widens by the farthest move (and a little for rounding in
// the distance test).
struct Window {
  std::uint64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
};
Window window_of(const crowd::Crowd& c, double x, double z, double reach_out) {
  const double wide = reach_out + c.shift + 1e-6;
  return {.c0 = fine_of(x - wide, c.fw),
          .c1 = fine_of(x + wide, c.fw),
          .r0 = fine_of(z - wide, c.fh),
          .r1 = fine_of(z + wide, c.fh)};
}

// The unit's member of the copy, or null for a unit made after the hash.
crowd::Member* member_of(crowd::Crowd& c, std::uint32_t id) {
  if (id >= c.place.size()) return nullptr;
  const std::uint32_t k = c.place[id];
  return k < c.members.size() && c.members[k].id == id ? &c.members[k] : nullptr;
}

struct Push {
  double x = 0;
  double z = 0;
};

// Each neighbour's push on the unit, keyed by the neighbour's place. The
// neighbours are those a query of the unit hash would visit: filed under a
// cell of the query's block, standing within its radius; the fine grid
// only narrows the search to where they can stand.
void gather_terms(const game::Game& game, crowd::Crowd& c, std::uint32_t id, const entities::Unit& u) {
  c.terms.clear();
  const double px = u.x, pz = u.z, r = u.def->radius;
  const Domain dom = u.def->domain;
  const double reach_out = r + MARGIN;
  const std::optional<spatial::SpatialHash::Block> b = game.unit_hash.block(px, pz, reach_out);
  if (!b) return;
  const double rr = reach_out * reach_out;
  // The pushing neighbours found so far. Whether a candidate pushes is
  // worked out without branches: which ones do is unpredictable, and
  // mispredicted branches cost more than the tests.
  constexpr std::uint32_t HITS = 64;
  std::uint32_t hits[HITS];
  std::uint32_t n = 0;
  const auto push_hits = [&] {
    for (std::uint32_t h = 0; h < n; ++h) {
      const crowd::Member& o = c.members[hits[h]];
      const double vx = px - o.x, vz = pz - o.z;
      const double d2 = vx * vx + vz * vz;
      const double reach = r + o.radius;
      if (d2 < SAME_POINT) {
        // Units on one point part by their ids, the same way on every run.
        const double s = id > o.id ? 0.05 : -0.05;
        const double fid = static_cast<double>(id);
        c.terms.push_back({.rank = o.rank,
                           .x = s * (std::fmod(37 * fid, 7) - 3) / 3,
                           .z = s * (std::fmod(53 * fid, 5) - 2) * 0.5});
        continue;
      }
      const double d = std::sqrt(d2);
      const double f = strength(u, o.at_work, o.moving);
      c.terms.push_back({.rank = o.rank, .x = f * (reach - d) * vx / d, .z = f * (reach - d) * vz / d});
    }
    n = 0;
  };
  const auto bit = [](bool b) { return static_cast<unsigned>(b); };
  const Window w = window_of(c, px, pz, reach_out);
  for (std::uint64_t row = w.r0; row <= w.r1; ++row) {
    for (std::uint64_t col = w.c0; col <= w.c1; ++col) {
      const auto [first, last] = c.spans[row * c.fw + col];
      for (std::uint32_t k = first; k < last; ++k) {
        const crowd::Member& o = c.members[k];
        // The hash query's test (within its radius, filed under a cell of
        // its block), then the touch: x - y is exactly -(y - x), so one
        // squared distance serves both.
        const double vx = px - o.x, vz = pz - o.z;
        const double d2 = vx * vx + vz * vz;
        const double reach = r + o.radius;
        const unsigned pushes = bit(o.domain == dom) & bit(o.id != id) & bit(d2 <= rr) & bit(o.row >= b->r0) &
                                bit(o.row <= b->r1) & bit(o.col >= b->c0) & bit(o.col <= b->c1) &
                                bit(d2 < reach * reach);
        hits[n] = k;
        n += pushes;
        if (n == HITS) push_hits();
      }
    }
  }
  push_hits();
}

// The sum of the neighbours' pushes, added in the order a query of the unit
// hash visits them (the order of the additions fixes the last bits).
Push push_of(const game::Game& game, crowd::Crowd& c, std::uint32_t id, const entities::Unit& u) {
  gather_terms(game, c, id, u);
  std::sort(c.terms.begin(), c.terms.end(),
            [](const crowd::Term& a, const crowd::Term& b) { return a.rank < b.rank; });
  Push p;
  for (const crowd::Term& t : c.terms) {
    p.x += t.x;
    p.z += t.z;
  }
  return p;
}

// A marching unit is never pushed back against its heading, and no push is
// longer than the cap; none when too small to matter.
std::optional<Push> limit(game::Game& game, std::uint32_t id, const entities::Unit& u, Push p) {
  if (u.moving) {
    const auto [ux, uz] = crowd::sin_cos(game.trig, id, u.facing);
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
  crowd::Crowd& c = game.crowd;
  file_crowd(game, c);
  for (std::size_t i = 0; i < game.units.size(); ++i) {
    const std::uint32_t id = game.units[i];
    entities::Unit& u = game.um(id);
    if (!takes_part(u)) continue;
    const Push raw = push_of(game, c, id, u);
    if (raw.x == 0 && raw.z == 0) continue;
    const std::optional<Push> p = limit(game, id, u, raw);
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
    } else {
      continue;
    }
    // Later units are pushed from where this one stands now.
    if (crowd::Member* m = member_of(c, id)) {
      c.shift = std::max({c.shift, std::abs(u.x - m->x), std::abs(u.z - m->z)});
      m->x = u.x;
      m->z = u.z;
    }
  }
}

}  // namespace core::sim::behavior
