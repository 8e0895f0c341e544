// Formation and battle layouts. Pure functions of their inputs, shared with
// the client's preview: every floating operation is done in one fixed order,
// with the portable sine, cosine and arc tangent, so that both sides compute
// the same bits. Sorts are stable, so the caller's order settles ties.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "core/src/sim/exec.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace core::sim::exec {

namespace js = ::data::util::js;
using ::data::data::types::UnitClass;

namespace {

using ::data::util::math::PI;
using ::data::util::math::TAU;

// The frame of a formation: forward f and lateral s = (-f_z, f_x).
struct Frame {
  // The defaults face +z with the lateral axis (-1, 0), the same frame that frame_of(0, 1) builds.
  double fx = 0;
  double fz = 1;
  double sx = -1;
  double sz = 0;
};

// The lateral axis is the forward axis turned a quarter turn: forward (1, 0) gives lateral (0, 1),
// and forward (0, 1) gives (-1, 0).
Frame frame_of(double fx, double fz) { return Frame{fx, fz, -fz, fx}; }

// Absolute dot products of the unit's position with the axes, not measured from the target;
// callers only sort by them, so only differences matter.
double forward_of(const Frame& f, const FormationUnit& u) { return u.pos.first * f.fx + u.pos.second * f.fz; }
double lateral_of(const Frame& f, const FormationUnit& u) { return u.pos.first * f.sx + u.pos.second * f.sz; }

// Writes unit i's place at lateral offset a and depth d behind the target.
struct Placer {
  const Frame& f;
  double tx;
  double tz;
  FormationLayout& out;

  // Position = target + a·s − d·f, so a positive depth lies behind the target. With f = (0, 1), s
  // = (-1, 0), target (10, 10), a = 2 and d = 3, this gives (8, 7). The bracketing fixes the order
  // of the floating operations. The raw (a, d) pair is stored in offsets as well.
  void place(std::size_t i, double a, double d) const {
    out.positions[2 * i] = (f.sx * a + tx) - f.fx * d;
    out.positions[2 * i + 1] = (f.sz * a + tz) - f.fz * d;
    out.offsets[2 * i] = a;
    out.offsets[2 * i + 1] = d;
  }
};

// A float used as a count or index: truncated, NaN and negatives as 0.
std::size_t count_of(double v) {
  // For example, 2.7 gives 2.
  return static_cast<std::size_t>(std::max<std::int64_t>(0, js::saturate<std::int64_t>(v)));
}

// The enumerator values index the six role lists in formation_layout, so a new role also needs
// that array enlarged.
enum class Role { front, ranged, command, siege, rear, cavalry };

Role role_of(const FormationUnit& u) {
  // The command lines are checked before the class, so a general is command whatever its class.
  if (u.line && (*u.line == "general" || *u.line == "patriot")) return Role::command;
  switch (u.cls) {
    case UnitClass::heavyInf:
    case UnitClass::armor:
      return Role::front;
    case UnitClass::lightCav:
    case UnitClass::heavyCav:
      return Role::cavalry;
    case UnitClass::siege:
      return Role::siege;
    case UnitClass::civilian:
    case UnitClass::support:
      return Role::rear;
    // Every class not listed above, the ship classes included, counts as ranged.
    default:
      return Role::ranged;
  }
}

// Stable sort of unit indices by a key, ascending or descending.
template <class Key>
void sort_by(std::vector<std::size_t>& idx, Key key, bool descending) {
  // Equal keys never compare less in either direction, so the stable sort keeps their incoming
  // order.
  std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
    return descending ? key(a) > key(b) : key(a) < key(b);
  });
}

// The gap between neighbours of a role: its largest radius decides.
double gap_of(std::span<const FormationUnit> units, const std::vector<std::size_t>& members) {
  // The search starts at minus infinity so that any radius beats it. An empty list therefore
  // yields the floor of 1. A radius of 0.5 gives 1.4, and a radius of 0.2 gives 0.8, which is
  // raised to 1.
  double r = -std::numeric_limits<double>::infinity();
  for (std::size_t i : members) r = js::max(r, units[i].radius);
  return js::max(2 * r + 0.4, 1);
}

// Assigns the row's members (already in forward order) to its slots. With
// the armour rule, armoured members take the slots nearest the centre.
std::vector<std::size_t> row_slots(std::span<const FormationUnit> units, const Frame& f,
                                   std::vector<std::size_t> row, std::span<const double> offsets,
                                   bool armour) {
  const auto lateral = [&](std::size_t i) { return lateral_of(f, units[i]); };
  // Offsets grow from negative to positive with the slot index. Sorting the row by current lateral
  // position sends the leftmost unit to the leftmost slot, so units do not cross over.
  if (!armour) {
    sort_by(row, lateral, false);
    return row;
  }
  std::vector<std::size_t> armoured, rest;
  // Partitioning keeps each group in forward order before it is re-sorted by lateral position.
  for (std::size_t i : row) (units[i].cls == UnitClass::armor ? armoured : rest).push_back(i);
  sort_by(armoured, lateral, false);
  sort_by(rest, lateral, false);
  std::vector<std::size_t> slots(row.size());
  for (std::size_t j = 0; j < slots.size(); ++j) slots[j] = j;
  // Slots are ranked by distance from the centre. The stable sort puts the negative member of a
  // symmetric pair first. With four slots at -1.5g, -0.5g, 0.5g and 1.5g the ranking is 1, 2, 0,
  // 3, so two armoured units take slots 1 and 2.
  std::stable_sort(slots.begin(), slots.end(),
                   [&](std::size_t a, std::size_t b) { return std::abs(offsets[a]) < std::abs(offsets[b]); });
  std::vector<bool> centre(row.size(), false);
  for (std::size_t k = 0; k < armoured.size(); ++k) centre[slots[k]] = true;
  std::vector<std::size_t> by_slot(row.size());
  std::size_t next_armoured = 0, next_rest = 0;
  // Exactly armoured.size() slots are marked, so neither cursor runs past its list. Each group
  // still fills its slots from left to right in lateral order.
  for (std::size_t j = 0; j < row.size(); ++j)
    by_slot[j] = centre[j] ? armoured[next_armoured++] : rest[next_rest++];
  return by_slot;
}

// Lays out one role in rows of `width` from depth `depth`; the depth after
// its last row.
double block(std::span<const FormationUnit> units, const Placer& at, std::vector<std::size_t> members,
             double width, double depth, bool armour) {
  // An empty role adds no depth, so the next role starts at the same depth.
  if (members.empty()) return depth;
  const double g = gap_of(units, members);
  // Units furthest ahead fill the first rows.
  sort_by(
      members, [&](std::size_t i) { return forward_of(at.f, units[i]); }, true);
  const std::size_t m = members.size();
  const double count = static_cast<double>(m);
  std::vector<double> offsets;
  // Rows start every `width` members until the whole list is covered. With 7 members and width 3
  // the rows are [0,3), [3,6) and [6,7), and at k = 3 the test 9 < 7 ends the loop.
  for (double k = 0; k * width < count; k += 1) {
    const std::size_t from = count_of(k * width);
    const std::size_t to = std::min(count_of(k * width + width), m);
    const std::size_t q = to > from ? to - from : 0;
    offsets.assign(q, 0);
    for (std::size_t j = 0; j < q; ++j) {
      // Slots are centred on zero at spacing g: q = 3 gives -g, 0 and g.
      offsets[j] = (static_cast<double>(j) - (static_cast<double>(q) - 1) * 0.5) * g;
    }
    const std::vector<std::size_t> row(members.begin() + static_cast<std::ptrdiff_t>(from),
                                       members.begin() + static_cast<std::ptrdiff_t>(from + q));
    const std::vector<std::size_t> by_slot = row_slots(units, at.f, row, offsets, armour);
    for (std::size_t j = 0; j < q; ++j) at.place(by_slot[j], offsets[j], depth);
    // Every row of a role advances by the role's own gap. The returned depth is therefore one gap
    // past the last row, which is where the next role begins.
    depth += g;
  }
  return depth;
}

// The cavalry in two wings beside the front rows, from depth 0.
void wings(std::span<const FormationUnit> units, const Placer& at, std::vector<std::size_t> cavalry,
           double w0, double f_count, double g_count, double e_count) {
  const double gc = gap_of(units, cavalry);
  // The wings stand beside the widest of the front, ranged and siege rows, capped at w0. Flank =
  // 1.2·gc plus half the span of that many cavalry gaps. With gc = 1.4 and width 3 this gives 1.68
  // + 1.4 = 3.08.
  const double width = js::min(w0, js::max(js::max(js::max(f_count, g_count), e_count), 1));
  const double flank = gc * 1.2 + (width * gc - gc) * 0.5;
  sort_by(
      cavalry, [&](std::size_t i) { return lateral_of(at.f, units[i]); }, false);
  // The left wing takes the larger half of the units with the lowest lateral values: 5 cavalry
  // split 3 and 2.
  const std::size_t left = count_of(std::ceil(static_cast<double>(cavalry.size()) * 0.5));
  const auto split = cavalry.begin() + static_cast<std::ptrdiff_t>(std::min(left, cavalry.size()));
  const std::vector<std::size_t> sides[2] = {{cavalry.begin(), split}, {split, cavalry.end()}};
  for (int s = 0; s < 2; ++s) {
    std::vector<std::size_t> wing = sides[s];
    if (wing.empty()) continue;
    // Wing 0 goes to the negative lateral side, which matches its members' lower lateral
    // positions.
    const double side = s == 0 ? -1 : 1;
    // One or two columns: sqrt(size/2) rounded up and clamped. One or two units give 1 column,
    // three or more give 2.
    const double cols = js::max(1, js::min(std::ceil(std::sqrt(static_cast<double>(wing.size()) * 0.5)), 2));
    sort_by(
        wing, [&](std::size_t i) { return forward_of(at.f, units[i]); }, true);
    for (std::size_t i = 0; i < wing.size(); ++i) {
      const double pos = static_cast<double>(i);
      const double column = std::fmod(pos, cols);
      const double row = std::floor(pos / cols);
      // Unit i = 3 with 2 columns lands in column 1, row 1. That is lateral (gc + flank)·side at
      // depth gc, counted back from depth 0 beside the front.
      at.place(wing[i], (column * gc + flank) * side, row * gc);
    }
  }
}

// The forward direction of a formation without a fixed heading: along the
// move, unless the group already faces one way and the move is short,
// sideways or backward.
Frame derived_frame(std::span<const FormationUnit> units, double tx, double tz) {
  const double n = static_cast<double>(units.size());
  double cx = 0, cz = 0;
  for (const auto& u : units) {
    // Each term is divided before summing, a fixed order that keeps the centroid bit-identical.
    cx += u.pos.first / n;
    cz += u.pos.second / n;
  }
  const double dx = tx - cx, dz = tz - cz;
  const double len = js::hypot(dx, dz);
  double fx = 0, fz = 1;
  // A move shorter than 0.01 keeps the default forward direction of +z.
  if (!(len < 0.01)) fx = dx / len, fz = dz / len;
  const bool all_face =
      std::all_of(units.begin(), units.end(), [](const auto& u) { return u.facing.has_value(); });
  if (all_face) {
    double sx = 0, sz = 0;
    for (const auto& u : units) {
      // Sine pairs with x and cosine with z, so heading 0 faces +z. This is the same mapping as
      // frame_of(sin, cos) and the atan2(fx, fz) below.
      sx += js::sin(*u.facing);
      sz += js::cos(*u.facing);
    }
    const double r = js::hypot(sx, sz);
    // r/n is the length of the mean facing vector, 1 when all units agree. Above 0.6 the group
    // counts as aligned. It then keeps its mean facing if the move is shorter than 2.5, or if the
    // move's cosine to that facing is under 0.3, about 73 degrees or more off.
    if (r / n > 0.6 && (len < 2.5 || (fx * sx + fz * sz) / r < 0.3)) fx = sx / r, fz = sz / r;
  }
  return frame_of(fx, fz);
}

}  // namespace

FormationLayout formation_layout(std::span<const FormationUnit> units, double tx, double tz,
                                 std::optional<double> heading) {
  const std::size_t n = units.size();
  // A lone unit stands on the target with zero offsets. Its heading is the given one, else its own
  // facing, else 0.
  if (n == 1) {
    return FormationLayout{.positions = {tx, tz},
                           .offsets = {0, 0},
                           .heading = heading ? *heading : units[0].facing.value_or(0)};
  }
  // A given heading overrides the direction derived from the move and the group's facings.
  const Frame f = heading ? frame_of(js::sin(*heading), js::cos(*heading)) : derived_frame(units, tx, tz);
  FormationLayout out{.positions = std::vector<double>(2 * n, 0), .offsets = std::vector<double>(2 * n, 0)};
  const Placer at{f, tx, tz, out};

  std::vector<std::size_t> roles[6];
  for (std::size_t i = 0; i < n; ++i) roles[static_cast<int>(role_of(units[i]))].push_back(i);
  const auto size_of = [&](Role r) { return static_cast<double>(roles[static_cast<int>(r)].size()); };
  const double front = size_of(Role::front), ranged = size_of(Role::ranged), siege = size_of(Role::siege);
  // The base row width counts only front, ranged and siege units: sqrt(count·1.8) rounded up, at
  // least 3. Ten such units give ceil(4.24) = 5, and two give 3.
  const double w0 = js::max(3, std::ceil(std::sqrt(js::max(front + ranged + siege, 1) * 1.8)));

  // The blocks are stacked front to back: front with the armour rule, ranged, command, siege,
  // rear. Each starts at the depth the previous one returned.
  double depth = block(units, at, roles[static_cast<int>(Role::front)], w0, 0, true);
  depth = block(units, at, roles[static_cast<int>(Role::ranged)], w0, depth, false);
  // Command units share one row when there are no more of them than w0.
  const double command_width = js::max(1, js::min(w0, size_of(Role::command)));
  depth = block(units, at, roles[static_cast<int>(Role::command)], command_width, depth, false);
  depth = block(units, at, roles[static_cast<int>(Role::siege)], w0, depth, false);
  block(units, at, roles[static_cast<int>(Role::rear)], w0, depth, false);
  // The wings start again at depth 0, beside the front rows rather than behind the rear.
  if (!roles[static_cast<int>(Role::cavalry)].empty()) {
    wings(units, at, roles[static_cast<int>(Role::cavalry)], w0, front, ranged, siege);
  }
  // atan2(fx, fz) reverses the sin/cos mapping, so a given heading comes back unchanged up to
  // rounding.
  out.heading = js::atan2(f.fx, f.fz);
  return out;
}

// ---------------------------------------------------------------- battle layout

namespace {

bool naval(UnitClass c) {
  switch (c) {
    case UnitClass::ship:
    case UnitClass::lightShip:
    case UnitClass::heavyShip:
    case UnitClass::bombardShip:
    case UnitClass::fireShip:
    case UnitClass::submarine:
      return true;
    default:
      return false;
  }
}

// Who leads the escort rings: submarines, then light and fire ships, heavy
// ships, bombard ships, then the rest.
int escort_rank(UnitClass c) {
  // A lower rank sorts first and so takes the ring angles nearest straight ahead.
  switch (c) {
    case UnitClass::submarine:
      return 0;
    case UnitClass::lightShip:
    case UnitClass::fireShip:
      return 1;
    case UnitClass::heavyShip:
      return 2;
    case UnitClass::bombardShip:
      return 3;
    default:
      return 4;
  }
}

bool is_carrier(const FormationUnit& u) { return u.line && *u.line == "carrier"; }

// The larger of two radii; a NaN operand is passed over.
double max_radius(std::span<const FormationUnit> units, const std::vector<std::size_t>& idx) {
  // Starting at 0 makes an empty list return 0. A NaN radius fails the comparison and never
  // replaces the running value.
  double r = 0;
  for (std::size_t i : idx) {
    if (units[i].radius > r) r = units[i].radius;
  }
  return r;
}

// The ring angles of q escorts: evenly over the circle in (-pi, pi], then
// by magnitude (ahead first, left before right, astern last).
std::vector<double> ring_angles(std::size_t q) {
  std::vector<double> angles(q);
  for (std::size_t j = 0; j < q; ++j) {
    // Angles j·2π/q are folded into (-π, π]. For q = 4 this gives 0, π/2, π and -π/2, which sort
    // to 0, -π/2, π/2, π.
    double a = (static_cast<double>(j) * TAU) / static_cast<double>(q);
    if (a > PI) a -= TAU;
    angles[j] = a;
  }
  // Zero or one angle needs no sorting.
  if (q >= 2) {
    std::stable_sort(angles.begin(), angles.end(), [](double a, double b) {
      const double ma = std::abs(a), mb = std::abs(b);
      return ma != mb ? ma < mb : a < b;
    });
  }
  return angles;
}

// The escorts in rings around the line of `k` carriers spaced `gap_c`.
void escort_rings(std::span<const FormationUnit> units, const Placer& at,
                  const std::vector<std::size_t>& escorts, double k, double gap_c, double r_c) {
  const double r_e = max_radius(units, escorts);
  // Escort spacing: with r_e = 0.5, e = 1.7 + 0.8 = 2.5.
  const double e = (r_e + r_e) * 1.7 + 0.8;
  // The ring starts at half the carrier line plus padding. It grows by e before each ring is
  // filled, so the first ring stands one spacing further out. With k = 2, gap_c = 4.9 and r_c = 1
  // it starts at 4.15.
  double ring = ((k - 1) * gap_c) * 0.5 + r_c * 1.7;
  const std::size_t total = escorts.size();
  std::size_t p = 0;
  while (p < total) {
    ring += e;
    // Capacity is the circumference divided by the spacing, rounded down. Any count below 5
    // becomes 4. A ring of 6.7 with e = 2.5 holds floor(16.8) = 16.
    std::size_t m = count_of(std::floor(ring * TAU / e));
    if (m < 5) m = 4;
    // The last ring may be partial, and its angles are spread over just the escorts it holds.
    const std::size_t end = std::min(p + m, total);
    const std::size_t q = end - p;
    const std::vector<double> angles = ring_angles(q);
    std::size_t next = 0;
    for (std::size_t run = p; run < end;) {
      std::size_t run_end = run;
      const int rank = escort_rank(units[escorts[run]].cls);
      while (run_end < end && escort_rank(units[escorts[run_end]].cls) == rank) ++run_end;
      // Each run of equal rank takes the next angles from the magnitude order, so higher-priority
      // ranks sit nearest ahead. The run's angles are then re-sorted by signed value, so the
      // escorts' lateral order maps onto angles from negative to positive. The runs add up to q,
      // so the slice never overruns.
      std::vector<double> taken(angles.begin() + static_cast<std::ptrdiff_t>(next),
                                angles.begin() + static_cast<std::ptrdiff_t>(next + (run_end - run)));
      std::stable_sort(taken.begin(), taken.end());
      for (std::size_t i = run; i < run_end; ++i) {
        const double a = taken[i - run];
        // Lateral offset sin(a)·ring and depth −cos(a)·ring: angle 0 sits a ring's distance ahead
        // of the target, and π sits the same distance behind.
        at.place(escorts[i], js::sin(a) * ring, js::cos(a) * (-ring));
      }
      next += run_end - run;
      run = run_end;
    }
    p = end;
  }
}

}  // namespace

FormationLayout battle_layout(std::span<const FormationUnit> units, double tx, double tz,
                              std::optional<double> heading, bool tactics) {
  const std::size_t n = units.size();
  const bool fleet = std::all_of(units.begin(), units.end(), [](const auto& u) { return naval(u.cls); });
  // Only a fleet of two or more units with tactics on gets the escort layout; everything else uses
  // the plain formation.
  if (!tactics || n < 2 || !fleet) return formation_layout(units, tx, tz, heading);

  std::vector<FormationUnit> wide(units.begin(), units.end());
  // Wider radii spread the fallback formation. A radius r gives a gap of 2(1.7r + 0.5) + 0.4, and
  // this formation also supplies the heading below.
  for (auto& u : wide) u.radius = u.radius * 1.7 + 0.5;
  FormationLayout base = formation_layout(wide, tx, tz, heading);

  std::vector<std::size_t> carriers, escorts;
  for (std::size_t i = 0; i < n; ++i) (is_carrier(units[i]) ? carriers : escorts).push_back(i);
  // A fleet without both carriers and escorts keeps the widened formation.
  if (carriers.empty() || escorts.empty()) return base;

  const double theta = base.heading;
  // The frame is rebuilt from the heading with the same sin/cos mapping, so it matches the one the
  // base layout used.
  const Frame f = frame_of(js::sin(theta), js::cos(theta));
  FormationLayout out{
      .positions = std::vector<double>(2 * n, 0), .offsets = std::vector<double>(2 * n, 0), .heading = theta};
  const Placer at{f, tx, tz, out};
  const auto lateral = [&](std::size_t i) { return lateral_of(f, units[i]); };

  const double r_c = max_radius(units, carriers);
  // With r_c = 1 the carriers stand 4.9 apart.
  const double gap_c = (r_c + r_c) * 1.7 + 1.5;
  // The carriers form one line across the target at depth 0, centred on it, in their current
  // left-to-right order.
  sort_by(carriers, lateral, false);
  const double k = static_cast<double>(carriers.size());
  for (std::size_t j = 0; j < carriers.size(); ++j) {
    at.place(carriers[j], (static_cast<double>(j) - (k - 1) * 0.5) * gap_c, 0);
  }

  // Escorts are ordered by rank, then by lateral position. escort_rings relies on this order for
  // its runs and for the angle order within each run.
  std::stable_sort(escorts.begin(), escorts.end(), [&](std::size_t a, std::size_t b) {
    const int ra = escort_rank(units[a].cls), rb = escort_rank(units[b].cls);
    return ra != rb ? ra < rb : lateral(a) < lateral(b);
  });
  escort_rings(units, at, escorts, k, gap_c, r_c);
  return out;
}

}  // namespace core::sim::exec
