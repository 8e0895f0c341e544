// The viewer's own cities, indexed for the question that every mirrored
// building asks after a change: which of them is nearest. A plain loop over
// the cities for every building costs buildings x cities, which a server can
// drive to minutes per snapshot by filling the mirror with the viewer's own
// cities; the index answers without weighing most of them, whatever their
// layout.
//
// The answer is exactly the plain loop's (`nearest_by_loop`): the distance is
// js::hypot of the differences (city minus building), a city whose
// differences are not finite and a city with id 0 (which reads as "none")
// never count, the strictly nearer city wins and a tie goes to the lower id,
// and a farm only takes a city at most `FARM_REACH` away.
//
// How: every mirrored building stands at a whole or half tile (its corner
// tile plus half its whole size), so twice its position is a point of the
// integer lattice, and squared distances between such points are exact
// integers. Over the map's lattice the index keeps a quadtree of squares,
// each with the cities that can be nearest somewhere in it: a city is left
// out of a square when another of its parent's cities is strictly nearer at
// all four corners, hence everywhere in it. A square with few cities is a
// leaf, and a building's answer is the exact nearest among its leaf's
// cities; js::hypot decides only among cities at the same exact distance.
// A square of a single lattice point is a leaf too, holding the rule's
// choice among the cities at its least exact distance (which may be a
// hundred, on a circle about it) and nothing else. Different exact
// distances lie far enough apart on the lattice that js::hypot, a few units
// in the last place from the true root, orders them as they are (the
// bound is worked out beside MAX_LEVEL in the source), so this is the plain
// loop's answer.
//
// Squares are opened on the way down of the buildings asked about, each
// weighing its parent's cities once: once open, a building costs the depth
// of the tree (the logarithm of the map's side) plus a leaf of at most
// LEAF cities, wherever the cities stand. What opening costs is what the
// squares hold: about the cities whose regions cross each open square.
// Where many regions meet near one point (a ring of cities around the
// buildings) the squares about that point keep them at every depth, so a
// build and its questions cost up to about the cities times the depth,
// once per change of the cities. The opened squares stay bounded by what
// the mirror holds (`bound_memory`).
//
// Cities or buildings off the map's lattice (which the mirror never holds:
// it refuses buildings off the map) are still answered exactly, by the
// plain rule: cities there are weighed by every question, a building there
// weighs every city.
//
// The index holds ids and indices only, no pointer into any storage, so it
// copies and moves as a value.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace core::net::city_index {

// A farm belongs to a city only this close.
inline constexpr double FARM_REACH = 9.5;

struct City {
  double x = 0;
  double z = 0;
  std::uint32_t id = 0;
};

class CityIndex {
 public:
  // Indexes `cities` in place of what was indexed. Of cities at one
  // position only the lowest id can win, so only it is kept. `width` and
  // `height` are the map's, in tiles: the lattice the quadtree covers.
  void build(std::span<const City> cities, double width, double height);
  // The id of the nearest indexed city to (x, z), 0 for none; `farm` limits
  // the choice to `FARM_REACH`. Opens the squares on the way down.
  std::uint32_t nearest(double x, double z, bool farm);
  // Forgets the opened squares (they open again when asked) once they take
  // more than a mirror of `held` buildings and the indexed cities can need
  // in one pass over them, so that what questions open stays bounded by
  // what is held, however many snapshots ask at new places.
  void bound_memory(std::size_t held);
  // The squares open and the city entries they hold, and what they take
  // in words of an entry: the index's memory.
  std::size_t squares() const { return squares_.size(); }
  std::size_t entries() const { return entries_.size(); }
  std::size_t words() const { return squares_.size() * SQUARE_WORDS + entries_.size(); }

  // The one rule of which city a building at (x, z) takes: `c` replaces
  // the choice so far (`best`, 0 for none, at `best_d`) when it is strictly
  // nearer, or as near with a lower id, and says whether it did. A city
  // with id 0 is never taken.
  static bool offer(const City& c, double x, double z, bool farm, std::uint32_t& best, double& best_d);
  // The plain loop: of `cities` with an id other than 0 and finite
  // differences from (x, z) (within `FARM_REACH` for a farm), the one at
  // the least js::hypot, the lower id of those at the least; 0 for none.
  // The order of `cities` does not matter.
  static std::uint32_t nearest_by_loop(std::span<const City> cities, double x, double z, bool farm);

 private:
  // An aligned square of the lattice, `1 << level` points on a side, and
  // its cities: `entries_[first, first + count)`, indices into `sites_`.
  // `child` by quadrant (bit 0 the upper half in x, bit 1 in z); 0 for a
  // child not opened yet (the root is never a child).
  struct Square {
    std::int64_t x0 = 0, z0 = 0;
    unsigned level = 0;
    std::uint32_t first = 0, count = 0;
    std::array<std::uint32_t, 4> child{};
  };
  static constexpr std::size_t SQUARE_WORDS = sizeof(Square) / sizeof(std::uint32_t);

  std::uint32_t open(std::uint32_t parent, unsigned quadrant);
  std::uint32_t leaf_of(std::int64_t x2, std::int64_t z2);
  void keep_choice(Square& s);
  void from_leaf(std::uint32_t leaf, std::int64_t x2, std::int64_t z2, bool farm, std::uint32_t& best,
                 double& best_d) const;
  void reset_squares();

  // The cities on the lattice, one per position, and twice their positions
  // (what opening a square reads, packed).
  std::vector<City> sites_{};
  std::vector<std::array<std::int32_t, 2>> twice_{};
  std::vector<City> strays_{};  // off it (or off the map): weighed by every question
  // The root square: twice every position it covers lies in [0, 2^level).
  unsigned root_level_ = 0;
  double lattice_end_ = 1;
  std::vector<Square> squares_{};
  std::vector<std::uint32_t> entries_{};
  // A parent's cities' squared distances to each corner of the child being
  // filled.
  std::array<std::vector<std::int64_t>, 4> scratch_{};
};

}  // namespace core::net::city_index
