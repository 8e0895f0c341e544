#pragma once
// Pockets: small areas that buildings wall land units into.
//
// `seals_in` is the test behind refusing a building that would wall units
// in. It knows no world: it takes the unit positions and a passability test,
// so any view of the ground (the match, a mirrored copy of it) runs the same
// rule. The functions over the Game are the match's use of it, and the cure
// for a unit that stands walled in or on ground it cannot stand on.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "data/src/util/js.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::pocket {

// Margin of tiles around a footprint within which units are checked; a unit
// that reaches the margin's outer border counts as free.
inline constexpr std::int64_t MARGIN = 14;

namespace detail {

inline std::int64_t add_sat(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

// The footprint (X, Z, side S) and the window around it, inclusive.
struct Window {
  std::int64_t fx0 = 0, fz0 = 0, fx1 = 0, fz1 = 0;  // footprint, fx1 and fz1 exclusive
  std::int64_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  std::int64_t cols() const { return x1 - x0 + 1; }
  bool contains(std::int64_t x, std::int64_t z) const { return x >= x0 && x <= x1 && z >= z0 && z <= z1; }
  bool border(std::int64_t x, std::int64_t z) const { return x == x0 || x == x1 || z == z0 || z == z1; }
  bool footprint(std::int64_t x, std::int64_t z) const { return x >= fx0 && x < fx1 && z >= fz0 && z < fz1; }
  std::size_t slot(std::int64_t x, std::int64_t z) const {
    return static_cast<std::size_t>((z - z0) * cols() + (x - x0));
  }
};

// Floods the 4-connected passable region of (sx, sz) within the window,
// marking `seen`; true when it touches the window border. The whole region
// is explored before it answers, so shared flags never stop a later flood
// short.
template <class Passable>
bool flood(const Window& w, const Passable& passable, std::int64_t sx, std::int64_t sz, bool blocked,
           std::vector<std::uint8_t>& seen, std::vector<std::pair<std::int64_t, std::int64_t>>& stack) {
  constexpr std::int64_t DX[4] = {1, -1, 0, 0};
  constexpr std::int64_t DZ[4] = {0, 0, 1, -1};
  bool out = false;
  seen[w.slot(sx, sz)] = 1;
  stack.clear();
  stack.emplace_back(sx, sz);
  while (!stack.empty()) {
    const auto [x, z] = stack.back();
    stack.pop_back();
    if (w.border(x, z)) out = true;
    for (int k = 0; k < 4; ++k) {
      const std::int64_t nx = x + DX[k], nz = z + DZ[k];
      if (!w.contains(nx, nz) || seen[w.slot(nx, nz)] != 0) continue;
      if (blocked && w.footprint(nx, nz)) continue;
      if (!passable(nx, nz)) continue;
      seen[w.slot(nx, nz)] = 1;
      stack.emplace_back(nx, nz);
    }
  }
  return out;
}

}  // namespace detail

// Whether a non-walkable footprint of side `size` at top-left tile (x, z)
// would wall in a unit that could leave before: some position within the
// window (the footprint plus MARGIN tiles each side, cut at the map's
// edges) whose region reaches the window border only while the footprint is
// open. Units on the footprint, on impassable tiles or outside the window
// are ignored; so is a unit that was walled in already.
//
// `positions`: a range of (x, z) pairs; `passable(column, row)` with 64-bit
// signed coordinates, asked only for tiles on the map.
template <class Positions, class Passable>
bool seals_in(const Positions& positions, const Passable& passable, std::int64_t width, std::int64_t height,
              double x, double z, double size) {
  using ::data::util::js::saturate;
  using detail::add_sat;
  const std::int64_t X = saturate<std::int64_t>(x), Z = saturate<std::int64_t>(z),
                     S = saturate<std::int64_t>(size);
  detail::Window w;
  w.fx0 = X;
  w.fz0 = Z;
  w.fx1 = add_sat(X, S);
  w.fz1 = add_sat(Z, S);
  w.x0 = std::max<std::int64_t>(add_sat(X, -MARGIN), 0);
  w.z0 = std::max<std::int64_t>(add_sat(Z, -MARGIN), 0);
  w.x1 = std::min<std::int64_t>(add_sat(w.fx1, MARGIN - 1), add_sat(width, -1));
  w.z1 = std::min<std::int64_t>(add_sat(w.fz1, MARGIN - 1), add_sat(height, -1));
  if (w.x1 < w.x0 || w.z1 < w.z0) return false;

  const auto cells = static_cast<std::size_t>(w.cols()) * static_cast<std::size_t>(w.z1 - w.z0 + 1);
  std::vector<std::uint8_t> seen(cells, 0), open;
  std::vector<std::pair<std::int64_t, std::int64_t>> stack;
  for (const auto& [ux, uz] : positions) {
    const double fxd = std::floor(static_cast<double>(ux)), fzd = std::floor(static_cast<double>(uz));
    // Off-window (and NaN) positions first, so the conversion below is exact.
    if (!(fxd >= static_cast<double>(w.x0) && fxd <= static_cast<double>(w.x1) &&
          fzd >= static_cast<double>(w.z0) && fzd <= static_cast<double>(w.z1)))
      continue;
    const auto fx = static_cast<std::int64_t>(fxd), fz = static_cast<std::int64_t>(fzd);
    if (w.footprint(fx, fz) || !passable(fx, fz) || seen[w.slot(fx, fz)] != 0) continue;
    if (detail::flood(w, passable, fx, fz, true, seen, stack)) continue;
    open.assign(cells, 0);
    if (detail::flood(w, passable, fx, fz, false, open, stack)) return true;
  }
  return false;
}

// Whether the land unit stands where it cannot stay: off the map, on a tile
// it cannot stand on, or in a small area walled off from its land mass.
// Ships, aircraft and units inside something never are. Takes the Game
// mutably only because the grid brings its area labels up to date on demand.
// An id that names no unit is fatal ("no unit " and the id).
bool is_trapped(game::Game& g, std::uint32_t unit);

// Moves a trapped unit to the nearest free land within 24 rings, else (when
// it does not stand on open land of its own) to any land it can stand on
// within 12; true when it was moved.
bool unstick(game::Game& g, std::uint32_t unit);

// Puts the unit on the centre of tile `tile` with no path and a progress
// check 10 ticks on; its order, goal and pending path request stay.
void relocate(game::Game& g, std::uint32_t unit, std::size_t tile);

// Whether a non-walkable footprint of side `size` at top-left tile (x, z)
// would wall in living land units that are not inside anything.
bool would_trap_units(const game::Game& g, double x, double z, double size);

}  // namespace core::sim::pocket
