// The viewer's own cities, indexed for the question that every mirrored
// building asks after a change: which of them is nearest. A plain loop over
// the cities for every building costs buildings x cities, which a server can
// drive to minutes per snapshot by filling the mirror with the viewer's own
// cities; the index answers in about the logarithm of the cities.
//
// The answer is exactly the plain loop's: the distance is js::hypot of the
// differences (city minus building), a city whose differences are not
// finite never counts, the strictly nearer city wins and a tie goes to the
// lower id, and a farm only takes a city at most `FARM_REACH` away.

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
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
  // Indexes `cities` in place of what was indexed. A city at a position
  // that is not finite can never be the nearer (its differences are not
  // finite), and a city with id 0 would read as "no city": neither is kept;
  // of cities at one position only the lowest id can win, so only it is.
  // `width` and `height` are the map's: its cities are also bucketed.
  void build(std::span<const City> cities, double width, double height);
  // The id of the nearest indexed city to (x, z), 0 for none; `farm` limits
  // the search to `FARM_REACH`.
  std::uint32_t nearest(double x, double z, bool farm) const;

  // The one rule of which city a building at (x, z) takes: `c` replaces
  // the choice so far (`best`, 0 for none, at `best_d`) when it is strictly
  // nearer, or as near with a lower id.
  static void offer(const City& c, double x, double z, bool farm, std::uint32_t& best, double& best_d);
  // The plain loop over `cities` in their order: what `nearest` must answer.
  static std::uint32_t nearest_by_loop(std::span<const City> cities, double x, double z, bool farm);

 private:
  struct Search;
  void split(std::size_t lo, std::size_t hi, unsigned depth);
  void fill_buckets(double width, double height);
  std::size_t col_of(double x) const;
  std::size_t row_of(double z) const;
  std::size_t cell_of(double v, std::size_t count) const;
  bool from_buckets(Search& search) const;

  // A balanced two-dimensional tree stored implicitly: the city of a range
  // [lo, hi) sits at its middle, splitting it on x at even depths and on z
  // at odd ones; those before it are not greater on that axis, those after
  // it not less. Ranges of a few cities are left unsplit.
  std::vector<City> tree_{};

  // The cities on the map again, by square buckets of `side_` tiles, row
  // by row: most buildings find their answer among the buckets around
  // their own. `outside_`: some city lies off the map.
  double side_ = 0, width_ = 0, height_ = 0;
  std::size_t cols_ = 0, rows_ = 0;
  std::vector<std::size_t> bucket_start_{};
  std::vector<City> bucket_cities_{};
  bool outside_ = false;

  // Answers that took many visits, for buildings stacked on one position
  // (nothing stops a server from sending them so): the second and later ask
  // costs one lookup. Emptied by `build`.
  struct Key {
    std::uint64_t x, z;
    bool farm;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept;
  };
  mutable std::unordered_map<Key, std::uint32_t, KeyHash> costly_{};
  // The city of the last answer, weighed first by the next question.
  mutable const City* last_ = nullptr;
};

}  // namespace core::net::city_index
