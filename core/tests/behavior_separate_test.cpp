// Overlapping units pushed apart: strengths, caps, a marcher's heading, who
// takes part, banks and regions.

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/positions.hpp"
#include "core/tests/behavior_fixture.hpp"
#include "data/src/util/js.hpp"

namespace behavior_separate_test {

namespace {

namespace behavior = core::sim::behavior;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
using game_fixture::World;

// Twelve rows of open tiles, with no banks or blockers to limit pushes.
const std::vector<std::string_view> FIELD(12, "............");

// Every unit in the hash, as the tick leaves it before units move.
void hash_all(World& w) {
  // separate finds neighbours through unit_hash, so the hash is cleared and refilled from current
  // positions first.
  w.g.unit_hash.clear();
  for (const std::uint32_t id : w.g.units) w.g.unit_hash.insert(id, w.g.u(id).x, w.g.u(id).z);
}

std::pair<double, double> pos(const World& w, std::uint32_t id) { return {w.g.u(id).x, w.g.u(id).z}; }

TEST(Separation, UnitsOnOnePointPartTheSameWayEveryRun) {
  // The world is built identically on each call, so two runs can be compared for equal results.
  auto run = [] {
    World w(FIELD, 1);
    const std::uint32_t a = w.add_unit(0, "hoplite", 5.5, 5.5);
    const std::uint32_t b = w.add_unit(0, "hoplite", 5.5, 5.5);
    hash_all(w);
    behavior::separate(w.g);
    return std::pair{pos(w, a), pos(w, b)};
  };
  const auto first = run();
  EXPECT_EQ(first, run());
  const auto [a, b] = first;
  EXPECT_GT(std::hypot(a.first - b.first, a.second - b.second), 0.01);
  // The lower id steps (+1/60, -1/40) by its id's nudge.
  EXPECT_NEAR(a.first - 5.5, 0.05 / 3, 1e-12);
  EXPECT_NEAR(a.second - 5.5, -0.025, 1e-12);
}

TEST(Separation, StrengthByWorkAndMotion) {
  struct Case {
    const char* what;
    bool a_work, b_work, a_moving, b_moving;
    double f;
  };
  // f is the strength factor, so a's step is f times the 0.1 overlap.
  const Case cases[] = {
      {"working, pushed by a passer-by", true, false, false, true, 0.12},
      {"working, pushed by a worker", true, true, false, false, 0.5},
      {"both moving", false, false, true, true, 0.25},
      {"moving past a standing one", false, false, true, false, 0.3},
      {"standing, pushed by a moving one", false, false, false, true, 0.7},
      {"both standing", false, false, false, false, 0.5},
  };
  for (const Case& c : cases) {
    World w(FIELD, 1);
    // Radii 0.35 each, 0.6 apart: an overlap of 0.1 along x.
    const std::uint32_t a = w.add_unit(0, "hoplite", 5.2, 5.5);
    const std::uint32_t b = w.add_unit(0, "hoplite", 5.8, 5.5);
    auto& ua = w.g.um(a);
    ua.at_work = c.a_work;
    ua.moving = c.a_moving;
    // The push on a points to -x, the way it faces, so the rule that strips backward push from a
    // marcher leaves it whole.
    ua.facing = -std::numbers::pi / 2;  // heading away from b
    w.g.um(b).at_work = c.b_work;
    w.g.um(b).moving = c.b_moving;
    hash_all(w);
    behavior::separate(w.g);
    // Every expected step is under its cap: 0.07 at most while standing (cap 0.12), 0.03 at most
    // while moving (cap 0.06).
    EXPECT_NEAR(w.g.u(a).x - 5.2, -c.f * 0.1, 1e-12) << c.what;
    EXPECT_NEAR(w.g.u(a).z, 5.5, 1e-12) << c.what;
  }
}

TEST(Separation, PushesAreCappedAndAMarcherIsNeverPushedBack) {
  struct Case {
    const char* what;
    double bx, bz;  // the neighbour; the unit stands at (5.5, 5.5)
    bool moving;
    double dx, dz;  // the unit's step
  };
  // A 0.06 cap split evenly along a diagonal gives each axis 0.06/√2.
  const double s = 0.06 / std::sqrt(2.0);
  // Cases traced: the standing push is 0.7 × 0.6 overlap = 0.42, capped to 0.12. A unit ahead
  // pushes straight back, and the whole push is removed. Ahead-and-aside keeps only -z.
  // Behind-and-aside points forward, so it stays diagonal and is capped.
  const Case cases[] = {
      {"standing, cap 0.12", 5.6, 5.5, false, -0.12, 0},
      {"marching, cap 0.06", 5.5, 5.1, true, 0, 0.06},
      {"marching into a unit ahead: no step back", 5.6, 5.5, true, 0, 0},
      {"ahead and aside: only sideways", 5.7, 5.7, true, 0, -0.06},
      {"behind and aside: on and aside", 5.3, 5.7, true, s, -s},
  };
  for (const Case& c : cases) {
    World w(FIELD, 1);
    const std::uint32_t a = w.add_unit(0, "hoplite", 5.5, 5.5);
    const std::uint32_t b = w.add_unit(0, "hoplite", c.bx, c.bz);
    w.g.um(a).moving = c.moving;
    w.g.um(a).facing = std::numbers::pi / 2;  // heading +x
    w.g.um(b).moving = true;
    hash_all(w);
    behavior::separate(w.g);
    EXPECT_NEAR(w.g.u(a).x - 5.5, c.dx, 1e-9) << c.what;
    EXPECT_NEAR(w.g.u(a).z - 5.5, c.dz, 1e-9) << c.what;
  }
}

TEST(Separation, AircraftInsideAndStuckUnitsNeitherMoveNorPush) {
  struct Case {
    const char* what;
    const char* type;
    std::uint32_t inside;
    double stuck;
  };
  const Case cases[] = {
      {"aircraft", "fighter", 0, 0},
      {"inside a building", "hoplite", 99, 0},
      {"stuck", "hoplite", 0, 2},
      {"a ship beside a land unit", "trireme", 0, 0},
  };
  for (const Case& c : cases) {
    // Two land rows over two water rows; the pair stand about 0.22 apart, so they overlap in every
    // case.
    World w({"......", "......", "~~~~~~", "~~~~~~"}, 1);
    const std::uint32_t other = w.add_unit(0, c.type, 2.9, 2.05);
    w.g.um(other).inside = c.inside;
    w.g.um(other).stuck = c.stuck;
    const std::uint32_t soldier = w.add_unit(0, "hoplite", 3.1, 1.95);
    hash_all(w);
    behavior::separate(w.g);
    // Exact equality: neither unit may move even slightly.
    EXPECT_EQ(pos(w, other), (std::pair{2.9, 2.05})) << c.what;
    EXPECT_EQ(pos(w, soldier), (std::pair{3.1, 1.95})) << c.what;
  }
}

TEST(Separation, BanksAndRegions) {
  struct Case {
    const char* what;
    std::vector<std::string_view> rows;
    double x, z;    // the pushed unit
    double nx, nz;  // its neighbour, pushing it toward +x, +z
    bool x_moves, z_moves;
  };
  // The bank case allows only the x-only step, because any z gain crosses z 2 into water. In the
  // region case the x-only and z-only steps land on # and the diagonal tile is in another region.
  // In the last case the start tile gives no region, so any passable tile is accepted.
  const Case cases[] = {
      {"along a bank, not into the water", {"....", "....", "~~~~"}, 1.5, 1.95, 1.3, 1.75, true, false},
      {"never into another region", {".#..", "#...", "...."}, 0.95, 0.95, 0.8, 0.8, false, false},
      {"from ground with no region onto any open tile",
       {"B#..", "#...", "...."},
       0.95,
       0.95,
       0.8,
       0.8,
       true,
       true},
  };
  for (const Case& c : cases) {
    World w(c.rows, 1);
    const std::uint32_t a = w.add_unit(0, "hoplite", c.x, c.z);
    w.add_unit(0, "hoplite", c.nx, c.nz);
    hash_all(w);
    behavior::separate(w.g);
    EXPECT_EQ(w.g.u(a).x > c.x, c.x_moves) << c.what;
    EXPECT_EQ(w.g.u(a).z > c.z, c.z_moves) << c.what;
  }
}

// ---------------------------------------------------------------- a crowd

// The pass as a plain reading of the rules: each unit's neighbours straight
// from the unit hash and the entity store, their pushes added in the hash's
// order. The pass proper must move every unit of a crowd to the same bits.
namespace plain {

namespace nav = core::sim::nav;
namespace js = ::data::util::js;
using Domain = ::data::data::types::Domain;

// Air units, units inside something and units stuck at STUCK or beyond neither move nor push.
bool takes_part(const ents::Unit& u) {
  return u.alive && u.inside == 0 && u.stuck < behavior::STUCK && u.def->domain != Domain::air;
}

// The working rule is checked first, so a worker gets 0.12 from a non-worker even when both are
// moving.
double strength(const ents::Unit& me, const ents::Unit& other) {
  if (me.at_work && !other.at_work) return 0.12;
  if (me.moving) return other.moving ? 0.25 : 0.3;
  return other.moving ? 0.7 : 0.5;
}

// A region is found only for an unoccupied tile of the unit's own class, and land also needs
// node_block 0. Otherwise nullopt means no region limit.
std::optional<std::int32_t> region_of(nav::NavGrid& grid, Domain dom, double x, double z) {
  const auto t = grid.tile_under(x, z);
  if (!t || grid.occ[*t] != 0) return std::nullopt;
  if (dom == Domain::sea && grid.terrain[*t] == nav::CLASS_WATER) return grid.comp(dom, *t);
  if (dom == Domain::land && grid.terrain[*t] == nav::CLASS_LAND && grid.node_block[*t] == 0)
    return grid.comp(dom, *t);
  return std::nullopt;
}

bool acceptable(nav::NavGrid& grid, Domain dom, std::optional<std::int32_t> region, double x, double z) {
  const auto t = grid.tile_under(x, z);
  if (!t || !grid.passable(dom, *t)) return false;
  return !region || grid.comp(dom, *t) == *region;
}

// Moves are written in place during the loop, so later units measure against neighbours' already
// moved positions; the fast pass must match that order.
void separate(game::Game& g) {
  for (std::size_t i = 0; i < g.units.size(); ++i) {
    const std::uint32_t id = g.units[i];
    ents::Unit& u = g.um(id);
    if (!takes_part(u)) continue;
    const double r = u.def->radius;
    double px = 0, pz = 0;
    // The 0.75 margin beyond the unit's radius is the search reach; a neighbour pushes only if its
    // own radius makes them overlap.
    g.unit_hash.query(u.x, u.z, r + 0.75, game::unit_position(g), [&](std::uint32_t n) {
      const ents::Unit* o = g.ents.find_unit(n);
      if (n == id || o == nullptr || !takes_part(*o) || o->def->domain != u.def->domain) return;
      const double vx = u.x - o->x, vz = u.z - o->z, d2 = vx * vx + vz * vz;
      const double reach = r + o->def->radius;
      if (!(d2 < reach * reach)) return;
      if (d2 < 1e-8) {
        // Coincident units get a fixed nudge from their id, with the sign set by which id is
        // larger, so the pair parts the same way on every run.
        const double s = id > n ? 0.05 : -0.05, fid = static_cast<double>(id);
        px += s * (std::fmod(37 * fid, 7) - 3) / 3;
        pz += s * (std::fmod(53 * fid, 5) - 2) * 0.5;
        return;
      }
      const double d = std::sqrt(d2), f = strength(u, *o);
      // The push is along the line between centres, scaled by the overlap reach - d and the
      // strength.
      px += f * (reach - d) * vx / d;
      pz += f * (reach - d) * vz / d;
    });
    if (px == 0 && pz == 0) continue;
    if (u.moving) {
      // facing maps to the heading (sin, cos); a negative dot product is a backward push, and
      // subtracting it leaves only the sideways part.
      const double ux = js::sin(u.facing), uz = js::cos(u.facing), c = px * ux + pz * uz;
      if (c < 0) {
        px -= c * ux;
        pz -= c * uz;
      }
    }
    const double len = js::hypot(px, pz);
    // Written as !(len >= 1e-6) so a NaN length is also skipped.
    if (!(len >= 1e-6)) continue;
    const double cap = u.moving ? 0.06 : 0.12;
    if (len > cap) {
      px = px * cap / len;
      pz = pz * cap / len;
    }
    const Domain dom = u.def->domain;
    // The region is taken once at the start position and every candidate step must stay in it.
    const auto region = region_of(g.nav, dom, u.x, u.z);
    // Tries the full step first, then x alone, then z alone; if none is acceptable the unit stays
    // put.
    if (acceptable(g.nav, dom, region, u.x + px, u.z + pz)) {
      u.x += px;
      u.z += pz;
    } else if (acceptable(g.nav, dom, region, u.x + px, u.z)) {
      u.x += px;
    } else if (acceptable(g.nav, dom, region, u.x, u.z + pz)) {
      u.z += pz;
    }
  }
}

}  // namespace plain

// A dense crowd on land beside ships on water: marching, standing and
// working units, pairs on one point, a stuck unit, units that walked across
// the hash's cells after it was filled, and units made after it.
World crowd(std::uint32_t seed) {
  // 24 columns by 20 rows, with rows 14 and beyond water for the triremes.
  std::vector<std::string_view> rows(20, "........................");
  for (std::size_t z = 14; z < rows.size(); ++z) rows[z] = "~~~~~~~~~~~~~~~~~~~~~~~~";
  World w(rows, 2);
  std::mt19937 rng(seed);
  const auto between = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  std::vector<std::uint32_t> ids;
  for (int k = 0; k < 400; ++k) {
    ids.push_back(w.add_unit(k % 2, "hoplite", between(6, 12), between(3, 9)));
  }
  for (int k = 0; k < 30; ++k) ids.push_back(w.add_unit(0, "trireme", between(4, 12), between(14.5, 17)));
  // Each of these 20 hoplites lands exactly on an earlier hoplite (every 7th id, up to ids[133]),
  // giving coincident pairs.
  for (int k = 0; k < 20; ++k) {
    const auto [x, z] = pos(w, ids[static_cast<std::size_t>(k) * 7]);
    ids.push_back(w.add_unit(1, "hoplite", x, z));
  }
  // A stuck value of 2 is the same value the earlier test shows keeps a unit out of the pass.
  w.g.um(ids[3]).stuck = 2;
  for (const std::uint32_t id : ids) {
    ents::Unit& u = w.g.um(id);
    u.moving = rng() % 2 == 0;
    u.at_work = rng() % 4 == 0;
    u.facing = between(-std::numbers::pi, std::numbers::pi);
  }
  // Every third land unit moves up to 0.9 after hashing, so the hash holds stale positions for
  // them.
  hash_all(w);
  for (std::size_t k = 0; k < ids.size(); k += 3) {
    ents::Unit& u = w.g.um(ids[k]);
    if (u.def->domain == ::data::data::types::Domain::land) {
      u.x += between(-0.9, 0.9);
      u.z += between(-0.9, 0.9);
    }
  }
  // Units added after hash_all are missing from the hash entirely.
  for (int k = 0; k < 10; ++k) w.add_unit(0, "hoplite", between(7, 11), between(4, 8));
  return w;
}

TEST(Separation, ACrowdMovesAsThePlainRulesMoveIt) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    // The same seed builds two identical crowds, one for each implementation.
    World fast = crowd(seed), slow = crowd(seed);
    std::size_t moved = 0;
    // Three passes run without rehashing, so the stale entries stay stale.
    for (int tick = 0; tick < 3; ++tick) {
      behavior::separate(fast.g);
      plain::separate(slow.g);
    }
    for (const std::uint32_t id : fast.g.units) {
      const auto [x, z] = pos(fast, id);
      const auto [sx, sz] = pos(slow, id);
      // Comparing bit patterns makes any rounding difference, or 0.0 against -0.0, a failure.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(sx)) << seed << " unit " << id;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(z), std::bit_cast<std::uint64_t>(sz)) << seed << " unit " << id;
    }
    // crowd is deterministic for a seed, so a third build gives the starting positions.
    const World start = crowd(seed);
    for (const std::uint32_t id : fast.g.units) moved += pos(fast, id) != pos(start, id) ? 1 : 0;
    EXPECT_GT(moved, 300u) << "a crowd that hardly moves proves little";
  }
}

}  // namespace

}  // namespace behavior_separate_test
