#pragma once
// Scratch of the passes that visit every unit each tick, kept in the world
// between ticks (never saved) so that a steady match allocates nothing.
//
// Crowd: a packed copy of the unit hash for the separation pass, filed in
// cells finer than the hash's so that a unit's few close neighbours are
// found without testing a whole crowd, each member with what the pass reads
// of it side by side and its rank in the order a query of the hash would
// visit it (the order in which the pushes are added).

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "data/src/data/types_base.hpp"

namespace core::sim::crowd {

// One unit of the copy.
struct Member {
  double x = 0;
  double z = 0;
  double radius = 0;
  std::uint32_t id = 0;
  std::uint32_t rank = 0;  // in the hash query's visiting order
  std::uint32_t row = 0;   // the unit hash's cell the unit is filed under
  std::uint32_t col = 0;
  ::data::data::types::Domain domain = ::data::data::types::Domain::land;
  bool moving = false;
  bool at_work = false;
};

// A neighbour's push, with the neighbour's rank.
struct Term {
  std::uint32_t rank = 0;
  double x = 0;
  double z = 0;
};

struct Crowd {
  std::vector<std::uint64_t> cells{};  // the hash's filled cells, in visiting order
  // The fine grid (fw x fh cells): the members of cell f are
  // members[spans[f].first, spans[f].second); only the cells in `filled`
  // are set.
  std::uint64_t fw = 0;
  std::uint64_t fh = 0;
  std::vector<Member> members{};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans{};
  std::vector<std::uint64_t> filled{};
  std::vector<std::uint32_t> fine{};  // by rank: the member's fine cell
  // How far any member has moved since it was filed.
  double shift = 0;
  // By unit id: its place in `members`, meaningful only where the member
  // there bears that id.
  std::vector<std::uint32_t> place{};
  std::vector<Term> terms{};
};

// Buildings that may boost their city's gatherers (granary, smelter, lumber
// mill), found once per change of the building roster.
struct Boosters {
  std::vector<std::uint32_t> ids{};
  std::uint64_t roster = 0;  // the roster version they were found at
  bool fresh = false;        // false: find them again
};

// Results of the arc tangent and of sine and cosine for the last arguments
// seen in each entry (filed by unit id), so that a unit standing at its
// work or marching straight does not recompute them every tick. The
// functions are pure, so a hit returns exactly what a call would.
struct TrigMemo {
  static constexpr std::size_t SIZE = 1024;
  struct Angle {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    double angle = 0;
    bool set = false;
  };
  struct Turn {
    std::uint64_t angle = 0;
    double sin = 0;
    double cos = 0;
    bool set = false;
  };
  std::vector<Angle> angles{};  // SIZE entries once used
  std::vector<Turn> turns{};
};

// js::atan2(a, b), through the memo's entry for `key`.
double atan2(TrigMemo& memo, std::uint32_t key, double a, double b);
// {js::sin(angle), js::cos(angle)}, through the memo's entry for `key`.
std::pair<double, double> sin_cos(TrigMemo& memo, std::uint32_t key, double angle);

}  // namespace core::sim::crowd
